// Parameter objects: storing and fetching (also through the owner), events, locks and refusals,
// constraints, item lists and the change notifier the main program binds.
#include "FrameworkTestSupport.h"

#include "framework/ZelParMemEnum.h"
#include "framework/ZelParMemRange.h"

#include "win/Messages.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace fwtest;

namespace {

// The flags send both stores and reads through the owner, which the OwnedMember tests rely on.
// Tests that need a member holding its own value, or other locks, copy this descriptor and
// overwrite the flags.
const ZelParamDescriptor kGainDescriptor{"Gain", nullptr, 0.0, 1.0, nullptr, FakeOwner::kHiddenId, 0x18000, "Gain"};
// 100 is the value held before the first store and 260 the upper limit, so storing 300 yields 260.
const ZelRangeDescriptor<LONG> kGainRange{100, 20, 260, 1};
const ZelParamDescriptor kStatusDescriptor{"Status", nullptr, 0.0, 1.0, nullptr, 31, 0, nullptr};
// The entry with the null label ends the table and is not an item, yet its value is what an
// enumeration member holds at first. Here no item has -1; in kEnumStatusTable the first item does,
// so its initial value has a label.
const ZelItemTableEntry kStatusTable[] = {{0, "Disabled"}, {1, "Enabled"}, {-1, nullptr}};
const ZelItemTableEntry kEnumStatusTable[] = {{-1, "Status Unknown"}, {0, "Disabled"}, {1, "Enabled"}, {-1, nullptr}};

// Builds a new list object on each call. The checks are EXPECT because ASSERT needs a function
// that returns void. An empty initializer gives an empty list, which the refusal test passes on
// purpose.
CComPtr<IZelItemList> MakeList(std::initializer_list<std::pair<LONG, const char*>> items)
{
    CComPtr<IZelItemList> list;
    EXPECT_EQ(list.CoCreateInstance(CLSID_ZelItemList), S_OK);
    for (const auto& [value, label] : items) {
        CComBSTR l(label);
        EXPECT_EQ(list->Add(VarI4(value), l), S_OK);
    }
    return list;
}

// Reads through get_Value, so for a member whose reads go through the owner this asks the owner
// and is not a plain look at the cache.
LONG HeldLong(IZelParameter& p)
{
    CComVariant v;
    EXPECT_EQ(p.get_Value(&v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    return v.lVal;
}

// For tests that build their own owner and members instead of sharing one from the fixture.
class ParamMember : public ParamTest { };

// A bare member that holds its value itself.
class PlainMember : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        m_member = std::make_unique<CZelParamMember>();
        m_events = std::make_unique<EventCounter>(m_member->GetUnknown());
    }
    // Undoes SetUp in reverse: the counter was made from the member's interface pointer, so it
    // goes before the member, and both are gone before the base fixture is torn down.
    void TearDown() override
    {
        m_events.reset();
        m_member.reset();
        ParamTest::TearDown();
    }
    std::unique_ptr<CZelParamMember> m_member;
    std::unique_ptr<EventCounter> m_events;
};

// A long range member of a device object, written and read through the owner's `_X`.
class OwnedMember : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        m_gain = std::make_unique<CZelParMemLong>(&m_owner, kGainDescriptor, kGainRange);
        m_events = std::make_unique<EventCounter>(m_gain->GetUnknown());
    }
    void TearDown() override
    {
        m_events.reset();
        m_gain.reset();
        ParamTest::TearDown();
    }
    // Declared before the member, which is given its address, so the owner outlives it even when
    // the fixture is destroyed without the resets.
    FakeOwner m_owner;
    std::unique_ptr<CZelParMemLong> m_gain;
    std::unique_ptr<EventCounter> m_events;
};

} // namespace

