// The annotation font: defaults from the main window's dialog font, the FONT section, colours.
#include "UiTestSupport.h"

#include "AnnotationFontUi.h"
#include "TestSandbox.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include "win/Profile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class AnnotationFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = tevok::test::SandboxDir() + "/annotation.ini";
        tevok::test::WriteFileText(path, "");
        LOGFONT dialog{};
        dialog.lfHeight = -11;
        dialog.lfWeight = FW_NORMAL;
        std::strcpy(dialog.lfFaceName, "MS Shell Dlg");
        InitAnnotationFontFrom(dialog, 96);
    }
    std::string Read(const char* key) const
    {
        char value[64] = {};
        GetPrivateProfileString("FONT", key, "", value, sizeof(value), path.c_str());
        return value;
    }
    std::string path;
};

TEST_F(AnnotationFont, DefaultsComeFromTheDialogFont)
{
    EXPECT_EQ(GetAnnotationFontSize(), 83) << "11 pixels at 96 dpi are 8.25 points";
    EXPECT_EQ(GetAnnotationColor(), 0xFFFFFFu);
    EXPECT_EQ(GetDefaultAnnotationFontHeight(), 11);
    EXPECT_TRUE(IsDefaultAnnotationFont());
}

TEST_F(AnnotationFont, FontSectionNeedsANameToChangeAnything)
{
    WritePrivateProfileString("FONT", "SIZE", "120", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_EQ(GetAnnotationFontSize(), 83) << "SIZE without NAME is ignored";
    EXPECT_TRUE(IsDefaultAnnotationFont());

    WritePrivateProfileString("FONT", "NAME", "Arial", path.c_str());
    WritePrivateProfileString("FONT", "SIZE", "90", path.c_str());
    WritePrivateProfileString("FONT", "COLOR", "255", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_STREQ(GetAnnotationFont().lfFaceName, "Arial");
    EXPECT_EQ(GetAnnotationFont().lfHeight, -12) << "9 points at 96 dpi";
    EXPECT_EQ(GetAnnotationFont().lfWeight, FW_NORMAL) << "other fields from the default";
    EXPECT_EQ(GetAnnotationFontHeight(), 12);
    EXPECT_EQ(GetAnnotationColor(), 0x0000FFu);
    EXPECT_EQ(GetAnnotationColorBGR(), 0xFF0000u);
    EXPECT_FALSE(IsAnnotationColorGrey());
    EXPECT_FALSE(IsDefaultAnnotationFont());

    ResetAnnotationFont();
    EXPECT_TRUE(IsDefaultAnnotationFont());
    SaveAnnotationFont(path);
    EXPECT_EQ(Read("NAME"), "MS Shell Dlg");
    EXPECT_EQ(Read("SIZE"), "83");
    EXPECT_EQ(Read("COLOR"), "16777215");
}

TEST_F(AnnotationFont, LongFaceNamesAreCutAndGreyIsSeen)
{
    WritePrivateProfileString("FONT", "NAME", std::string(40, 'F').c_str(), path.c_str());
    WritePrivateProfileString("FONT", "COLOR", "8421504", path.c_str());
    LoadAnnotationFontAt(path, 96);
    EXPECT_EQ(std::strlen(GetAnnotationFont().lfFaceName), 31u);
    EXPECT_TRUE(IsAnnotationColorGrey());
    EXPECT_EQ(GetAnnotationFontSize(), 90) << "SIZE absent: 90";
}

TEST(AnnotationFontWindow, DefaultFromTheMainWindowTemplate)
{
    uitest::App();
    ui::InstallResources(&ProgramResources());
    CDialog main(IDD_TEVOK_DIALOG);
    ASSERT_TRUE(main.Create(IDD_TEVOK_DIALOG));
    InitAnnotationFont(main);
    LOGFONT dialogFont{};
    main.GetFont()->GetLogFont(&dialogFont);
    EXPECT_STREQ(GetDefaultAnnotationFont().lfFaceName, dialogFont.lfFaceName);
    EXPECT_GT(GetAnnotationFontSize(), 0);
    EXPECT_TRUE(IsDefaultAnnotationFont());
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

} // namespace
