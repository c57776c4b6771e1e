// The watchers on the simulated stand: binding, one forwarded change per device change on the
// interface thread, the notices that are dropped, and letting go.
#include "AcquisitionTestSupport.h"

#include "DeviceMessages.h"
#include "CameraControl.h"
#include "MicroscopeControl.h"
#include "ParameterWatchWnd.h"
#include "ParameterWatchers.h"

#include "ui/CWinApp.h"
#include "ui/TestDriver.h"

#include <functional>
#include <set>

using namespace acqtest;

namespace {

// Ids that bind when the camera argument is null. The gaps, such as 13 to 15 and 18, must stay
// unbound in that case, so an id added here changes what the first test expects.
const int kMicroscopeWatchers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 19, 20, 23, 25};

// Runs the watchers against a simulated microscope and, after LinkBoth, a simulated camera. Device
// notices reach the watcher windows, which pass them on to `owner`, where a test collects them
// with Forwarded.
class ParameterWatchTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        Simulate({.dishType = 0});
        ui::test::StartToolkit();
        // A popup without WS_VISIBLE, so nothing appears on screen. It exists to be the parent of
        // the watcher windows and must therefore be created before them.
        ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        for (int id = 1; id <= kWatcherCount; ++id) {
            // Watcher ids start at 1 and array slots at 0, so id 7 sits in slot 6 and gets the
            // child window id 1007.
            ASSERT_TRUE(m_watchers[id - 1].Create("", 0, CRect(0, 0, 0, 0), &m_host, 1000 + id));
            m_pointers[id - 1] = &m_watchers[id - 1];
        }
        m_mic = std::make_unique<MicroscopeControl>(&owner);
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        ASSERT_EQ(m_mic->GetMicroscopeInfo(), S_OK);
    }
    void TearDown() override
    {
        // The watchers let go first because the parameters they are bound to came from the
        // microscope and camera that the next two lines release.
        DetachParameterWatchers(m_pointers);
        m_mic.reset();
        m_cam.reset();
        // The children go before their parent; destroying the host first would take their windows
        // with it.
        for (ParameterWatchWnd& watcher : m_watchers)
            watcher.DestroyWindow();
        m_host.DestroyWindow();
        DeviceSimulationTest::TearDown();
    }
    // Binds with a null camera, leaving the ids that need the camera server unbound. The 8 is
    // passed as the camera model.
    HRESULT Link()
    {
        return LinkParameterWatchers(m_pointers, owner.GetOwnerWindow(), m_mic->m_pMicroscope, nullptr, 8);
    }
    // Both servers, the camera on the simulated head of `head`.
    HRESULT LinkBoth(int head = 21)
    {
        // The designated initializer sets up the simulation anew, so the dish type is given again
        // beside the head. Calling this a second time destroys the earlier camera wrapper at the
        // assignment below, so the watchers have to be detached before that.
        Simulate({.model = head, .dishType = 0});
        m_cam = std::make_unique<CameraControl>(&owner);
        EXPECT_EQ(m_cam->Create(), S_OK);
        EXPECT_EQ(m_cam->Connect(), S_OK);
        EXPECT_EQ(m_cam->GetCameraInfo(), S_OK);
        return LinkParameterWatchers(m_pointers, owner.GetOwnerWindow(), m_mic->m_pMicroscope, m_cam->m_pCamera,
                                     m_cam->m_state.cameraModel);
    }
    // What reached the owner since the last call.
    std::vector<WPARAM> Forwarded()
    {
        // Posted messages are recorded when they are dispatched, so the queue is served before the
        // ids are read. The clear drops messages of other kinds too.
        owner.Pump();
        std::vector<WPARAM> ids = owner.ReceivedIds(WM_DEVICE_CHANGED);
        owner.messages.clear();
        return ids;
    }

    RecordingOwner owner;
    CWnd m_host;
    ParameterWatchWnd m_watchers[kWatcherCount];
    ParameterWatchers m_pointers{};
    std::unique_ptr<MicroscopeControl> m_mic;
    std::unique_ptr<CameraControl> m_cam;
};

} // namespace

