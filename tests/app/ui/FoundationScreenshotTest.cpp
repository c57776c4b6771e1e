// Renders a panel with the foundation's windows offscreen to a PNG, so that a reviewer sees the
// picture buttons, the cell list and the status window as the program shows them.
#include "AppMessages.h"
#include "AppTestResources.h"
#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "SmallControls.h"
#include "StatusMessageWnd.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace apptest;

// A dialog that holds the controls and also answers the list's cell requests, so the rows it shows
// are computed on demand and not stored. The controls are members, but each is tied to its window
// only in OnInitDialog.
class ShowcasePanel : public CBaseDialog {
public:
    ShowcasePanel() : CBaseDialog(IDD_SHOWCASE) { }
    CHoverButton up;
    CHoverButton open;
    CBitmapCheckButton live{1};
    CEnterEdit sample;
    CCellListCtrl cells;
    CImageList marks;
    CStatusMessageDlg status{nullptr};

    BOOL OnInitDialog() override
    {
        // The base class goes first; the controls of the template are then attached by their ids.
        CBaseDialog::OnInitDialog();
        up.SubclassDlgItem(IDC_HOVER_UP, this);
        up.LoadBitmaps(IDB_NORMAL, IDB_PRESSED, IDB_HOVER, IDB_DISABLED);
        up.SetToolTipText("Move up");
        open.SubclassDlgItem(IDC_HOVER_DOWN, this);
        // The normal picture is also given for hover and disabled, so only a press changes this
        // button.
        open.LoadBitmaps(IDB_OPEN, IDB_OPEN_PRESSED, IDB_OPEN, IDB_OPEN);
        live.SubclassDlgItem(IDC_CHECK_LIVE, this);
        live.LoadBitmaps(IDB_MODE_LIVE, IDB_MODE_LIVE_CHECKED, IDB_MODE_LIVE_DISABLED);
        // The caption from the template is cleared so that no text is drawn over the picture.
        live.SetWindowText("");
        sample.SubclassDlgItem(IDC_ENTER, this);
        // The mode button is wider than its template place: keep the edit clear of it.
        CRect liveRect;
        // Has to follow LoadBitmaps, which gives the button its final size. The rectangle comes in
        // screen coordinates and is converted, as a child window is placed in its parent's client
        // area.
        live.GetWindowRect(liveRect);
        ScreenToClient(liveRect);
        sample.SetWindowPos(nullptr, liveRect.right + 8, liveRect.top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

        cells.SubclassDlgItem(IDC_CELLS, this);
        cells.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        marks.Create(8, 8, ILC_COLOR24, 1, 1);
        CBitmap dot;
        dot.LoadBitmap(IDB_OVERLAY);
        marks.Add(&dot, CLR_NONE);
        cells.SetImageList(&marks, LVSIL_SMALL);
        cells.InsertColumn(0, "Use", LVCFMT_CENTER, 40);
        cells.InsertColumn(1, "Point", LVCFMT_LEFT, 110);
        cells.InsertColumn(2, "Well", LVCFMT_CENTER, 60);
        cells.InsertColumn(3, "Z (um)", LVCFMT_RIGHT, 80);
        // Only a number is stored; the contents of the six rows come from WindowProc.
        cells.SetItemCount(6);
        cells.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        // Under the list so that it reads as the waiting box over the panel.
        CRect list;
        cells.GetWindowRect(list);
        ScreenToClient(list);
        // The status window is created before its anchors are set, with the panel as parent, and
        // is placed from the list's position in panel coordinates.
        status.Create(IDD_STATUS_MESSAGE, this);
        status.SetAnchors(CPoint(list.left + 40, list.top + 60), CPoint(list.left, list.top));
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEVOK_LIST_CELL) {
            auto& info = *reinterpret_cast<CListCellInfo*>(lParam);
            const int row = info.GetItem();
            // Cleared for each cell so that the selected row 2 is drawn highlighted.
            info.plain = false;
            char text[64];
            switch (info.GetSubItem()) {
            case 0:
                info.hasCheckBox = true;
                info.centreCheckBox = true;
                // Even rows are ticked: 0, 2 and 4.
                info.checkState = row % 2 == 0 ? static_cast<int>(DFCS_CHECKED) : 0;
                break;
            case 1:
                // The ampersand is there to show in the picture that it is drawn as a character
                // and not as an underline.
                std::snprintf(text, sizeof(text), "Point %d & cells", row + 1);
                info.text = text;
                info.imageIndex = 0;
                info.centreImage = false;
                break;
            case 2:
                // The numbers repeat after four rows, so row 4 is A1 again.
                std::snprintf(text, sizeof(text), "A%d", row % 4 + 1);
                info.text = text;
                break;
            default:
                std::snprintf(text, sizeof(text), "%.2f", 1250.0 + 2.5 * row);
                info.text = text;
                // Row 4, which reads 1260.00, shows a text colour chosen by the parent.
                if (row == 4)
                    info.textColor = RGB(200, 0, 0);
                break;
            }
            return 0;
        }
        return CBaseDialog::WindowProc(message, wParam, lParam);
    }
};

