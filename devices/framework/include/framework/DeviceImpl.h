// Shared behaviour of the device (port) objects, client objects bound to one device, and link
// objects (sub-objects that reach the hardware through the same device). Each server instantiates
// them with its own interfaces through its binding B (see DeviceEventsSink.h).
#pragma once

#include "framework/DeviceError.h"
#include "framework/DeviceEventsSink.h"

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ExceptionFence.h"

#include <memory>
#include <string>

inline constexpr char kConnectedText[] = "Connected.";
inline constexpr char kNotConnectedText[] = "Not connected.";

// The connection point of the device's events interface, with the status event all devices fire.
template <class T, class B> class CProxy_IDeviceEvents : public IConnectionPointImpl<T, B::DeviceEvents> {
public:
    HRESULT Fire_OnStatusChanged(BSTR line) { return this->FireDispatch(DISPID_DEVICE_ONSTATUSCHANGED, line); }
};

template <class T, class I, class B> class IDeviceImpl : public IDispatchImpl<I>, public CProxy_IDeviceEvents<T, B> {
public:
    virtual HRESULT ReportError(HRESULT code, const std::string& text) = 0;
};

// The device get and put shared by clients and links.
template <class B> class CDeviceBinding {
public:
    using Device = typename B::Device;

protected:
    HRESULT GetDevice(Device** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_pDevice)
            return InternalDeviceError(deverr::ERROR_NOTCONNECTED);
        return m_pDevice->QueryInterface(uuidof<Device>(), reinterpret_cast<void**>(out));
    }
    // Answers false when the device is the one already bound.
    bool Bind(Device* device)
    {
        if (device == m_pDevice)
            return false;
        m_pDevice = device;
        m_statusText = device ? kConnectedText : kNotConnectedText;
        return true;
    }

public:
    std::string m_statusText = kNotConnectedText;
    CComPtr<Device> m_pDevice;
};

template <class T, class I, class B> class IDeviceClientImpl : public IDispatchImpl<I>, public CDeviceBinding<B> {
public:
    using Device = typename B::Device;

    virtual ~IDeviceClientImpl()
    {
        m_sink.reset();
        if (this->m_pDevice)
            this->m_pDevice->Disconnect();
        this->m_pDevice.Release();
    }

    HRESULT get__Device(Device** device) override
    {
        return com::Fenced(T::GetObjectCLSID(), uuidof<I>(),
                           [&] { return ReportError(this->GetDevice(device), std::string()); });
    }
    HRESULT put__Device(Device* device) override
    {
        return com::Fenced(T::GetObjectCLSID(), uuidof<I>(), [&] {
            if (!this->Bind(device))
                return S_OK;
            m_sink.reset();
            m_sink = std::make_unique<CDeviceEventsSink<B>>(device, static_cast<typename B::Link*>(this));
            return S_OK;
        });
    }
    virtual HRESULT ReportError(HRESULT code, const std::string& text) = 0;

    std::string m_lastStatus;

protected:
    std::unique_ptr<CDeviceEventsSink<B>> m_sink;
};

template <class I, class B> class IDeviceLinkImpl : public IDispatchImpl<I>, public CDeviceBinding<B> {
public:
    using Device = typename B::Device;

    // A link's class id is its server's business: the fence names only the interface.
    HRESULT get__Device(Device** device) override
    {
        return com::Fenced(CLSID_NULL, uuidof<I>(),
                           [&] { return ReportError(this->GetDevice(device), std::string()); });
    }
    HRESULT put__Device(Device* device) override
    {
        return com::Fenced(CLSID_NULL, uuidof<I>(), [&] {
            this->Bind(device);
            return S_OK;
        });
    }
    virtual HRESULT ReportError(HRESULT code, const std::string& text) = 0;
};

// The microscope server's name of the client template.
template <class T, class I, class B> using ITevokClientImpl = IDeviceClientImpl<T, I, B>;