TEST_F(PlainMember, OneValueChangedEventPerEffectiveChangeAndNoneForANoOp)
{
    EXPECT_EQ(m_member->put_Value(VarI4(5)), S_OK);
    EXPECT_EQ(m_events->values, 1);
    EXPECT_EQ(m_events->attributes, 1); // the type changed from empty to long
    m_events->Clear();
    EXPECT_EQ(m_member->put_Value(VarI4(5)), S_OK);
    EXPECT_EQ(m_events->values, 0);

    CComVariant text("abc");
    EXPECT_EQ(m_member->put_Value(text), S_OK);
    // Changing the long to a string counts as a change too, so those counts are dropped before the
    // repeat is measured. The second "abc" is a separate allocation: strings are compared by
    // content and not by pointer.
    m_events->Clear();
    CComVariant same("abc");
    EXPECT_EQ(m_member->put_Value(same), S_OK);
    EXPECT_EQ(m_events->values, 0);
    EXPECT_EQ(m_events->attributes, 0);

    // Null strings never compare equal, so storing one again is a change.
    VARIANT null{};
    null.vt = VT_BSTR;
    EXPECT_EQ(m_member->put_Value(null), S_OK);
    EXPECT_EQ(m_member->put_Value(null), S_OK);
    // The counts were last cleared before the repeated "abc", which fired nothing, so these two
    // events belong to the two null stores.
    EXPECT_EQ(m_events->values, 2);
}

