// The interfaces of the small test server built on the framework: a port/device, a client and a
// link bound to it, and the fixed device collection.
#pragma once

#include "framework/DevicePropertyTable.h"

#include "com/ComPtr.h"

// These ids are the identity of the classes and interfaces. They differ only in the last digits of
// the first group, so a new one must take a number not yet used below.
COM_DEFINE_GUID(CLSID_TestDevices, "6A1D3F20-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestClient, "6A1D3F21-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestLink, "6A1D3F22-3B7E-4C55-9E42-1D2C3B4A5F60")
COM_DEFINE_GUID(CLSID_TestDevice, "6A1D3F23-3B7E-4C55-9E42-1D2C3B4A5F60")

COM_INTERFACE_ID(_ITestDeviceEvents, "6A1D3F30-3B7E-4C55-9E42-1D2C3B4A5F60")
struct _ITestDeviceEvents : IDispatch {
protected:
    // Protected and not virtual: nobody can delete an object through an interface pointer, which
    // leaves Release as the way to give it up. The other interfaces here do the same.
    ~_ITestDeviceEvents() = default;
};
// A second name for the same id, with the prefix usual for event interfaces. TestBinding takes its
// address, so it has to be an object; inline keeps it a single one across all units that include
// the header.
inline constexpr IID DIID__ITestDeviceEvents = IID__ITestDeviceEvents;

COM_INTERFACE_ID(ITestPort, "6A1D3F31-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestPort : IDispatch {
    // The order of the virtual methods fixes their vtable slots, so moving one breaks callers that
    // were not rebuilt.
    virtual HRESULT get_Address(BSTR* address) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT get_Connected(VARIANT_BOOL* connected) = 0;

protected:
    ~ITestPort() = default;
};

// Extends the port, whose methods keep the first slots. The hooks added here are not in the
// dispatch map below, so they can be called through the vtable but not by name.
COM_INTERFACE_ID(ITestDevice, "6A1D3F32-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestDevice : ITestPort {
    // Test hooks: fire a device event, count the disconnects.
    virtual HRESULT FireEvent(LONG dispid, BSTR line) = 0;
    virtual HRESULT get_DisconnectCount(LONG* count) = 0;
    // One command and its reply (TEST_COMMAND_*), and how often two exchanges overlapped.
    virtual HRESULT Exchange(LONG command, LONG value, LONG* reply) = 0;
    virtual HRESULT get_Overlaps(LONG* count) = 0;

protected:
    ~ITestDevice() = default;
};

// The part that client and link share: the device is bound through put__Device, and its status
// lines arrive through _OnStatusChanged. Code that knows only this interface can serve both.
COM_INTERFACE_ID(_ITestLink, "6A1D3F33-3B7E-4C55-9E42-1D2C3B4A5F60")
struct _ITestLink : IDispatch {
    virtual HRESULT _OnStatusChanged(BSTR line) = 0;
    virtual HRESULT get__Device(ITestDevice** device) = 0;
    virtual HRESULT put__Device(ITestDevice* device) = 0;

protected:
    ~_ITestLink() = default;
};

// Each property takes two numbers, the published id and the hidden one right after it, so the next
// free published id is 24.
constexpr DISPID DISPID_TEST_GAIN = 20; // the hidden `_Gain` is 21
constexpr DISPID DISPID_TEST_LEVEL = 22; // the hidden `_Level` is 23
// The client's settings, one row each.
#define TEST_CLIENT_PROPERTIES(P)                  \
    P(Gain, LONG, DISPID_TEST_GAIN + 1, READWRITE) \
    P(Level, LONG, DISPID_TEST_LEVEL + 1, READONLY)

// The underlying type is LONG, the type of Exchange's command parameter, so the constants pass
// without a cast.
enum : LONG { TEST_COMMAND_SET_GAIN = 1, TEST_COMMAND_GET_GAIN = 2, TEST_COMMAND_GET_LEVEL = 3 };
// NONE is the resting state, to which StoreGain returns after taking a fault.
enum : LONG { TEST_FAULT_NONE = 0, TEST_FAULT_NO_MEMORY = 1, TEST_FAULT_STD = 2, TEST_FAULT_OTHER = 3 };

// The property table is expanded three times: here into pure virtual methods, in the client class
// into their bodies, and in the dispatch map into entries. One new row therefore changes all three
// together.
COM_INTERFACE_ID(ITestClient, "6A1D3F34-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestClient : _ITestLink {
    virtual HRESULT get_StatusText(BSTR* text) = 0;
    virtual HRESULT get_LastStatus(BSTR* line) = 0;
    virtual HRESULT get_SimulationModel(LONG* model) = 0;
    virtual HRESULT WriteLog(BSTR label, BSTR text, LONG level) = 0;
    virtual HRESULT get_LogPath(BSTR* path) = 0;
    // These slots stand before SetStoreFault, so a new row shifts that method in the vtable and
    // users of the interface must be rebuilt.
    TEST_CLIENT_PROPERTIES(DEVICE_PROPERTY_SLOTS)
    // Test hook: the next typed store throws (TEST_FAULT_*).
    virtual HRESULT SetStoreFault(LONG fault) = 0;

protected:
    ~ITestClient() = default;
};

COM_INTERFACE_ID(ITestLevels, "6A1D3F35-3B7E-4C55-9E42-1D2C3B4A5F60")
struct ITestLevels : _ITestLink {
    virtual HRESULT get_StatusText(BSTR* text) = 0;

protected:
    ~ITestLevels() = default;
};

// The usual shape of an automation collection. Item is mapped to DISPID_VALUE, which makes it the
// default member, and _NewEnum to DISPID_NEWENUM, which lets script languages loop over the
// devices.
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

// The maps serve late-bound callers, who go by name and id. In the client and link maps the getter
// and setter of _Device share id 4 and are told apart by the kind of call; the setter is a put by
// reference because the value is an object.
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
TEST_CLIENT_PROPERTIES(DISP_DEVICE_PROPERTY)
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
