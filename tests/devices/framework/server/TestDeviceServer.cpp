// A small device server built on the framework: module start-up with its log, the device
// collection behind the singleton factory, a client with a parameter property and a link.
#include "TestDeviceServer.h"

#include "framework/ContainedArray.h"
#include "framework/DeviceCommandLock.h"
#include "framework/DeviceImpl.h"
#include "framework/DeviceProperty.h"
#include "framework/ServerModule.h"
#include "framework/ZelParMemRange.h"
#include "framework/ZelSingletonClassFactory.h"

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr DeviceMessageText kTestServerTexts[] = {{0x04B8, "The test device is not connected."}};
// Each ReportError below passes this profile on, and with it the text table above.
constexpr ServerProfile kTestServerProfile{"TevokTest.txt", static_cast<HRESULT>(0xE0040000u), 260, false,
                                           kTestServerTexts};

// The one module object of the server; the client's WriteLog and get_LogPath work on its log. The
// profile is a compile-time constant, so it is complete before this constructor runs.
CServerModule g_module(kTestServerProfile);

// Handed to the device, client and link templates alike, so that all three agree at compile time
// on the device interface, the link interface and the event interface.
struct TestBinding {
    using Device = ITestDevice;
    using Link = _ITestLink;
    static constexpr const IID* DeviceEvents = &DIID__ITestDeviceEvents;
};

// Hands out a newly allocated string that the caller has to free. A null target is refused before
// anything is allocated.
HRESULT CopyText(const std::string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = com::AllocBstr(text);
    return S_OK;
}

// Plays the port and the device in one object. It has no coclass base and no object map entry, so
// it is not created by class id; the CTestDevices collection names it as its item type.
class CTestDevice : public CComObjectRootEx<CComMultiThreadModel>,
                    public IDeviceImpl<CTestDevice, ITestDevice, TestBinding>,
                    public IConnectionPointContainerImpl<CTestDevice> {
public:
    // QueryInterface answers only for what is listed, so ITestPort needs its own entry although
    // ITestDevice derives from it.
    BEGIN_COM_MAP(CTestDevice)
    COM_INTERFACE_ENTRY(ITestDevice)
    COM_INTERFACE_ENTRY(ITestPort)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CTestDevice)
    CONNECTION_POINT_ENTRY(DIID__ITestDeviceEvents)
    END_CONNECTION_POINT_MAP()

    void SetDeviceIndex(LONG index) { m_address = index == 0 ? "SIMULATION" : "USB" + std::to_string(index); }

    // The address follows from the index: 0 gives "SIMULATION" and 2 gives "USB2". It is empty
    // until SetDeviceIndex has run.
    HRESULT get_Address(BSTR* address) override { return CopyText(m_address, address); }
    HRESULT Connect() override
    {
        m_connected = true;
        return S_OK;
    }
    HRESULT Disconnect() override
    {
        m_connected = false;
        // Counts each call, also one made while not connected, so a test sees how often Disconnect
        // arrived and not how often the state changed.
        ++m_disconnects;
        return S_OK;
    }
    HRESULT get_Connected(VARIANT_BOOL* connected) override
    {
        if (!connected)
            return ReportError(E_POINTER, std::string());
        *connected = m_connected ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT FireEvent(LONG dispid, BSTR line) override { return FireDispatch(dispid, line); }
    HRESULT get_DisconnectCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_disconnects;
        return S_OK;
    }
    // Runs one command and its reply as a unit under the command lock. SET_GAIN echoes the value
    // it stored. An unknown command returns an error and leaves *reply untouched.
    HRESULT Exchange(LONG command, LONG value, LONG* reply) override
    {
        if (!reply)
            return ReportError(E_POINTER, std::string());
        // Holds the lock until the scope ends, on the error return too. m_gain and m_level are
        // touched only while it is held.
        CCommandExchange exchange(m_commandLock);
        // Counted after the lock is taken, so while exchanges are serialised the count goes from 0
        // to 1 and back. A second thread inside would make it 2 and leave a mark in m_overlaps.
        // Both are atomic, so the count holds even when the lock does not.
        if (++m_inFlight > 1)
            ++m_overlaps;
        // The command travels, then the reply: long enough for another thread to get in between
        // were the exchange not serialised.
        for (int i = 0; i < 50; ++i)
            std::this_thread::yield();
        switch (command) {
        case TEST_COMMAND_SET_GAIN:
            m_gain = value;
            *reply = value;
            break;
        case TEST_COMMAND_GET_GAIN: *reply = m_gain; break;
        // Rises by one with each read, 1 on the first, so a test can tell a fresh exchange from a
        // value already held.
        case TEST_COMMAND_GET_LEVEL: *reply = ++m_level; break;
        // This path leaves early and must take itself off the count, or each later exchange would
        // be taken for an overlap.
        default: --m_inFlight; return ReportError(InternalDeviceError(deverr::ERROR_INVALIDCMD), std::string());
        }
        // Runs before the lock is released at the end of the scope, so the next thread starts from
        // 0.
        --m_inFlight;
        return S_OK;
    }
    HRESULT get_Overlaps(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_overlaps;
        return S_OK;
    }
    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return ReportDeviceError(code, text, m_message, kTestServerProfile.facility, kTestServerProfile,
                                 CLSID_TestDevice, IID_ITestDevice);
    }