TEST_F(PlainMember, RefusalsAnswerTheirCodesWithErrorInformation)
{
    // The value has to be stored before the member becomes read-only, since the lock refuses
    // stores made afterwards.
    ASSERT_EQ(m_member->put_Value(VarI4(1)), S_OK);
    ASSERT_EQ(m_member->put_ReadOnly(VARIANT_TRUE), S_OK);
    m_events->Clear();
    EXPECT_EQ(m_member->put_Value(VarI4(2)), ZELPARAM_E_LOCKED);
    {
        // The error names the parameter class by its ProgID.
        const tevok::test::TakenError error = tevok::test::TakeError();
        // The error must be taken before the next refusal raises its own. The description carries
        // the result code in hexadecimal because there is no message text for it.
        ASSERT_TRUE(error.raised);
        EXPECT_EQ(error.source, "TevokParam.ZelParamMember.1");
        EXPECT_EQ(error.description, "Unknown error 0xe0020001\n");
    }
    EXPECT_EQ(m_events->values, 0);

    CComBSTR empty("");
    EXPECT_EQ(m_member->put_UnitsFlag(VARIANT_TRUE), ZELPARAM_E_NOUNITS);
    EXPECT_EQ(TakeErrorDescription(), "Unknown error 0xe0020005\n");
    CComBSTR ms("ms");
    ASSERT_EQ(m_member->put_Units(ms), S_OK);
    ASSERT_EQ(m_member->put_UnitsFlag(VARIANT_TRUE), S_OK);
    // The same text is stored again on purpose: the flag is cleared by the store itself and does
    // not depend on the units being different.
    ASSERT_EQ(m_member->put_Units(ms), S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(m_member->get_UnitsFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE); // replacing the units clears the flag

    // The type is preset to long so that VT_EMPTY afterwards proves the call cleared the result. A
    // missing limit is answered with S_FALSE, which SUCCEEDED accepts; only a comparison with S_OK
    // tells it from a real limit.
    VARIANT minimum{};
    minimum.vt = VT_I4;
    EXPECT_EQ(m_member->get_Minimum(&minimum), S_FALSE);
    EXPECT_EQ(minimum.vt, VT_EMPTY);
    CComPtr<IZelItemList> items;
    EXPECT_EQ(m_member->get_Items(&items), ZELPARAM_E_CONSTRAINT);
    EXPECT_EQ(items.m_p, nullptr);
    EXPECT_EQ(m_member->putref_Items(MakeList({})), ZELPARAM_E_EMPTYLIST);
    EXPECT_EQ(m_member->put_Constraint(3), ZELPARAM_E_CONSTRAINT);
    EXPECT_EQ(m_member->Reserved1(VarI4(0)), E_FAIL);
    EXPECT_EQ(m_member->get_Value(nullptr), E_POINTER);
    EXPECT_EQ(m_member->get_PropertyDispID(nullptr), E_POINTER);
    CComBSTR badFormat("%s");
    EXPECT_EQ(m_member->put_Format(badFormat), E_INVALIDARG);
}

TEST_F(PlainMember, ResetClearsWhatIsNotLocked)
{
    CComBSTR ms("ms");
    ASSERT_EQ(m_member->put_Value(VarI4(7)), S_OK);
    ASSERT_EQ(m_member->put_Units(ms), S_OK);
    // Setting a limit also makes this a range member, so the constraint kind of 0 checked after
    // the reset shows that the range was removed.
    ASSERT_EQ(m_member->put_Maximum(VarI4(50)), S_OK);
    ASSERT_EQ(m_member->put_ReadOnly(VARIANT_TRUE), S_OK);
    m_events->Clear();
    EXPECT_EQ(m_member->Reset(), S_OK);
    // One event of each kind comes although the read-only value stays 7, so a value event after a
    // reset does not prove that the value changed.
    EXPECT_EQ(m_events->values, 1);
    EXPECT_EQ(m_events->attributes, 1);
    EXPECT_EQ(HeldLong(*m_member), 7); // read-only keeps the value
    LONG kind = -1;
    m_member->get_Constraint(&kind);
    EXPECT_EQ(kind, 0);
    CComBSTR units;
    m_member->get_Units(&units);
    EXPECT_EQ(units.m_str, nullptr);
    VARIANT_BOOL fixed = VARIANT_TRUE;
    m_member->get_TypeFixed(&fixed);
    EXPECT_EQ(fixed, VARIANT_FALSE);

    ASSERT_EQ(m_member->put_ReadOnly(VARIANT_FALSE), S_OK);
    EXPECT_EQ(m_member->Reset(), S_OK);
    // Starts at -1 because VT_EMPTY is 0: a call that left the variable untouched would otherwise
    // pass.
    LONG vt = -1;
    m_member->get_Type(&vt);
    EXPECT_EQ(vt, VT_EMPTY);
}

// A read-only member resets what it may and succeeds, but one locked with this mask refuses the
// reset outright and keeps its value and its range.
TEST_F(ParamMember, AMemberLockedAsAWholeRefusesReset)
{
    ZelParamDescriptor locked = kGainDescriptor;
    // This replaces the descriptor's flags and does not add to them.
    locked.flags = 0x7FF0;
    FakeOwner owner;
    CZelParMemLong member(&owner, locked, kGainRange);
    EXPECT_EQ(member.Reset(), ZELPARAM_E_LOCKED);
    EXPECT_EQ(HeldLong(member), 100);
    // Starts at 0 so that the 1 proves the range constraint survived the refused reset.
    LONG kind = 0;
    member.get_Constraint(&kind);
    EXPECT_EQ(kind, 1);
    // The lock bits each guard their own attribute.
    EXPECT_EQ(member.put_Maximum(VarI4(10)), ZELPARAM_E_LOCKED);
    EXPECT_EQ(member.put_Scale(2.0), ZELPARAM_E_LOCKED);
    EXPECT_EQ(member.put_Type(VT_R8), ZELPARAM_E_LOCKED);
    EXPECT_EQ(member.put_Constraint(0), ZELPARAM_E_LOCKED);
}

TEST_F(PlainMember, RangeLimitsTurnAMemberIntoARangeMember)
{
    ASSERT_EQ(m_member->put_Value(VarI4(5)), S_OK);
    ASSERT_EQ(m_member->put_Minimum(VarI4(0)), S_OK);
    ASSERT_EQ(m_member->put_Maximum(VarI4(10)), S_OK);
    ASSERT_EQ(m_member->put_Step(VarI4(4)), S_OK);
    LONG kind = 0;
    m_member->get_Constraint(&kind);
    EXPECT_EQ(kind, 1);
    m_events->Clear();
    // 11 lies above the maximum and is held as 10, the bound itself, although the grid points are
    // 0, 4 and 8. Clamping does not snap afterwards.
    EXPECT_EQ(m_member->put_Value(VarI4(11)), ZELPARAM_S_CLAMPED);
    EXPECT_EQ(HeldLong(*m_member), 10);
    EXPECT_EQ(m_events->values, 1); // a clamped store still fires
    // 7 is between the grid points 4 and 8 and nearer to 8, so 8 is held. The result is S_OK:
    // snapping is not reported the way clamping is.
    EXPECT_EQ(m_member->put_Value(VarI4(7)), S_OK);
    EXPECT_EQ(HeldLong(*m_member), 8);

    LONG position = 0;
    // Positions count from 1. 5 snaps to 4, the second of 0, 4, 8, so the answer is 2; position 3
    // below gives 0 + 2 * 4 = 8.
    EXPECT_EQ(m_member->IndexOf(VarI4(5), &position), S_OK);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(HeldLong(*m_member), 8); // IndexOf leaves the value alone
    CComVariant nth;
    EXPECT_EQ(m_member->ValueAt(3, &nth), S_OK);
    EXPECT_EQ(nth.lVal, 8);
    EXPECT_EQ(m_member->put_Step(VarI4(-1)), ZELPARAM_E_RANGELIMITS);

    CComVariant text("x");
    CZelParamMember textMember;
    ASSERT_EQ(textMember.put_Value(text), S_OK);
    // The fixed flag does not block put_Type: both explicit type changes below succeed while it is
    // set.
    ASSERT_EQ(textMember.put_TypeFixed(VARIANT_TRUE), S_OK);
    ASSERT_EQ(textMember.put_Type(VT_BSTR), S_OK);
    EXPECT_EQ(textMember.put_Constraint(1), ZELPARAM_E_NOTNUMERIC);
    EXPECT_EQ(textMember.put_Type(VT_I8), S_OK);
    EXPECT_EQ(textMember.put_Constraint(1), ZELPARAM_E_CONSTRAINT); // no range for 64-bit values
    // The variable still holds 1 from the range member above, so reading 0 shows that both refused
    // calls left this member unconstrained.
    textMember.get_Constraint(&kind);
    EXPECT_EQ(kind, 0);
}

TEST_F(PlainMember, PutValueFiresAfterLeavingItsLockSoAListenerOnAnotherThreadReadsTheNewValue)
{
    std::vector<LONG> seen;
    int blocked = 0;
    std::vector<std::thread> readers;
    // The reader needs the reader side of the lock: it is answered while the listener waits only
    // when put_Value fires after leaving the writer side. A blocked reader is counted and finishes
    // once put_Value has returned.
    m_events->onEvent = [&] {
        // Shared with the reader because the listener may give up after its wait and return while
        // the reader still has to set the answer.
        auto answered = std::make_shared<std::promise<LONG>>();
        std::future<LONG> value = answered->get_future();
        readers.emplace_back([this, answered] {
            // COM is initialized per thread, so a new reader thread must do it before it touches
            // the member.
            CoInitialize(nullptr);
            CComVariant v;
            answered->set_value(m_member->get_Value(&v) == S_OK && v.vt == VT_I4 ? v.lVal : -1);
            CoUninitialize();
        });
        // The wait is limited and no join is made here: with the lock still held, a join would
        // wait for a reader that waits for put_Value, and neither would finish.
        if (value.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            seen.push_back(value.get());
        else
            ++blocked;
    };
    ASSERT_EQ(m_member->put_Value(VarI4(5)), S_OK); // type change and value change: two events
    ASSERT_EQ(m_member->put_Value(VarI4(6)), S_OK);
    // The threads use the member and must end before the fixture releases it. Destroying a
    // joinable std::thread would also terminate the program.
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(blocked, 0);
    // The first store changes type and value, and both of its events read 5: the new value is
    // complete before the first event goes out. The second store changes the value alone and adds
    // the 6.
    EXPECT_EQ(seen, (std::vector<LONG>{5, 5, 6}));
}

TEST_F(PlainMember, ASinkReadingFromAnotherThreadDuringATypeOrConstraintChangeIsAnswered)
{
    std::atomic<int> answered{0};
    // The reader waits for the writer side: it is answered only when the event comes after the
    // change has left the lock.
    m_events->onEvent = [&] {
        std::thread reader([&] {
            CoInitialize(nullptr);
            CComVariant minimum;
            // The member has no minimum at first and answers S_FALSE, which must count as
            // answered; hence SUCCEEDED and not a comparison with S_OK.
            if (SUCCEEDED(m_member->get_Minimum(&minimum)))
                ++answered;
            CoUninitialize();
        });
        // This join has no time limit, so the test goes on only once the reader has been answered.
        reader.join();
    };

    ASSERT_EQ(m_member->put_Type(VT_I4), S_OK);
    EXPECT_EQ(m_events->attributes, 1);
    // Giving an empty member a type converts the held value as well, so a value event accompanies
    // the attribute event.
    EXPECT_EQ(m_events->values, 1);
    m_events->Clear();
    ASSERT_EQ(m_member->put_Constraint(ZELPARAM_KIND_RANGE), S_OK);
    EXPECT_EQ(m_events->attributes, 1);
    EXPECT_EQ(m_events->values, 0);

    // A limit on a member without a numeric type sets the type and the kind first.
    CZelParamMember untyped;
    EventCounter untypedEvents(untyped.GetUnknown());
    untypedEvents.onEvent = [&] {
        std::thread reader([&] {
            CoInitialize(nullptr);
            CComVariant maximum;
            if (SUCCEEDED(untyped.get_Maximum(&maximum)))
                ++answered;
            CoUninitialize();
        });
        reader.join();
    };
    ASSERT_EQ(untyped.put_Maximum(VarI4(10)), S_OK);
    EXPECT_EQ(untypedEvents.attributes, 1);
    EXPECT_EQ(untypedEvents.values, 1);
    untypedEvents.Clear();
    ASSERT_EQ(untyped.putref_Items(MakeList({{1, "one"}, {2, "two"}})), S_OK);
    EXPECT_EQ(untypedEvents.attributes, 1);
    EXPECT_EQ(untypedEvents.values, 1); // the held 0 is not in the list: replaced by its first item
    // Two events from put_Type, one from put_Constraint, two from put_Maximum and two from
    // putref_Items make 7. Clear resets the counts but leaves the listener in place.
    EXPECT_EQ(answered, 7); // one read per event
}

TEST_F(OwnedMember, StoresGoToTheOwnerAndAreNotLostAsRepeats)
{
    EXPECT_EQ(m_gain->put_Value(VarI4(150)), S_OK);
    // The default was held before the first store: storing it again must reach the device.
    EXPECT_EQ(m_gain->put_Value(VarI4(100)), S_OK);
    ASSERT_EQ(m_owner.puts.size(), 2u);
    EXPECT_EQ(m_owner.puts[0].lVal, 150);
    EXPECT_EQ(m_owner.puts[1].lVal, 100);
    EXPECT_EQ(m_events->values, 2);

    // Clamping comes before the owner is called: the device receives 260 and not 300.
    EXPECT_EQ(m_gain->put_Value(VarI4(300)), ZELPARAM_S_CLAMPED);
    EXPECT_EQ(m_owner.puts.back().lVal, 260);

    // A refused store keeps the owner's own explanation.
    m_owner.fail = true;
    m_events->Clear();
    // The owner's code and description reach the caller unchanged, and no value event is fired for
    // a store the device refused.
    EXPECT_EQ(m_gain->put_Value(VarI4(40)), static_cast<HRESULT>(0xE00404B8u));
    EXPECT_EQ(TakeErrorDescription(), "The device is not connected.");
    EXPECT_EQ(m_events->values, 0);
}

TEST_F(OwnedMember, AStoreEqualToTheHeldValueStillReachesTheDeviceThatChangedMeanwhile)
{
    ASSERT_EQ(m_gain->put_Value(VarI4(150)), S_OK);
    // The device changes without the parameter: a typed put of its own or a change at the device.
    {
        // Writes the device value directly under the owner's mutex, so no put is recorded and the
        // member still holds 150 while the device has 80.
        std::lock_guard g(m_owner.mutex);
        m_owner.device = CComVariant(LONG(80));
    }
    m_events->Clear();
    EXPECT_EQ(m_gain->put_Value(VarI4(150)), S_OK);
    ASSERT_EQ(m_owner.puts.size(), 2u);
    EXPECT_EQ(m_owner.puts[1].lVal, 150);
    EXPECT_EQ(m_owner.device.lVal, 150);
    EXPECT_EQ(m_events->values, 1);

    // A member holding its value itself still skips a repeat.
    ZelParamDescriptor readThrough = kGainDescriptor;
    // With this flag alone, stores stay in the member. The second 120 is judged against the held
    // value although the device has 150, so it is skipped, and the owner's two puts remain those
    // of m_gain.
    readThrough.flags = ZELPARAM_GET_VIA_OWNER;
    CZelParMemLong cached(&m_owner, readThrough, kGainRange);
    EventCounter cachedEvents(cached.GetUnknown());
    ASSERT_EQ(cached.put_Value(VarI4(120)), S_OK);
    EXPECT_EQ(cached.put_Value(VarI4(120)), S_OK);
    EXPECT_EQ(cachedEvents.values, 1);
    EXPECT_EQ(m_owner.puts.size(), 2u);
}

TEST_F(OwnedMember, ReadsComeFromTheOwnerAndAFailureLeavesTheCachedValue)
{
    m_owner.device = CComVariant(LONG(77));
    EXPECT_EQ(HeldLong(*m_gain), 77);
    CComBSTR text;
    EXPECT_EQ(m_gain->get_Text(&text), S_OK);
    EXPECT_EQ(text.ToUtf8(), "77");

    m_owner.fail = true;
    CComVariant v;
    EXPECT_EQ(m_gain->get_Value(&v), static_cast<HRESULT>(0xE00404B8u));
    // The failure code comes together with the last value fetched, so a caller must check the
    // result before it takes 77 as current. get_Text does the same.
    EXPECT_EQ(v.lVal, 77);
    EXPECT_EQ(TakeErrorDescription(), "The device is not connected.");
    CComBSTR stale;
    EXPECT_EQ(m_gain->get_Text(&stale), static_cast<HRESULT>(0xE00404B8u));
    EXPECT_EQ(stale.ToUtf8(), "77");

    IDispatch* owner = nullptr;
    EXPECT_EQ(m_gain->get_Owner(&owner), S_OK);
    EXPECT_EQ(owner, &m_owner);
    // get_Owner hands out a counted reference that the caller has to release.
    owner->Release();
    LONG dispid = 0;
    EXPECT_EQ(m_gain->get_PropertyDispID(&dispid), S_OK);
    // The member was built with the hidden id, and the id it reports is one below that.
    EXPECT_EQ(dispid, FakeOwner::kHiddenId - 1);
}

// Four threads make 2000 reads each. A read through the owner also refreshes the member's cached
// string, so the readers write shared state and would damage it without proper locking.
TEST_F(ParamMember, ConcurrentReadersThroughTheOwnerKeepTheCacheWhole)
{
    FakeOwner owner;
    owner.device = CComVariant("a text long enough to live on the heap");
    ZelParamDescriptor d{"Name", nullptr, 0.0, 0.0, nullptr, FakeOwner::kHiddenId, 0x10000, nullptr};
    CZelParamMember member(&owner, d, 0, owner.device, nullptr);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            CoInitialize(nullptr);
            for (int i = 0; i < 2000; ++i) {
                CComBSTR text;
                // The owner's text is 38 characters long; another length or a failed call means
                // that a reader met a string being replaced. Failures are counted in an atomic and
                // checked after the join.
                if (member.get_Text(&text) != S_OK || text.Length() != 38)
                    ++wrong;
            }
            CoUninitialize();
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(OwnedMember, InstallingAnItemListSendsNothingToTheDevice)
{
    ZelParamDescriptor d = kGainDescriptor;
    // Stores go to the owner but reads come from the member, so HeldLong below shows the held
    // value and not the device's.
    d.flags = ZELPARAM_PUT_VIA_OWNER;
    CZelParamMember member(&m_owner, d, 0, VarI4(7), nullptr);
    EventCounter events(member.GetUnknown());
    // 7 is not in the new list, so the first item, 1, replaces it inside the member without a put.
    // AddItem below differs: its replacement value goes through the owner.
    EXPECT_EQ(member.putref_Items(MakeList({{1, "one"}, {2, "two"}})), S_OK);
    EXPECT_TRUE(m_owner.puts.empty());
    EXPECT_EQ(HeldLong(member), 1);
    EXPECT_EQ(events.values, 1); // the held value was replaced
    EXPECT_EQ(events.attributes, 1);

    // Adding an item while the value is not one of them stores the first item as a value.
    CZelParamMember other(&m_owner, d, 0, VarI4(9), nullptr);
    CComBSTR three("three");
    EXPECT_EQ(other.AddItem(VarI4(3), three), S_OK);
    ASSERT_EQ(m_owner.puts.size(), 1u);
    EXPECT_EQ(m_owner.puts[0].lVal, 3);
}

TEST_F(OwnedMember, EveryItemListChangeFiresOneAttributesEventAndAReplacedValueOneValueEvent)
{
    ZelParamDescriptor d = kGainDescriptor;
    d.flags = 0;
    CZelParamMember member(&m_owner, d, 0, VarI4(1), nullptr);
    // Installed before the counter is attached, so the events of this first list are not counted.
    ASSERT_EQ(member.putref_Items(MakeList({{1, "one"}, {2, "two"}})), S_OK);
    EventCounter events(member.GetUnknown());

    struct Case {
        const char* what;
        std::function<HRESULT()> change;
        LONG held;
        int values;
    };
    // The cases run in order on one member, and each starts from the list the previous one left:
    // {1, 2}, then {1, 3}, then {1, 3, 4}. The held 1 survives until the list {5, 6} replaces it
    // with 5.
    const Case cases[] = {
        {"a new list that holds the value",
         [&] {
             return member.putref_Items(MakeList({{1, "uno"}, {3, "tres"}}));
         },
         1, 0},
        {"an added item",
         [&] {
             CComBSTR four("four");
             return member.AddItem(VarI4(4), four);
         },
         1, 0},
        {"a new list without the value",
         [&] {
             return member.putref_Items(MakeList({{5, "five"}, {6, "six"}}));
         },
         5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.Clear();
        ASSERT_EQ(c.change(), S_OK);
        EXPECT_EQ(events.attributes, 1);
        EXPECT_EQ(events.values, c.values);
        EXPECT_EQ(HeldLong(member), c.held);
    }
}

TEST_F(ParamMember, EnumerationMemberShowsAndParsesLabels)
{
    FakeOwner owner;
    CZelParMemTypedEnum<LONG> status(&owner, kStatusDescriptor, kEnumStatusTable);
    EXPECT_EQ(HeldLong(status), -1);
    CComBSTR text;
    EXPECT_EQ(status.get_Text(&text), S_OK);
    EXPECT_EQ(text.ToUtf8(), "Status Unknown");

    CComBSTR enabled("Enabled");
    EXPECT_EQ(status.put_Text(enabled), S_OK);
    EXPECT_EQ(HeldLong(status), 1);
    CComVariant label("Disabled");
    EXPECT_EQ(status.put_Value(label), S_OK); // a label stored as a value is parsed
    EXPECT_EQ(HeldLong(status), 0);
    // A number that is not an item is refused, not moved to a neighbouring item as a range would
    // do. Once AddItem has added 5, it is found.
    EXPECT_EQ(status.put_Value(VarI4(5)), E_INVALIDARG);

    CComBSTR other("Other");
    EXPECT_EQ(status.AddItem(VarI4(5), other), S_OK);
    VARIANT_BOOL fixed = VARIANT_FALSE;
    status.get_TypeFixed(&fixed);
    EXPECT_EQ(fixed, VARIANT_TRUE);
    LONG position = 0;
    EXPECT_EQ(status.IndexOf(VarI4(5), &position), S_OK);
    // Positions count from 1, and the new item follows the three of the table. The end entry is
    // not counted, hence the item count of 4 below.
    EXPECT_EQ(position, 4);
    CComVariant first;
    EXPECT_EQ(status.ValueAt(1, &first), S_OK);
    EXPECT_EQ(first.lVal, -1);
    EXPECT_EQ(status.put_Type(VT_R8), ZELPARAM_E_CONSTRAINT);

    CComPtr<IZelItemList> items;
    ASSERT_EQ(status.get_Items(&items), S_OK);
    LONG count = 0;
    items->get_Count(&count);
    EXPECT_EQ(count, 4);

    CZelParMemEnumLong plain(&owner, kStatusDescriptor, kStatusTable);
    EXPECT_EQ(HeldLong(plain), -1); // the end entry's value, even when no item has it
}

TEST_F(ParamMember, NotifierBoundTheMainProgramsWayPostsValueAndAttributeNotices)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "FrameworkTestWatcher";
    RegisterClass(&wc);
    // A message-only window is enough: it is not shown and serves just to receive the posted
    // notices.
    HWND window = CreateWindowEx(0, "FrameworkTestWatcher", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // The inner scope ends the member and its owner before the window that receives the
        // notices is destroyed.
        FakeOwner owner;
        CZelParMemLong gain(&owner, ZelParamDescriptor{"Gain", nullptr, 0.0, 1.0, nullptr, 21, 0, nullptr}, kGainRange);
        IZelParamNotifier* notifier = nullptr;
        // The window handle travels as an integer, followed by the message number and the value
        // that arrives as wParam. lParam tells the kind of notice: 1 for the value, 2 for the
        // attributes.
        ASSERT_EQ(gain.CreateNotifier(reinterpret_cast<LONG_PTR>(window), 0x465, 0, &notifier), S_OK);
        ASSERT_NE(notifier, nullptr);
        EXPECT_EQ(notifier->Start(), S_OK);
        EXPECT_EQ(notifier->Acknowledge(), S_OK);

        // PeekMessage does not wait, so the notice must already be queued when the put returns. 0
        // means an empty queue and cannot be mistaken for a notice, whose kind is 1 or 2.
        auto next = [&]() -> LPARAM {
            MSG msg{};
            if (!PeekMessage(&msg, window, 0, 0, PM_REMOVE))
                return 0;
            EXPECT_EQ(msg.message, 0x465u);
            EXPECT_EQ(msg.wParam, 0u);
            return msg.lParam;
        };
        ASSERT_EQ(gain.put_Value(VarI4(120)), S_OK);
        EXPECT_EQ(next(), 1);
        // The value notice is acknowledged before the next change is made.
        EXPECT_EQ(notifier->Acknowledge(), S_OK);
        CComBSTR db("dB");
        ASSERT_EQ(gain.put_Units(db), S_OK);
        EXPECT_EQ(next(), 2);
        EXPECT_EQ(notifier->Stop(), S_OK);
        notifier->Release();
        // The member is still alive here, so this also shows that it keeps no counted reference to
        // its owner; neither does the released notifier.
        EXPECT_EQ(owner.References(), 0u);
    }
    DestroyWindow(window);
}
