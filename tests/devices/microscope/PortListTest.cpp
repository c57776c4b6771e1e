// The port list: the simulated port first, then one port per controller present on the driver,
// in the first interface class that has any; Refresh appends controllers plugged in later.
#include "PortTestSupport.h"

using namespace mictest;

namespace {

// Adds further controllers to the one model of the base fixture. Models made by Another stay in
// m_more and ports kept by a test in m_ports, so both are let go in TearDown even when an
// assertion ends the test early.
class PortListTest : public MicServerTest {
protected:
    void TearDown() override
    {
        // The ports go first: they are COM pointers into the server and must be released before
        // the base class uninitializes COM.
        m_ports.clear();
        for (auto& model : m_more)
            model->Unplug();
        MicServerTest::TearDown();
    }
    std::shared_ptr<hw::MicroscopeModel> Another(LONG number, const char* cls = micusb::kControllerInterface)
    {
        // Number and interface class are settled by the time the list is created. The model is
        // also kept in m_more, so a caller may ignore the result.
        auto model = std::make_shared<hw::MicroscopeModel>();
        model->SetDeviceNumber(number);
        model->Plug(cls);
        m_more.push_back(model);
        return model;
    }
    CComPtr<IOrlan2sDevices> CreateList()
    {
        CComPtr<IOrlan2sDevices> list;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. On failure the caller gets a null pointer.
        EXPECT_EQ(CoCreateInstance(CLSID_Orlan2sDevices, nullptr, CLSCTX_INPROC_SERVER, IID_IOrlan2sDevices,
                                   reinterpret_cast<void**>(&list)),
                  S_OK);
        return list;
    }
    LONG Count(IOrlan2sDevices* list)
    {
        // Stays -1 if the call writes nothing, which no real count can equal.
        LONG n = -1;
        EXPECT_EQ(list->get_Count(&n), S_OK);
        return n;
    }
    std::string Address(IOrlan2sDevices* list, LONG index)
    {
        CComPtr<IOrlan2sDevice> port;
        // Tells a missing port apart from one whose address is empty.
        if (list->get_Item(index, &port) != S_OK)
            return "<none>";
        BSTR text = nullptr;
        port->get_Address(&text);
        return TakeText(text);
    }
    LONG Available(IOrlan2sDevices* list, LONG index)
    {
        CComPtr<IOrlan2sDevice> port;
        // A result of -1 means that there was no such port or that no value was written; 0 and 1
        // come from the port.
        LONG available = -1;
        if (list->get_Item(index, &port) == S_OK)
            port->get_IsAvailable(&available);
        return available;
    }

