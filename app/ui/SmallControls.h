// Small window classes used across the dialogs: an edit that reports Enter, a label and a flat
// button with colours of their own, and the vertical ratio scale beside ratio images.
#pragma once

#include "ui/Afx.h"

class CxImage;

#include <array>
#include <string>

// Sends WM_TEVOK_EDIT_ENTER to its parent on Enter and swallows Esc and Space.
class CEnterEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* msg) override;
};

class CColorStatic : public CStatic {
public:
    CColorStatic();
    ~CColorStatic() override;

    // CLR_NONE (-1) restores the system button-text colour.
    void SetTextColor(COLORREF color);
    // CLR_NONE (-1) restores the system button-face colour.
    void SetBkColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBkColor() const { return m_bkColor; }

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_textColor;
    COLORREF m_bkColor;
    CBrush m_bkBrush;
};

class CColorButton : public CButton {
public:
    CColorButton();
    void SetColors(COLORREF text, COLORREF face);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    afx_msg int OnCreate(CREATESTRUCT* cs);
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_textColor;
    COLORREF m_faceColor;
    COLORREF m_disabledFaceColor;
    COLORREF m_lightColor;
    COLORREF m_highlightColor;
    COLORREF m_shadowColor;
    COLORREF m_darkShadowColor;
};

// The scale is drawn once per reload onto its background bitmap (resource 774).
class CRatioScaleWnd : public CWnd {
public:
    CRatioScaleWnd();

    // Recomputes the labels from RATIO_MAX and RATIO_MIN; with `reload` also reloads the background
    // and marks the labels for drawing.
    void UpdateLabels(BOOL reload);
    // The scale's size when drawn off-screen.
    void SetSize(int width, int height);
    void DrawLabels(CDC& dc);
    const std::array<std::string, 5>& Labels() const { return m_labels; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
    CBitmap m_background;
    CRect m_rect;
    std::array<std::string, 5> m_labels;
    int m_bDrawLabels = 1;
};

// Paints a kit image (not owned) at a zoom and pan; the owner sets the fields and repaints. After a
// paint the parent hears WM_TEVOK_ZOOM_IMAGE_PAINTED (wParam 1 when only a part of the image shows)
// or WM_TEVOK_ZOOM_IMAGE_EMPTY.
class CZoomImageStatic : public CStatic {
public:
    CZoomImageStatic() = default;
    ~CZoomImageStatic() override;

    CxImage* m_pImage = nullptr;
    int m_nZoom = 100; // percent
    int m_nPanX = 0; // percent, 0 centred, 50 at the right edge
    int m_nPanY = 0; // percent, 0 centred, 50 at the upper edge
    CBitmap m_bitmap; // detached, never deleted, at destruction
    DWORD m_dwReserved = 0;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    // Draws the image over the client area; true when the view shows only a part of it.
    bool DrawImage(CDC& dc, const CRect& client);
};
