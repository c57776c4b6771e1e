// Renders a small dialog with the standard controls offscreen to a PNG, so that a reviewer sees the
// layer's controls as the program will show them.
#include "UiTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace uitest;

// An owner-drawn button that paints only its bitmap. The parent's WM_DRAWITEM is reflected to
// DrawItem once the control has been subclassed.
class PictureButton : public CButton {
public:
    CBitmap normal;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        CDC* dc = CDC::FromHandle(dis->hDC);
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&normal);
        // Copies one to one at the bitmap's table size of 48 by 30. The colour left out must equal
        // the key colour of the test tables, or the corners would be painted.
        dc->TransparentBlt(0, 0, 48, 30, &mem, 0, 0, 48, 30, RGB(0xF1, 0xD6, 0xD2));
        mem.SelectObject(old);
    }
};

class Showcase : public CDialog {
public:
    Showcase() : CDialog(IDD_TEST) { }
    PictureButton picture;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Loaded before the button is subclassed, so the first DrawItem already has a picture. The
        // test tables must be installed by then.
        picture.normal.LoadBitmap(IDB_TEST_BUTTON);
        // Attaches the C++ object to the control that the template created; without this DrawItem
        // would not be called.
        picture.SubclassDlgItem(IDC_PICTURE, this);
        SetDlgItemText(IDC_EDIT, "Well A1");
        CheckDlgButton(IDC_CHECK, BST_CHECKED);
        CheckDlgButton(IDC_RADIO1, BST_CHECKED);
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COMBO));
        combo->AddString("10x objective");
        combo->AddString("20x objective");
        combo->SetCurSel(0);
        auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_LIST));
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        list->InsertColumn(0, "Point", LVCFMT_LEFT, 90);
        list->InsertColumn(1, "Z (um)", LVCFMT_RIGHT, 90);
        // The template makes this an owner-data list, so only the row count is set. The texts are
        // asked for later and answered in OnNotify.
        list->SetItemCount(4);
        list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        static_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER))->SetPos(40);
        static_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS))->SetPos(60);
        return TRUE;
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override
    {
        auto* nm = reinterpret_cast<NMHDR*>(l);
        // The list asks for one cell at a time. Row 1 gives "Point 2" in column 0 and 1250.0 + 2.5
        // = "1252.5" in column 1.
        if (nm->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(l);
            if (info->item.iSubItem == 0)
                std::snprintf(info->item.pszText, 64, "Point %d", info->item.iItem + 1);
            else
                std::snprintf(info->item.pszText, 64, "%.1f", 1250.0 + 2.5 * info->item.iItem);
            return TRUE;
        }
        // Other notifications still need the dialog's normal routing through its message map.
        return CDialog::OnNotify(w, l, result);
    }
};

TEST(Screenshot, DialogWithStandardControlsRendersToPng)
{
    App();
    ScopedTestResources resources;
    Showcase dlg;
    // A modeless dialog: Create runs OnInitDialog and returns, so the test can go on while the
    // window exists.
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    dlg.ShowWindow(SW_SHOW);
    // Lets pending layout and paint work finish before the picture is taken.
    Flush();
    const QImage shot = WidgetOf(dlg.m_hWnd)->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(QStringLiteral(UI_SCREENSHOT_DIR));
    const QString file = QStringLiteral(UI_SCREENSHOT_DIR "/ui_standard_controls.png");
    ASSERT_TRUE(shot.save(file));
    // The checks below read the saved file back, so they cover the written PNG and not just the
    // image in memory.
    const QImage back(file);
    EXPECT_EQ(back.size(), shot.size());

    // The picture button shows its bitmap with the key colour left out.
    CRect r;
    // GetWindowRect gives screen coordinates; converting them to client coordinates makes them
    // usable as positions in the image.
    dlg.GetDlgItem(IDC_PICTURE)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    // A point well inside the 48 by 30 picture, where key colour would mean that the bitmap was
    // not drawn properly.
    const QColor centre = back.pixelColor(r.left + 24, r.top + 24);
    EXPECT_NE(centre, QColor(0xF1, 0xD6, 0xD2));
    std::set<QRgb> colours;
    for (int y = 0; y < back.height(); y += 3)
        for (int x = 0; x < back.width(); x += 3)
            colours.insert(back.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "a dialog with controls, not a blank window";
    dlg.DestroyWindow();
}

} // namespace