// Width and height from a PNG file's header chunk; (0, 0) when it is not a PNG.
std::pair<int, int> PngSize(const std::string& file)
{
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then width at 16 and height at 20. A shorter file fails the read and gives (0, 0).
    unsigned char head[24] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof(head)) || head[1] != 'P' || head[2] != 'N' || head[3] != 'G')
        return {0, 0};
    // PNG stores numbers with the highest byte first; the bytes 0, 0, 2, 148 give 2 * 256 + 148 =
    // 660.
    const auto be32 = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {be32(16), be32(20)};
}

TEST(FoundationScreenshot, PanelWithPictureButtonsCellListAndStatusWindowRendersToPng)
{
    ui::test::StartToolkit();
    // The panel mixes the program's bitmaps with the test's own, so both sets are installed before
    // it is created.
    ui::InstallResources(&ProgramResources());
    ScopedAppTestResources resources;
    ShowcasePanel panel;
    ASSERT_TRUE(panel.Create(IDD_SHOWCASE));
    panel.ShowWindow(SW_SHOW);
    panel.status.ShowMessage(5, 2, 10);
    // Pending work is handled before the grab, so the status text and the list rows are in the
    // picture.
    ui::test::Flush();

    const ui::test::Picture shot = ui::test::Grab(panel.m_hWnd);
    ASSERT_FALSE(shot.IsNull());
    const std::string dir = APP_UI_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/foundation_windows.png";
    ASSERT_TRUE(shot.SavePng(file));
    // Reads the size back from the file, which shows that a real PNG was written and not just that
    // saving reported success.
    EXPECT_EQ(PngSize(file), std::make_pair(shot.Width(), shot.Height()));

    // Recognisable: the up button's face, the status box's yellow, and plenty of distinct colours.
    CRect upRect;
    panel.up.GetWindowRect(upRect);
    // The picture covers the panel, so screen positions are converted to panel coordinates before
    // they are used as pixel positions.
    panel.ScreenToClient(upRect);
    EXPECT_EQ(shot.Pixel(upRect.left + 3, upRect.top + 3), BitmapPixel(IDB_NORMAL, 3, 3));
    CRect box;
    panel.status.GetWindowRect(box);
    panel.ScreenToClient(box);
    EXPECT_EQ(shot.Pixel(box.left + 4, box.top + 4), RGB(0xFF, 0xFF, 0xBF));
    std::set<COLORREF> colours;
    // Every third pixel each way is enough for a rough count. A blank or half-drawn panel would
    // stay at a few colours.
    for (int y = 0; y < shot.Height(); y += 3)
        for (int x = 0; x < shot.Width(); x += 3)
            colours.insert(shot.Pixel(x, y));
    EXPECT_GT(colours.size(), 20u);

    // The windows go before the program's resources are removed, the status window ahead of its
    // parent.
    panel.status.DestroyWindow();
    panel.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

} // namespace
