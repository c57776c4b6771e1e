// The list of controller ports: 101 ports built inside the list, port 0 the simulated controller,
// ports 1.. bound to the controllers present on the driver. One list per process while it lives.
#pragma once

#include "Orlan2sDevice.h"

#include "framework/ContainedArray.h"
#include "framework/ZelSingletonClassFactory.h"

constexpr std::size_t kPortCount = 101;

class COrlan2sDevices
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<COrlan2sDevices, &CLSID_Orlan2sDevices>,
      public ISupportErrorInfoImpl<&IID_IOrlan2sDevices>,
      public IConnectionPointContainerImpl<COrlan2sDevices>,
      public IConnectionPointImpl<COrlan2sDevices, &DIID__ITevokDevicesEvents>,
      public IContainedArrayImpl<COrlan2sDevices, kPortCount, COrlan2sDevice, IOrlan2sDevice, IOrlan2sDevices> {
public:
    DECLARE_ZEL_SINGLETON(COrlan2sDevices)
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Orlan2sDevices.1", "Corvo.TevokMic.Orlan2sDevices",
                                  "Orlan2sDevices Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(COrlan2sDevices)
    COM_INTERFACE_ENTRY(IOrlan2sDevices)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(COrlan2sDevices)
    CONNECTION_POINT_ENTRY(DIID__ITevokDevicesEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    HRESULT Refresh() override;
    HRESULT ReportError(HRESULT code, const std::string& text);

private:
    void Bind(LONG port, LONG member);
    bool IsListedDevice(LONG member);

    std::string m_statusText = "No available devices.";
};
