// Small window classes used across the dialogs: an edit that reports Enter, a label and a flat
// button with colours of their own, and the vertical ratio scale beside ratio images.
#pragma once

#include "ui/Afx.h"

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
