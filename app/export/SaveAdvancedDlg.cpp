/*
 * Edits the image export settings and the annotation font, each with its own moment of taking
 * effect. Check boxes are held in m_checks and reach g_settings on OK, while a corner choice is
 * written at once. The font is edited in working copies, which ValidateFont completes from the
 * combo texts and OnOK puts in force; the copies saved by the constructor let OnCancel restore it.
 * Choosing a face refills the size and script lists, so those always have to follow the face.
 */
#include "SaveAdvancedDlg.h"

#include "AnnotationFont.h"
#include "Settings.h"
#include "res/ExportWizardResourceIds.h"
#include "ui/DialogService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Tone, ROI, colour bar, overlay, then the four groups' use keys.
constexpr int kCheckIds[8] = {IDC_ADV_TONE, IDC_ADV_ROI,      IDC_ADV_COLOR_BAR, IDC_ADV_OVERLAY,
                              IDC_ADV_USE1, IDC_ADV_USE1 + 1, IDC_ADV_USE1 + 2,  IDC_ADV_USE1 + 3};
// The index is the corner value kept in WRITE_SETTING_POS. It is also stored as item data, so a
// selection does not depend on the order in which the combo lists its items.
constexpr const char* kCorners[4] = {"left-upper", "left-lower", "right-upper", "right-lower"};
constexpr const char* kTrueTypeSizes[] = {"8",  "9",  "10", "11", "12", "14", "16",
                                          "18", "20", "22", "24", "26", "28", "36"};
// The program's code page: text is UTF-8 throughout.
constexpr int kCodePage = 65001;

CComboBox* Combo(CWnd* dlg, int id) { return static_cast<CComboBox*>(dlg->GetDlgItem(id)); }

std::string ComboText(CWnd* dlg, int id)
{
    CString text;
    dlg->GetDlgItemText(id, text);
    return std::string(text);
}

// Reads the chosen list item rather than the edit field, because during CBN_SELCHANGE the edit
// field can still hold the previous text. ComboText is the one that sees typed text. No selection
// gives an empty string.
std::string SelectedText(CComboBox* combo)
{
    const int item = combo->GetCurSel();
    if (item < 0)
        return {};
    CString text;
    combo->GetLBText(item, text);
    return std::string(text);
}

} // namespace

int ParseAnnotationSize(const std::string& text)
{
    // Signs, blanks and exponents are refused here, before atof could accept them.
    if (text.empty() || text.find_first_not_of(".0123456789") != std::string::npos)
        return -1;
    const std::size_t point = text.find('.');
    // "10.5" passes and "10.25" does not; "10." passes and gives 100. A lone point gets through
    // here but reads as 0 and is refused below.
    if (point != std::string::npos && (text.find('.', point + 1) != std::string::npos || text.size() - point - 1 > 1))
        return -1;
    const double value = std::atof(text.c_str());
    if (!(value > 0))
        return -1;
    // Rounding keeps a product that comes out just under a whole tenth from losing one.
    return static_cast<int>(std::lround(value * 10));
}

// A code page without an entry, 65001 among them, gives 0, which is ANSI_CHARSET.
int CharSetOfCodePage(int codePage)
{
    switch (codePage) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    default: return 0;
    }
}

// The four position combos need consecutive ids: the range entry covers them and
// OnSelchangePosition gets the group by subtracting the first id.
BEGIN_MESSAGE_MAP(CSaveAdvancedDlg, CBaseDialog)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_ADV_POS1, IDC_ADV_POS1 + 3, OnSelchangePosition)
ON_BN_CLICKED(IDC_ADV_DEFAULT, OnSetDefault)
ON_CBN_SELCHANGE(IDC_ADV_FONT_NAME, OnSelchangeFontName)
ON_CBN_SELCHANGE(IDC_ADV_FONT_SIZE, OnSelchangeFontSize)
ON_CBN_KILLFOCUS(IDC_ADV_FONT_NAME, OnKillfocusFont)
ON_CBN_KILLFOCUS(IDC_ADV_FONT_SIZE, OnKillfocusFont)
ON_BN_CLICKED(IDC_ADV_COLOR, OnColor)
ON_BN_CLICKED(IDC_ADV_USE_FONT, OnUseFontSetting)
END_MESSAGE_MAP()

