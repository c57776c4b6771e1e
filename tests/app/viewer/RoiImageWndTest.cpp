// The ROI image window as a preview: where an image lands in the client area, the palette it is
// shown with, and what it paints with and without an image.
#include "RoiImageWnd.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class Host : public CWnd { };

// An 8-bit grey image whose every pixel is `level`.
std::unique_ptr<CxImage> Uniform(int width, int height, BYTE level)
{
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height, level);
    auto image = std::make_unique<CxImage>();
    EXPECT_TRUE(image->CreateFromY8BottomToTop(width, height, pixels.data()));
    return image;
}

class RoiImageWndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(
            host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr, 0));
        m_wnd = std::make_unique<CRoiImageWnd>();
        ASSERT_TRUE(wnd().Create("LiveImage", CRect(10, 10, 410, 310), &host, 1227));
    }
    void TearDown() override
    {
        if (host.GetSafeHwnd())
            host.DestroyWindow();
    }
    CRoiImageWnd& wnd() { return *m_wnd; }
    Host host;
    std::unique_ptr<CRoiImageWnd> m_wnd;
};

} // namespace

TEST(RoiImageDisplayRect, TheFrameSpansTheClientAndASmallerImageIsCentredAtItsScale)
{
    const struct {
        SIZE frame;
        SIZE image;
        CRect want;
    } cases[] = {
        // Aspects differ: still the whole client area.
        {{800, 600}, {800, 600}, CRect(0, 0, 400, 300)},  {{1600, 1200}, {1600, 1200}, CRect(0, 0, 400, 300)},
        {{640, 480}, {640, 480}, CRect(0, 0, 400, 300)},  {{800, 600}, {640, 480}, CRect(40, 30, 360, 270)},
        {{800, 600}, {800, 300}, CRect(0, 75, 400, 225)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.cx << "x" << c.image.cy << " in " << c.frame.cx);
        EXPECT_EQ(CRoiImageWnd::DisplayRect(CRect(0, 0, 400, 300), c.frame, c.image), c.want);
    }
}

TEST_F(RoiImageWndTest, SetImageIgnoresAMissingImageAndNeitherRepaintsNorTouchesThePalette)
{
    TransformParam param;
    wnd().SetImage(CSize(800, 600), nullptr, &param);
    EXPECT_EQ(wnd().m_pImage, nullptr);
    CxImage invalid;
    wnd().SetImage(CSize(800, 600), &invalid, &param);
    EXPECT_EQ(wnd().m_pImage, nullptr);

    auto image = Uniform(640, 480, 100);
    RGBQUAD before[256];
    std::memcpy(before, image->GetPalette(), sizeof before);
    wnd().SetImage(CSize(800, 600), image.get(), &param);
    EXPECT_EQ(wnd().m_pImage, image.get());
    EXPECT_EQ(wnd().m_displayRect, CRect(40, 30, 360, 270));
    EXPECT_EQ(std::memcmp(before, image->GetPalette(), sizeof before), 0);
}

TEST_F(RoiImageWndTest, ApplyToneTintsOnlyWithTheFlagAndPseudoColourOn)
{
    auto image = Uniform(80, 60, 200);
    TransformParam param;
    param.PseudoColor = RGB(0, 255, 0);
    param.Histogram = 1;
    param.HistogramLow = 0;
    param.HistogramHigh = 100;
    const struct {
        BOOL apply;
        int pseudo;
        RGBQUAD want; // entry 50: stretched to 128 by the tone range
    } cases[] = {
        {TRUE, 1, {0, 128, 0, 0}},
        {FALSE, 1, {128, 128, 128, 0}},
        {TRUE, 0, {128, 128, 128, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "apply " << c.apply << " pseudo " << c.pseudo);
        param.Pseudo = c.pseudo;
        wnd().SetImage(CSize(80, 60), image.get(), &param);
        wnd().ApplyTone(c.apply);
        const RGBQUAD entry = image->GetPalette()[50];
        EXPECT_EQ(entry.rgbRed, c.want.rgbRed);
        EXPECT_EQ(entry.rgbGreen, c.want.rgbGreen);
        EXPECT_EQ(entry.rgbBlue, c.want.rgbBlue);
    }
}

TEST_F(RoiImageWndTest, PaintsTheImageInItsRectangleOnBlackOrNoImage)
{
    ui::test::Flush();
    ui::test::Picture empty = ui::test::Grab(wnd().GetSafeHwnd());
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.Pixel(5, 5), RGB(0, 0, 0));
    bool whiteText = false;
    for (int x = 150; x < 250 && !whiteText; ++x)
        for (int y = 140; y < 160 && !whiteText; ++y)
            whiteText = GetRValue(empty.Pixel(x, y)) > 200 && GetBValue(empty.Pixel(x, y)) > 200;
    EXPECT_TRUE(whiteText) << "\"No image\" in white in the middle";

    auto image = Uniform(640, 480, 90);
    TransformParam param;
    wnd().SetImage(CSize(800, 600), image.get(), &param);
    wnd().ApplyTone(FALSE);
    wnd().UpdateWindow();
    ui::test::Flush();
    ui::test::Picture shown = ui::test::Grab(wnd().GetSafeHwnd());
    EXPECT_EQ(shown.Pixel(200, 150), RGB(90, 90, 90));
    EXPECT_EQ(shown.Pixel(20, 15), RGB(0, 0, 0)) << "outside the centred image";
    EXPECT_EQ(shown.Pixel(41, 31), RGB(90, 90, 90));
}
