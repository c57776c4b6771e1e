// The program's own pictures: every id the code names draws from the bitmap table, and an id the
// table lacks is an error in the application log rather than an empty button.
#include "ui/TestDriver.h"

#include "LogFile.h"
#include "PathUtil.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Checks the program's pictures by loading them the way the code does, by id, and reading back
// single pixels. The fixture installs the resource tables and the handler for missing ids around
// each test, since both are state shared by the whole process. FaceOf turns an id into a centre
// and a corner colour, HasTint judges the centre by its strongest channel, and the tests compare
// the results between button states. The last test takes the other path, where a load fails and
// the handler's line is read back from the log file.
class ProgramBitmaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::SetMissingBitmapHandler(LogMissingBitmap);
    }
    void TearDown() override
    {
        // Detached before the tables go, so that a load in a later test is not reported through
        // this fixture's handler.
        ui::SetMissingBitmapHandler(nullptr);
        ui::RemoveResources(&ProgramResources());
    }
};

struct Face {
    COLORREF centre;
    COLORREF corner;
};

Face FaceOf(UINT id, int width, int height)
{
    CBitmap bitmap;
    // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(bitmap.LoadBitmap(id));
    EXPECT_EQ(bitmap.GetBitmapDimension(), CSize(width, height));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    const Face face{dc.GetPixel(width / 2, height / 2), dc.GetPixel(0, 0)};
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back before the destructors run.
    dc.SelectObject(old);
    return face;
}

enum class Tint { Blue, Grey, Green, Red };

bool HasTint(COLORREF c, Tint tint)
{
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (tint) {
    case Tint::Blue: return b > r && b > g;
    case Tint::Green: return g > r && g > b;
    case Tint::Red: return r > g && r > b;
    // Grey allows a spread of up to 7 between channels: 180, 183, 186 differ by 6 and pass, 180,
    // 190, 186 differ by 10 and fail. The coloured cases need a strict maximum, so a tie fails
    // them.
    case Tint::Grey: return std::max({r, g, b}) - std::min({r, g, b}) < 8;
    }
    return false;
}

TEST_F(ProgramBitmaps, ChannelButtonsShowTheirColourInEachState)
{
    const struct {
        UINT normal, checked, disabled;
        Tint tint;
    } channels[] = {
        {IDB_CHANNEL_BLUE, IDB_CHANNEL_BLUE_CHECKED, IDB_CHANNEL_BLUE_DISABLED, Tint::Blue},
        {IDB_CHANNEL_GREY, IDB_CHANNEL_GREY_CHECKED, IDB_CHANNEL_GREY_DISABLED, Tint::Grey},
        {IDB_CHANNEL_GREEN, IDB_CHANNEL_GREEN_CHECKED, IDB_CHANNEL_GREEN_DISABLED, Tint::Green},
        {IDB_CHANNEL_RED, IDB_CHANNEL_RED_CHECKED, IDB_CHANNEL_RED_DISABLED, Tint::Red},
    };
    for (const auto& c : channels) {
        SCOPED_TRACE(c.normal);
        const Face normal = FaceOf(c.normal, 72, 24);
        const Face checked = FaceOf(c.checked, 72, 24);
        const Face disabled = FaceOf(c.disabled, 72, 24);
        EXPECT_TRUE(HasTint(normal.centre, c.tint)) << std::hex << normal.centre;
        EXPECT_TRUE(HasTint(checked.centre, c.tint)) << std::hex << checked.centre;
        EXPECT_NE(normal.centre, checked.centre);
        // The disabled face only has to differ from the normal one; its tint is not tested, so it
        // may be drawn without colour.
        EXPECT_NE(normal.centre, disabled.centre);
        for (const Face& f : {normal, checked, disabled})
            EXPECT_EQ(f.corner, kButtonKeyColor) << "the rounded corners are left out when the button blits";
    }
}

TEST_F(ProgramBitmaps, SplashAndAboutPicturesOfBothEditions)
{
    for (UINT id : {IDB_SPLASH_FIRST_EDITION, IDB_SPLASH_SECOND_EDITION}) {
        SCOPED_TRACE(id);
        const Face face = FaceOf(id, 500, 318);
        EXPECT_NE(face.corner, RGB(255, 255, 255)) << "the white version text needs a dark ground";
        EXPECT_NE(face.corner, kButtonKeyColor);
    }
}

TEST_F(ProgramBitmaps, AnIdNotInTheTableIsAnErrorInTheApplicationLog)
{
    g_appLog.Open("TevokApp.txt");
    const std::string path = GetLogFolder() + "TevokApp.txt";

    CBitmap known;
    EXPECT_TRUE(known.LoadBitmap(IDB_CHANNEL_RED));
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(9876));
    // Flushed first, because the test reads the file itself and not the log object's buffer.
    g_appLog.Flush();

    const std::string log = tevok::test::ReadFileText(path);
    EXPECT_NE(log.find("Bitmap 9876 is not in the bitmap table."), std::string::npos) << log;
    EXPECT_EQ(log.find("Bitmap 360 "), std::string::npos) << log;
}

} // namespace
