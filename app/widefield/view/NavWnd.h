// The wide-field view's windows: NavWnd, the 800 x 600 mosaic, and the magnifier NavZoomDlg
// (template 221) with its 256 x 256 NavZoomWnd. Both paint double-buffered through the owner, which
// holds the geometry and the tiles.
#pragma once

#include "WideFieldGeometry.h"

#include "ui/Afx.h"

class WideFieldDlg;

class NavWnd : public CWnd {
public:
    explicit NavWnd(WideFieldDlg& owner);
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    BOOL m_bMagnifierMode = FALSE;
    BOOL m_bTracking = FALSE;
    CPoint m_lastPoint;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    bool Forwarded() const;
    WideFieldDlg& m_owner;
};

class NavZoomWnd : public CWnd {
public:
    explicit NavZoomWnd(WideFieldDlg& owner);
    BOOL Create(CWnd* parent);
    widefield::StagePos m_centre;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    WideFieldDlg& m_owner;
};

class NavZoomDlg : public CDialog {
public:
    explicit NavZoomDlg(WideFieldDlg& owner);
    ~NavZoomDlg() override;
    BOOL OnInitDialog() override;
    NavZoomWnd* GetZoomWnd() { return m_wnd.get(); }
    static constexpr int kSize = 256;

private:
    WideFieldDlg& m_owner;
    CStatic m_host;
    std::unique_ptr<NavZoomWnd> m_wnd;
};
