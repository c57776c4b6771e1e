// The module's entry points: class object, unloading, and registration of the class and its
// filter with the filter mapper (no ProgID, no type library).
#include "MonoFilter.h"

#include "com/ComApi.h"

namespace {

constexpr WCHAR kFilterName[] = u"CvTevok8";

const CFactoryTemplate kTemplate = {kFilterName, &CLSID_CvTevok8, &CMonoFilter::CreateInstance};

// The same types that CheckInputType and CheckTransform insist on; keep them in step, or the
// filter is listed for connections it refuses.
const REGPINTYPES kInputType = {&MEDIATYPE_Video, &MEDIASUBTYPE_Y8};
const REGPINTYPES kOutputType = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};

const REGFILTERPINS kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kInputType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kOutputType},
};

// Holds pointers to the name and the pin array, both static. The 2 must match the entries in
// kPins.
const AMOVIESETUP_FILTER kFilter = {&CLSID_CvTevok8, kFilterName, 0x400000, 2, kPins};

// Passes its own address, which lies in this library, to find the file to register.
std::string ThisModulePath() { return com::ModulePathOf(reinterpret_cast<const void*>(&ThisModulePath)); }

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_CvTevok8)
        return CLASS_E_CLASSNOTAVAILABLE;
    return dshow::CreateClassFactory(kTemplate, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return MonoModuleObjects().load() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // The class goes in first; the filter mapper entry follows only if that succeeded.
    HRESULT hr = com::RegisterServerClass({CLSID_CvTevok8, "CvTevok8", "", "", "Both", ThisModulePath(), GUID_NULL});
    if (SUCCEEDED(hr))
        hr = dshow::RegisterFilters(&kFilter, 1, true);
    return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Reverse order of registration. Neither result is looked at, so a missing filter entry does
    // not keep the class from being removed.
    dshow::RegisterFilters(&kFilter, 1, false);
    com::UnregisterServerClass(CLSID_CvTevok8);
    return S_OK;
}