CSaveAdvancedDlg::CSaveAdvancedDlg(CWnd* parent) : CBaseDialog(IDD_SAVE_ADVANCED, parent)
{
    // One snapshot serves all the reads. The order of m_checks has to match kCheckIds, as
    // DoDataExchange pairs them by index.
    const auto settings = g_settings.Snapshot();
    m_checks[0] = settings->APPLY_TONE_CURVE != 0;
    m_checks[1] = settings->WRITE_ROI_TO_IMAGE != 0;
    m_checks[2] = settings->RATIO_COLOR_BAR != 0;
    m_checks[3] = settings->WRITE_SETTING_OVERLAY != 0;
    for (int g = 0; g < 4; ++g)
        m_checks[4 + g] = settings->WRITE_SETTING_USE[g] != 0;
    // Taken before any control can change the font in force, so OnCancel can also undo
    // OnSetDefault.
    m_savedFont = GetAnnotationFont();
    m_savedColor = GetAnnotationColor();
    m_savedSize = GetAnnotationFontSize();
}

CSaveAdvancedDlg::~CSaveAdvancedDlg() = default;

BOOL CSaveAdvancedDlg::OnInitDialog()
{
    m_color.SubclassDlgItem(IDC_ADV_COLOR, this);
    CBaseDialog::OnInitDialog();
    for (int g = 0; g < 4; ++g) {
        CComboBox* combo = Combo(this, IDC_ADV_POS1 + g);
        for (int c = 0; c < 4; ++c) {
            const int item = combo->AddString(kCorners[c]);
            combo->SetItemData(item, static_cast<DWORD_PTR>(c));
        }
    }
    SelectPositionItems();
    FillFontControls();
    // The script follows the face; it is kept, not chosen.
    GetDlgItem(IDC_ADV_FONT_SCRIPT)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_ADV_FONT_SCRIPT)->EnableWindow(FALSE);
    // These boxes are cleared on the screen only. OnOK skips their settings in this mode, so the
    // values used by other exports survive.
    if (StitchedMode) {
        for (int id : {IDC_ADV_TONE, IDC_ADV_ROI, IDC_ADV_COLOR_BAR, IDC_ADV_USE1 + 1}) {
            GetDlgItem(id)->EnableWindow(FALSE);
            static_cast<CButton*>(GetDlgItem(id))->SetCheck(BST_UNCHECKED);
        }
        GetDlgItem(IDC_ADV_POS1 + 1)->EnableWindow(FALSE);
    }
    return TRUE;
}

void CSaveAdvancedDlg::DoDataExchange(CDataExchange* dx)
{
    for (int i = 0; i < 8; ++i)
        DDX_Check(dx, kCheckIds[i], m_checks[i]);
}

// Selects by item data. A stored corner that matches no item leaves that combo's selection as it
// was.
void CSaveAdvancedDlg::SelectPositionItems()
{
    const auto settings = g_settings.Snapshot();
    for (int g = 0; g < 4; ++g) {
        CComboBox* combo = Combo(this, IDC_ADV_POS1 + g);
        for (int i = 0; i < combo->GetCount(); ++i)
            if (static_cast<int>(combo->GetItemData(i)) == settings->WRITE_SETTING_POS[g])
                combo->SetCurSel(i);
    }
}

