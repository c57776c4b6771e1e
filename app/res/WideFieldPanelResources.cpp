// Templates and pictures of the wide-field side panel and the browse panel, joined to the program's
// tables by ProgramResources. The panels place their controls in pixels.
#include "res/ResourceTables.h"
#include "res/WideFieldPanelResourceIds.h"

#include <iterator>

namespace {

constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
// A button's type sits in its low four bits as one value, not as separate flags, so kOwnerDraw and
// kAutoCheckBox must not be combined: 0xB | 0x3 is 0xB again, and the check box would be lost.
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kAutoCheckBox = 0x3;
// Used for the three objective check boxes, which take no input until their windows are enabled.
constexpr DWORD kDisabled = 0x08000000;

// Every item sits at 0, 0 with a size of 10 by 10, so the controls lie on top of each other until
// code has moved and sized them. Item order is also the tab order. The four well buttons take
// IDC_WFP_WELL1 to IDC_WFP_WELL1 + 3, so no other item here may use those ids.
constexpr ui::DialogItemTemplate kPanelItems[] = {
    {"Button", "Ph", IDC_WFP_CHANNEL_PH, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1", IDC_WFP_CHANNEL_FL1, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL2", IDC_WFP_CHANNEL_FL2, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_PH, kVisible | kAutoCheckBox | kTabStop, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_FL1, kVisible | kAutoCheckBox | kTabStop, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_FL2, kVisible | kAutoCheckBox | kTabStop, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_OBJECTIVE1, kVisible | kAutoCheckBox | kDisabled, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_OBJECTIVE2, kVisible | kAutoCheckBox | kDisabled, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_USE_OBJECTIVE3, kVisible | kAutoCheckBox | kDisabled, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_OBJECTIVE1, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_OBJECTIVE2, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_OBJECTIVE3, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "WideField", IDC_WFP_REGIST_FACE, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_REGIST_WIDE_FIELD, kVisible | kAutoCheckBox | kTabStop, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_FIELD1, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_FIELD2, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_FIELD3, kVisible, 0, 0, 0, 10, 10},
    {"Static", "WideField", IDC_WFP_WIDE_FIELD_TEXT, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_FULL, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_2X, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_4X, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_OBJECTIVE1, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_OBJECTIVE2, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_ZOOM_OBJECTIVE3, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "Full", IDC_WFP_ZOOM_CAPTION_FULL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "2x", IDC_WFP_ZOOM_CAPTION_2X, kVisible, 0, 0, 0, 10, 10},
    {"Static", "4x", IDC_WFP_ZOOM_CAPTION_4X, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_ZOOM_CAPTION_OBJECTIVE1, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_ZOOM_CAPTION_OBJECTIVE2, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_ZOOM_CAPTION_OBJECTIVE3, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_WELL1, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_WELL1 + 1, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_WELL1 + 2, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_WFP_WELL1 + 3, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "Well", IDC_WFP_WELL_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_X_TEXT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WFP_Y_TEXT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "New point only", IDC_WFP_NEW_POINT_ONLY, kVisible, 0, 0, 0, 10, 10},
};

// Unlike the panel's items, these carry a real layout. The lower row starts at 5, 135 and 266 with
// widths of 123, so it ends at 389 of the template's 393 across and at 71 + 23 = 94 of its 96
// down. Save and Regist stand above Browse all in the right column.
constexpr ui::DialogItemTemplate kBrowseItems[] = {
    {"Button", "Clear", IDC_WFB_CLEAR, kVisible | kTabStop | kOwnerDraw, 0, 5, 71, 123, 23},
    {"Button", "Browse", IDC_WFB_BROWSE, kVisible | kTabStop | kOwnerDraw, 0, 135, 71, 123, 23},
    {"Button", "Browse all", IDC_WFB_BROWSE_ALL, kVisible | kTabStop | kOwnerDraw, 0, 266, 71, 123, 23},
    {"Button", "Save", IDC_WFB_SAVE, kVisible | kTabStop | kOwnerDraw, 0, 266, 0, 123, 23},
    {"Button", "Regist", IDC_WFB_REGIST, kVisible | kTabStop | kOwnerDraw, 0, 266, 27, 123, 23},
};

// Neither template has kVisible: kChild | kSetFont is 0x40000040, so a created panel stays hidden
// until it is shown. The item counts come from std::size, so adding an item needs no second edit.
constexpr ui::DialogTemplate kWideFieldPanelDialogs[] = {
    {IDD_WIDE_FIELD_PANEL, kChild | kSetFont, 0, 0, 0, 257, 380, "", "MS Shell Dlg", 8, kPanelItems,
     std::size(kPanelItems)},
    {IDD_WIDE_FIELD_BROWSE, kChild | kSetFont, 0, 0, 0, 393, 96, "", "MS Shell Dlg", 8, kBrowseItems,
     std::size(kBrowseItems)},
};

// Packs the parts as COLORREF expects, red in the lowest byte: Rgb(46, 62, 92) gives 0x005C3E2E.
// Nothing is clamped, so each part must be 0 to 255; a red of 256 would spill into green.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
constexpr COLORREF kPanelGround = Rgb(46, 62, 92);
constexpr COLORREF kZoomFace = Rgb(200, 208, 222);
constexpr COLORREF kRegistFace = Rgb(190, 214, 200);
constexpr COLORREF kBrowseFace = Rgb(92, 140, 200);
constexpr COLORREF kClearFace = Rgb(120, 130, 140);
constexpr COLORREF kRunningFace = Rgb(200, 70, 60);
constexpr COLORREF kGreyFace = Rgb(190, 190, 190);
constexpr COLORREF kInk = Rgb(255, 255, 255);
constexpr COLORREF kDarkInk = Rgb(40, 40, 60);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// A face over which the button writes its caption.
constexpr ui::BitmapTemplate Face(UINT id, BitmapState state, int width, int height, COLORREF face)
{
    // The word stays null because the caption drawn over the picture would otherwise print on top
    // of it. The dark ink goes with the light faces passed in below.
    return {id, width, height, Glyph::None, state, BitmapShape::Rounded, face, kDarkInk, nullptr};
}
// A browse-panel button's face with its glyph; the hover buttons carry their word, the check buttons
// write their caption over the face.
constexpr ui::BitmapTemplate Big(UINT id, Glyph glyph, BitmapState state, COLORREF face, const char* word = nullptr)
{
    // The 184 by 34 is the 123 by 23 of the browse template's buttons times 1.5, rounded down. The
    // two sizes are written separately, so a change to one has to be carried to the other.
    return {id, 184, 34, glyph, state, BitmapShape::Rounded, face, kInk, word};
}

// Clear, Save and Regist have normal, pressed and disabled pictures with their word in them.
// Browse and Browse all have no pressed picture and no word, and the red running picture is a
// checked face, also without a word. The background's 385 by 570 is the panel template's 257 by
// 380 times 1.5, rounded down.
constexpr ui::BitmapTemplate kWideFieldPanelBitmaps[] = {
    {IDB_WFP_BACKGROUND, 385, 570, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kPanelGround, kPanelGround,
     nullptr},
    Face(IDB_WFP_ZOOM_FULL, BitmapState::Normal, 52, 24, kZoomFace),
    Face(IDB_WFP_ZOOM_FULL_CHECKED, BitmapState::Checked, 52, 24, kZoomFace),
    Face(IDB_WFP_ZOOM, BitmapState::Normal, 52, 24, kZoomFace),
    Face(IDB_WFP_ZOOM_CHECKED, BitmapState::Checked, 52, 24, kZoomFace),
    Face(IDB_WFP_REGIST_FACE, BitmapState::Normal, 84, 24, kRegistFace),
    Big(IDB_WFB_CLEAR, Glyph::Cross, BitmapState::Normal, kClearFace, "Clear"),
    Big(IDB_WFB_CLEAR_PRESSED, Glyph::Cross, BitmapState::Pressed, kClearFace, "Clear"),
    Big(IDB_WFB_CLEAR_DISABLED, Glyph::Cross, BitmapState::Disabled, kGreyFace, "Clear"),
    Big(IDB_WFB_BROWSE, Glyph::None, BitmapState::Normal, kBrowseFace),
    Big(IDB_WFB_BROWSE_DISABLED, Glyph::None, BitmapState::Disabled, kGreyFace),
    Big(IDB_WFB_BROWSE_ALL, Glyph::None, BitmapState::Normal, kBrowseFace),
    Big(IDB_WFB_BROWSE_ALL_DISABLED, Glyph::None, BitmapState::Disabled, kGreyFace),
    Big(IDB_WFB_RUNNING, Glyph::None, BitmapState::Checked, kRunningFace),
    Big(IDB_WFB_SAVE, Glyph::Folder, BitmapState::Normal, kBrowseFace, "Save"),
    Big(IDB_WFB_SAVE_PRESSED, Glyph::Folder, BitmapState::Pressed, kBrowseFace, "Save"),
    Big(IDB_WFB_SAVE_DISABLED, Glyph::Folder, BitmapState::Disabled, kGreyFace, "Save"),
    Big(IDB_WFB_REGIST, Glyph::Plus, BitmapState::Normal, kBrowseFace, "Regist"),
    Big(IDB_WFB_REGIST_PRESSED, Glyph::Plus, BitmapState::Pressed, kBrowseFace, "Regist"),
    Big(IDB_WFB_REGIST_DISABLED, Glyph::Plus, BitmapState::Disabled, kGreyFace, "Regist"),
};

} // namespace

// Holds pointers into the arrays above, which last for the whole run. A const at namespace scope
// is private to its file by default, so an extern declaration has to come before this line for
// ProgramResources to link to it.
const ResourcePart kWideFieldPanelResources = {kWideFieldPanelDialogs, std::size(kWideFieldPanelDialogs),
                                               kWideFieldPanelBitmaps, std::size(kWideFieldPanelBitmaps)};