private:
    std::string m_address;
    std::string m_message;
    // Atomic because the connection state and the counters are read without the command lock.
    std::atomic<bool> m_connected{false};
    std::atomic<LONG> m_disconnects{0};
    CDeviceCommandLock m_commandLock;
    LONG m_gain TEVOK_GUARDED_BY(m_commandLock) = 100;
    LONG m_level TEVOK_GUARDED_BY(m_commandLock) = 0;
    std::atomic<int> m_inFlight{0};
    std::atomic<LONG> m_overlaps{0};
};

// The device collection, shared through the singleton factory. FinalConstruct builds the items as
// part of creation, so a failure in BuildItems makes the creation fail. Discover adds two to the
// count it is given: 1 becomes 3.
class CTestDevices : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestDevices, &CLSID_TestDevices>,
                     public IContainedArrayImpl<CTestDevices, 101, CTestDevice, ITestDevice, ITestDevices> {
public:
    DECLARE_ZEL_SINGLETON(CTestDevices)
    DECLARE_REGISTRY_DATA("Corvo.TevokTest.TestDevices.1", "Corvo.TevokTest.TestDevices", "TestDevices Class", "Both")
    BEGIN_COM_MAP(CTestDevices)
    COM_INTERFACE_ENTRY(ITestDevices)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct() { return BuildItems(); }
    // Two controllers besides the simulated one.
    LONG Discover(LONG startCount) { return startCount + 2; }
};

// Carries the hidden id, 21, which must match the id in the Gain row of TEST_CLIENT_PROPERTIES.
const ZelParamDescriptor kGainDescriptor{"Gain", "x", 0.0, 1.0, nullptr, DISPID_TEST_GAIN + 1, 0x18000, "Gain"};
// Start value 100, then 20 to 260 in steps of 1. The start equals the device's own initial gain,
// so both sides agree before the first exchange.
const ZelRangeDescriptor<LONG> kGainRange{100, 20, 260, 1};
const ZelParamDescriptor kLevelDescriptor{"Level", nullptr, 0.0, 1.0, nullptr, DISPID_TEST_LEVEL + 1, 0x10010, "Level"};
const ZelRangeDescriptor<LONG> kLevelRange{0, 0, 1000, 1};

