// Device error results: the HRESULT forms of both servers, texts from the installed catalogue and
// the error information raised for them.
#include "FrameworkTestSupport.h"

#include "framework/DeviceError.h"

#include "TestSandbox.h"

using namespace fwtest;

namespace {

// Both ids only have to be recognisable: they go into each ReportDeviceError call, and the
// interface id is read back from the raised error information.
COM_DEFINE_GUID(CLSID_TestDevice, "F41C2964-76A5-43C8-A35C-453222658CF0")
COM_DEFINE_GUID(IID_TestDevice, "AB9B1D4D-028C-467C-9A84-9E98FDBA0105")

class DeviceError : public testing::Test {
protected:
    // Puts a catalogue with the single entry 0x04B8 into a sandbox program folder and points the
    // environment at it. The last call clears the thread's error information, so a test only finds
    // what its own calls raised.
    void SetUp() override
    {
        m_program = tevok::test::SandboxDir() + "/program";
        tevok::test::WriteFileText(m_program + "/ZelDeviceMsg.txt", "0x04B8 = The device is not connected.\n");
        setenv("TEVOK_PROGRAM_DIR", m_program.c_str(), 1);
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { unsetenv("TEVOK_PROGRAM_DIR"); }
    std::string m_program;
};

} // namespace

TEST_F(DeviceError, InternalCodesTakeTheServersFormAndTheCataloguesText)
{
    // `before` is what the message string holds when the call is made and `message` what it must
    // hold afterwards, so a row shows whether the call replaced, kept or emptied it.
    struct Case {
        const char* name;
        const ServerProfile& profile;
        HRESULT facility;
        HRESULT code;
        const char* text;
        const char* before;
        HRESULT result;
        const char* message;
    };
    const HRESULT notConnected = InternalDeviceError(deverr::ERROR_NOTCONNECTED);
    // The facility supplies the upper half of the result and the internal code its low word:
    // 0x04B8 becomes 0xE00404B8, 0xE00A04B8 or 0xE00504B8 depending on the facility passed. A
    // caller's text wins over the catalogue. E_POINTER is not an internal code and is returned
    // unchanged.
    const Case cases[] = {
        {"camera", kCameraServerProfile, kCameraServerProfile.facility, notConnected, "", "Connected.",
         static_cast<HRESULT>(0xE00404B8u), "The device is not connected."},
        {"microscope", kMicroscopeServerProfile, kMicroscopeServerProfile.facility, notConnected, "", "",
         static_cast<HRESULT>(0xE00A04B8u), "The device is not connected."},
        {"fibre illumination", kMicroscopeServerProfile, kFiberIlluminationFacility, notConnected, "", "",
         static_cast<HRESULT>(0xE00504B8u), "The device is not connected."},
        {"caller's text", kCameraServerProfile, kCameraServerProfile.facility, notConnected, "Port 3 is gone.", "",
         static_cast<HRESULT>(0xE00404B8u), "Port 3 is gone."},
        {"no text in the catalogue", kCameraServerProfile, kCameraServerProfile.facility, InternalDeviceError(0x04DC),
         "", "old", static_cast<HRESULT>(0xE00404DCu), "No valid window was given for rendering."},
        {"foreign code passes", kCameraServerProfile, kCameraServerProfile.facility, E_POINTER, "", "Connected.",
         E_POINTER, "Connected."},
        {"microscope empties Connected.", kMicroscopeServerProfile, kMicroscopeServerProfile.facility, E_POINTER, "",
         "Connected.", E_POINTER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = c.before;
        EXPECT_EQ(ReportDeviceError(c.code, c.text, message, c.facility, c.profile, CLSID_TestDevice, IID_TestDevice),
                  c.result);
        EXPECT_EQ(message, c.message);
        // Taken in every pass, so that the next row cannot succeed on an error left by this one.
        // Foreign codes raise error information as well, even with an empty description.
        const tevok::test::TakenError error = tevok::test::TakeError();
        ASSERT_TRUE(error.raised);
        EXPECT_EQ(error.iid, IID_TestDevice);
        EXPECT_EQ(error.description, c.message);
    }
    // Code 0 is success: the given text is ignored, the message stays as it was and no error
    // information is raised.
    std::string untouched = "Connected.";
    EXPECT_EQ(ReportDeviceError(0, "text", untouched, kCameraServerProfile.facility, kCameraServerProfile,
                                CLSID_TestDevice, IID_TestDevice),
              0);
    EXPECT_EQ(untouched, "Connected.");
    IErrorInfo* none = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
}

TEST_F(DeviceError, OnlyTheInstalledCatalogueWithinThePathLimitIsRead)
{
    const HRESULT notConnected = InternalDeviceError(deverr::ERROR_NOTCONNECTED);
    std::string message;
    unsetenv("TEVOK_PROGRAM_DIR");
    setenv("TEVOK_PROGRAM_DIR", (m_program + "/missing").c_str(), 1);
    EXPECT_EQ(FormatCameraError(notConnected, "", message), static_cast<HRESULT>(0xE00404B8u));
    EXPECT_EQ(message, "The device is not connected."); // the server's own text

    // A program folder whose catalogue path reaches 260 characters: the camera server's limit
    // keeps it out, the microscope server's does not.
    std::string deep = m_program + "/";
    // The file name with its slash has 17 characters. If `deep` is 41 long so far, 260 - 41 - 17 =
    // 202 letters are added, giving a folder of 243 and a full path of 260. The subtraction is
    // unsigned, so the sandbox prefix must not exceed 243.
    deep += std::string(260 - deep.size() - std::string("/ZelDeviceMsg.txt").size(), 'd');
    tevok::test::WriteFileText(deep + "/ZelDeviceMsg.txt", "0x04B8 = Deep text.\n");
    setenv("TEVOK_PROGRAM_DIR", deep.c_str(), 1);
    // A value that neither text contains, so the checks below show that the call really wrote the
    // message.
    message = "x";
    EXPECT_EQ(FormatCameraError(notConnected, "", message), static_cast<HRESULT>(0xE00404B8u));
    EXPECT_EQ(message, "The device is not connected.");
    EXPECT_EQ(FormatDeviceErrorText(notConnected, "", message, kMicroscopeServerProfile.facility),
              static_cast<HRESULT>(0xE00A04B8u));
    EXPECT_EQ(message, "Deep text.");
}

TEST_F(DeviceError, WithoutACatalogueTextEachServerDescribesTheErrorFromItsOwnTable)
{
    static constexpr DeviceMessageText kTexts[] = {{0x04B8, "Own: not connected."}, {0x04DC, "Own: no window."}};
    // A facility that differs from those in the first test, with a table of its own, so neither
    // result nor text can come from the two real servers.
    const ServerProfile own{"Own.txt", static_cast<HRESULT>(0xE0070000u), 260, false, kTexts};
    struct Case {
        const char* name;
        const char* catalogue; // null: a folder where the catalogue should be, which cannot be read
        WORD low;
        const char* message;
    };
    // The catalogue is asked first and the server's table second. When both lack the code, the
    // result is still formed, here 0xE00704BA, and the old message is emptied.
    const Case cases[] = {
        {"catalogue has the entry", "0x04B8 = Catalogue text.\n", 0x04B8, "Catalogue text."},
        {"catalogue lacks the entry", "0x04B9 = Other.\n", 0x04B8, "Own: not connected."},
        {"catalogue cannot be read", nullptr, 0x04DC, "Own: no window."},
        {"neither knows the code", "", 0x04BA, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index names its folder, so no row sees the catalogue of another.
        const std::string folder = m_program + "/" + std::to_string(&c - cases);
        if (c.catalogue)
            tevok::test::WriteFileText(folder + "/ZelDeviceMsg.txt", c.catalogue);
        else
            tevok::test::WriteFileText(folder + "/ZelDeviceMsg.txt/x", "");
        setenv("TEVOK_PROGRAM_DIR", folder.c_str(), 1);
        std::string message = "old";
        EXPECT_EQ(ReportDeviceError(InternalDeviceError(c.low), "", message, own.facility, own, CLSID_TestDevice,
                                    IID_TestDevice),
                  static_cast<HRESULT>(0xE0070000u | c.low));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(TakeErrorDescription(), c.message);
    }

    // The camera's own table has the two codes the published enumeration does not name.
    setenv("TEVOK_PROGRAM_DIR", (m_program + "/missing").c_str(), 1);
    // Only the presence of a text is required here, not its wording; a failure prints the code in
    // hexadecimal.
    for (WORD low : {WORD(0x04DC), WORD(0x04DD)}) {
        std::string message;
        FormatCameraError(InternalDeviceError(low), "", message);
        EXPECT_FALSE(message.empty()) << std::hex << low;
    }
}
