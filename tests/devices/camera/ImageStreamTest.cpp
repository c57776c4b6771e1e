// The camera's image stream against the scripted controller: sizes, formats and trigger modes as
// commands and as status, the lists of the bound head, path and window, focus contrast, the status
// relay and the property-bag form.
#include "CameraSettingSupport.h"

using namespace camtest;

namespace {

using ImageStream = SettingObjectTest<IImageStream>;
using Commands = std::vector<std::string>;

TEST_F(ImageStream, StatusSizesReadAsResolutionAndPixelSize)
{
    Bind();
    struct Case {
        int width, height;
        LONG size;
        double pixelSize;
    };
    // A height with one information line on top is still recognised: 1201 reads as 1200, while
    // 1202 is unknown. Resolution and pixel size are looked up apart: 1280 x 1024 has a known size
    // but a pixel size of 0.
    const Case cases[] = {
        {1600, 1200, Size1600x1200, 4.4}, {1600, 1201, Size1600x1200, 4.4}, {1600, 1202, SizeUnknown, 0.0},
        {320, 241, Size320x240, 27.2},    {1280, 1024, Size1280x1024, 0.0}, {800, 560, Size800x560, 4.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Fields 49 and 50 of the status hold width and height. They are changed after Bind, so
        // both getters have to follow the current status.
        m_device.Status().Set(49, c.width).Set(50, c.height);
        LONG size = 0;
        EXPECT_EQ(m_object->get__Resolution(&size), S_OK);
        EXPECT_EQ(size, c.size);
        // Starts at -1 so that an expected 0.0 shows the getter wrote it.
        double pixelSize = -1;
        EXPECT_EQ(m_object->get__PixelSize(&pixelSize), S_OK);
        EXPECT_DOUBLE_EQ(pixelSize, c.pixelSize);
    }
    // A failed status read reads as an unknown size, still with success.
    m_device.Fail("r_INFS", CamInternal(TEVOKCAM_ERROR_TRANSMITFAIL));
    LONG size = 0;
    EXPECT_EQ(m_object->get__Resolution(&size), S_OK);
    EXPECT_EQ(size, SizeUnknown);
}

TEST_F(ImageStream, SizeAndFormatPutsSendTheirCommands)
{
    Bind();
    struct Case {
        const char* what;
        // A callable per row lets one table cover two different properties.
        std::function<HRESULT(IImageStream*)> put;
        HRESULT result;
        Commands sent;
    };
    // Refused values must send nothing, which is why their command lists are empty: 516 is not
    // accepted as a size, nor MJPEG as a format, although both can be passed in.
    const Case cases[] = {
        {"1280x1024", [](IImageStream* s) { return s->put__Resolution(Size1280x1024); }, S_OK, {"t_UH1280X1024"}},
        {"400x280", [](IImageStream* s) { return s->put__Resolution(Size400x280); }, S_OK, {"t_UH400X280"}},
        {"516", [](IImageStream* s) { return s->put__Resolution(516); }, CamResult(TEVOKCAM_ERROR_INVALIDARG), {}},
        {"Y8", [](IImageStream* s) { return s->put__Format(FormatY8); }, S_OK, {"t_UOY8"}},
        {"Y16", [](IImageStream* s) { return s->put__Format(FormatY16); }, S_OK, {"t_UOY16"}},
        {"MJPEG",
         [](IImageStream* s) { return s->put__Format(FormatMJPEG); },
         CamResult(TEVOKCAM_ERROR_INVALIDARG),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the command log, so that each row sees just what its own put sent.
        m_device.Clear();
        EXPECT_EQ(c.put(m_object), c.result);
        EXPECT_EQ(m_device.Commands(), c.sent);
    }
    struct Read {
        int code;
        LONG format;
    };
    // The status codes are not the interface's values. Status code 0 is RGB, whereas the interface
    // value 0 is RAW, so a code passed through untranslated would give the wrong format. A code
    // without a match, such as 5, reads as -1.
    for (const Read& r : {Read{0, FormatRGB}, Read{3, FormatRAW}, Read{4, FormatY8}, Read{6, FormatY16}, Read{5, -1}}) {
        SCOPED_TRACE(r.code);
        m_device.Status().Set(27, r.code);
        LONG format = 99;
        EXPECT_EQ(m_object->get__Format(&format), S_OK);
        EXPECT_EQ(format, r.format);
    }
}

TEST_F(ImageStream, BoundHeadChoosesSizesFormatsAndTrigger)
{
    // Field 33 is the head and field 56 carries the trigger setting. Both are set before
    // _OnDeviceChanged, which builds the lists for the head it finds.
    m_device.Status().Set(33, 21).Set(56, 513);
    Bind();
    ASSERT_EQ(m_object->_OnDeviceChanged(), S_OK);
    EXPECT_EQ(ItemsOf(Parameter("Resolution")),
              "-1=Size Unknown|518=1280 x 1024|519=640 x 512|52=640 x 480|520=320 x 256|54=320 x 240|521=1280 x 720");
    EXPECT_EQ(ItemsOf(Parameter("Format")), "-1=Format Unknown|1=RGB|0=RAW|8=Y8|16=Y16");
    LONG trigger = -1;
    EXPECT_EQ(m_object->get__TriggerMode(&trigger), S_OK);
    EXPECT_EQ(trigger, TriggerModeLevel);
    m_device.Clear();
    EXPECT_EQ(m_object->put__TriggerMode(TriggerModePulse), S_OK);
    // The put sends two commands and their order counts in this comparison: s_UIMHON goes first,
    // then the one for the pulse mode.
    EXPECT_EQ(m_device.Commands(), (Commands{"s_UIMHON", "s_TRGPS"}));

    // The same object moves to another head, so the lists must be replaced: none of the sizes that
    // belong to head 21 alone may remain, and Y8 and Y16 disappear.
    m_device.Status().Set(33, 5);
    ASSERT_EQ(m_object->_OnDeviceChanged(), S_OK);
    EXPECT_EQ(ItemsOf(Parameter("Resolution")),
              "-1=Size Unknown|517=400 x 280|515=400 x 300|514=800 x 560|513=800 x 600|512=1600 x 1200");
    EXPECT_EQ(ItemsOf(Parameter("Format")), "-1=Format Unknown|1=RGB|0=RAW");
    EXPECT_TRUE(IsReadOnly(Parameter("TriggerMode")));
    m_device.Clear();
    EXPECT_EQ(m_object->get__TriggerMode(&trigger), S_OK);
    // Field 56 still holds 513, which read as Level for head 21. For head 5 it is ignored and the
    // mode is Off.
    EXPECT_EQ(trigger, TriggerModeOff);
    EXPECT_EQ(m_object->put__TriggerMode(TriggerModeLevel), S_OK);
    // On this head the put succeeds but sends only the first command, so S_OK does not mean that
    // the trigger mode was changed.
    EXPECT_EQ(m_device.Commands(), (Commands{"s_UIMHON"}));
}

TEST_F(ImageStream, PathHasOneLimitAndWindowMustBeAWindow)
{
    Bind();
    // The longest accepted path has exactly kStillPathLimit characters; one more is refused.
    const std::string longest(kStillPathLimit, 'p');
    BSTR path = com::AllocBstr(longest);
    EXPECT_EQ(m_object->put_Path(path), S_OK);
    // The object keeps its own text: the string is freed here, yet get_Path returns it further
    // down.
    SysFreeString(path);
    path = com::AllocBstr(longest + "x");
    EXPECT_EQ(m_object->put_Path(path), CamResult(TEVOKCAM_ERROR_INVALIDARG));
    SysFreeString(path);
    BSTR read = nullptr;
    EXPECT_EQ(m_object->get_Path(&read), S_OK);
    // The refused longer path has not replaced the one stored before it.
    EXPECT_EQ(TakeText(read), longest);
    path = com::AllocBstr(std::string_view(""));
    EXPECT_EQ(m_object->put_Path(path), S_OK);
    SysFreeString(path);
    EXPECT_EQ(m_object->get_Path(&read), S_OK);
    // An empty path reads back as a null string and not as an allocated empty one, so callers must
    // accept null.
    EXPECT_EQ(read, nullptr);

    // Zero is refused just like a handle that belongs to no window, so put_Window cannot be used
    // to clear the window.
    EXPECT_EQ(m_object->put_Window(0), CamResult(0x04DC));
    EXPECT_EQ(m_object->put_Window(0x7FFF1234), CamResult(0x04DC));
    LONG window = -1;
    EXPECT_EQ(m_object->get_Window(&window), S_OK);
    EXPECT_EQ(window, 0);
}

TEST_F(ImageStream, ContrastReadsTheHexadecimalReply)
{
    Bind();
    struct Case {
        const char* reply;
        LONG value;
    };
    // The reply is read as hexadecimal without a prefix: "1A2B" is 6699. An empty reply gives 0,
    // while one that is not hexadecimal leaves the caller's 77 as it was. All three report
    // success.
    for (const Case& c : {Case{"1A2B", 0x1A2B}, Case{"", 0}, Case{"zz", 77}}) {
        SCOPED_TRACE(c.reply);
        m_device.Reply("r_FCV2", c.reply);
        LONG contrast = 77;
        EXPECT_EQ(m_object->get_Contrast(&contrast), S_OK);
        EXPECT_EQ(contrast, c.value);
    }
    m_device.Fail("r_FCV2", CamInternal(TEVOKCAM_ERROR_TRANSMITFAIL));
    LONG contrast = 77;
    EXPECT_TRUE(FAILED(m_object->get_Contrast(&contrast)));
    // A failed command differs from an unreadable reply: the value is set to 0 and the error is
    // returned.
    EXPECT_EQ(contrast, 0);
}

TEST_F(ImageStream, StartRefusesLiveRawPicturesAndUnboundCallsNeedADevice)
{
    // Nothing is bound yet, so these calls must answer with the missing device before they look at
    // anything else.
    HRESULT hr = m_object->Start(RenderBuffer);
    EXPECT_EQ(hr, CamResult(TEVOKCAM_ERROR_NODEVICE));
    LONG value = 0;
    EXPECT_EQ(m_object->get_IsSaturation(&value), CamResult(TEVOKCAM_ERROR_NODEVICE));
    EXPECT_EQ(m_object->put__Saturation(1), CamResult(TEVOKCAM_ERROR_NODEVICE));
    EXPECT_EQ(m_object->UpdateTransformParam(), CamResult(TEVOKCAM_ERROR_NODEVICE));

    // Status code 3 is the raw format, set before binding.
    m_device.Status().Set(27, 3);
    Bind();
    LONG format = -1;
    // The refusals below depend on the format being raw, so the test stops here if it reads as
    // anything else.
    ASSERT_EQ(m_object->get__Format(&format), S_OK);
    ASSERT_EQ(format, FormatRAW);
    EXPECT_EQ(m_object->Start(RenderWindow), CamResult(TEVOKCAM_ERROR_INVALID_FORMAT));
    EXPECT_EQ(m_object->Start(RenderAll), CamResult(TEVOKCAM_ERROR_INVALID_FORMAT));
    // A still of a raw picture may go to a window; only the live stream is refused.
    EXPECT_NE(m_object->Snapshot(RenderWindow), CamResult(TEVOKCAM_ERROR_INVALID_FORMAT));
}

TEST_F(ImageStream, StatusRelayFiresForSizeFormatAndAutofocus)
{
    m_device.Status().Set(49, 800).Set(50, 600).Set(27, 0);
    Bind();
    LONG value = 0;
    // Both values are read first, so the object holds a size and a format against which the
    // relayed blocks are compared.
    ASSERT_EQ(m_object->get__Resolution(&value), S_OK);
    ASSERT_EQ(m_object->get__Format(&value), S_OK); // RGB: the cached format is 1, the status code 0
    ParameterEvents resolution(Parameter("Resolution"));
    ParameterEvents pixelSize(Parameter("PixelSize"));
    ParameterEvents format(Parameter("Format"));
    ParameterEvents autofocus(Parameter("IsInAutoFocus"));
    EXPECT_EQ(Relay(m_device.Status().Text()), S_OK);
    EXPECT_EQ(resolution.values, 0);
    // The format fires although nothing changed, because the cached interface value 1 is compared
    // with the status code 0. The size is compared like with like and stays quiet.
    EXPECT_EQ(format.values, 1);
    EXPECT_EQ(Relay(m_device.Status().Set(49, 1600).Set(50, 1201).Text()), S_OK);
    EXPECT_EQ(resolution.values, 1);
    // Pixel size has no field of its own here; it follows the resolution, so a new size announces
    // both.
    EXPECT_EQ(pixelSize.values, 1);
    EXPECT_EQ(format.values, 2);
    // Autofocus arrives as a separate line of text and not as part of the status block.
    EXPECT_EQ(Relay("AutoFocusMode: 1"), S_OK);
    EXPECT_EQ(autofocus.values, 1);
}

TEST_F(ImageStream, SaveWritesSizeCaptionFormatAndPixelSize)
{
    m_device.Status().Set(33, 6).Set(49, 800).Set(50, 600).Set(27, 6);
    Bind();
    ASSERT_EQ(m_object->_OnDeviceChanged(), S_OK);
    LONG value = 0;
    ASSERT_EQ(m_object->get__Format(&value), S_OK);
    CComQIPtr<IPersistPropertyBag> persist(m_object);
    CComPtr<IPropertyBag> bag = NewBag();
    ASSERT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    const CComVariant resolution = BagGet(bag, "Resolution");
    // The size is stored as an unsigned type, so code that reads the bag must not insist on a
    // signed one.
    EXPECT_EQ(resolution.vt, VT_UI4);
    EXPECT_EQ(resolution.lVal, Size800x600);
    EXPECT_EQ(com::BstrToUtf8(BagGet(bag, "ResolutionCaption").bstrVal), "800 x 600");
    EXPECT_EQ(BagGet(bag, "Format").lVal, FormatY16);
    EXPECT_DOUBLE_EQ(BagGet(bag, "PixelSize").dblVal, 8.8);

    m_device.Clear();
    ASSERT_EQ(persist->Load(bag, nullptr), S_OK);
    // Of the four stored entries only size and format are sent back, in that order. Caption and
    // pixel size are there for readers of the bag and lead to no command.
    EXPECT_EQ(m_device.Commands(), (Commands{"t_UH800X600", "t_UOY16"}));
}

} // namespace
