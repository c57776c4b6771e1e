// Every setting of the camera object and its setting objects as an automation client finds it: the
// parameter object under the setting's name, naming that property's dispatch id; the hidden typed
// property it reads and writes through is published under "_" and the name, one id above.
#include "CameraSettingSupport.h"

#include <tuple>

using namespace camtest;

namespace {

// Looks a name up as a late-bound client would. The call's result is not checked: a name the
// object does not know leaves the id at DISPID_UNKNOWN, which is -1, and the comparison in
// CheckSettings then fails.
DISPID IdOf(IDispatch* object, const std::string& name)
{
    // Copies one char to one UTF-16 unit, which is right for ASCII names only; the setting names
    // in the tables below are all ASCII. The string must outlive the lookup, as the array holds a
    // bare pointer into it.
    std::u16string wide(name.begin(), name.end());
    LPOLESTR names[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return id;
}

// One expected row: the public name without the underscore, and whether its parameter object must
// report itself as read-only.
struct Setting {
    const char* name;
    bool readOnly;
};

// Takes the object as a plain IDispatch, so the camera and each of its setting objects go through
// the same checks. A missing parameter object ends this call and skips the object's remaining
// rows, while the calling test continues with the next object.
void CheckSettings(IDispatch* object, std::initializer_list<Setting> settings)
{
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        CComPtr<IZelParameter> parameter = ParameterOf(object, s.name);
        ASSERT_TRUE(parameter);
        BSTR name = nullptr;
        parameter->get_Name(&name);
        EXPECT_EQ(TakeText(name), s.name);
        LONG dispid = 0;
        parameter->get_PropertyDispID(&dispid);
        EXPECT_EQ(dispid, IdOf(object, s.name));
        // If "Time" had id 12, "_Time" would have to be 13. Inserting an id between the two breaks
        // the pair even though both names still resolve.
        EXPECT_EQ(dispid + 1, IdOf(object, std::string("_") + s.name));
        EXPECT_EQ(IsReadOnly(parameter), s.readOnly);
    }
}

using ParameterTables = CameraServerTest;

// Goes through the camera first and then the four setting objects obtained from it. A setting
// added to a table here is checked for its name, its pair of ids and its read-only flag, but its
// value is not compared.
TEST_F(ParameterTables, EverySettingNamesItsTypedProperty)
{
    CComPtr<IC1Camera> cameraObject;
    ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                               reinterpret_cast<void**>(&cameraObject)),
              S_OK);
    // Of the camera's own three settings just the model is fixed; it describes the head and cannot
    // be chosen.
    CheckSettings(cameraObject, {{"Model", true}, {"ScanMode", false}, {"CoolingMode", false}});

    CComPtr<IExposure> exposure;
    ASSERT_EQ(cameraObject->get_Exposure(&exposure), S_OK);
    // Two of these thirteen are read-only, LapseOfTime and Status; the rest can be put.
    CheckSettings(exposure,
                  {{"Mode", false},
                   {"MeteringMode", false},
                   {"Bias", false},
                   {"Time", false},
                   {"Gain", false},
                   {"IsLocked", false},
                   {"Preset", false},
                   {"MeteringArea", false},
                   {"IsSuspended", false},
                   {"LapseOfTime", true},
                   {"Status", true},
                   {"DetailedGain", false},
                   {"DetailedTime", false}});

    CComPtr<ILevels> levels;
    ASSERT_EQ(cameraObject->get_Levels(&levels), S_OK);
    CheckSettings(levels, {{"Gain", false}, {"Contrast", false}, {"Tone", false}});

    CComPtr<IEffects> effects;
    ASSERT_EQ(cameraObject->get_Effects(&effects), S_OK);
    CheckSettings(effects, {{"NoiseReductionEnabled", false}, {"ShadingCorrection", false}});

    CComPtr<IImageStream> stream;
    ASSERT_EQ(cameraObject->get_ImageStream(&stream), S_OK);
    // Of the twenty-four stream settings only PixelSize and IsInAutoFocus are read-only.
    CheckSettings(stream, {{"Resolution", false},     {"Format", false},
                           {"PixelSize", true},       {"IsInAutoFocus", true},
                           {"Saturation", false},     {"Screening", false},
                           {"Histogram", false},      {"SaturationColor", false},
                           {"ScreeningColor", false}, {"SaturationThreshold", false},
                           {"ScreeningLow", false},   {"ScreeningHigh", false},
                           {"HistogramLow", false},   {"HistogramHigh", false},
                           {"DrawBox", false},        {"BoxLeft", false},
                           {"BoxTop", false},         {"BoxRight", false},
                           {"BoxBottom", false},      {"HistogramMin", false},
                           {"HistogramMax", false},   {"TriggerMode", false},
                           {"Pseudo", false},         {"PseudoColor", false}});
}

