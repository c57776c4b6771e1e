// Editor of one fluorescence channel's filter description: name, the three filter wavelengths and
// the display colour (a standard colour or a custom one). The caller fills the members, runs the
// dialog and reads them back on IDOK; the dialog writes nothing else.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"

#include <functional>

// The standard display colour of colour index 1 (blue), 2 (green), 3 (red); white otherwise.
COLORREF StandardFilterColor(int colorIndex);
// The wavelength box's value after a spin: its integer value minus the delta, kept within 300..900.
int SpunWavelength(const char* text, int delta);

class FilterSettingsDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 216;
    explicit FilterSettingsDlg(CWnd* parent = nullptr);

    void SetColour(int colorIndex, BOOL apply);

    int m_nChannel = 1;
    CString m_strName;
    CString m_strDichroic;
    CString m_strExcitation;
    CString m_strBarrier;
    int m_nColorIndex = 0;
    int m_bCustom = 0;
    COLORREF m_customColor = 0xFFFFFF;

    // Pixel places of one of the two templates.
    struct Layout {
        int labelX, fieldX, channelWidth;
        int exX, dmX, baX;
        int checkY, colourButtonX, colourButtonY, colourButtonWidth, okY;
        int clientHeight;
        UINT colourBitmaps[3][3];
    };

protected:
    FilterSettingsDlg(UINT templateId, CWnd* parent, const Layout& layout, bool zeroWavelengths);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnColour1();
    afx_msg void OnColour2();
    afx_msg void OnColour3();
    afx_msg void OnCustomCheck();
    afx_msg void OnColourButton();
    afx_msg void OnNameChosen();
    afx_msg void OnKillFocusDichroic();
    afx_msg void OnKillFocusExcitation();
    afx_msg void OnKillFocusBarrier();
    afx_msg void OnSpinDichroic(NMHDR* header, LRESULT* result);
    afx_msg void OnSpinExcitation(NMHDR* header, LRESULT* result);
    afx_msg void OnSpinBarrier(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    void OnColourRadio(int n);
    void ShowColourButton();
    void LeaveWavelength(CString& member);
    void SpinWavelength(CString& member, const NMHDR* header, LRESULT* result);
    CString FormatWavelengthText(int value) const;

    const Layout& m_layout;
    bool m_bZeroWavelengths;
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CBitmapCheckButton m_colourButtons[3];
    CColorButton m_colourButton;
    CComboBox m_nameList;
};

// The same editor for the image viewer: its own template and places, opens at the mouse cursor,
// and shows a table wavelength outside 300..900 as its number.
class ViewerFilterSettingsDlg : public FilterSettingsDlg {
public:
    static constexpr UINT IDD = 217;
    explicit ViewerFilterSettingsDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

// The stage panels' FL1/FL2 menu: the channel button under the screen point among a panel's Ph,
// FL1 and FL2 buttons (2 or 3; -1 for none, a hidden or a disabled one).
int ChannelButtonAt(const CBitmapCheckButton* buttons, CPoint screenPoint);
// Shows the channel menu (its filter-settings item) for `owner` at the screen point.
void TrackChannelMenu(CWnd& owner, CPoint screenPoint);
// Runs the filter settings of FL1 (2) or FL2 (3) through `run`, with the owner panel's main window
// (its filter-block list) and document, and stores what OK gives: name, wavelengths and colour,
// the other channel giving up a colour they would share. True on OK.
bool EditChannelFilterSettings(CBaseDialog& owner, int channel, const std::function<INT_PTR(CDialog&)>& run);
