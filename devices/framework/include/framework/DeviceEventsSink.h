// Relays the status lines a device fires (`OnStatusChanged`, dispatch id 1 of its events
// interface) to the client bound to it. The events of other dispatch ids are accepted and dropped.
//
// B, the server's binding, names its interfaces:
//   using Device = <IDevice or ITevokDevice>;       // derives from the port interface
//   using Link = <_IDeviceLink or _ITevokLink>;     // has _OnStatusChanged(BSTR)
//   static constexpr const IID* DeviceEvents = &<DIID__IDeviceEvents or DIID__ITevokDeviceEvents>;
//   static constexpr const ServerProfile* Profile = &<the server's profile>;
#pragma once

#include "com/AtlConnection.h"

inline constexpr DWORD kUnadvisedCookie = 0xFEFEFEFE;
inline constexpr DISPID DISPID_DEVICE_ONSTATUSCHANGED = 1;

template <class B> class CDeviceEventsSink : public IDispEventSimpleImpl<1, CDeviceEventsSink<B>, B::DeviceEvents> {
    using Base = IDispEventSimpleImpl<1, CDeviceEventsSink<B>, B::DeviceEvents>;

public:
    using Device = typename B::Device;
    using Link = typename B::Link;

    // Advised only when both are given; a device that refuses leaves the sink unadvised.
    CDeviceEventsSink(Device* device, Link* client) : m_client(client)
    {
        if (device && client) {
            m_device = device;
            if (SUCCEEDED(this->DispEventAdvise(device)))
                m_cookie = 1;
        }
    }
    ~CDeviceEventsSink()
    {
        // Unadvising waits for a relay running on a device thread, so none outlives the client.
        if (m_device)
            this->DispEventUnadvise();
        m_cookie = kUnadvisedCookie;
        m_device.Release();
    }
    CDeviceEventsSink(const CDeviceEventsSink&) = delete;
    CDeviceEventsSink& operator=(const CDeviceEventsSink&) = delete;

    bool IsAdvised() const { return m_cookie != kUnadvisedCookie; }

    HRESULT OnStatusChanged(BSTR line)
    {
        if (m_client)
            m_client->_OnStatusChanged(line);
        return S_OK;
    }

    BEGIN_SINK_MAP(CDeviceEventsSink)
    SINK_ENTRY_EX(1, *B::DeviceEvents, DISPID_DEVICE_ONSTATUSCHANGED, &CDeviceEventsSink::OnStatusChanged)
    END_SINK_MAP()

private:
    DWORD m_cookie = kUnadvisedCookie;
    CComPtr<Device> m_device;
    Link* m_client; // not counted: the client owns this sink
};