void CSaveAdvancedDlg::OnSelchangePosition(UINT id)
{
    const int group = static_cast<int>(id) - IDC_ADV_POS1;
    CComboBox* combo = Combo(this, static_cast<int>(id));
    const int item = combo->GetCurSel();
    if (item < 0)
        return;
    const int corner = static_cast<int>(combo->GetItemData(item));
    // Corners change the settings in force at once; Cancel keeps them.
    g_settings.Change([group, corner](AppSettings& s) {
        s.WRITE_SETTING_POS[group] = corner;
        ArrangeOverlayPositions(s, group);
    });
    // All four combos are read back because the arranging step may have moved other groups too.
    // SetCurSel sends no CBN_SELCHANGE, so this does not call the handler again.
    SelectPositionItems();
}

// Runs at opening and again after OnSetDefault. It reloads the working copies from the font in
// force, which drops a colour or size chosen but not yet confirmed.
void CSaveAdvancedDlg::FillFontControls()
{
    m_workFont = GetAnnotationFont();
    m_workColor = GetAnnotationColor();
    m_workSize = GetAnnotationFontSize();

    m_faces = FontEnumInfo();
    {
        CClientDC dc(this);
        LOGFONT all{};
        all.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesEx(dc.GetSafeHdc(), &all, EnumFontFaceProc, reinterpret_cast<LPARAM>(&m_faces), 0);
    }
    auto& faces = m_faces.faceNames;
    faces.erase(std::remove(faces.begin(), faces.end(), std::string()), faces.end());
    // The index in this vector is later passed to SetCurSel, so the combo has to keep the order in
    // which the faces are added.
    std::sort(faces.begin(), faces.end());
    CComboBox* names = Combo(this, IDC_ADV_FONT_NAME);
    names->ResetContent();
    for (const std::string& face : faces)
        names->AddString(face.c_str());

    const std::string face = m_workFont.lfFaceName;
    const auto at = std::find(faces.begin(), faces.end(), face);
    // If the face is not installed, no name is selected, and with the font in use OK keeps the
    // dialog open until a listed face is chosen.
    if (at != faces.end()) {
        names->SetCurSel(static_cast<int>(at - faces.begin()));
        FillSizes(face);
        CComboBox* sizes = Combo(this, IDC_ADV_FONT_SIZE);
        const std::string size = FontUnits::FormatPointSize(m_workSize / 10.0);
        // A size outside the list, such as 10.5 points for a TrueType face, goes into the edit
        // field as text instead of being selected.
        const int item = sizes->FindStringExact(-1, size.c_str());
        if (item >= 0)
            sizes->SetCurSel(item);
        else
            sizes->SetWindowText(size.c_str());
        FillScripts(face);
        // DEFAULT_CHARSET names no particular script, so it is resolved through the code page
        // first; 65001 leads to the script with character set 0. Without a match the first script,
        // selected by FillScripts, stays.
        const int charSet =
            m_workFont.lfCharSet == DEFAULT_CHARSET ? CharSetOfCodePage(kCodePage) : m_workFont.lfCharSet;
        for (std::size_t i = 0; i < m_scripts.scripts.size(); ++i)
            if (m_scripts.scripts[i].charSet == charSet)
                Combo(this, IDC_ADV_FONT_SCRIPT)->SetCurSel(static_cast<int>(i));
        ReadFontTexts();
    }
    // EnableFontControls reads this check, so it has to be set first.
    static_cast<CButton*>(GetDlgItem(IDC_ADV_USE_FONT))
        ->SetCheck(IsDefaultAnnotationFont() ? BST_UNCHECKED : BST_CHECKED);
    EnableFontControls();
}

