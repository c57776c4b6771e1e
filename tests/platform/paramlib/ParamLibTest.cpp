// The parameter library's classes, created by class id from the registered module.
#include "paramlib/ZelParam.h"

#include "com/Atl.h"
#include "ComRegistration.h"
#include "Variants.h"

#include "win/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using tevok::test::VarI4;
using tevok::test::VarR8;

// A parameter as far as a notifier sees it: a source of IZelParameterEvents.
class CFakeParameter : public CComObjectRootEx<CComMultiThreadModel>,
                       public IConnectionPointContainerImpl<CFakeParameter>,
                       public IConnectionPointImpl<CFakeParameter, &DIID_IZelParameterEvents> {
public:
    BEGIN_COM_MAP(CFakeParameter)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CFakeParameter)
    CONNECTION_POINT_ENTRY(DIID_IZelParameterEvents)
    END_CONNECTION_POINT_MAP()

    void ValueChanged() { FireDispatch(DISPID_ZELPARAM_VALUECHANGED); }
    void AttributesChanged() { FireDispatch(DISPID_ZELPARAM_ATTRIBUTESCHANGED); }
    // Goes through the private helper because the sink snapshot carries references that someone
    // has to give back.
    std::size_t Connections() { return SnapshotSinksCount(); }

private:
    // Each pointer in the snapshot is released here, so counting leaves the sinks' reference
    // counts as they were. A reference left over would keep a sink alive after its notifier is
    // gone. After the loop only the vector's size is read, not its pointers.
    std::size_t SnapshotSinksCount()
    {
        auto sinks = SnapshotSinks();
        for (IUnknown* s : sinks)
            s->Release();
        return sinks.size();
    }
};

// Handed to Init and compared in Received, so a message of another kind in the window's queue
// fails the test.
constexpr UINT kWatchMessage = 0x465;

// The registration is a member, so it is made before SetUp runs and goes away after TearDown: COM
// is left before the module's registration ends.
class ParamLib : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_module.Result(), S_OK);
        // S_OK and not S_FALSE: CoInitialize answers S_FALSE on a thread that has already entered
        // COM, so this also shows that the test before left COM again.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    tevok::test::ScopedModuleRegistration m_module{PARAM_MODULE};
};

