// A server built on the framework, loaded by class id: module start-up from the settings file and
// its log, the singleton device collection and its enumerator, clients and links bound to a
// device, and a parameter property routed through its owner.
#include "FrameworkTestSupport.h"
#include "TestDeviceServer.h"

#include "TestSandbox.h"

#include "framework/ServerModule.h"
#include "win/Files.h"

#include <dlfcn.h>

#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Resolves links and relative parts, so that the path can be compared with the one a loaded module
// is known by. A path that cannot be resolved is returned as it is.
std::string Canonical(const char* path)
{
    char buf[PATH_MAX];
    return ::realpath(path, buf) ? buf : path;
}

// Registers the parameter library and the test server for the length of one test. The
// registrations are members, so they exist before SetUp checks them and go away only after
// TearDown has closed COM.
class TestServer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_paramModule.Result(), S_OK);
        ASSERT_EQ(m_serverModule.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // Unused modules are released with no delay and while COM is still initialised, so a server
    // without live objects does not carry its state into the next test.
    void TearDown() override
    {
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }
    // Asks the loaded server itself whether it still has live objects: S_FALSE while something
    // holds it, S_OK when nothing does. E_UNEXPECTED means that it is not loaded or lacks the
    // entry point, so neither expected answer can arise by accident.
    HRESULT CanUnloadNow() const
    {
        // RTLD_NOLOAD yields a handle only for a module that is already in the process, so the
        // question never loads the server. The handle counts as a reference and has to be closed
        // again.
        void* handle = ::dlopen(m_module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return E_UNEXPECTED;
        auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
        const HRESULT hr = canUnload ? canUnload() : E_UNEXPECTED;
        ::dlclose(handle);
        return hr;
    }
    // Takes over the string: it is freed here, so a caller must not use or free it after the call.
    static std::string Text(BSTR s)
    {
        std::string t = com::BstrToUtf8(s);
        SysFreeString(s);
        return t;
    }
    tevok::test::ScopedModuleRegistration m_paramModule{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration m_serverModule{TEST_SERVER};
    const std::string m_module = Canonical(TEST_SERVER);
    const std::string m_settings = ServerSettingsPath();
};

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

} // namespace

// The one run of the registration tool over the server: what it writes makes the classes creatable.
TEST_F(TestServer, TheRegistrationToolMakesTheServerCreatable)
{
    // After this call the class is no longer registered, as the failed creation below confirms.
    // The later success is therefore owed to the tool and not to the fixture's own registration.
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(TEST_SERVER, true), S_OK);
    ITestClientPtr client;
    EXPECT_EQ(client.CreateInstance(CLSID_TestClient), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(tevok::test::RunRegistrationTool({TEST_SERVER}), 0);
    EXPECT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
}

TEST_F(TestServer, StartUpReadsTheLogSettingsAndWritesAndRotatesItsLog)
{
    // The settings are read when the module starts, so it must be out of the process before the
    // file is written. A server left over from earlier would go on with its old values.
    CoFreeUnusedLibrariesEx(0, 0);
    ASSERT_FALSE(com::IsModuleLoaded(m_module));
    tevok::test::WriteFileText(m_settings, "[SETTING]\nLOG_BULK_LINE=1\n[SIMULATION]\nModel=33\n");
    char documents[MAX_PATH * 4] = {};
    ASSERT_GE(SHGetFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, documents), 0);
    const std::string folder = std::string(documents) + "/Corvo/Shared/Data/";
    // 0x200001 is 2097153 bytes, one more than two mebibytes, so the first write has to rotate the
    // log.
    const std::string big(0x200001, 'x');
    tevok::test::WriteFileText(folder + "TevokTest.txt", big);
    const std::string settingsBefore = tevok::test::ReadFileText(m_settings);
    {
        // The block ends the client's life, without which the module could not be unloaded for the
        // second half of the test.
        ITestClientPtr client;
        ASSERT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
        LONG model = 0;
        EXPECT_EQ(client->get_SimulationModel(&model), S_OK);
        EXPECT_EQ(model, 33);
        BSTR path = nullptr;
        client->get_LogPath(&path);
        EXPECT_EQ(Text(path), folder + "TevokTest.txt");
        CComBSTR label("Connect"), text("progress");
        // With a limit of one line even a progress line of level 0 is written at once, and the
        // oversized log moves to generation 1 first.
        EXPECT_EQ(client->WriteLog(label, text, 0), S_OK); // one line is a full buffer
        EXPECT_EQ(tevok::test::ReadFileText(folder + "TevokTest.1.txt").size(), big.size());
        EXPECT_EQ(CountLines(tevok::test::ReadFileText(folder + "TevokTest.txt")), 1);
    }
    EXPECT_EQ(tevok::test::ReadFileText(m_settings), settingsBefore); // the servers never write it

    // Loaded again without a settings file: the defaults (Model 21, 50 lines a write).
    CoFreeUnusedLibrariesEx(0, 0);
    ASSERT_FALSE(com::IsModuleLoaded(m_module));
    fs::remove(m_settings);
    ITestClientPtr client;
    ASSERT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
    LONG model = 0;
    client->get_SimulationModel(&model);
    EXPECT_EQ(model, 21);
    CComBSTR label("Poll"), text("line");
    // The file still holds the one line of the first run. The 49 new ones stay in the buffer and
    // the fiftieth writes them all, which gives 1 + 50 = 51. The file is far too small to rotate.
    for (int i = 0; i < 49; ++i)
        client->WriteLog(label, text, 0);
    EXPECT_EQ(CountLines(tevok::test::ReadFileText(folder + "TevokTest.txt")), 1);
    client->WriteLog(label, text, 0);
    EXPECT_EQ(CountLines(tevok::test::ReadFileText(folder + "TevokTest.txt")), 51);
}

