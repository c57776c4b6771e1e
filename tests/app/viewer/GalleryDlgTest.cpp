// The gallery over the capture strip: its grid of the strip's stills, its buttons in step with the
// strip's, a frame drag snapped to whole cells; and pictures of the strip, gallery and popup.
#include "CaptureStripDlg.h"
#include "CaptureStripRules.h"
#include "CapturedImagePopup.h"
#include "GalleryDlg.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class Host : public CaptureStripHost {
public:
    void GetCapturePlace(int& px, int& py, int& pz, int& pwell) override
    {
        px = x;
        py = y;
        pz = 0;
        pwell = well;
    }
    CObCondition GetLiveCondition() override { return condition; }
    void GetLivePalette(RGBQUAD palette[256]) override
    {
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{static_cast<BYTE>(i / 3), static_cast<BYTE>(i), static_cast<BYTE>(i / 3), 0};
    }
    void MoveToDishPosition(int, int, int, int, int) override { }
    void AnnotateStill(CxImage&, const CCaptureImage&) override { }
    void OpenFolder(const std::string&) override { }
    int x = 0, y = 0, well = 0;
    CObCondition condition;
};

void SavePicture(HWND hwnd, const std::string& name)
{
    const ui::test::Picture shot = ui::test::Grab(hwnd);
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/" + name + ".png"));
}

class Gallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ASSERT_TRUE(
            m_window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 860, 200, nullptr, 0));
        m_strip = std::make_unique<CCaptureStripDlg>(&m_window);
        m_strip->m_pDocument = &m_doc;
        m_strip->m_pHost = &m_host;
        ASSERT_TRUE(m_strip->Create(IDD_CAPTURE_STRIP, &m_window));
        m_strip->MoveWindow(0, 0, 860, 180);
        m_strip->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        if (m_gallery) {
            m_strip->m_pGallery = nullptr;
            m_gallery->DestroyWindow();
            m_gallery.reset();
        }
        m_strip->DestroyWindow();
        m_strip.reset();
        m_window.DestroyWindow();
    }
    // Seven stills at places of their own: a bright diagonal over a dim ramp, channels in turn.
    void CaptureSeven()
    {
        for (int n = 0; n < 7; ++n) {
            m_host.x = 1000 * n;
            m_host.y = 500 * n;
            m_host.well = n % 3 == 0 ? 0 : 1 + n % 4;
            m_host.condition.filter = 1 + n % 3;
            std::vector<std::uint16_t> frame(800 * 600);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x)
                    frame[static_cast<std::size_t>(y) * 800 + x] =
                        static_cast<std::uint16_t>((std::abs(x - y - n * 40) < 30 ? 250 : (x + n * 30) / 8 % 120) << 8);
            m_strip->AddCapturedImage(800, 600, frame.data(), frame.size() * 2);
        }
    }
    void OpenGallery()
    {
        m_gallery = std::make_unique<CImageGalleryDlg>(m_strip.get());
        m_gallery->m_pDocument = &m_doc;
        m_strip->m_pGallery = m_gallery.get();
        ASSERT_TRUE(m_gallery->Create(IDD_IMAGE_GALLERY, m_strip.get()));
        m_gallery->ShowWindow(SW_SHOW);
    }
    int Records()
    {
        auto lists = m_doc.Lists();
        return lists->captureImages.GetSize();
    }
    void Select(int i)
    {
        auto lists = m_doc.Lists();
        lists->captureImages[i].selected = 1;
    }
    bool Enabled(int id) { return m_gallery->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    CWnd m_window;
    CExperimentDoc m_doc;
    Host m_host;
    std::unique_ptr<CCaptureStripDlg> m_strip;
    std::unique_ptr<CImageGalleryDlg> m_gallery;
    ui::ScopedTestAnswerer m_answers;
};

TEST_F(Gallery, SevenImagesInFiveColumnsFillTwoRows)
{
    CaptureSeven();
    OpenGallery();
    EXPECT_EQ(m_gallery->Columns(), 5);
    EXPECT_EQ(m_gallery->Rows(), 4);
    EXPECT_EQ(m_gallery->Grid().GetItemCount(), 2);
    EXPECT_EQ(m_gallery->ImageAt(0, 4), 4);
    EXPECT_EQ(m_gallery->ImageAt(1, 1), 6);
    EXPECT_EQ(m_gallery->ImageAt(1, 2), -1);
    EXPECT_FALSE(Enabled(IDC_STRIP_SAVE));
    EXPECT_FALSE(Enabled(IDC_STRIP_MERGE));
}