// Gives each test a window, a fake parameter and a notifier that is initialised with both but not
// started, so that a test decides itself when listening begins.
class Notifier : public ParamLib {
protected:
    void SetUp() override
    {
        ParamLib::SetUp();
        WNDCLASS wc{};
        // The default procedure is enough, since Received takes the messages from the queue and
        // never dispatches them.
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "ParamLibTestWatcher";
        // The result is not checked: if an earlier test in the same process registered the name,
        // that class serves, and the assertion on the window decides.
        RegisterClass(&wc);
        // A message-only window has a queue to post to but is never shown.
        m_window = CreateWindowEx(0, "ParamLibTestWatcher", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        CComObject<CFakeParameter>* p = nullptr;
        // ATL creates the object with a reference count of zero. The assignment to m_parameter
        // takes the first reference, and must come before Init: a passing AddRef and Release there
        // would otherwise delete the object.
        ASSERT_EQ(CComObject<CFakeParameter>::CreateInstance(&p), S_OK);
        m_parameter = p;
        ASSERT_EQ(m_notifier.CreateInstance(CLSID_ZelParamNotifier), S_OK);
        // The window handle travels as an integer. The 7 comes back as the wParam of each message,
        // where Received checks it.
        ASSERT_EQ(m_notifier->Init(static_cast<IConnectionPointContainer*>(p), reinterpret_cast<LONG_PTR>(m_window),
                                   kWatchMessage, 7),
                  S_OK);
    }
    void TearDown() override
    {
        // The notifier goes first, while the parameter it may still be connected to and the window
        // it posts to both exist.
        m_notifier = nullptr;
        m_parameter.Release();
        DestroyWindow(m_window);
        ParamLib::TearDown();
    }
    // The lParams of the watch messages that reached the window.
    std::vector<LPARAM> Received()
    {
        // PeekMessage does not wait, and PM_REMOVE empties the queue, so each call returns just
        // what was posted since the call before.
        std::vector<LPARAM> out;
        MSG msg;
        while (PeekMessage(&msg, m_window, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(msg.message, kWatchMessage);
            EXPECT_EQ(msg.wParam, 7u);
            out.push_back(msg.lParam);
        }
        return out;
    }
    HWND m_window = nullptr;
    CComPtr<CComObject<CFakeParameter>> m_parameter;
    IZelParamNotifierPtr m_notifier;
};

using Notices = std::vector<LPARAM>;

} // namespace

// The one run of the registration tool over the module: what it writes makes both classes creatable.
TEST_F(ParamLib, TheRegistrationToolMakesTheClassesCreatable)
{
    // The fixture has already registered the module, so the class must first be shown to be
    // unknown again. Without that, the success after the tool's run would prove nothing about what
    // the tool wrote.
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(PARAM_MODULE, true), S_OK);
    IZelItemListPtr list;
    EXPECT_EQ(list.CreateInstance(CLSID_ZelItemList), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(tevok::test::RunRegistrationTool({PARAM_MODULE}), 0);
    EXPECT_EQ(list.CreateInstance(CLSID_ZelItemList), S_OK);
    IZelParamNotifierPtr notifier;
    EXPECT_EQ(notifier.CreateInstance(CLSID_ZelParamNotifier), S_OK);
}

TEST_F(ParamLib, ItemListLooksUpLabelsAndValuesBothWays)
{
    IZelItemListPtr list;
    ASSERT_EQ(list.CreateInstance(CLSID_ZelItemList), S_OK);
    CComBSTR off("Off"), on("On"), automatic("Auto");
    ASSERT_EQ(list->Add(VarI4(0), off), S_OK);
    ASSERT_EQ(list->Add(VarI4(1), on), S_OK);
    CComVariant autoValue("auto");
    // One list may mix value types: this text value stands beside two integers.
    ASSERT_EQ(list->Add(autoValue, automatic), S_OK);

    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    CComBSTR label;
    CComVariant value;
    // Positions count from 1, so position 2 is the second item added. The bad positions 0 and 4
    // lie just outside the range 1 to 3.
    EXPECT_EQ(list->GetItem(2, &label, &value), S_OK);
    EXPECT_EQ(label.ToUtf8(), "On");
    EXPECT_EQ(value.lVal, 1);
    for (LONG bad : {0, 4, -1}) {
        CComBSTR l;
        CComVariant v;
        EXPECT_EQ(list->GetItem(bad, &l, &v), E_INVALIDARG) << bad;
    }

    CComVariant found;
    EXPECT_EQ(list->ValueOf(on, &found), S_OK);
    EXPECT_EQ(found.vt, VT_I4);
    EXPECT_EQ(found.lVal, 1);
    // Labels are compared with case: "on" does not find "On".
    CComBSTR lower("on");
    EXPECT_EQ(list->ValueOf(lower, &found), E_INVALIDARG);

    // A 16-bit 1 finds the item stored as a 32-bit 1, so values are matched by number and not by
    // variant type.
    VARIANT one{};
    one.vt = VT_I2;
    one.iVal = 1;
    CComBSTR back;
    EXPECT_EQ(list->LabelOf(one, &back), S_OK);
    EXPECT_EQ(back.ToUtf8(), "On");
    CComBSTR none;
    // Cut to an integer, 1.5 would become 1 and find "On", so the comparison must not narrow the
    // caller's value to the item's type.
    EXPECT_EQ(list->LabelOf(VarR8(1.5), &none), E_INVALIDARG) << "1.5 is no item, even rounded";
}

TEST_F(ParamLib, ItemListValidatesAndFindsPositions)
{
    IZelItemListPtr list;
    ASSERT_EQ(list.CreateInstance(CLSID_ZelItemList), S_OK);
    list->Add(VarI4(10), CComBSTR("Low"));
    list->Add(VarI4(20), CComBSTR("High"));

    CComVariant itemValue;
    EXPECT_EQ(list->Validate(VarR8(20.0), &itemValue), S_OK);
    EXPECT_EQ(itemValue.vt, VT_I4) << "the item's own value replaces the caller's";
    EXPECT_EQ(itemValue.lVal, 20);
    // 15 lies between the two items but equals neither: validation asks for membership, not for a
    // range.
    EXPECT_EQ(list->Validate(VarR8(15.0), &itemValue), E_INVALIDARG);

    // The text "10" matches the number 10, the first item, so its position is 1.
    CComVariant text("10");
    LONG position = -1;
    EXPECT_EQ(list->PositionOf(&text, &position), S_OK);
    EXPECT_EQ(position, 1);
    VARIANT missing = VarI4(30);
    // A value that is not in the list is no error here: S_FALSE comes with position 0, which no
    // item can have. The 1 left by the call before shows that 0 is really written.
    EXPECT_EQ(list->PositionOf(&missing, &position), S_FALSE);
    EXPECT_EQ(position, 0);

    IZelItemListPtr copy;
    // The copy has its own items: adding a third to it leaves the original at two.
    ASSERT_EQ(list->Clone(&copy), S_OK);
    copy->Add(VarI4(30), CComBSTR("Max"));
    LONG a = 0, b = 0;
    list->get_Count(&a);
    copy->get_Count(&b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
}

TEST_F(ParamLib, ItemListFailuresRaiseWithTheirDescription)
{
    IZelItemListPtr list;
    ASSERT_EQ(list.CreateInstance(CLSID_ZelItemList), S_OK);
    CComVariant v;
    try {
        // The list and its interface id go along with the result, and the exception then carries
        // the object's source name and text as well as the code.
        com::Check(list->ValueOf(CComBSTR("Fast"), &v), list, IID_IZelItemList);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        EXPECT_EQ(e.Source().str(), "TevokParam.ZelItemList.1");
        EXPECT_EQ(e.Description().str(), "No item has this label.");
    }
    // And the same list answers through its dispatch table.
    list->Add(VarI4(1), CComBSTR("One"));
    CComVariant count;
    EXPECT_EQ(com::InvokeDispatch(list, DISPID_ZELITEMS_COUNT, DISPATCH_PROPERTYGET, &count), S_OK);
    EXPECT_EQ(count.lVal, 1);
}

// At most one message is outstanding. Changes that arrive meanwhile are remembered by kind, and
// each Acknowledge lets one of them out.
TEST_F(Notifier, PostsValueAndAttributeChangesOneAtATime)
{
    m_parameter->ValueChanged();
    EXPECT_EQ(Received(), Notices{}) << "nothing before Start";

    ASSERT_EQ(m_notifier->Start(), S_OK);
    ASSERT_EQ(m_notifier->Acknowledge(), S_OK);
    m_parameter->ValueChanged();
    EXPECT_EQ(Received(), Notices{ZELPARAM_NOTICE_VALUE});

    // Until acknowledged, further changes wait and are passed on at Acknowledge.
    m_parameter->ValueChanged();
    // The value changed first, but the attribute notice is the one passed on first. The value
    // notice stays pending through the second Start and leaves with the Acknowledge after it.
    m_parameter->AttributesChanged();
    EXPECT_EQ(Received(), Notices{});
    ASSERT_EQ(m_notifier->Acknowledge(), S_OK);
    EXPECT_EQ(Received(), Notices{ZELPARAM_NOTICE_ATTRIBUTES});
    ASSERT_EQ(m_notifier->Start(), S_OK); // as the watcher does after an attribute notice
    ASSERT_EQ(m_notifier->Acknowledge(), S_OK);
    EXPECT_EQ(Received(), Notices{ZELPARAM_NOTICE_VALUE});
    EXPECT_EQ(m_parameter->Connections(), 1u) << "Start twice advises once";
}

TEST_F(Notifier, ChangesOnAWorkerThreadArriveAsPostedMessages)
{
    ASSERT_EQ(m_notifier->Start(), S_OK);
    ASSERT_EQ(m_notifier->Acknowledge(), S_OK);
    // The event fires on a thread that never entered COM. The join makes sure that the post has
    // happened before the queue is read, so no waiting is needed.
    std::thread([&] { m_parameter->AttributesChanged(); }).join();
    EXPECT_EQ(Received(), Notices{ZELPARAM_NOTICE_ATTRIBUTES});
}

TEST_F(Notifier, StopsAfterStopAndLetsGoOfTheParameter)
{
    ASSERT_EQ(m_notifier->Start(), S_OK);
    ASSERT_EQ(m_notifier->Acknowledge(), S_OK);
    ASSERT_EQ(m_notifier->Stop(), S_OK);
    EXPECT_EQ(m_parameter->Connections(), 0u);
    m_parameter->ValueChanged();
    // An Acknowledge passes on waiting changes, so it is called here to show that nothing was kept
    // after Stop. Its own result is left open.
    m_notifier->Acknowledge();
    EXPECT_EQ(Received(), Notices{});
    EXPECT_EQ(m_notifier->Start(), E_UNEXPECTED) << "no parameter any more";
}

TEST_F(Notifier, ReleasingTheNotifierDisconnectsIt)
{
    ASSERT_EQ(m_notifier->Start(), S_OK);
    // No Stop comes first. Dropping the last reference must disconnect by itself, which works only
    // if the parameter's sink does not keep the notifier alive.
    m_notifier = nullptr;
    EXPECT_EQ(m_parameter->Connections(), 0u);
    m_parameter->ValueChanged();
    EXPECT_EQ(Received(), Notices{});
}