void CSaveAdvancedDlg::FillSizes(const std::string& face)
{
    m_sizes = FontEnumInfo();
    {
        CClientDC dc(this);
        // The callback receives m_sizes through the LPARAM, so the resolution must be in place
        // before the enumeration starts.
        m_sizes.pixelsPerInch = FontUnits::GetLogPixelsY(dc.GetSafeHdc());
        LOGFONT one{};
        one.lfCharSet = DEFAULT_CHARSET;
        // snprintf cuts a long name to what the fixed LOGFONT field holds and terminates it.
        std::snprintf(one.lfFaceName, sizeof one.lfFaceName, "%s", face.c_str());
        EnumFontFamiliesEx(dc.GetSafeHdc(), &one, EnumFontSizeProc, reinterpret_cast<LPARAM>(&m_sizes), 0);
    }
    CComboBox* sizes = Combo(this, IDC_ADV_FONT_SIZE);
    sizes->ResetContent();
    // A TrueType face scales to any size, so this list is only a suggestion and ValidateFont
    // accepts other values. For other faces the enumerated sizes are the only ones allowed.
    if (m_sizes.trueType) {
        for (const char* size : kTrueTypeSizes)
            sizes->AddString(size);
    } else {
        std::sort(m_sizes.pointSizes.begin(), m_sizes.pointSizes.end());
        for (int tenths : m_sizes.pointSizes)
            sizes->AddString(FontUnits::FormatTenths(tenths).c_str());
    }
    sizes->SetCurSel(0);
}

void CSaveAdvancedDlg::FillScripts(const std::string& face)
{
    m_scripts = FontEnumInfo();
    {
        CClientDC dc(this);
        LOGFONT one{};
        one.lfCharSet = DEFAULT_CHARSET;
        std::snprintf(one.lfFaceName, sizeof one.lfFaceName, "%s", face.c_str());
        EnumFontFamiliesEx(dc.GetSafeHdc(), &one, EnumFontScriptProc, reinterpret_cast<LPARAM>(&m_scripts), 0);
    }
    // Sorted before filling, because FillFontControls selects a script by its index in this
    // vector. The character set breaks ties between equal names.
    std::sort(m_scripts.scripts.begin(), m_scripts.scripts.end(), [](const FontScript& a, const FontScript& b) {
        return a.name != b.name ? a.name < b.name : a.charSet < b.charSet;
    });
    CComboBox* scripts = Combo(this, IDC_ADV_FONT_SCRIPT);
    scripts->ResetContent();
    for (const FontScript& script : m_scripts.scripts)
        scripts->AddString(script.name.c_str());
    scripts->SetCurSel(0);
}

void CSaveAdvancedDlg::ReadFontTexts()
{
    m_faceText = ComboText(this, IDC_ADV_FONT_NAME);
    m_sizeText = ComboText(this, IDC_ADV_FONT_SIZE);
    m_scriptText = SelectedText(Combo(this, IDC_ADV_FONT_SCRIPT));
}

// The colour button stays enabled even when the font is not used; OnColor checks the box itself
// and ignores the click.
void CSaveAdvancedDlg::EnableFontControls()
{
    const BOOL on = static_cast<CButton*>(GetDlgItem(IDC_ADV_USE_FONT))->GetCheck() == BST_CHECKED;
    for (int id : {IDC_ADV_FONT_NAME, IDC_ADV_FONT_SIZE, IDC_ADV_DEFAULT})
        GetDlgItem(id)->EnableWindow(on);
    m_color.SetColors(m_workColor, m_workColor);
    m_color.Invalidate();
}

void CSaveAdvancedDlg::OnUseFontSetting() { EnableFontControls(); }

void CSaveAdvancedDlg::OnSetDefault()
{
    // Cancel brings the font of the opening back.
    ResetAnnotationFont();
    FillFontControls();
}

void CSaveAdvancedDlg::OnSelchangeFontName()
{
    const std::string face = SelectedText(Combo(this, IDC_ADV_FONT_NAME));
    if (face.empty())
        return;
    FillSizes(face);
    FillScripts(face);
    m_faceText = face;
    m_sizeText = SelectedText(Combo(this, IDC_ADV_FONT_SIZE));
    m_scriptText = SelectedText(Combo(this, IDC_ADV_FONT_SCRIPT));
}

void CSaveAdvancedDlg::OnSelchangeFontSize() { m_sizeText = SelectedText(Combo(this, IDC_ADV_FONT_SIZE)); }

