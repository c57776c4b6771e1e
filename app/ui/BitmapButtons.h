// Picture buttons: owner-drawn buttons that blit a resource bitmap with one key colour left
// transparent, so buttons of any shape sit on the panels' backgrounds.
#pragma once

#include "res/ResourceTables.h" // kButtonKeyColor: pixels of exactly this colour are not drawn
#include "ui/Afx.h"

// The tooltip of a picture button, made when the button first needs it.
class CButtonToolTip {
public:
    void SetText(CWnd& button, LPCSTR text, BOOL activate);
    void Relay(CWnd& button, MSG* msg);

private:
    void Ensure(CWnd& button);
    CToolTipCtrl m_tooltip;
};

// A bitmap button that treats a double click as a second click.
class CDblClkBitmapButton : public CBitmapButton {
    DECLARE_DYNAMIC(CDblClkBitmapButton)
public:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_bDblClkPending = false;
};

// The general picture button: normal, pressed, hover and disabled bitmaps, a tooltip and, with a
// notify id, press and release notifications to the parent (for buttons that act while held).
class CHoverButton : public CDblClkBitmapButton {
    DECLARE_DYNAMIC(CHoverButton)
public:
    CHoverButton();
    ~CHoverButton() override;

    // Loads only the ids that differ from those loaded; a new normal bitmap sizes the button.
    BOOL LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT disabled);
    void SetToolTipText(LPCSTR text, BOOL activate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL IsHovering() const { return m_bHovering; }
    // The colour shown where the picture leaves out its key colour and around it, so the button
    // sits on a panel of that colour; CLR_INVALID (the default) leaves the button's own background.
    void SetBackgroundColor(COLORREF colour);

    // -1: no press and release notifications; any other value is sent with them.
    int m_nNotifyId = -1;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseHover(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    int m_bTracking = 0;
    int m_bHovering = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CBitmap m_bitmaps[4]; // normal, pressed, hover, disabled
    UINT m_ids[4] = {0, 0, 0, 0};
    CButtonToolTip m_tooltip;
    COLORREF m_keyColor = kButtonKeyColor;
    COLORREF m_background = CLR_INVALID;
};

// A two-state picture button with normal, checked and disabled bitmaps and its window text drawn
// over the picture.
class CBitmapCheckButton : public CButton {
public:
    explicit CBitmapCheckButton(int check = 0);
    ~CBitmapCheckButton() override;

    // Whether anything changed.
    BOOL LoadBitmaps(UINT normal, UINT checked, UINT disabled);
    void SetToolTipText(LPCSTR text, BOOL activate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void PreSubclassWindow() override;
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()

private:
    int m_nCheck;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CBitmap m_bitmaps[3]; // normal, checked, disabled
    UINT m_ids[3] = {0, 0, 0};
    CButtonToolTip m_tooltip;
    COLORREF m_keyColor = kButtonKeyColor;
};

// The caption of an owner-drawn button, centred in `item` in the button's font: embossed grey when
// disabled, else in `color`, drawn one pixel up and left unless pressed (shared by the owner-drawn
// buttons).
void DrawButtonCaption(CDC& dc, CWnd& button, const CRect& item, UINT itemState, COLORREF color);

// A panel's picture controls set up from its tables: each control is attached to its template
// item, given its faces and tooltip, and moved to its place (a place of (-1, -1) keeps the template's).
constexpr POINT kTemplatePlace = {-1, -1};

struct HoverButtonFace {
    CHoverButton* button;
    int id;
    UINT normal, pressed;
    const char* tip;
    POINT at = kTemplatePlace;
    UINT hover = 0, disabled = 0; // 0: the normal face
};
void SetUpHoverButtons(CWnd& parent, std::initializer_list<HoverButtonFace> buttons);

// Tab faces: the normal face also serves as the disabled one.
struct TabButtonFace {
    CBitmapCheckButton* button;
    int id;
    UINT normal, checked;
    const char* tip;
    POINT at;
};
void SetUpTabButtons(CWnd& parent, std::initializer_list<TabButtonFace> tabs);

// A static picture item showing a bitmap the panel keeps.
struct PicturePlace {
    int id;
    CBitmap* bitmap;
    POINT at;
};
void SetUpPictures(CWnd& parent, std::initializer_list<PicturePlace> pictures);