// Follows the lifetime of the shared collection through the identity of its pointer, the state of
// a device and the module's own answer about unloading.
TEST_F(TestServer, TheCollectionIsOneObjectWhileItLivesAndANewOneAfterwards)
{
    ITestDevicesPtr first, second;
    ASSERT_EQ(first.CreateInstance(CLSID_TestDevices), S_OK);
    ASSERT_EQ(second.CreateInstance(CLSID_TestDevices), S_OK);
    EXPECT_EQ(static_cast<ITestDevices*>(first), static_cast<ITestDevices*>(second));
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    LONG count = 0;
    EXPECT_EQ(first->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // One below the range, the first index past the three devices, and one far outside. The
    // pointer starts with a value that is not null, so the check shows that a failing call clears
    // it.
    for (LONG bad : {-1, 3, 101}) {
        ITestDevice* device = reinterpret_cast<ITestDevice*>(1);
        EXPECT_EQ(first->get_Item(bad, &device), E_FAIL) << bad;
        EXPECT_EQ(device, nullptr);
    }
    ITestDevice* simulated = nullptr;
    ASSERT_EQ(first->get_Item(0, &simulated), S_OK);
    BSTR address = nullptr;
    simulated->get_Address(&address);
    EXPECT_EQ(Text(address), "SIMULATION");
    // The connected state serves as a mark: it survives as long as this collection does and is
    // missing from a newly created one.
    simulated->Connect();
    second = nullptr;
    first = nullptr;
    // The device's reference is the collection's.
    VARIANT_BOOL connected = VARIANT_FALSE;
    simulated->get_Connected(&connected);
    EXPECT_EQ(connected, VARIANT_TRUE);
    // This was the last reference to anything in the server. Only with it does the collection end,
    // so the module may be unloaded from here on.
    simulated->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);

    ASSERT_EQ(first.CreateInstance(CLSID_TestDevices), S_OK);
    ASSERT_EQ(first->get_Item(0, &simulated), S_OK);
    simulated->get_Connected(&connected);
    EXPECT_EQ(connected, VARIANT_FALSE); // a new collection
    simulated->Release();
}