// Typing into a combo sends no CBN_SELCHANGE, so typed text is picked up when the focus leaves.
void CSaveAdvancedDlg::OnKillfocusFont() { ReadFontTexts(); }

void CSaveAdvancedDlg::OnColor()
{
    if (static_cast<CButton*>(GetDlgItem(IDC_ADV_USE_FONT))->GetCheck() != BST_CHECKED)
        return;
    COLORREF colour = m_workColor;
    if (ui::Dialogs()->ColorDialog(GetSafeHwnd(), colour)) {
        m_workColor = colour;
        EnableFontControls();
    }
}

// Face and size are checked before a working field is changed, so a refusal leaves the working
// font as it was. The face has to match an installed name exactly, including case.
bool CSaveAdvancedDlg::ValidateFont()
{
    const auto& faces = m_faces.faceNames;
    if (std::find(faces.begin(), faces.end(), m_faceText) == faces.end())
        return false;
    const int tenths = ParseAnnotationSize(m_sizeText);
    if (tenths < 0)
        return false;
    // Sizes are compared in tenths of a point, the unit of both the parsed text and the enumerated
    // list.
    if (!m_sizes.trueType) {
        const auto& sizes = m_sizes.pointSizes;
        if (sizes.empty() || std::find(sizes.begin(), sizes.end(), tenths) == sizes.end())
            return false;
    }
    m_workSize = tenths;
    int pixelsPerInch = 96;
    {
        CClientDC dc(this);
        pixelsPerInch = FontUnits::GetLogPixelsY(dc.GetSafeHdc());
    }
    // A negative lfHeight asks for the character height without internal leading. Nine points at
    // 96 pixels per inch make 12 pixels, stored as -12.
    m_workFont.lfHeight = -FontUnits::PointsToPixels(tenths / 10.0, pixelsPerInch);
    // Stays in force when no script has the chosen name; otherwise the first match in sorted order
    // wins.
    m_workFont.lfCharSet = DEFAULT_CHARSET;
    for (const FontScript& script : m_scripts.scripts)
        if (script.name == m_scriptText) {
            m_workFont.lfCharSet = script.charSet;
            break;
        }
    std::snprintf(m_workFont.lfFaceName, sizeof m_workFont.lfFaceName, "%s", m_faceText.c_str());
    return true;
}

void CSaveAdvancedDlg::OnOK()
{
    // Enter can trigger OK while a combo still has the focus, before OnKillfocusFont has seen the
    // typed text.
    ReadFontTexts();
    const bool useFont = static_cast<CButton*>(GetDlgItem(IDC_ADV_USE_FONT))->GetCheck() == BST_CHECKED;
    // A font that is not used is not checked: the default one comes back whatever the texts say.
    if (useFont && !ValidateFont())
        return;
    if (!UpdateData(TRUE))
        return;
    const bool stitched = StitchedMode != 0;
    // Reached only after the font and the boxes were accepted, so a refused OK writes none of
    // these. In stitched mode the disabled boxes, group 1 included, keep their stored values.
    g_settings.Change([this, stitched](AppSettings& s) {
        if (!stitched) {
            s.APPLY_TONE_CURVE = m_checks[0];
            s.WRITE_ROI_TO_IMAGE = m_checks[1];
            s.RATIO_COLOR_BAR = m_checks[2];
        }
        s.WRITE_SETTING_OVERLAY = m_checks[3];
        for (int g = 0; g < 4; ++g)
            if (!stitched || g != 1)
                s.WRITE_SETTING_USE[g] = m_checks[4 + g];
    });
    if (useFont)
        SetAnnotationFont(m_workFont, m_workColor, m_workSize);
    else
        ResetAnnotationFont();
    EndDialog(IDOK);
}

void CSaveAdvancedDlg::OnCancel()
{
    // The check boxes need no undoing, since only OnOK writes them.
    SetAnnotationFont(m_savedFont, m_savedColor, m_savedSize);
    EndDialog(IDCANCEL);
}