TEST_F(ParameterWatchTest, WithoutACameraEveryMicroscopeWatcherBinds)
{
    ASSERT_EQ(Link(), S_OK);
    for (int id = 1; id <= kWatcherCount; ++id) {
        SCOPED_TRACE(id);
        // Membership in the table is the expected result for both directions: a listed id must be
        // bound and an unlisted one must not.
        const bool microscope = std::find(std::begin(kMicroscopeWatchers), std::end(kMicroscopeWatchers), id) !=
            std::end(kMicroscopeWatchers);
        EXPECT_EQ(m_watchers[id - 1].IsBound(), microscope);
        EXPECT_EQ(m_watchers[id - 1].m_nWatcherId, id);
        EXPECT_EQ(m_watchers[id - 1].m_hOwnerWnd, owner.GetOwnerWindow());
    }
}

TEST_F(ParameterWatchTest, EachChangeMadeThroughTheServerReachesTheOwnerOnceWithItsId)
{
    ASSERT_EQ(Link(), S_OK);
    MicroscopeControl& mic = *m_mic;
    // Brings objective, stage and focus to known places so that the rows below know what counts as
    // a change. The Forwarded call afterwards throws away the notices this caused.
    ASSERT_EQ(mic.SendNosepiecePosition(1, 1), S_OK);
    ASSERT_EQ(mic.MoveAbsoluteXY(3145, 3145, 0, -1), S_OK);
    ASSERT_EQ(mic.MoveAbsoluteZ(0, 0, -1), S_OK);
    Forwarded();
    CComPtr<IDish> dish;
    ASSERT_EQ(mic.m_pMicroscope->get_Dish(&dish), S_OK);
    ASSERT_EQ(dish->put__Position(1), S_OK);
    Forwarded();

    // The rows run in order on one stand, each starting where the last one stopped. Objective 1 is
    // already in place, so asking for it again must stay silent, while 2 is a real change.
    const struct {
        const char* name;
        std::function<HRESULT()> change;
        std::vector<WPARAM> ids;
    } rows[] = {
        {"the held objective", [&] { return mic.SendNosepiecePosition(1, 0); }, {}},
        {"another objective", [&] { return mic.SendNosepiecePosition(2, 0); }, {WATCH_NOSEPIECE_POSITION}},
        {"dish forward", [&] { return dish->Forward(); }, {WATCH_DISH_POSITION}},
        {"a batch move",
         [&] { return mic.MoveAbsoluteXYZ(1000, 2000, 300, 1); },
         {WATCH_X_POSITION, WATCH_Y_POSITION, WATCH_Z_POSITION}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.change(), S_OK);
        // For the row without ids the condition `size >= 0` is true from the start, so that row
        // relies on the pumping in Forwarded to bring in an unwanted notice.
        ASSERT_TRUE(owner.PumpUntil(WM_DEVICE_CHANGED, row.ids.size()));
        // Checked before Forwarded, which empties the record.
        for (const ReceivedMessage& m : owner.Received(WM_DEVICE_CHANGED)) {
            EXPECT_EQ(m.thread, GetCurrentThreadId());
            EXPECT_EQ(m.lParam, 0);
        }
        std::vector<WPARAM> ids = Forwarded();
        // The three axes of a batch move may report in any order, so both sides are compared in
        // ascending order. Because whole vectors are compared, a doubled notice fails as well as a
        // missing one.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, row.ids);
    }
}

TEST_F(ParameterWatchTest, OnlyValueAndAttributeNoticesArePassedOn)
{
    ASSERT_EQ(Link(), S_OK);
    Forwarded();
    ParameterWatchWnd& watcher = m_watchers[WATCH_Z_POSITION - 1];
    const struct {
        LPARAM kind;
        std::vector<WPARAM> ids;
    } rows[] = {{3, {}}, {0, {}}, {1, {WATCH_Z_POSITION}}, {2, {WATCH_Z_POSITION}}};
    // Sends the notice straight to the watcher window, without a device change. Kinds 0 and 3 must
    // vanish, and 1 and 2 must each produce one message carrying the watcher's id, not the kind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        watcher.SendMessage(WM_DEVICE_CHANGED, 0, row.kind);
        EXPECT_EQ(Forwarded(), row.ids);
    }
}

