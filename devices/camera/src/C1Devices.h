// The list of camera controllers of the process: 101 controllers built inside the list, entry 0
// the simulated controller, entries 1.. bound to the cameras the system device enumerator lists.
#pragma once

#include "C1Device.h"

#include "framework/ContainedArray.h"
#include "framework/ZelSingletonClassFactory.h"

constexpr std::size_t kCameraDeviceCount = 101;

class CC1Devices : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CC1Devices, &CLSID_C1Devices>,
                   public ISupportErrorInfoImpl<&IID_IC1Devices>,
                   public IConnectionPointContainerImpl<CC1Devices>,
                   public IConnectionPointImpl<CC1Devices, &DIID__IDevicesEvents>,
                   public IContainedArrayImpl<CC1Devices, kCameraDeviceCount, CC1Device, IC1Device, IC1Devices> {
public:
    DECLARE_ZEL_SINGLETON(CC1Devices)
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.C1Devices.1", "Corvo.TevokCam.C1Devices", "C1Devices Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CC1Devices)
    COM_INTERFACE_ENTRY(IC1Devices)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CC1Devices)
    CONNECTION_POINT_ENTRY(DIID__IDevicesEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    HRESULT _UpdateDevices() override;
    HRESULT Refresh() override;
    HRESULT ReportError(HRESULT code, const std::string& text);

    // The search from entry `start` on: binds and initialises each new camera; the entry after the
    // last one bound, and the result of the last step on the last device enumerated.
    HRESULT FindCaptureDevice(LONG* nextFree);
    // Whether the filter's USB number is that of an entry 1..100.
    bool IsKnownDevice(IBaseFilter* filter);
    // For the contained array: the count after the first search.
    LONG Discover(LONG start);

private:
    win::Mutex m_searchLock;
    std::string m_statusText = "No available devices.";
};