// A read through the parameter object reaches the controller by the typed property's dispatch id.
TEST_F(ParameterTables, ParameterValuesAreReadFromTheController)
{
    CComPtr<IC1Camera> cameraObject;
    ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                               reinterpret_cast<void**>(&cameraObject)),
              S_OK);
    CComPtr<IImageStream> stream;
    ASSERT_EQ(cameraObject->get_ImageStream(&stream), S_OK);
    // Both values are put through the typed properties, so that the reads below go the other way,
    // through the parameter objects, and must find the same values.
    ASSERT_EQ(stream->put__Resolution(Size640x480), S_OK);
    ASSERT_EQ(stream->put__Saturation(StatusTrue), S_OK);
    // The object pointer is borrowed: the smart pointers above hold the references and outlive the
    // loop.
    struct Read {
        IDispatch* object;
        const char* name;
        LONG value;
    };
    // The model is not put by the test; it is what the controller reports for its head.
    for (const Read& r : {Read{stream, "Resolution", Size640x480}, Read{stream, "Saturation", StatusTrue},
                          Read{cameraObject, "Model", ModelRm4McC2}}) {
        SCOPED_TRACE(r.name);
        // A fresh variant for each read, so a value left by the previous row cannot pass for this
        // one's. The comparison takes its long member.
        CComVariant value;
        EXPECT_EQ(ParameterOf(r.object, r.name)->get_Value(&value), S_OK);
        EXPECT_EQ(value.lVal, r.value);
    }
}

} // namespace

namespace {

// A setting object made on its own, bound to no controller: every call that needs the controller
// answers the no-device code; its parameter objects are still handed out.
TEST_F(ParameterTables, UnboundSettingObjectsNeedAController)
{
    CComPtr<IExposure> exposure;
    CComPtr<ILevels> levels;
    CComPtr<IEffects> effects;
    CComPtr<IImageStream> stream;
    // Class and interface ids are held by address, which gives all four tuples one type and lets
    // them form a list. A failed creation ends the whole test here, so none of the calls below
    // goes through a null pointer.
    for (auto [clsid, iid, out] :
         {std::tuple{&CLSID_Exposure, &IID_IExposure, reinterpret_cast<void**>(&exposure)},
          std::tuple{&CLSID_Levels, &IID_ILevels, reinterpret_cast<void**>(&levels)},
          std::tuple{&CLSID_Effects, &IID_IEffects, reinterpret_cast<void**>(&effects)},
          std::tuple{&CLSID_ImageStream, &IID_IImageStream, reinterpret_cast<void**>(&stream)}})
        ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, *iid, out), S_OK);

    // Shared targets for the getters in the table. Their contents are not compared there, just the
    // returned codes.
    LONG value = 0;
    double real = 0;
    BSTR text = nullptr;
    struct Call {
        const char* what;
        std::function<HRESULT()> call;
    };
    // Each call is wrapped in a function so that it runs inside the loop, under its own trace
    // label, and not while the table is built. The functions capture by reference and must not
    // outlive this test.
    const Call calls[] = {
        {"exposure time put", [&] { return exposure->put__Time(21); }},
        {"exposure mode get", [&] { return exposure->get__Mode(&value); }},
        {"exposure detailed gain put", [&] { return exposure->put__DetailedGain(2.0); }},
        {"exposure detailed time put", [&] { return exposure->put__DetailedTime(100); }},
        {"exposure one-push", [&] { return exposure->OnePushAutoExposure(); }},
        {"levels tone put", [&] { return levels->put__Tone(8); }},
        {"effects shading data", [&] { return effects->MemorizeShadingData(); }},
        {"effects noise reduction put", [&] { return effects->put__NoiseReductionEnabled(1); }},
        {"stream format get", [&] { return stream->get__Format(&value); }},
        {"stream start", [&] { return stream->Start(RenderBuffer); }},
        {"stream still", [&] { return stream->TimelapseSnapshot(RenderBuffer); }},
        {"stream read", [&] { return stream->ReadBuffer(&value, &text); }},
        {"stream new frame", [&] { return stream->get_IsNewFrame(&value); }},
        {"stream saturation put", [&] { return stream->put__Saturation(1); }},
        {"stream pixel size", [&] { return stream->get__IsInAutoFocus(&value); }},
        {"stream contrast", [&] { return stream->get_Contrast(&value); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), CamResult(TEVOKCAM_ERROR_NODEVICE));
    }
    // Pixel size stays out of the table because it is the exception: without a controller it
    // succeeds and gives 0.
    EXPECT_EQ(stream->get__PixelSize(&real), S_OK); // the size reads as unknown
    EXPECT_EQ(real, 0.0);
    // The first pair spells out its type, from which the list's element type is deduced; the
    // others convert to it.
    for (auto [object, name] : {std::pair<IDispatch*, const char*>{exposure, "Time"},
                                {levels, "Gain"},
                                {effects, "ShadingCorrection"},
                                {stream, "Resolution"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ParameterOf(object, name));
    }
}

} // namespace