TEST_F(TestServer, TheEnumeratorWalksTheDevicesAndKeepsTheCollectionAlive)
{
    IEnumVARIANT* items = nullptr;
    {
        // The collection pointer and the first enumerator pointer are gone at the end of the
        // block; `items` alone must keep the devices reachable.
        ITestDevicesPtr devices;
        ASSERT_EQ(devices.CreateInstance(CLSID_TestDevices), S_OK);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(devices->get__NewEnum(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
        unknown->Release();
    }
    EXPECT_EQ(CanUnloadNow(), S_FALSE);

    VARIANT got[4] = {};
    ULONG fetched = 99;
    // A count of zero and a missing array are both refused. Neither call moves the position, since
    // the next one still delivers the first device.
    EXPECT_EQ(items->Next(0, got, &fetched), E_FAIL);
    EXPECT_EQ(items->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(items->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    // Made after two of the three devices, so the clone has exactly one left, whatever the
    // original does afterwards.
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(items->Clone(&clone), S_OK);
    // Four are asked for and one remains, which is a partial success: S_FALSE with a count of 1.
    // It goes into the third slot, directly behind the two fetched before.
    EXPECT_EQ(items->Next(4, got + 2, &fetched), S_FALSE); // what remains
    EXPECT_EQ(fetched, 1u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(got[i].vt, VT_DISPATCH);
        // The pointer adopts the reference held in the VARIANT without adding one and releases it
        // at the end of the pass. The array must therefore not be cleared as well.
        ITestDevicePtr device(reinterpret_cast<ITestDevice*>(got[i].pdispVal), false);
        BSTR address = nullptr;
        device->get_Address(&address);
        EXPECT_EQ(Text(address), i == 0 ? "SIMULATION" : "USB" + std::to_string(i));
    }
    // The clone kept the position it was made at.
    VARIANT third{};
    // The count may be left out when a single item is asked for.
    EXPECT_EQ(clone->Next(1, &third, nullptr), S_OK);
    VariantClear(&third);
    clone->Release();

    EXPECT_EQ(items->Reset(), S_OK);
    // Skipping exactly to the end still succeeds; only a step beyond it gives S_FALSE.
    EXPECT_EQ(items->Skip(3), S_OK);
    EXPECT_EQ(items->Skip(1), S_FALSE);
    VARIANT none{};
    // At the end nothing is delivered: the count is set to 0 and the VARIANT stays empty.
    EXPECT_EQ(items->Next(1, &none, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(none.vt, VT_EMPTY);
    items->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(TestServer, ClientsRelayTheirDevicesStatusAndDisconnectItAtTheEnd)
{
    ITestDevicesPtr devices;
    ASSERT_EQ(devices.CreateInstance(CLSID_TestDevices), S_OK);
    ITestDevice* device = nullptr;
    ASSERT_EQ(devices->get_Item(1, &device), S_OK);
    // Adopts the reference that get_Item returned. The device has to outlive the client below,
    // because its count of disconnects is read afterwards.
    ITestDevicePtr held(device, false);
    {
        ITestClientPtr client;
        ASSERT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
        BSTR status = nullptr;
        client->get_StatusText(&status);
        EXPECT_EQ(Text(status), "Not connected.");
        ITestDevice* bound = nullptr;
        // Asking for the device while none is bound fails, and the description of that error
        // becomes the client's status text.
        EXPECT_EQ(client->get__Device(&bound), static_cast<HRESULT>(0xE00404B8u));
        const std::string description = TakeErrorDescription();
        client->get_StatusText(&status);
        EXPECT_EQ(Text(status), description);
        EXPECT_EQ(client->get__Device(nullptr), E_POINTER);

        // Through the parameter: the owner's hidden property refuses while nothing is bound.
        EXPECT_EQ(client->put_Gain(VarI4(150)), static_cast<HRESULT>(0xE00404B8u));

        ASSERT_EQ(client->put__Device(held), S_OK);
        client->get_StatusText(&status);
        EXPECT_EQ(Text(status), "Connected.");
        // The getter hands out a reference of its own, which is given back two lines further on.
        ASSERT_EQ(client->get__Device(&bound), S_OK);
        EXPECT_EQ(bound, static_cast<ITestDevice*>(held));
        bound->Release();
        ASSERT_EQ(client->put__Device(held), S_OK); // the same device: the sink stays

        // The client keeps the text of event 1 as its last status; the text sent with event 2 does
        // not end up there.
        CComBSTR line("DEVICE VALUE: STAGE X 100"), other("ignored");
        EXPECT_EQ(held->FireEvent(2, other), S_OK);
        EXPECT_EQ(held->FireEvent(1, line), S_OK);
        client->get_LastStatus(&status);
        EXPECT_EQ(Text(status), "DEVICE VALUE: STAGE X 100");

        EXPECT_EQ(client->put_Gain(VarI4(150)), S_OK);
        CComVariant gain;
        ASSERT_EQ(client->get_Gain(&gain), S_OK);
        IZelParameterPtr parameter;
        // The untyped getter returns the parameter object in the VARIANT and not the number, so
        // the text with its unit is read from that object.
        ASSERT_EQ(gain.pdispVal->QueryInterface(IID_IZelParameter, reinterpret_cast<void**>(&parameter)), S_OK);
        BSTR text = nullptr;
        EXPECT_EQ(parameter->get_Text(&text), S_OK);
        EXPECT_EQ(Text(text), "150 x");

        // Unbinding ends the delivery of events as well. The line fired afterwards does not
        // arrive, and the last status keeps the earlier text.
        ASSERT_EQ(client->put__Device(nullptr), S_OK);
        client->get_StatusText(&status);
        EXPECT_EQ(Text(status), "Not connected.");
        CComBSTR later("DEVICE VALUE: LATER");
        held->FireEvent(1, later);
        client->get_LastStatus(&status);
        EXPECT_EQ(Text(status), "DEVICE VALUE: STAGE X 100");
        // Bound once more, so that the client goes away while it still has a device.
        ASSERT_EQ(client->put__Device(held), S_OK);
    }
    LONG disconnects = 0;
    held->get_DisconnectCount(&disconnects);
    // One in total, although the client was bound, unbound, bound again and then released.
    EXPECT_EQ(disconnects, 1);

    {
        // The link reports the same error as a client while unbound and the same status once
        // bound. It differs in how it leaves the device, which the unchanged count below shows.
        ITestLevelsPtr link;
        ASSERT_EQ(link.CreateInstance(CLSID_TestLink), S_OK);
        ITestDevice* bound = nullptr;
        EXPECT_EQ(link->get__Device(&bound), static_cast<HRESULT>(0xE00404B8u));
        ASSERT_EQ(link->put__Device(held), S_OK);
        BSTR status = nullptr;
        link->get_StatusText(&status);
        EXPECT_EQ(Text(status), "Connected.");
    }
    held->get_DisconnectCount(&disconnects);
    EXPECT_EQ(disconnects, 1); // a link does not disconnect its device
}

// Works on two declared properties, Gain, which can be stored, and Level, which is read-only. Each
// is reached through its parameter object and through its typed form with the underscore, and the
// event counters show how often a change is announced.
TEST_F(TestServer, ADeclaredPropertyHasItsFourEntriesItsHandlersAndOneEventPerChange)
{
    ITestDevicesPtr devices;
    ASSERT_EQ(devices.CreateInstance(CLSID_TestDevices), S_OK);
    ITestDevice* device = nullptr;
    ASSERT_EQ(devices->get_Item(1, &device), S_OK);
    ITestDevicePtr held(device, false);
    ITestClientPtr client;
    ASSERT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
    ASSERT_EQ(client->put__Device(held), S_OK);

    struct Name {
        const char16_t* name;
        DISPID id;
    };
    for (const Name& n : {Name{u"Gain", 20}, Name{u"_Gain", 21}, Name{u"Level", 22}, Name{u"_Level", 23}}) {
        // GetIDsOfNames takes names that are not const, hence the cast on a literal.
        LPOLESTR names[] = {const_cast<LPOLESTR>(n.name)};
        DISPID id = 0;
        EXPECT_EQ(client->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, n.id);
    }
    // A read-only setting has no VARIANT put.
    VARIANT value = VarI4(5);
    // Automation marks the new value of a property put by this named argument, so the call is well
    // formed and fails only because entry 22 has no put.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    EXPECT_EQ(client->Invoke(22, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    CComVariant gainParameter, levelParameter;
    ASSERT_EQ(client->get_Gain(&gainParameter), S_OK);
    ASSERT_EQ(client->get_Level(&levelParameter), S_OK);
    // These plain pointers borrow the references held by the two variants above and are valid only
    // as long as those keep their contents.
    IZelParameter* gain = static_cast<IZelParameter*>(gainParameter.pdispVal);
    IZelParameter* level = static_cast<IZelParameter*>(levelParameter.pdispVal);
    EventCounter gainEvents(gain);
    EventCounter levelEvents(level);

    // Through the parameter: the typed store reaches the device, one event after the lock.
    EXPECT_EQ(gain->put_Value(VarI4(150)), S_OK);
    // Asks the device directly, past client and parameter, so the reply proves that the stored
    // value really arrived there.
    LONG reply = 0;
    ASSERT_EQ(held->Exchange(TEST_COMMAND_GET_GAIN, 0, &reply), S_OK);
    EXPECT_EQ(reply, 150);
    EXPECT_EQ(gainEvents.values, 1);
    // A client's own typed put: the held value follows and one event fires.
    EXPECT_EQ(client->put__Gain(90), S_OK);
    // The counter runs on from the store before, so 2 means one further event and not two.
    EXPECT_EQ(gainEvents.values, 2);
    CComVariant heldGain;
    ASSERT_EQ(gain->get_Value(&heldGain), S_OK);
    EXPECT_EQ(heldGain.lVal, 90);
    LONG typed = 0;
    EXPECT_EQ(client->get__Gain(&typed), S_OK);
    EXPECT_EQ(typed, 90);
    EXPECT_EQ(client->get__Gain(nullptr), E_POINTER);

    // Read-only: the parameter refuses a store; the typed get reads the device, the typed put
    // only sets the held value.
    EXPECT_EQ(level->put_Value(VarI4(3)), ZELPARAM_E_LOCKED);
    EXPECT_EQ(client->get__Level(&typed), S_OK);
    EXPECT_EQ(typed, 1);
    // The value is announced and held but does not go to the device.
    EXPECT_EQ(client->put__Level(5000), S_OK);
    EXPECT_EQ(levelEvents.values, 1);
    CComBSTR text;
    ASSERT_EQ(level->get_Text(&text), S_OK); // reads the device again
    // The first reading of the device gave 1 and this one gives 2, so the text comes from a fresh
    // reading and the held 5000 is gone.
    EXPECT_EQ(text.ToUtf8(), "2");

    ASSERT_EQ(client->put__Device(nullptr), S_OK);
    // The store is refused once the device is unbound, and the caller gets both the code and its
    // description.
    EXPECT_EQ(client->put__Gain(100), static_cast<HRESULT>(0xE00404B8u));
    EXPECT_EQ(TakeErrorDescription(), "The device is not connected.");
}

TEST_F(TestServer, NoExceptionOfAHandlerLeavesTheServer)
{
    ITestClientPtr client;
    ASSERT_EQ(client.CreateInstance(CLSID_TestClient), S_OK);
    struct Case {
        LONG fault;
        HRESULT result;
        const char* description;
    };
    // Running out of memory is reported without a description, a standard exception with its own
    // text, and anything else with a fixed sentence.
    const Case cases[] = {
        {TEST_FAULT_NO_MEMORY, E_OUTOFMEMORY, ""},
        {TEST_FAULT_STD, E_FAIL, "The gain table is damaged."},
        {TEST_FAULT_OTHER, E_UNEXPECTED, "An unexpected exception was raised."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The same client serves all rows, so each fault must also leave it usable. No device is
        // bound, yet the result is that of the fault and not the error for a missing device.
        ASSERT_EQ(client->SetStoreFault(c.fault), S_OK);
        EXPECT_EQ(client->put__Gain(120), c.result);
        EXPECT_EQ(TakeErrorDescription(), c.description);
    }
}

// Four clients on four threads share one device, each with 200 pairs of a store and a read, 1600
// calls together. The device itself counts exchanges that overlap.
TEST_F(TestServer, OneCommandAndReplyAtATimePerDevice)
{
    ITestDevicesPtr devices;
    ASSERT_EQ(devices.CreateInstance(CLSID_TestDevices), S_OK);
    ITestDevice* device = nullptr;
    ASSERT_EQ(devices->get_Item(2, &device), S_OK);
    ITestDevicePtr held(device, false);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // COM is initialised for each thread, so every thread needs its own call and the
            // matching one at its end.
            CoInitialize(nullptr);
            ITestClientPtr client;
            // Assertions that return from the test would not work in here, so failures are counted
            // in an atomic and checked after the threads have ended. Without a client the loop is
            // skipped.
            if (FAILED(client.CreateInstance(CLSID_TestClient)) || FAILED(client->put__Device(held)))
                ++failures;
            for (int i = 0; i < 200 && client; ++i) {
                LONG v = 0;
                // Every thread stores its own value, 20 to 23. The value read is not compared,
                // because another thread may have stored in between.
                if (FAILED(client->put__Gain(20 + t)) || FAILED(client->get__Gain(&v)))
                    ++failures;
            }
            // Released by hand, since the pointer would otherwise outlive CoUninitialize on this
            // thread.
            client = nullptr;
            CoUninitialize();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // Starts at -1, so that a getter which wrote nothing could not pass for a count of zero.
    LONG overlaps = -1;
    ASSERT_EQ(held->get_Overlaps(&overlaps), S_OK);
    EXPECT_EQ(overlaps, 0);
}