// A client whose properties are generated from the table in the header. A typed read or write goes
// through a handler such as FetchGain to DeviceExchange, and from there to the bound device's
// Exchange.
class CTestClient : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CTestClient, &CLSID_TestClient>,
                    public IDeviceClientImpl<CTestClient, ITestClient, TestBinding>,
                    public ISupportErrorInfoImpl<&IID_ITestClient> {
public:
    DECLARE_REGISTRY_DATA("Corvo.TevokTest.TestClient.1", "Corvo.TevokTest.TestClient", "TestClient Class", "Both")
    BEGIN_COM_MAP(CTestClient)
    COM_INTERFACE_ENTRY(ITestClient)
    COM_INTERFACE_ENTRY(_ITestLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CTestClient()
        : m_Gain(static_cast<IDispatch*>(static_cast<ITestClient*>(this)), kGainDescriptor, kGainRange),
          m_Level(static_cast<IDispatch*>(static_cast<ITestClient*>(this)), kLevelDescriptor, kLevelRange)
    { }

    // The rows bind by name to the member and handlers below: Gain to m_Gain, FetchGain and
    // StoreGain. A new row needs its own set. Level is read-only and so has no store handler.
    TEST_CLIENT_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT _OnStatusChanged(BSTR line) override
    {
        m_lastStatus = com::BstrToUtf8(line);
        return S_OK;
    }
    HRESULT get_StatusText(BSTR* text) override { return CopyText(m_statusText, text); }
    HRESULT get_LastStatus(BSTR* line) override { return CopyText(m_lastStatus, line); }
    HRESULT get_SimulationModel(LONG* model) override
    {
        if (!model)
            return ReportError(E_POINTER, std::string());
        *model = ReadSimulationValue("Model", 21);
        return S_OK;
    }
    HRESULT WriteLog(BSTR label, BSTR text, LONG level) override
    {
        // The log belongs to the module, so lines from several clients end up in the same file.
        g_module.Log().WriteLine(com::BstrToUtf8(label), com::BstrToUtf8(text), static_cast<int>(level));
        return S_OK;
    }
    HRESULT get_LogPath(BSTR* path) override { return CopyText(g_module.Log().LogPath(), path); }
    HRESULT SetStoreFault(LONG fault) override
    {
        m_fault = fault;
        return S_OK;
    }
    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return ReportDeviceError(code, text, m_statusText, kTestServerProfile.facility, kTestServerProfile,
                                 CLSID_TestClient, IID_ITestClient);
    }

private:
    // The typed handlers the property rows bind.
    HRESULT FetchGain(LONG* value) { return DeviceExchange(TEST_COMMAND_GET_GAIN, 0, value); }
    HRESULT StoreGain(LONG value)
    {
        // Reads the armed fault and clears it in one atomic step. It therefore hits exactly one
        // store, and two threads cannot both take it.
        switch (m_fault.exchange(TEST_FAULT_NONE)) {
        case TEST_FAULT_NO_MEMORY: throw std::bad_alloc();
        case TEST_FAULT_STD: throw std::runtime_error("The gain table is damaged.");
        // An int does not derive from std::exception, so only a catch-all handler stops it, unlike
        // the two cases above.
        case TEST_FAULT_OTHER: throw 7;
        default: break;
        }
        // Exchange refuses a null reply, so the echoed value needs a place although it is not
        // used.
        LONG reply = 0;
        return DeviceExchange(TEST_COMMAND_SET_GAIN, value, &reply);
    }
    HRESULT FetchLevel(LONG* value) { return DeviceExchange(TEST_COMMAND_GET_LEVEL, 0, value); }

    HRESULT DeviceExchange(LONG command, LONG value, LONG* reply)
    {
        // No device is bound until one has been put through put__Device. The code is returned
        // without calling ReportError.
        if (!m_pDevice)
            return InternalDeviceError(deverr::ERROR_NOTCONNECTED);
        return m_pDevice->Exchange(command, value, reply);
    }

    // The constructor passes the client's own IDispatch to both members as their owner, with a
    // cast through ITestClient to name the base it comes from.
    CZelParMemLong m_Gain;
    CZelParMemLong m_Level;
    std::atomic<LONG> m_fault{TEST_FAULT_NONE};
};

// The smallest holder of a device: it has no parameters and accepts status lines without keeping
// them.
class CTestLink : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CTestLink, &CLSID_TestLink>,
                  public IDeviceLinkImpl<ITestLevels, TestBinding> {
public:
    DECLARE_REGISTRY_DATA("Corvo.TevokTest.TestLink.1", "Corvo.TevokTest.TestLink", "TestLink Class", "Both")
    BEGIN_COM_MAP(CTestLink)
    COM_INTERFACE_ENTRY(ITestLevels)
    COM_INTERFACE_ENTRY(_ITestLink)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT _OnStatusChanged(BSTR) override { return S_OK; }
    HRESULT get_StatusText(BSTR* text) override { return CopyText(m_statusText, text); }
    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return ReportDeviceError(code, text, m_statusText, kTestServerProfile.facility, kTestServerProfile,
                                 CLSID_TestLink, IID_ITestLevels);
    }
};

} // namespace

// Makes the three classes creatable by class id. CTestDevice is left out; its class id serves
// ReportError as the source of an error.
OBJECT_ENTRY_AUTO(CLSID_TestDevices, CTestDevices)
OBJECT_ENTRY_AUTO(CLSID_TestClient, CTestClient)
OBJECT_ENTRY_AUTO(CLSID_TestLink, CTestLink)

TEVOK_COM_MODULE_EXPORTS()
