// The driver's property sets and events through a capture filter, and the command helpers the
// camera objects send through.
#include "CamServer.h"

#include "com/Com.h"
#include "dshow/DShow.h"

HRESULT GetFilterProperty(IBaseFilter* filter, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned)
{
    // A missing filter gets the same answer as a filter without the interface, so callers test one
    // kind of failure.
    if (!filter)
        return E_NOINTERFACE;
    CComPtr<IKsPropertySet> properties;
    HRESULT hr = filter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties));
    if (FAILED(hr))
        return hr;
    DWORD bytes = 0;
    hr = properties->Get(set, id, nullptr, 0, data, size, &bytes);
    // Written even when Get fails, then with whatever count the driver stored over the initial 0;
    // the earlier returns leave it untouched.
    if (returned)
        *returned = bytes;
    return hr;
}

HRESULT SetFilterProperty(IBaseFilter* filter, REFGUID set, DWORD id, const void* data, DWORD size)
{
    if (!filter)
        return E_NOINTERFACE;
    CComPtr<IKsPropertySet> properties;
    const HRESULT hr = filter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties));
    if (FAILED(hr))
        return hr;
    // The interface takes a non-const buffer even for writing, hence the cast.
    return properties->Set(set, id, nullptr, 0, const_cast<void*>(data), size);
}

HANDLE OpenDriverEvent(IBaseFilter* filter, const char* baseName, long usbNumber)
{
    if (!filter || !baseName)
        return nullptr;
    CComPtr<IKsDeviceEvents> events;
    if (FAILED(filter->QueryInterface(IID_IKsDeviceEvents, reinterpret_cast<void**>(&events))))
        return nullptr;
    HANDLE handle = nullptr;
    // The base name and the USB number form one name in the Global namespace: "Ev" and 2 give
    // Global\Ev2.
    const std::string name = Format("Global\\%s%ld", baseName, usbNumber);
    return SUCCEEDED(events->OpenDeviceEvent(name.c_str(), &handle)) ? handle : nullptr;
}

HRESULT SendDeviceCommand(IDevice* device, const std::string& command)
{
    if (!device)
        return CamError(TEVOKCAM_ERROR_NODEVICE);
    BSTR text = com::AllocBstr(command);
    BSTR empty = com::AllocBstr(std::string());
    const HRESULT hr = device->SendStringData(nullptr, text, empty);
    // Both strings belong to this function and are released whatever the device answered.
    SysFreeString(text);
    SysFreeString(empty);
    return hr;
}

HRESULT QuerySupportedFormat(IDevice* device, LONG* support)
{
    if (!device)
        return CamError(TEVOKCAM_ERROR_NODEVICE);
    return device->_GetSupportedFormat(support);
}