TEST_F(Gallery, ButtonsFollowTheStripAndTrashBoxAsksNothing)
{
    CaptureSeven();
    OpenGallery();
    // Stills 0 and 3 are Ph at different places; 1 and 4, 2 and 5 likewise.
    m_strip->ClickThumbnail(6, 60, 60);
    EXPECT_TRUE(Enabled(IDC_STRIP_SAVE));
    EXPECT_TRUE(Enabled(IDC_STRIP_TRASHBOX));
    EXPECT_FALSE(Enabled(IDC_STRIP_MERGE));
    m_gallery->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STRIP_TRASHBOX, BN_CLICKED),
                           reinterpret_cast<LPARAM>(m_gallery->GetDlgItem(IDC_STRIP_TRASHBOX)->m_hWnd));
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_EQ(Records(), 6);
    EXPECT_EQ(m_gallery->Grid().GetItemCount(), 2);
    EXPECT_EQ(m_gallery->ImageAt(1, 1), -1);
    EXPECT_FALSE(Enabled(IDC_STRIP_SAVE));
}

TEST_F(Gallery, AFrameDragSnapsToWholeCellsMovingTheDraggedEdge)
{
    OpenGallery();
    const GalleryFrameMetrics m = CurrentGalleryMetrics();
    const int w = GalleryWindowWidth(0, m) + 145 * 36 / 10;
    const int h = GalleryWindowHeight(0, m) + 145 * 34 / 10;
    RECT right{100, 100, 100 + w, 100 + h};
    m_gallery->OnSizing(8 /* bottom right */, &right);
    EXPECT_EQ(right.left, 100);
    EXPECT_EQ(right.right - right.left, GalleryWindowWidth(4, m));
    EXPECT_EQ(right.bottom - right.top, GalleryWindowHeight(3, m));
    RECT left{100, 100, 100 + w, 100 + h};
    m_gallery->OnSizing(4 /* top left */, &left);
    EXPECT_EQ(left.right, 100 + w);
    EXPECT_EQ(left.bottom, 100 + h);
    EXPECT_EQ(left.right - left.left, GalleryWindowWidth(4, m));
}

TEST_F(Gallery, ADragOfItsFrameEndsOnWholeCellsWithTheGridLaidOut)
{
    OpenGallery();
    const GalleryFrameMetrics m = CurrentGalleryMetrics();
    CRect r;
    ::GetWindowRect(m_gallery->m_hWnd, &r);
    const int w = GalleryWindowWidth(0, m) + 145 * 36 / 10;
    const int h = GalleryWindowHeight(0, m) + 145 * 34 / 10;
    ui::test::DragFrame(m_gallery->m_hWnd, RECT{r.left, r.top, r.left + w, r.top + h});
    CRect after;
    ::GetWindowRect(m_gallery->m_hWnd, &after);
    EXPECT_EQ(after.TopLeft(), r.TopLeft());
    EXPECT_EQ(after.Width(), GalleryWindowWidth(4, m));
    EXPECT_EQ(after.Height(), GalleryWindowHeight(3, m));
    EXPECT_EQ(m_gallery->Columns(), 4);
    EXPECT_EQ(m_gallery->Rows(), 3);

    ui::test::DragFrame(m_gallery->m_hWnd, RECT{r.left, r.top, r.left + 50, r.top + 50});
    ::GetWindowRect(m_gallery->m_hWnd, &after);
    EXPECT_EQ(after.Width(), GalleryWindowWidth(2, m)) << "never under 2 x 2";
    EXPECT_EQ(after.Height(), GalleryWindowHeight(2, m));
}

TEST_F(Gallery, Pictures)
{
    CaptureSeven();
    Select(1);
    Select(4);
    m_strip->RefreshViews();
    SavePicture(m_strip->m_hWnd, "capture_strip_seven");
    OpenGallery();
    SavePicture(m_gallery->m_hWnd, "capture_gallery_5x4");
    m_gallery->LayoutGrid(3, 3, true);
    SavePicture(m_gallery->m_hWnd, "capture_gallery_3_columns");

    std::vector<std::uint16_t> frame(1600 * 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            frame[static_cast<std::size_t>(y) * 1600 + x] =
                static_cast<std::uint16_t>(((x / 100 + y / 100) % 2 ? 200 : 60) << 8);
    CCaptureImage still;
    still.SetFrame(1600, 1200, kStillGrey16, reinterpret_cast<const BYTE*>(frame.data()));
    CxImage image;
    ASSERT_TRUE(MakeStillImage(still, image));
    CImagePopupDlg popup;
    popup.SetImage(image);
    popup.SetPositionText(2, 1000, 2000, 300);
    ASSERT_TRUE(popup.Create(IDD_IMAGE_POPUP, nullptr));
    popup.ShowWindow(SW_SHOW);
    popup.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50),
                      reinterpret_cast<LPARAM>(popup.HorizontalBar().m_hWnd));
    SavePicture(popup.m_hWnd, "capture_popup_panned_right");
    popup.DestroyWindow();
}

} // namespace
