// The camera's whole configuration in a property bag: what the camera object and its setting
// objects save, and what loading applies again, on the simulated controller.
#include "CameraSettingSupport.h"

using namespace camtest;

namespace {

// m_persist and m_cameraObject are two interfaces of one object, so what a test sets through the
// first is what Save and Load work on through the second.
class CameraPersistence : public CameraServerTest {
protected:
    void SetUp() override
    {
        CameraServerTest::SetUp();
        // The head type is written before the object is created, so no code of the object can run
        // without it.
        WriteSetting("SIMULATION", "Model", std::to_string(m_head));
        ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                                   reinterpret_cast<void**>(&m_cameraObject)),
                  S_OK);
        // The HRESULT is dropped because a failed QueryInterface leaves null in the pointer, which
        // the next line catches.
        m_cameraObject->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&m_persist));
        ASSERT_TRUE(m_persist);
    }
    void TearDown() override
    {
        // Released here because the members would otherwise live until the fixture's destructor,
        // which runs after the base class has taken its set-up down.
        m_persist.Release();
        m_cameraObject.Release();
        CameraServerTest::TearDown();
    }
    // Asks the object itself for the whole status block and picks one field from the reply, so the
    // tests see what the controller holds and not what a setting object remembers.
    int StatusField(int field)
    {
        BSTR command = com::AllocBstr(std::string_view("r_INFS"));
        BSTR reply = nullptr;
        EXPECT_EQ(m_cameraObject->GetData(command, &reply), S_OK);
        SysFreeString(command);
        return StatusText::Field(TakeText(reply), field);
    }

    int m_head = 6; // the simulated head type
    CComPtr<IC1Camera> m_cameraObject;
    CComPtr<IPersistPropertyBag> m_persist;
};

TEST_F(CameraPersistence, SaveWritesTheControllerScanModeCaptionAndEverySettingObject)
{
    CComPtr<IImageStream> stream;
    ASSERT_EQ(m_cameraObject->get_ImageStream(&stream), S_OK);
    ASSERT_EQ(stream->put__Resolution(Size800x600), S_OK);
    ASSERT_EQ(m_cameraObject->put__ScanMode(ScanProgressiveMedium), S_OK);
    LONG scan = -1;
    // Reading the mode back first separates a mode the object did not take from a mode that Save
    // did not write.
    ASSERT_EQ(m_cameraObject->get__ScanMode(&scan), S_OK);
    ASSERT_EQ(scan, ScanProgressiveMedium);

    CComPtr<IPropertyBag> bag = NewBag();
    EXPECT_EQ(m_persist->Save(bag, TRUE, TRUE), S_OK);
    EXPECT_EQ(com::BstrToUtf8(BagGet(bag, "DeviceAdress").bstrVal), "C2 DEMO");
    EXPECT_EQ(BagGet(bag, "ScanMode").lVal, ScanProgressiveMedium);
    // The caption starts with the size set through the stream above, so it depends on the
    // resolution as well as on the scan mode.
    EXPECT_EQ(com::BstrToUtf8(BagGet(bag, "ScanModeCaption").bstrVal), "800x600 Fine");
    for (const char* key : {"Mode", "Time", "TimeCaption", "NoiseReductionEnabled", "GainLv", "Tone", "Resolution",
                            "ResolutionCaption", "Format", "PixelSize"}) {
        // These keys only have to hold something; of their values, the test fixes only that of
        // Resolution, below.
        SCOPED_TRACE(key);
        EXPECT_NE(BagGet(bag, key).vt, VT_EMPTY);
    }
    EXPECT_EQ(BagGet(bag, "Resolution").lVal, Size800x600);
}

TEST_F(CameraPersistence, LoadAppliesTheStoredConfigurationToTheStoredController)
{
    CComPtr<IPropertyBag> bag = NewBag();
    BagPut(bag, "DeviceAdress", CComVariant("C2 DEMO"));
    for (const char* key : {"Preset", "Mode", "MeteringMode", "Bias", "Time", "Gain", "IsLocked", "MeteringArea",
                            "IsSuspended", "NoiseReductionEnabled", "ShadingCorrection", "GainLv", "Contrast", "Tone"})
        BagPut(bag, key, CComVariant(LONG(0)));
    // Time is already in the bag as 0 from the loop, so this put has to replace it: field 32 must
    // read 26.
    BagPut(bag, "Time", CComVariant(LONG(26)));
    BagPut(bag, "Resolution", CComVariant(LONG(Size400x300)));
    BagPut(bag, "Format", CComVariant(LONG(FormatY8)));
    BagPut(bag, "ScanMode", CComVariant(LONG(ScanCenter)));
    EXPECT_EQ(m_persist->Load(bag, nullptr), S_OK);
    EXPECT_EQ(StatusField(32), 26);
    EXPECT_EQ(StatusField(49), 400);
    EXPECT_EQ(StatusField(27), 4);
    EXPECT_EQ(StatusField(1), 3);
}

// A stored scan mode that is no number is skipped; the rest of the load stands.
TEST_F(CameraPersistence, LoadSkipsAStoredScanModeThatIsNoNumber)
{
    // Sets field 1 to 1 and saves that state, so the bag is complete and only the two entries put
    // below differ from it. The new width in field 49 shows that loading went on past the text.
    ASSERT_EQ(m_cameraObject->put__ScanMode(ScanProgressiveFine), S_OK);
    ASSERT_EQ(StatusField(1), 1);
    CComPtr<IPropertyBag> bag = NewBag();
    CComQIPtr<IPersistPropertyBag> self(m_cameraObject);
    ASSERT_EQ(self->Save(bag, TRUE, TRUE), S_OK);
    BagPut(bag, "ScanMode", CComVariant("Center"));
    BagPut(bag, "Resolution", CComVariant(LONG(Size1600x1200)));
    EXPECT_EQ(m_persist->Load(bag, nullptr), S_OK);
    EXPECT_EQ(StatusField(1), 1);
    EXPECT_EQ(StatusField(49), 1600);
}

TEST_F(CameraPersistence, LoadForAnotherControllerChangesNothing)
{
    CComPtr<IPropertyBag> bag = NewBag();
    // Save stores "C2 DEMO" for this object, so this address names another controller. Load still
    // returns S_OK, and the caller cannot tell from the result that nothing was applied; field 1
    // would read 3 if ScanCenter had been.
    BagPut(bag, "DeviceAdress", CComVariant("KS-C2 #7"));
    BagPut(bag, "ScanMode", CComVariant(LONG(ScanCenter)));
    ASSERT_EQ(m_cameraObject->put__ScanMode(ScanProgressiveFine), S_OK);
    EXPECT_EQ(m_persist->Load(bag, nullptr), S_OK);
    EXPECT_EQ(StatusField(1), 1);
}

} // namespace
