// The position guide: a small map of the stage with the current position, the field of view, the
// registered points with their numbers, the wells and dividing lines of the dish and the areas of
// the wide-field view. Dragging on it moves the stage; a well button chooses a well.
#pragma once

#include "BaseDialog.h"
#include "GuidePoint.h"
#include "GuideRules.h"

#include <memory>
#include <string>
#include <vector>

class GuideDlg;
class MicroscopeControl;

class GuideWnd : public CWnd {
public:
    GuideWnd(GuideDlg* owner, MicroscopeControl* microscope, int size);
    ~GuideWnd() override;

    void Layout();
    void UpdateWideFieldRect();
    void UpdateBrowseRect();
    void SelectWell(int well);
    // The well whose button lies under the point; 0 none.
    int HitTestWell(CPoint point) const;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

    GuideMapping m_map;
    int m_currentX;
    int m_currentY;
    int m_targetX = 0;
    int m_targetY = 0;
    BOOL m_dragging = FALSE;
    BOOL m_dragEnabled = TRUE;
    BOOL m_locked = FALSE;
    int m_frameEnlargement = 0;
    int m_fovX = 370;
    int m_fovY = 278;
    int m_markerHalfX = 4;
    int m_markerHalfY = 3;
    int m_well = 0;
    GuideRect m_wideFieldRect;
    GuideRect m_browseRect;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg LRESULT OnCaptureChangedMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CRect MapRect() const;
    CRect WellButton(int well) const;
    void Paint(CDC& dc);
    void PaintWideFieldGrid(CDC& dc);
    void PaintDividedDish(CDC& dc);

    GuideDlg* m_owner;
    MicroscopeControl* m_microscope;
    CFont m_font;
    mutable std::string m_tipText; // the text the last tooltip request points at
};

class GuideDlg : public CBaseDialog {
public:
    explicit GuideDlg(CWnd* parent = nullptr);
    ~GuideDlg() override;

    BOOL OnInitDialog() override;
    void OnShowPanel() override;
    void SetStagePosition(int x, int y);
    void SetFieldOfView(int cameraModel, int objective);
    void SetWideFieldArea(int x1, int y1, int x2, int y2, int columns, int rows, const BYTE cells[15][20]);
    void SetBrowseArea(BOOL on, int x1, int y1, int x2, int y2);
    void SyncWell();
    void HighlightPoint(int index);
    // The main window's busy state: while 0 the map takes no drag.
    void SetLocked(BOOL locked);

    GuideWnd* GetMap() { return m_map.get(); }

    const int m_size = 150;
    std::vector<CGuidePoint> m_items;
    BOOL m_wideFieldShown = FALSE;
    int m_wideFieldX1 = 0, m_wideFieldY1 = 0, m_wideFieldX2 = 0, m_wideFieldY2 = 0;
    int m_columns = 0;
    int m_rows = 0;
    BYTE m_cells[15][20] = {};
    BOOL m_browseShown = FALSE;
    int m_browseX1 = 0, m_browseY1 = 0, m_browseX2 = 0, m_browseY2 = 0;

protected:
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectPoint(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Repaint();
    std::unique_ptr<GuideWnd> m_map;
};
