// The stage jog pad: sixteen arrow buttons in two rings around a centre, the outer ring fast, the
// inner slow, each shaped by its picture so that only its visible pixels take the mouse. The pad's
// owner turns the buttons' press and release messages into continuous stage moves.
#pragma once

#include "ui/Afx.h"

#include <array>
#include <memory>

class MicroscopeControl;

// Jog button to its parent (wParam: the button's window handle, lParam: its id).
constexpr UINT WM_TEVOK_PAD_PRESSED = 0xBD1;
constexpr UINT WM_TEVOK_PAD_RELEASED = 0xBD2;

constexpr int kJogButtonCount = 16;
constexpr int kFirstJogButtonId = 9001;

// One row of the pad's layout: where the arrow sits relative to the pad's centre and the stage
// move it asks for (directions as the microscope's: -1 none, 0 up, 1 down).
struct JogButtonLayout {
    int id;
    UINT bitmaps[4]; // normal, pressed, hover, disabled
    int offsetX;
    int offsetY;
    int directionX;
    int directionY;
    int speedCode;
};
const std::array<JogButtonLayout, kJogButtonCount>& JogPadLayout();
// The row of a button id; null outside the pad's ids.
const JogButtonLayout* FindJogButton(int id);

class JogButton : public CButton {
public:
    JogButton();
    ~JogButton() override;

    // Nothing is created (0) without a normal bitmap; the window takes the shape of the bitmap's
    // pixels other than the key colour, its box's top-left at (x, y).
    BOOL Create(LPCSTR caption, DWORD style, int x, int y, CWnd* parent, UINT id);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    UINT m_bitmapIds[4] = {static_cast<UINT>(-1), static_cast<UINT>(-1), static_cast<UINT>(-1), static_cast<UINT>(-1)};
    BOOL IsPressed() const { return m_bPressed; }
    BOOL IsHovering() const { return m_bHover; }

protected:
    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg LRESULT OnCaptureChangedMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateHover(CPoint point);
    void BuildStateBitmaps(CDC& dc, const CRect& client);
    void NotifyParent(UINT message);

    COLORREF m_faceColors[4];
    CBitmap m_stateBitmaps[4];
    CPoint m_regionCentre;
    BOOL m_bPressed = FALSE;
    BOOL m_bHover = FALSE;
    BOOL m_bCapture = FALSE;
    std::unique_ptr<CRgn> m_region;
    BOOL m_bRebuild = TRUE;
    UINT m_nNotifyId = 0;
    BOOL m_bDrawBevel = TRUE;
};

class JogPad {
public:
    explicit JogPad(CWnd* owner);
    ~JogPad();

    // Places the arrows around (x + offset, y + offset); nothing without an owner.
    void Create(int x, int y, int offset);
    void EnableAll(BOOL enable);
    JogButton& Button(int index) { return *m_buttons[static_cast<size_t>(index)]; }

    CWnd* m_pOwner;

private:
    std::array<std::unique_ptr<JogButton>, kJogButtonCount> m_buttons;
};

// The owner's side of the pad, shared by the panels that host it: a press starts the row's
// continuous move, a release of a pad button stops the stage. Returns 0.
LRESULT HandleJogPadPressed(MicroscopeControl& microscope, LPARAM id);
LRESULT HandleJogPadReleased(MicroscopeControl& microscope, LPARAM id);
