/*
 * Checks how a device code becomes message text by way of a catalogue file. The fixture points
 * TEVOK_PROGRAM_DIR at a folder in the sandbox, where a test writes a catalogue or leaves it out
 * before it looks codes up. The last test goes without the fixture and names the installed
 * catalogue by its path.
 */
#include "devmsg/DeviceMessages.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DeviceMessages : public testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TEVOK_PROGRAM_DIR");
        // Copied before setenv runs, which may invalidate the pointer from getenv; the optional
        // keeps an unset variable apart from an empty one.
        m_saved = old ? std::optional<std::string>(old) : std::nullopt;
        m_folder = tevok::test::SandboxDir() + "/program";
        setenv("TEVOK_PROGRAM_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // The missing-catalogue test relies on no file being left behind; where none was written,
        // the failed removal does no harm.
        std::remove((m_folder + "/" + devmsg::kCatalogFileName).c_str());
        if (m_saved)
            setenv("TEVOK_PROGRAM_DIR", m_saved->c_str(), 1);
        else
            unsetenv("TEVOK_PROGRAM_DIR");
    }
    std::string m_folder;
    std::optional<std::string> m_saved;
};

} // namespace

TEST_F(DeviceMessages, LooksUpTheLowWordInTheInstallationsCatalogue)
{
    // Keys may be hexadecimal or decimal: 1203 is 0x04B3. The last two lines must not upset the
    // good ones; 0x1FFFF does not fit in 16 bits.
    tevok::test::WriteFileText(m_folder + "/ZelDeviceMsg.txt",
                               "# texts\n"
                               "0x04B8 = Not connected.\n"
                               "1203=Busy\n"
                               "garbage line\n"
                               "0x1FFFF = too big\n");
    EXPECT_EQ(devmsg::CatalogPath(), m_folder + "/ZelDeviceMsg.txt");
    EXPECT_EQ(devmsg::LookupMessage(0xE00004B8u), "Not connected.");
    EXPECT_EQ(devmsg::LookupMessage(0xE00404B8u), "Not connected.") << "only the low word counts";
    EXPECT_EQ(devmsg::LookupMessage(0x04B8u), "Not connected.");
    EXPECT_EQ(devmsg::LookupMessage(0x04B3), "Busy");
    EXPECT_EQ(devmsg::LookupMessage(0xE00004B9u), std::nullopt);
}

TEST_F(DeviceMessages, AMissingCatalogueIsNoError)
{
    EXPECT_EQ(devmsg::LookupMessage(0xE00004B8u), std::nullopt);
    EXPECT_EQ(devmsg::LookupMessageIn(m_folder, 0x04B8), std::nullopt) << "a folder is no catalogue";
}

TEST(DeviceMessageCatalogue, TheInstalledCatalogueHasTheDeviceTexts)
{
    // The build puts the catalogue beside the programs.
    const std::string path = std::string(BIN_DIR) + "/ZelDeviceMsg.txt";
    for (DWORD code :
         {0x04B0u, 0x04B8u, 0x04C0u, 0x04DCu, 0x04DDu, 0x0514u, 0x051Au, 0x0578u, 0x057Cu, 0x05DCu, 0x05DDu}) {
        SCOPED_TRACE(code);
        const auto text = devmsg::LookupMessageIn(path, 0xE0000000u | code);
        ASSERT_TRUE(text.has_value());
        EXPECT_FALSE(text->empty());
    }
}
