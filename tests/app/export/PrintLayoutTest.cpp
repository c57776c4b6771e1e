/*
 * Checks the geometry and colours of a printed page as plain calculations, then lays out three
 * pages on a printer context that writes to a PDF and has pdfinfo count them. The drawing test
 * must follow the order document, page, layout, end of page, end of document before the file can
 * be read.
 */
#include "PrintLayout.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(PrintLayout, ThePaneImageIsPrintedAtAWholeFactorThatFitsThePage)
{
    // The smaller of the two whole quotients wins: 4712 / 640 gives 7 and 4911 / 480 gives 10, so
    // the factor is 7. The result never drops below 1 in these cases, even for an image larger
    // than the page or one of zero size, where a plain division would fail.
    const struct {
        const char* name;
        int pageWidth, pageHeight, imageWidth, imageHeight;
        int scale;
    } cases[] = {
        {"A4 at 600 dpi: 4712 div 640, 4911 div 480", 4960, 7016, 640, 480, 7},
        {"a factor below 2 prints 1:1", 2400, 3400, 1600, 1200, 1},
        {"exactly 2", 3368, 3500, 1600, 1200, 2},
        {"larger than the page", 1000, 1000, 1600, 1200, 1},
        {"an empty image", 4960, 7016, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintScale(c.pageWidth, c.pageHeight, c.imageWidth, c.imageHeight), c.scale);
    }
    // The factor 7 makes 640 by 480 into 4480 by 3360. The left edge centres it, (4960 - 4480) / 2
    // = 240, and the top edge lies about a twentieth of the page height down.
    EXPECT_EQ(PrintImageRect(4960, 7016, 640, 480), CRect(240, 351, 240 + 4480, 351 + 3360));
}

TEST(PrintLayout, LegendColoursByDisplayColour)
{
    EXPECT_EQ(PrintLegendColor(1), RGB(0, 0, 255));
    EXPECT_EQ(PrintLegendColor(2), RGB(0, 255, 0));
    EXPECT_EQ(PrintLegendColor(3), RGB(255, 0, 0));
    EXPECT_EQ(PrintLegendColor(0), RGB(0, 0, 0));
}

std::string RunTool(const std::string& command)
{
    const std::string out = tevok::test::SandboxDir() + "/print-tool.out";
    std::system((command + " >'" + out + "' 2>&1").c_str());
    return tevok::test::ReadFileText(out);
}

TEST(PrintLayout, PagesLaidOutOnThePrinterAreTheDocumentsPages)
{
    ui::test::StartToolkit();
    CxImage image;
    ASSERT_TRUE(image.Create(64, 48, 24));
    const std::string pdf = tevok::test::SandboxDir() + "/layout.pdf";
    std::remove(pdf.c_str());
    CDC dc;
    ASSERT_TRUE(dc.CreatePrinterDC(nullptr, pdf.c_str()));
    ASSERT_GT(dc.StartDoc(""), 0);
    for (int page = 1; page <= 3; ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        LayoutPrintPage(dc, image, {"Point 1 : X=1.00um, Y=2.00um", "", "Filter : Ph"}, {"Round : 1 / 3"},
                        std::to_string(page) + " / 3", "Arial");
        // Drawn after the layout and on the last page only, so the legend is exercised without
        // affecting the other pages.
        if (page == 3)
            DrawPrintLegend(dc, 64, 16, {{"FL1", PrintLegendColor(2)}, {"Ratio(FL1/FL2)", PrintLegendColor(1)}});
        ASSERT_GT(dc.EndPage(), 0);
    }
    // The document has to be ended before pdfinfo reads the file.
    ASSERT_GT(dc.EndDoc(), 0);
    ASSERT_TRUE(tevok::test::NeedTool("pdfinfo"));
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:"), std::string::npos) << info;
}

} // namespace
