// The standard controls as thin window classes: each sends its control messages to the window,
// whose procedure in the layer drives the widget and reports notifications to the parent.
#pragma once

#include "ui/CDC.h"
#include "ui/CWnd.h"

#include <memory>

// Turns typed calls on a control into messages and the reply back into a typed value: arguments
// are packed into WPARAM and LPARAM, and the LRESULT is cast to the return type. Apart from the
// bitmaps of a bitmap button, the control classes declare no data here, so positions, items and
// selections are read back from the window, which must exist before these calls mean anything.
// Drawing runs the other way: a notification reflected by the parent enters OnChildNotify and
// leads to the virtual DrawItem. The image list stands apart, as it wraps a handle rather than a
// window and is lent to list views.
class CImageList;

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Yields BST_UNCHECKED (0), BST_CHECKED (1) or, for three-state buttons, BST_INDETERMINATE
    // (2), so compare with the constant where the third state can occur.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // The result is a set of bits, not one value: a checked button that is pushed and has the
    // focus gives 0x1 | 0x4 | 0x8 = 0xD. Test single bits instead of comparing the whole.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // Changes only the pushed look. The check state stays as it is, and no click is reported to
    // the parent.
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
    // Button styles live in the low 16 bits and general window styles in the high ones, so the
    // mask separates them: 0x50010003 (visible child, tab stop, auto check box) gives 0x0003.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    // Hands back the bitmap that was set before, or null. The button does not take over the new
    // handle, so the caller must keep it alive while shown and delete it afterwards.
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    // Owner-drawn buttons draw here; the parent's WM_DRAWITEM is reflected to it.
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    // Receives messages the parent passes back to the control. For WM_DRAWITEM, lParam holds the
    // pointer to the DRAWITEMSTRUCT that DrawItem takes.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A button drawn from up to four bitmaps (normal, selected, focused, disabled).
class CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    // Only the normal picture is mandatory. Resource id 0 stands for no picture for that state.
    BOOL LoadBitmaps(UINT idNormal, UINT idSelected = 0, UINT idFocus = 0, UINT idDisabled = 0);
    BOOL AutoLoad(UINT id, CWnd* parent);
    void SizeToContent();
    // Overrides the virtual in CButton, so the same reflected WM_DRAWITEM reaches the bitmap
    // drawing without a second notification handler.
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // The four bitmaps are held by value and so live exactly as long as the button object.
    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // The default id 0xFFFF is the customary one for labels that are never looked up. Give a real
    // id to a label that must be found through its parent.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    // Returns the previously set bitmap, which the caller must keep track of to avoid leaking it.
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Positions count characters from 0, with end just past the last selected one. The pair 0, -1
    // selects the whole text, and a start of -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE)
    {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        (void)noScroll;
    }
    // Packs both ends into one value, start in the low word and end in the high word: a selection
    // from 3 to 7 comes back as 0x00070003. Positions above 65535 do not fit this form.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    // With nothing selected the text is inserted at the caret. Unless canUndo is TRUE, the user
    // cannot undo the replacement.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE)
    {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
    // The limit applies to what the user enters; text set by the program may be longer, and
    // existing text is not cut. A value of 0 asks for the control's largest limit rather than for
    // an empty field.
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // With a sorting style the new entry may land anywhere, so use the returned index, for example
    // to attach item data. Negative results are errors.
    int AddString(LPCSTR text)
    {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    // Places the text at the index without sorting, even in a sorted list; -1 appends it.
    int InsertString(int index, LPCSTR text)
    {
        return static_cast<int>(
            SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Returns the number of entries left. Later entries move down by one, so delete several by
    // going from the highest index to the lowest.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // Passing -1 clears the selection and also returns -1, so that result is no failure in this
    // case. The parent gets no selection notification for a change made here.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    void GetLBText(int index, CString& text) const;
    // The length leaves out the terminating null, so a raw buffer needs one character more.
    int GetLBTextLen(int index) const
    {
        return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    }
    // An error is reported as CB_ERR (-1), which cannot be told apart from a stored value with all
    // bits set.
    DWORD_PTR GetItemData(int index) const
    {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data)
    {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // Matches by prefix and ignores case. The search begins after start and wraps round to the
    // top, so -1 covers the list from its first entry; CB_ERR means no match.
    int FindString(int start, LPCSTR text) const
    {
        return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int start, LPCSTR text) const
    {
        return static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Searches by prefix as FindString does and also selects the hit. Without a match the current
    // selection stays.
    int SelectString(int start, LPCSTR text)
    {
        return static_cast<int>(
            SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
};

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCSTR text)
    {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int InsertString(int index, LPCSTR text)
    {
        return static_cast<int>(
            SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    // Meant for single-selection lists, where -1 means nothing is selected. For multiple selection
    // use GetSel and GetSelCount.
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    // Positive means selected, 0 not selected and LB_ERR (-1) a bad index. Test for > 0, since an
    // error is also non-zero.
    int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    // For multiple-selection lists only. An index of -1 applies the change to all entries.
    int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, index)); }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    void GetText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const
    {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data)
    {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
};

// Has no Create of its own; a list view's header is reached through CListCtrl::GetHeaderCtrl.
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    BOOL GetItemRect(int index, LPRECT rect) const
    {
        return static_cast<BOOL>(
            SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
};

// List view; the program uses report mode, with owner data and custom draw.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(col))); }
    // The caller sets column->mask first to choose the fields to fill. Asking for text also needs
    // pszText and cchTextMax to describe a buffer.
    BOOL GetColumn(int col, LVCOLUMN* column) const
    {
        return static_cast<BOOL>(
            SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column)));
    }
    int GetColumnWidth(int col) const
    {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col)));
    }
    BOOL SetColumnWidth(int col, int width)
    {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), width));
    }
    int InsertItem(int item, LPCSTR text, int image = -1);
    int InsertItem(const LVITEM* item);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    BOOL SetItemText(int item, int subItem, LPCSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    void SetItemCount(int count) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count)); }
    // For owner-data lists, where the count is all the control holds about its rows. The default
    // flag avoids repainting everything when the count changes; SetItemCount sends no flags. Rows
    // whose content changed need RedrawItems.
    void SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL)
    {
        SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags));
    }
    // Only the bits named in mask are reported, so a state missing from mask reads as 0 whether
    // set or not.
    UINT GetItemState(int item, UINT mask) const
    {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
    }
    BOOL SetItemState(int item, UINT state, UINT mask);
    // The search starts after item, which is itself excluded, and gives -1 at the end. With rows 2
    // and 5 selected, LVNI_SELECTED from -1 gives 2, from 2 gives 5, and from 5 gives -1.
    int GetNextItem(int item, int flags) const
    {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), flags));
    }
    int GetSelectedCount() const;
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    // Counts fully visible rows only. With top index 40 and 20 per page, rows 40 to 59 are whole
    // and row 60 may show in part.
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
    BOOL EnsureVisible(int item, BOOL partialOk)
    {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
    }
    // Scrolls by dx pixels horizontally and dy vertically.
    BOOL Scroll(CSize size)
    {
        return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), static_cast<LPARAM>(size.cy)));
    }
    // Marks the rows from first to last, both included, for repainting; the painting itself comes
    // with the next paint message.
    BOOL RedrawItems(int first, int last)
    {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
    }
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
    BOOL GetSubItemRect(int item, int subItem, int area, CRect& rect) const;
    // Set info->pt in client coordinates beforehand. The call fills in the row, column and flags,
    // and returns -1 when no item is hit.
    int SubItemHitTest(LVHITTESTINFO* info) const
    {
        return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int HitTest(CPoint pt, UINT* flags = nullptr) const;
    // The zero mask in wParam makes this replace the full set of extended styles. To add one,
    // combine it with GetExtendedStyle: 0x20 plus 0x01 is passed as 0x21, whereas 0x01 alone would
    // drop 0x20. The old set is returned.
    DWORD SetExtendedStyle(DWORD style)
    {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    CImageList* SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;
    CHeaderCtrl* GetHeaderCtrl() const;
};

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // TRUE asks for a redraw at the new position. The slider keeps positions within its range, so
    // set the range first.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // Both limits share one LPARAM, 16 bits each: a maximum of 100000 would arrive as 34464.
    // SetRangeMin and SetRangeMax each carry a full int.
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE)
    {
        SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(minPos, maxPos));
    }
    void SetRangeMin(int minPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, minPos); }
    void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, maxPos); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS32)); }
    // Uses the 32-bit message, so both limits keep their full int width. An upper limit below the
    // lower one is allowed and reverses the arrows.
    void SetRange(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void SetRange32(int lower, int upper) { SetRange(lower, upper); }
    // The control writes straight into the caller's two variables through their addresses.
    void GetRange32(int& lower, int& upper) const
    {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    // Returns the wrapper for the former buddy, not for the one just set.
    CWnd* SetBuddy(CWnd* buddy)
    {
        return CWnd::FromHandle(
            reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()))));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The limits are packed as 16-bit halves, hence the short parameters; larger ranges go through
    // SetRange32.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Advances by the amount given to SetStep and starts again from the minimum once the maximum
    // is passed. Like SetPos and OffsetPos it returns the position before the move.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // SB_CTL says that the window is itself the scroll bar, not a window with bars at its edges.
    // The CWnd:: prefix is needed in these methods because their names hide the base versions that
    // take the bar argument.
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return CWnd::SetScrollInfo(SB_CTL, info, redraw); }
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const { return CWnd::GetScrollInfo(SB_CTL, info, mask); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return CWnd::SetScrollPos(SB_CTL, pos, redraw); }
    int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE)
    {
        CWnd::SetScrollRange(SB_CTL, minPos, maxPos, redraw);
    }
};

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int index, LPCSTR text);
    BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the tab selected before. No selection-change notification follows, so the caller
    // must switch the page shown.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
};

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // The default text makes the tooltip request its words by notification when it is about to
    // show. The window and toolId together identify the tool, so DelTool and UpdateTipText need
    // the same pair.
    BOOL AddTool(CWnd* wnd, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT toolRect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
    void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR toolId = 0);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    // Lets the tooltip see mouse messages meant for the tool's window, which it needs for its
    // timing when it does not watch that window itself.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // Setting a width also allows tips of several lines; -1 removes the limit and the wrapping.
    void SetMaxTipWidth(int width) { SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
    // The text the tooltip shows now; empty while hidden or inactive.
    CString GetShownText() const;
};

// A list of equally sized images drawn onto device contexts.
class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    // Copying is barred because two objects would then hold one handle, and deleting the list
    // through one would leave the other dangling.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    static CImageList* FromHandle(HIMAGELIST list);
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL DeleteImageList();
    int Add(CBitmap* bitmap, CBitmap* mask);
    // Makes one colour transparent instead of using a mask bitmap. Pass black as RGB(0, 0, 0): a
    // bare 0 also converts to a null CBitmap pointer, so the call would be ambiguous.
    int Add(CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const;
    BOOL Remove(int index);
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    BOOL Draw(CDC* dc, int image, POINT pt, UINT style);
    BOOL DrawEx(CDC* dc, int image, POINT pt, SIZE size, COLORREF bk, COLORREF fg, UINT style);
    BOOL GetIconSize(int* cx, int* cy) const;

private:
    bool m_temporary = false;
};
// Counterparts of GetIconSize and DrawEx for code that holds only the raw handle and a plain HDC.
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_DrawEx(HIMAGELIST list, int image, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style);
