// The module's entry points: class object, unloading, and registration of the class, its type
// library and its filter with the filter mapper.
#include "QuarrowSource.h"

#include "com/ComApi.h"

#include <iterator>

namespace {

constexpr WCHAR kFilterName[] = u"QuarrowSource";

const CFactoryTemplate kTemplate = {kFilterName, &CLSID_QuarrowSource, &CQuarrowSource::CreateInstance};

const REGPINTYPES kVideoRgb24 = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};

const REGFILTERPINS kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kVideoRgb24},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kVideoRgb24},
};

const AMOVIESETUP_FILTER kFilter = {&CLSID_QuarrowSource, kFilterName, 0x200000, 2, kPins};

com::TypeLibRegistration TypeLib(const std::string& path)
{
    return {LIBID_QUARROWLib, "Quarrow 1.0 Type Library", 1, 0, path};
}

// The function passes its own address, which lies inside this module, so the lookup finds this
// binary's path and not that of the program that loaded it.
std::string ThisModulePath() { return com::ModulePathOf(reinterpret_cast<const void*>(&ThisModulePath)); }

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_QuarrowSource)
        return CLASS_E_CLASSNOTAVAILABLE;
    return dshow::CreateClassFactory(kTemplate, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // Each source adds itself to the count in its constructor and leaves it in its destructor, so
    // one living source is enough to answer S_FALSE and keep the module loaded.
    return QuarrowModuleObjects().load() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const std::string path = ThisModulePath();
    // Each step runs only if the one before succeeded, and the first failure is returned. Nothing
    // is rolled back: if the filter mapper step fails, the type library and class entries stay
    // registered.
    HRESULT hr = com::RegisterTypeLibrary(TypeLib(path));
    if (SUCCEEDED(hr))
        hr = com::RegisterServerClass({CLSID_QuarrowSource, "QuarrowSource class", "Quarrow.QuarrowSource.1",
                                       "Quarrow.QuarrowSource", "Both", path, LIBID_QUARROWLib});
    if (SUCCEEDED(hr))
        hr = dshow::RegisterFilters(&kFilter, 1, true);
    return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Runs in the reverse order of registration and ignores every result, so a missing entry does
    // not stop the later removals and the answer is S_OK regardless.
    dshow::RegisterFilters(&kFilter, 1, false);
    com::UnregisterServerClass(CLSID_QuarrowSource);
    com::UnregisterTypeLibrary(TypeLib(ThisModulePath()));
    return S_OK;
}
