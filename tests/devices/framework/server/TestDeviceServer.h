// The interfaces of the small test server built on the framework: a port/device, a client and a
// link bound to it, and the fixed device collection.
#pragma once

#include "com/Atl.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(CLSID_TestDevices, "6A1D3F20-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestClient, "6A1D3F21-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestLink, "6A1D3F22-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestDevice, "6A1D3F23-3B7E-4C55-9E42-1D2C3B4A5F60")

COM_INTERFACE_ID(_ITestDeviceEvents, "6A1D3F30-3B7E-4C55-9E42-1D2C3B4A5F60")
struct _ITestDeviceEvents : IDispatch {
protected:
    ~_ITestDeviceEvents() = default;
};
inline constexpr IID DIID__ITestDeviceEvents = IID__ITestDeviceEvents;

COM_INTERFACE_ID(ITestPort, "6A1D3F31-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestPort : IDispatch {
    virtual HRESULT get_Address(BSTR* address) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT get_Connected(VARIANT_BOOL* connected) = 0;

protected:
    ~ITestPort() = default;
};

COM_INTERFACE_ID(ITestDevice, "6A1D3F32-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestDevice : ITestPort {
    // Test hooks: fire a device event, count the disconnects.
    virtual HRESULT FireEvent(LONG dispid, BSTR line) = 0;
    virtual HRESULT get_DisconnectCount(LONG* count) = 0;

protected:
    ~ITestDevice() = default;
};

COM_INTERFACE_ID(_ITestLink, "6A1D3F33-3B7E-4C55-9E42-1D2C3B4A5F60")
struct _ITestLink : IDispatch {
    virtual HRESULT _OnStatusChanged(BSTR line) = 0;
    virtual HRESULT get__Device(ITestDevice** device) = 0;
    virtual HRESULT put__Device(ITestDevice* device) = 0;

protected:
    ~_ITestLink() = default;
};

COM_INTERFACE_ID(ITestClient, "6A1D3F34-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestClient : _ITestLink {
    virtual HRESULT get_StatusText(BSTR* text) = 0;
    virtual HRESULT get_LastStatus(BSTR* line) = 0;
    virtual HRESULT get_SimulationModel(LONG* model) = 0;
    virtual HRESULT WriteLog(BSTR label, BSTR text, LONG level) = 0;
    virtual HRESULT get_LogPath(BSTR* path) = 0;
    virtual HRESULT get_Gain(VARIANT* parameter) = 0;
    virtual HRESULT put_Gain(VARIANT value) = 0;
    virtual HRESULT get__Gain(LONG* value) = 0;
    virtual HRESULT put__Gain(LONG value) = 0;

protected:
    ~ITestClient() = default;
};

COM_INTERFACE_ID(ITestLevels, "6A1D3F35-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestLevels : _ITestLink {
    virtual HRESULT get_StatusText(BSTR* text) = 0;

protected:
    ~ITestLevels() = default;
};

COM_INTERFACE_ID(ITestDevices, "6A1D3F36-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestDevices : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Item(LONG index, ITestDevice** device) = 0;
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~ITestDevices() = default;
};

COM_SMARTPTR_TYPEDEF(ITestDevice);
COM_SMARTPTR_TYPEDEF(ITestClient);
COM_SMARTPTR_TYPEDEF(ITestLevels);
COM_SMARTPTR_TYPEDEF(ITestDevices);

constexpr DISPID DISPID_TEST_GAIN = 20; // the hidden `_Gain` is 21

BEGIN_DISPATCH_MAP(ITestDevice)
DISP_PROPGET(1, "Address", &ITestDevice::get_Address)
DISP_METHOD(2, "Connect", &ITestDevice::Connect)
DISP_METHOD(3, "Disconnect", &ITestDevice::Disconnect)
DISP_PROPGET(4, "Connected", &ITestDevice::get_Connected)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITestClient)
DISP_METHOD(3, "_OnStatusChanged", &ITestClient::_OnStatusChanged)
DISP_PROPGET(4, "_Device", &ITestClient::get__Device)
DISP_PROPPUTREF(4, "_Device", &ITestClient::put__Device)
DISP_PROPGET(DISPID_TEST_GAIN, "Gain", &ITestClient::get_Gain)
DISP_PROPPUT(DISPID_TEST_GAIN, "Gain", &ITestClient::put_Gain)
DISP_PROPGET(DISPID_TEST_GAIN + 1, "_Gain", &ITestClient::get__Gain)
DISP_PROPPUT(DISPID_TEST_GAIN + 1, "_Gain", &ITestClient::put__Gain)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITestLevels)
DISP_METHOD(3, "_OnStatusChanged", &ITestLevels::_OnStatusChanged)
DISP_PROPGET(4, "_Device", &ITestLevels::get__Device)
DISP_PROPPUTREF(4, "_Device", &ITestLevels::put__Device)
END_DISPATCH_MAP()

BEGIN_DISPATCH_MAP(ITestDevices)
DISP_PROPGET(1, "Count", &ITestDevices::get_Count)
DISP_PROPGET(DISPID_VALUE, "Item", &ITestDevices::get_Item)
DISP_PROPGET(DISPID_NEWENUM, "_NewEnum", &ITestDevices::get__NewEnum)
END_DISPATCH_MAP()