TEST_F(ParameterWatchTest, ABoundWatcherKeepsItsParameterAndADetachedOneHearsNothing)
{
    ASSERT_EQ(Link(), S_OK);
    ParameterWatchWnd& x = m_watchers[WATCH_X_POSITION - 1];
    IZelParameter* bound = x.m_pParameter;
    // Attaching a bound watcher to another parameter reports success yet changes nothing; the
    // pointer comparison on the next line shows that the first binding stays.
    EXPECT_EQ(x.Attach(m_watchers[WATCH_Z_POSITION - 1].m_pParameter), S_OK);
    EXPECT_EQ(x.m_pParameter, bound);
    Forwarded();
    // X still hears X only: one notice for each axis.
    ASSERT_EQ(m_mic->MoveAbsoluteXYZ(1500, 1600, 250, 1), S_OK);
    std::vector<WPARAM> ids = Forwarded();
    // A second subscription left behind by the refused Attach would show up here as an extra X id.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<WPARAM>{WATCH_X_POSITION, WATCH_Y_POSITION, WATCH_Z_POSITION}));

    // The windows stay alive after this, so silence during the moves below comes from the released
    // binding and not from a missing window.
    DetachParameterWatchers(m_pointers);
    EXPECT_FALSE(x.IsBound());
    ASSERT_EQ(m_mic->MoveAbsoluteXYZ(500, 600, 700, 1), S_OK);
    ASSERT_EQ(m_mic->SendNosepiecePosition(3, 1), S_OK);
    EXPECT_EQ(Forwarded(), std::vector<WPARAM>{});
}

TEST_F(ParameterWatchTest, WithBothServersAllWatchersBindAndTheDetailedTimeOnlyOnACooledHead)
{
    const struct {
        int head;
        bool detailedTime;
    } rows[] = {{21, true}, {7, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.head);
        // A bound watcher keeps its parameter, so without this the second pass would still hold
        // the parameters of head 21.
        DetachParameterWatchers(m_pointers);
        ASSERT_EQ(LinkBoth(row.head), S_OK);
        for (int id = 1; id <= kWatcherCount; ++id) {
            SCOPED_TRACE(id);
            // True for each id other than WATCH_DETAILED_TIME; for that one the result is the
            // row's flag, so head 7 must leave exactly that watcher unbound.
            EXPECT_EQ(m_watchers[id - 1].IsBound(), id != WATCH_DETAILED_TIME || row.detailedTime);
        }
    }
}

TEST_F(ParameterWatchTest, AnExposureWrittenThroughTheCameraReachesTheOwnerOnlyWhenItChanged)
{
    ASSERT_EQ(LinkBoth(), S_OK);
    CameraControl& cam = *m_cam;
    ASSERT_EQ(cam.SendExposure(20, 0), S_OK);
    // Exposure 20 may or may not differ from what the simulated camera started with, so the wait
    // is short and its result is ignored. After it, 20 is the held value for the first row.
    owner.PumpUntil(WM_DEVICE_CHANGED, 1, std::chrono::milliseconds(200));
    Forwarded();
    const struct {
        const char* name;
        std::function<HRESULT()> change;
        std::vector<WPARAM> ids;
    } rows[] = {
        {"the held exposure", [&] { return cam.SendExposure(20, 0); }, {}},
        {"another exposure", [&] { return cam.SendExposure(22, 0); }, {WATCH_EXPOSURE_TIME}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.change(), S_OK);
        ASSERT_TRUE(owner.PumpUntil(WM_DEVICE_CHANGED, row.ids.size()));
        EXPECT_EQ(Forwarded(), row.ids);
    }
}

