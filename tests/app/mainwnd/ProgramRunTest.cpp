// The real program, offscreen as a child process on the simulated station, pictured in the four
// modes the radios reach: each picture is taken once the mode shows its first live frame.
#include "MainWindowSupport.h"

#include "OutsideTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mainwndtest {
namespace {

// Returns the whole file as text; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the program once for each mode and judges it by its exit status, its printed lines and
// the picture file.
TEST_F(MainWindowTest, ProgramPicturesEveryModeOnTheSimulatedStation)
{
    ASSERT_TRUE(tevok::test::NeedTool("pngcheck"));
    ASSERT_TRUE(tevok::test::NeedTool("timeout"));
    Configure({1});
    WritePrivateProfileString("SETTING", "TEST_SIMULATION", "1", GetIniFilePath().c_str());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    const std::string work = std::filesystem::temp_directory_path().string();
    // Relies on the mode constants being consecutive from live to acquired.
    for (int mode = kModeLive; mode <= kModeAcquired; ++mode) {
        SCOPED_TRACE(mode);
        const std::string png = std::string(PANELS_SCREENSHOT_DIR) + "/mainwindow-mode" + std::to_string(mode) + ".png";
        // Removed first, so a picture found afterwards was written by this run.
        std::filesystem::remove(png);
        const std::string out = work + "/tevok-out.txt";
        // The environment variables in front of the command reach only this child. `timeout` ends
        // a program that hangs after 60 seconds and returns a nonzero status, so a hang becomes a
        // failed check.
        const std::string command = "QT_QPA_PLATFORM=offscreen TEVOK_TEST_HOOKS=ready,nodialogs,screenshot,close "
                                    "TEVOK_SCREENSHOT_MODE=" +
            std::to_string(mode) + " TEVOK_SCREENSHOT_FILE='" + png + "' timeout 60 '" + TEVOK_EXE + "' >'" + out +
            "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string output = ReadAll(out);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("ready:Olvanis QX (Version:2.30 Build:150)\n"), std::string::npos) << output;
        EXPECT_NE(output.find("screenshot:ok:" + png), std::string::npos) << output;
        // pngcheck reads the file through and returns nonzero for a damaged picture, which the
        // program's own "ok" line would not show.
        EXPECT_EQ(std::system(("pngcheck -q '" + png + "' >/dev/null").c_str()), 0) << png;
    }
}

} // namespace
} // namespace mainwndtest