    std::vector<std::shared_ptr<hw::MicroscopeModel>> m_more;
    std::vector<CComPtr<IOrlan2sDevice>> m_ports;
};

TEST_F(PortListTest, WithoutControllersOnlyTheSimulatedPortIsOffered)
{
    CComPtr<IOrlan2sDevices> list = CreateList();
    EXPECT_EQ(Count(list), 1);
    EXPECT_EQ(Address(list, 0), "Olva Nis QX Simulation");
    EXPECT_EQ(Available(list, 0), 1);
    CComPtr<IOrlan2sDevice> none;
    // Indexes start at 0, so index 1 is already past the end of a list of one.
    EXPECT_EQ(list->get_Item(1, &none), E_FAIL);
}

TEST_F(PortListTest, PresentControllersFollowTheSimulatedPort)
{
    m_model->SetDeviceNumber(0);
    m_model->Plug();
    // The vendor is changed after plugging in but before the list is created. The device still
    // takes a place in the list and is only reported as not available.
    Another(1)->SetVendorId(0x1234); // a device of the class that is not this controller
    CComPtr<IOrlan2sDevices> list = CreateList();
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(Address(list, 1), "Olva Nis QX");
    EXPECT_EQ(Available(list, 1), 1);
    EXPECT_EQ(Available(list, 2), 0);
    EXPECT_EQ(Available(list, 0), 1);

    // Every creation in the process hands out the same list while it lives.
    CComPtr<IOrlan2sDevices> again = CreateList();
    // The casts compare the raw interface pointers. The first reference is still held here, which
    // is what keeps the shared list alive.
    EXPECT_EQ(static_cast<IOrlan2sDevices*>(again), static_cast<IOrlan2sDevices*>(list));
}

TEST_F(PortListTest, TheSecondInterfaceClassIsUsedWhenTheFirstHasNoController)
{
    // Both controllers use the old interface class and the first class stays empty, so the list
    // has the simulated port and these two.
    m_model->SetDeviceNumber(0);
    m_model->Plug(micusb::kControllerInterfaceOld);
    Another(1, micusb::kControllerInterfaceOld);
    CComPtr<IOrlan2sDevices> list = CreateList();
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(Available(list, 2), 1);
    // An empty pointer is added first, so that get_Item fills it in place and TearDown releases
    // it.
    m_ports.emplace_back();
    ASSERT_EQ(list->get_Item(2, &m_ports.back()), S_OK);
    BSTR command = com::AllocBstr(std::string_view("rIS7"));
    // The value goes in as the caller's default and comes back as the answer. TakeText frees it,
    // so only the command is freed by hand.
    BSTR value = com::AllocBstr(std::string_view(""));
    EXPECT_EQ(m_ports.back()->GetStringData(nullptr, command, &value), S_OK);
    EXPECT_EQ(TakeText(value), "10");
    SysFreeString(command);
}

TEST_F(PortListTest, RefreshAppendsNewControllersOnly)
{
    m_model->SetDeviceNumber(0);
    m_model->Plug();
    CComPtr<IOrlan2sDevices> list = CreateList();
    ASSERT_EQ(Count(list), 2);

    // Plugged in after the list was made, so it shows up only through Refresh.
    auto second = Another(1);
    EXPECT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(Available(list, 2), 1);
    // A second Refresh with nothing new must not list the same controller twice.
    EXPECT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(Count(list), 3);

    // An unplugged controller keeps its place, so the indexes of the other ports don't shift.
    second->Unplug();
    EXPECT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(Count(list), 3);
}

} // namespace

namespace {

TEST_F(PortListTest, TheModuleRegistersItsClassesWithTheirProgIDs)
{
    using tevok::test::ReadClassesRoot;
    // Each entry is checked in both directions, from class id to ProgID and from ProgID back to
    // class id. The entries exist because the base fixture registers the module for the length of
    // the test.
    const struct {
        GUID clsid;
        const char* progId;
        const char* independent;
    } classes[] = {{CLSID_Orlan2sDevices, "Corvo.TevokMic.Orlan2sDevices.1", "Corvo.TevokMic.Orlan2sDevices"},
                   {CLSID_Orlan2sDevice, "Corvo.TevokMic.Orlan2sDevice.1", "Corvo.TevokMic.Orlan2sDevice"}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.progId);
        const std::string key = "CLSID\\" + com::GuidToString(c.clsid);
        EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), c.progId);
        EXPECT_EQ(ReadClassesRoot(key + "\\VersionIndependentProgID"), c.independent);
        // "Both" lets single-threaded and multithreaded apartments create the object directly,
        // without a proxy.
        EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Both");
        EXPECT_EQ(ReadClassesRoot(std::string(c.progId) + "\\CLSID"), com::GuidToString(c.clsid));
    }
    // The port list is made by the server itself; the ports only through it.
    CComPtr<IOrlan2sDevice> port;
    // The class is registered, yet creating it directly has to fail; which error comes back is
    // left open.
    EXPECT_NE(CoCreateInstance(CLSID_Orlan2sDevice, nullptr, CLSCTX_INPROC_SERVER, IID_IOrlan2sDevice,
                               reinterpret_cast<void**>(&port)),
              S_OK);
}

} // namespace