// Every watched id marks a flag of its own that the wrappers' next data read takes and clears.
TEST_F(ParameterWatchTest, EachWatcherIdMarksAFlagTheNextDataReadClears)
{
    ASSERT_EQ(LinkBoth(), S_OK);
    // The shutter and ND are read only once the fibre illuminations are known to be mounted.
    ASSERT_EQ(m_mic->GetMicroscopeData(TRUE), S_OK);
    // Holds the addresses of the flags already met, to prove that no two ids share one.
    std::set<std::atomic<std::int32_t>*> seen;
    for (int id = 1; id <= kWatcherCount; ++id) {
        SCOPED_TRACE(id);
        std::atomic<std::int32_t>* flag = DeviceDirtyFlag(id, *m_mic, *m_cam);
        // The two trigger ids have no flag, and callers of DeviceDirtyFlag must be ready for null.
        if (id == WATCH_MEMORIZE_TRIGGER || id == WATCH_CAPTURING_TRIGGER) {
            EXPECT_EQ(flag, nullptr);
            continue;
        }
        ASSERT_NE(flag, nullptr);
        // `insert` reports false in `second` when the address is already in the set, which would
        // mean that one device change marks the data of another.
        EXPECT_TRUE(seen.insert(flag).second);
        *flag = 1;
        // The flag may belong to either wrapper, so both are read before it is checked.
        EXPECT_EQ(m_mic->GetMicroscopeData(FALSE), S_OK);
        EXPECT_EQ(m_cam->GetCameraData(FALSE), S_OK);
        EXPECT_EQ(flag->load(), 0);
    }
    // 0 and 26 lie just outside the id range and must give null rather than a neighbour's flag.
    EXPECT_EQ(DeviceDirtyFlag(0, *m_mic, *m_cam), nullptr);
    EXPECT_EQ(DeviceDirtyFlag(26, *m_mic, *m_cam), nullptr);
}

namespace {

// A notifier whose calls fail, standing in for the parameter library's.
class FailingNotifier final : public IZelParamNotifier {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZelParamNotifier ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants because the object lives on the test's stack: no Release may delete
    // it, and QueryInterface hands out `this` without counting.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Init(IUnknown*, LONG_PTR, LONG, LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Stop() override { return S_OK; }
    // Acknowledge and Start fail with E_UNEXPECTED, whose value 0x8000ffff is the text looked for
    // in the log. Stop above succeeds.
    HRESULT Acknowledge() override { return E_UNEXPECTED; }
    HRESULT Start() override { return E_UNEXPECTED; }
};

} // namespace

TEST_F(ParameterWatchTest, AFailingNotifierIsLoggedAndTheChangeStillPassedOn)
{
    ASSERT_EQ(Link(), S_OK);
    Forwarded();
    // Created after linking, so that Since covers the two notices below and not the set-up.
    AppLogReader log;
    FailingNotifier failing;
    ParameterWatchWnd& watcher = m_watchers[WATCH_LAMP_POSITION - 1];
    // Put in place after Link, so the binding itself was made with the working notifier and the
    // failures begin with the first notice.
    watcher.m_pNotifier = &failing;
    for (LPARAM kind : {kNoticeValueChanged, kNoticeAttributesChanged}) {
        SCOPED_TRACE(kind);
        watcher.SendMessage(WM_DEVICE_CHANGED, 0, kind);
        EXPECT_EQ(Forwarded(), std::vector<WPARAM>{WATCH_LAMP_POSITION});
    }
    const std::vector<std::string> lines = LinesAtLevel(log.Since(), 1);
    // One line for each of the two notices; the whole log is printed if the count is off.
    ASSERT_EQ(lines.size(), 2u) << log.Since();
    EXPECT_TRUE(Contains(lines[0], "hr=0x8000ffff"));
    // `failing` ends with this function while TearDown still detaches the watcher, so the pointer
    // must not outlive it.
    watcher.m_pNotifier = nullptr;
}
