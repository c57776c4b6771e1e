// Renders a panel with the foundation's windows offscreen to a PNG, so that a reviewer sees the
// picture buttons, the cell list and the status window as the program shows them.
#include "UiTestSupport.h"

#include "AppMessages.h"
#include "AppTestResources.h"
#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "SmallControls.h"
#include "StatusMessageWnd.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace apptest;

class ShowcasePanel : public CBaseDialog {
public:
    ShowcasePanel() : CBaseDialog(IDD_SHOWCASE) {}
    CHoverButton up;
    CHoverButton open;
    CBitmapCheckButton live{1};
    CEnterEdit sample;
    CCellListCtrl cells;
    CImageList marks;
    CStatusMessageDlg status{nullptr};

    BOOL OnInitDialog() override
    {
        CBaseDialog::OnInitDialog();
        up.SubclassDlgItem(IDC_HOVER_UP, this);
        up.LoadBitmaps(IDB_NORMAL, IDB_PRESSED, IDB_HOVER, IDB_DISABLED);
        up.SetToolTipText("Move up");
        open.SubclassDlgItem(IDC_HOVER_DOWN, this);
        open.LoadBitmaps(IDB_OPEN, IDB_OPEN_PRESSED, IDB_OPEN, IDB_OPEN);
        live.SubclassDlgItem(IDC_CHECK_LIVE, this);
        live.LoadBitmaps(IDB_MODE_LIVE, IDB_MODE_LIVE_CHECKED, IDB_MODE_LIVE_DISABLED);
        live.SetWindowText("");
        sample.SubclassDlgItem(IDC_ENTER, this);
        // The mode button is wider than its template place: keep the edit clear of it.
        CRect liveRect;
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
        cells.SetItemCount(6);
        cells.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        // Under the list so that it reads as the waiting box over the panel.
        CRect list;
        cells.GetWindowRect(list);
        ScreenToClient(list);
        status.Create(IDD_STATUS_MESSAGE, this);
        status.SetAnchors(CPoint(list.left + 40, list.top + 60), CPoint(list.left, list.top));
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEVOK_LIST_CELL) {
            auto& info = *reinterpret_cast<CListCellInfo*>(lParam);
            const int row = info.GetItem();
            info.plain = false;
            char text[64];
            switch (info.GetSubItem()) {
            case 0:
                info.hasCheckBox = true;
                info.centreCheckBox = true;
                info.checkState = row % 2 == 0 ? static_cast<int>(DFCS_CHECKED) : 0;
                break;
            case 1:
                std::snprintf(text, sizeof(text), "Point %d & cells", row + 1);
                info.text = text;
                info.imageIndex = 0;
                info.centreImage = false;
                break;
            case 2:
                std::snprintf(text, sizeof(text), "A%d", row % 4 + 1);
                info.text = text;
                break;
            default:
                std::snprintf(text, sizeof(text), "%.2f", 1250.0 + 2.5 * row);
                info.text = text;
                if (row == 4)
                    info.textColor = RGB(200, 0, 0);
                break;
            }
            return 0;
        }
        return CBaseDialog::WindowProc(message, wParam, lParam);
    }
};

TEST(FoundationScreenshot, PanelWithPictureButtonsCellListAndStatusWindowRendersToPng)
{
    uitest::App();
    ui::InstallResources(&ProgramResources());
    ScopedAppTestResources resources;
    ShowcasePanel panel;
    ASSERT_TRUE(panel.Create(IDD_SHOWCASE));
    panel.ShowWindow(SW_SHOW);
    panel.status.ShowMessage(5, 2, 10);
    uitest::Flush();

    const QImage shot = uitest::WidgetOf(panel.m_hWnd)->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(APP_UI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString file = dir + "/foundation_windows.png";
    ASSERT_TRUE(shot.save(file, "PNG"));
    EXPECT_TRUE(QImage(file).size() == shot.size());

    // Recognisable: the up button's face, the status box's yellow, and plenty of distinct colours.
    CRect upRect;
    panel.up.GetWindowRect(upRect);
    panel.ScreenToClient(upRect);
    EXPECT_EQ(shot.pixel(upRect.left + 3, upRect.top + 3) & 0xFFFFFF,
              QColor(GetRValue(BitmapPixel(IDB_NORMAL, 3, 3)), GetGValue(BitmapPixel(IDB_NORMAL, 3, 3)),
                     GetBValue(BitmapPixel(IDB_NORMAL, 3, 3)))
                      .rgb() &
                  0xFFFFFF);
    CRect box;
    panel.status.GetWindowRect(box);
    panel.ScreenToClient(box);
    EXPECT_EQ(shot.pixel(box.left + 4, box.top + 4) & 0xFFFFFF, 0xFFFFBFu);
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);

    panel.status.DestroyWindow();
    panel.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

} // namespace
