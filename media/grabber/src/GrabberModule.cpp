// The module's entry points: class objects, unloading, and registration of the two classes, the
// type library and the two filters with the filter mapper.
#include "SampleGrabber.h"

#include "com/ComApi.h"

#include <iterator>

namespace {

constexpr WCHAR kGrabberName[] = u"CVSampleGrabber";
constexpr WCHAR kNullRenderName[] = u"CVNullRender";

// DllGetClassObject searches this table by class id, so a class that is registered below but
// absent here could not be created.
const CFactoryTemplate kTemplates[] = {
    {kGrabberName, &CLSID_CVSampleGrabber, &CVSampleGrabber::CreateInstance},
    {kNullRenderName, &CLSID_CVNullRender, &CVNullRender::CreateInstance},
};

// Registered without a particular major type or subtype. The real test comes at connection:
// CVSampleGrabber takes video with a VideoInfo format, CVNullRender takes any type.
const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};

const REGFILTERPINS kGrabberPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};
const REGFILTERPINS kNullRenderPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

// The number before each pin array must equal its entry count: 2 for the grabber's input and
// output, 1 for the renderer's input.
const AMOVIESETUP_FILTER kFilters[] = {
    {&CLSID_CVSampleGrabber, kGrabberName, 0x200000, 2, kGrabberPins},
    {&CLSID_CVNullRender, kNullRenderName, 0x200000, 1, kNullRenderPins},
};

struct ClassEntry {
    const CLSID* clsid;
    const char* description;
    const char* progId;
    const char* versionIndependentProgId;
};

const ClassEntry kClasses[] = {
    {&CLSID_CVSampleGrabber, "CVSampleGrabber Class", "TevokGrabber.CVSampleGrabber.1", "TevokGrabber.CVSampleGrabber"},
    {&CLSID_CVNullRender, "CVNullRender Class", "TevokGrabber.CVNullRender.1", "TevokGrabber.CVNullRender"},
};

com::TypeLibRegistration TypeLib(const std::string& path)
{
    return {LIBID_TEVOKGRABBERLib, "TEVOKGRABBERLib", 1, 0, path};
}

// Registers the type library, then the classes, then the filters, and returns at the first
// failure, so the filter mapper is not touched unless both classes went in.
HRESULT Register()
{
    // The function's own address identifies the module that holds it, so the path is this
    // library's and not that of the process that loaded it.
    const std::string path = com::ModulePathOf(reinterpret_cast<const void*>(&Register));
    HRESULT hr = com::RegisterTypeLibrary(TypeLib(path));
    if (FAILED(hr))
        return hr;
    for (const ClassEntry& c : kClasses) {
        hr = com::RegisterServerClass(
            {*c.clsid, c.description, c.progId, c.versionIndependentProgId, "Both", path, LIBID_TEVOKGRABBERLib});
        if (FAILED(hr))
            return hr;
    }
    return dshow::RegisterFilters(kFilters, static_cast<int>(std::size(kFilters)), true);
}

// Undoes Register in reverse order and goes on whatever a step returns, so a partly registered
// module still has its other entries removed.
HRESULT Unregister()
{
    dshow::RegisterFilters(kFilters, static_cast<int>(std::size(kFilters)), false);
    for (const ClassEntry& c : kClasses)
        com::UnregisterServerClass(*c.clsid);
    com::UnregisterTypeLibrary(TypeLib(com::ModulePathOf(reinterpret_cast<const void*>(&Unregister))));
    return S_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The result pointer is already null here, so an unknown class id leaves the caller with null.
    for (const CFactoryTemplate& t : kTemplates)
        if (*t.m_ClsID == clsid)
            return dshow::CreateClassFactory(t, riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // S_FALSE is a success code too, so a caller has to compare with S_OK.
    return GrabberModuleObjects().load() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return Register(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return Unregister(); }
