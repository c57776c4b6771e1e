// Entry 0 of the device list: the controller without hardware and its built-in replies.
#include "CameraTestSupport.h"
#include "StatusTestSupport.h"

using namespace camtest;

namespace {

// The items of an exposure-time menu after its head, in order.
std::vector<std::string> MenuItems(const std::string& menu, const std::string& tag)
{
    const std::string head = "/T=" + tag + "/C1=s_CSPD,C2=s_CLSP/N=37_2/U=C,STR/D=,";
    EXPECT_EQ(menu.compare(0, head.size(), head), 0) << menu;
    std::vector<std::string> items;
    std::size_t at = head.size();
    for (std::size_t comma = menu.find(',', at); comma != std::string::npos; comma = menu.find(',', at)) {
        items.push_back(menu.substr(at, comma - at));
        at = comma + 1;
    }
    EXPECT_EQ(at, menu.size()) << "every item ends with a comma";
    return items;
}

TEST(SimulatedReplies, StatusBlockReportsTheSimulatedCamera)
{
    SimulatedCamera state;
    state.headType = 7;
    state.gain = 3;
    state.scanCode = 4;
    state.format = 4;
    state.width = 1280;
    state.height = 960;
    state.timeIndex = 35;
    state.detailedGain = 200;
    state.detailedTime = 4;
    const std::string block = SimulatedStatusBlock(state);
    ASSERT_EQ(block.size(), kMinStatusBlockLength);
    struct Case {
        int field;
        LONG value;
    };
    for (const Case& c : {Case{33, 7}, Case{7, 3}, Case{1, 4}, Case{27, 4}, Case{49, 1280}, Case{50, 960}, Case{32, 35},
                          Case{45, 200}, Case{54, 4}, Case{43, 5}, Case{20, 3}, Case{10, 0x64}, Case{19, 0},
                          Case{28, 1}, Case{31, 0}, Case{35, 0}, Case{57, 0}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(GetStatusField(block, c.field), c.value);
    }
    EXPECT_EQ(block.substr(0, 39), "r_INFS KS-C2: 001.006.1700.000DEMO     ");
}

TEST(SimulatedReplies, ExposureMenusDifferOnlyInTheirTagsAndAFewLabels)
{
    SimulatedCamera state;
    const std::vector<std::string> progressive = MenuItems(*SimulatedReply("r_cspmd 1", state), "C5M13P");
    ASSERT_EQ(progressive.size(), 88u);
    EXPECT_EQ(progressive[0], "C2 600");
    EXPECT_EQ(progressive[1], "600");
    EXPECT_EQ(progressive[12], "C2 90");
    EXPECT_EQ(progressive[14], "C1 0");
    EXPECT_EQ(progressive[15], "60");
    EXPECT_EQ(progressive[2 * 21], "C114") << "entry 22 has no blank";
    EXPECT_EQ(progressive[2 * 22], "C1 15");
    EXPECT_EQ(progressive[86], "C1 36");
    EXPECT_EQ(progressive[87], "1/4000");

    struct Case {
        const char* query;
        const char* tag;
        std::vector<std::pair<int, const char*>> labels; // entry, label where it differs
    };
    for (const Case& c : {Case{"r_cspmd 2", "C5M13I", {{23, "1/2"}, {24, "1/3"}, {25, "1/3"}, {26, "1/6"}}},
                          Case{"r_cspmd 3", "C5M5MI", {{24, "1/3"}, {25, "1/7"}}}, Case{"r_cspmd 4", "C5MCNT", {}}}) {
        SCOPED_TRACE(c.tag);
        std::vector<std::string> expected = progressive;
        for (const auto& [entry, label] : c.labels)
            expected[static_cast<std::size_t>(2 * (entry - 1) + 1)] = label;
        EXPECT_EQ(MenuItems(*SimulatedReply(c.query, state), c.tag), expected);
    }
}

using SimulatedController = CameraServerTest;

TEST_F(SimulatedController, AnswersItsBuiltInQueriesAndNothingElse)
{
    OpenList(0);
    struct Case {
        const char* command;
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{"Uname", "", "KS-C2: Ver=001.006.1700.000DEMO"},
          Case{"r_mcs", "",
               "E3,B3,11/Wafer IC-chip,12/Metal Ceramic,13/Circuit Board,21/Fluorescence,22/Brightfield,"
               "23/DIC PH"},
          Case{"r_cspmd 5", "", ""}, Case{"r_FCV2", "", ""}, Case{"uname", "", ""}, Case{"Uname", "given", "given"}}) {
        SCOPED_TRACE(c.command);
        std::string value = c.in;
        EXPECT_EQ(Get(c.command, value), S_OK);
        EXPECT_EQ(value, c.out);
    }
    std::string block;
    ASSERT_EQ(Get("r_INFS", block), S_OK);
    EXPECT_EQ(GetStatusField(block, 43), 5);
    EXPECT_EQ(GetStatusField(block, 27), 6);
    EXPECT_EQ(GetStatusField(block, 32), 19);
    EXPECT_EQ(LastResponse(), "") << "nothing came from hardware";
}

TEST_F(SimulatedController, CommandsNeverFailAndNumberQueriesAnswerTheValuePassedIn)
{
    OpenList(0);
    EXPECT_EQ(Send("s_ANYTHING", "1"), S_OK);
    EXPECT_EQ(Send(""), S_OK);
    CComBSTR command("r_GAIN");
    LONG number = 42;
    EXPECT_EQ(m_device->GetLongData(nullptr, command, &number), S_OK);
    EXPECT_EQ(number, 42);
    EnumStatus status = StatusUnknown;
    EXPECT_EQ(m_device->GetStatusData(nullptr, command, &status), S_OK);
    EXPECT_EQ(status, StatusUnknown);
    status = StatusTrue;
    EXPECT_EQ(m_device->GetStatusData(nullptr, command, &status), S_OK);
    EXPECT_EQ(status, StatusTrue);
    LONG field = 0;
    EXPECT_EQ(ReadStatusField(m_device, 43, &field), S_OK);
    EXPECT_EQ(field, 5);
}

TEST_F(SimulatedController, IsAlwaysAvailableAndNeverCountsConnections)
{
    OpenList(0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Address(), "C2 DEMO");
    LONG value = 0;
    EXPECT_EQ(m_device->get_IsAvailable(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_device->Connect(), S_OK);
    EXPECT_EQ(m_device->get_Connected(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(m_device->Disconnect(), S_OK);
}

TEST_F(SimulatedController, AnswersAutomationCallersByItsDispatchIds)
{
    OpenList(0);
    CComPtr<IDispatch> automation;
    ASSERT_EQ(m_device->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&automation)), S_OK);
    auto get = [&](DISPID id, VARIANT* result) {
        DISPPARAMS none{};
        VariantInit(result);
        return automation->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result, nullptr,
                                  nullptr);
    };
    VARIANT result;
    ASSERT_EQ(get(0x1, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(com::BstrToUtf8(result.bstrVal), "C2 DEMO");
    VariantClear(&result);
    ASSERT_EQ(get(0x39, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 1);
    // A display setting's VARIANT get hands out its parameter object.
    ASSERT_EQ(get(0xF6, &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    VariantClear(&result);

    OLECHAR name[] = u"UsbNumber";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(automation->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 0x126);
}

} // namespace
