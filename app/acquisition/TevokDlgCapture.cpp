// The capture of a time-lapse round and of a stream.
#include "TevokDlg.h"

#include "DeviceCall.h"
#include "DeviceMessages.h"
#include "InProcessPanelDlg.h"
#include "LogFile.h"
#include "NameTables.h"
#include "SaturationAlertDlg.h"
#include "Settings.h"

#include "tevokcam/TevokCam.h"
#include "tevokmic/TevokMicStand.h"

#include "win/Clock.h"
#include "win/Files.h"
#include "win/Messages.h"
#include "win/Sync.h"

#include <cstdio>
#include <cstring>

namespace {

// Both codes have the top bit set, so FAILED() is true for them. This one goes into the log only;
// the caller of CaptureImage receives kCaptureTimeout once the attempts are used up.
constexpr HRESULT kCameraNotReady = static_cast<HRESULT>(0xE00904B6);
constexpr HRESULT kCaptureTimeout = static_cast<HRESULT>(0xE00904B7);
// Stream frames are listed in the experiment file at least this often (clock milliseconds).
constexpr std::int64_t kStreamSaveMs = 10000;

// The arguments go straight into a C variadic call, so strings must be passed as c_str() and each
// type must match its format mark. Text beyond 255 characters is cut off by snprintf, so long file
// paths should not go through here.
std::string Format(const char* format, auto... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string HrText(HRESULT hr)
{
    char text[32];
    std::snprintf(text, sizeof text, "hr=0x%08x", static_cast<unsigned>(hr));
    return text;
}

bool IsPhaseContrast(const CObCondition& condition) { return condition.filter == 1; }

// A frame holds width x height 16-bit samples; anything shorter is no picture of the set.
std::int64_t FrameBytes(const CObCondition& condition)
{
    // The width is widened to 64 bits before the multiplication, so a large frame can't overflow
    // an int. A frame of 1000 x 800 needs 1,600,000 bytes.
    return static_cast<std::int64_t>(condition.GetWidth()) * condition.GetHeight() * 2;
}

// The byte string of a frame into a slot as samples; false (slot empty) when it is shorter than
// the condition's frame.
bool TakeFrame(BSTR data, long bytes, const CObCondition& condition, CIcsImageFile::Frame& slot)
{
    // Clearing comes first, so a refused frame leaves no samples of an earlier one behind.
    slot.clear();
    if (!data || bytes < FrameBytes(condition))
        return false;
    // The slot takes the whole byte string, which may be longer than the condition's frame. The
    // division drops an odd last byte, and the copy length is taken from the slot, so it stays
    // within both buffers.
    slot.resize(static_cast<std::size_t>(bytes) / 2);
    std::memcpy(slot.data(), data, slot.size() * 2);
    return true;
}

// The setting block that holds round n: past the last block, block 0.
int BlockOfRound(const CTimeLapseSettingArray& blocks, int n)
{
    // n counts from 0 and is reduced by each block passed. With blocks of 3 and 5 rounds, n = 4
    // becomes 1 after the first block and gives block 1; n = 8 runs out and gives 0. An empty list
    // gives 0 too, so callers compare the result with GetSize() before indexing.
    for (int i = 0; i < blocks.GetSize(); ++i) {
        if (n < blocks[i].rounds)
            return i;
        n -= blocks[i].rounds;
    }
    return 0;
}

// With one point, one channel and one Z step, nothing has to be moved or switched between rounds.
// The round loops use this to leave the camera stream running from one round to the next.
bool IsSingleImage(const CRoundInfo& round)
{
    return round.points.GetSize() == 1 && round.points[0].images.GetSize() == 1 &&
        round.points[0].images[0].condition.zStack.GetSize() == 1;
}

// A copy of what one step needs, so that the workers can talk to the devices without holding on to
// the document's lists, and can change the condition without touching the round record.
struct StepTarget {
    CObCondition condition;
    int x = 0, y = 0, z = 0;
};

// What the per-step workers act on: the published indexes into the last round.
bool ReadStepTarget(CExperimentDoc& doc, int r, int p, int c, int z, StepTarget& target)
{
    auto lists = doc.Lists();
    // The indexes are published by the round loop and read on other threads, so each is checked
    // against the lists as they are now. A false return leaves the target at its defaults.
    if (r < 0 || r >= lists->rounds.GetSize() || p < 0 || p >= lists->rounds[r].points.GetSize())
        return false;
    const CRoundPoint& rp = lists->rounds[r].points[p];
    if (c < 0 || c >= rp.images.GetSize())
        return false;
    target.condition = rp.images[c].condition;
    target.x = rp.pointX;
    target.y = rp.pointY;
    const auto& stack = target.condition.zStack;
    // A Z index outside the stack is no error: the point's own Z is used instead.
    target.z = z >= 0 && z < stack.GetSize() ? stack[z].zstack : rp.pointZ;
    return true;
}

} // namespace

// ---- a round ----

void TevokDlg::PrepareRound(BOOL skip)
{
    const std::int64_t now = win::UnixTimeNow();
    CRoundInfo round;
    {
        auto lists = m_docRun.Lists();
        const int n = lists->rounds.GetSize();
        // n is the number of rounds so far and so also the zero-based index of the new one, which
        // is what BlockOfRound expects.
        const int block = BlockOfRound(lists->timeLapseSettings, n);
        const int interval = block < lists->timeLapseSettings.GetSize() ? lists->timeLapseSettings[block].interval : 0;
        // The first round sets the zero of the run's clock; the start times of the rounds are
        // stored relative to it. This must happen before roundStartTime is worked out below.
        if (n == 0)
            m_docRun.timeTimelapseStart = now;
        // This points into the rounds list, so it must not be used after the Add at the end of the
        // block, which may move the elements.
        const CRoundInfo* previous = n > 0 ? &lists->rounds[n - 1] : nullptr;
        round.roundSkip = skip ? 1 : 0;
        round.streamBlock = 0;
        // The schedule builds on the previous schedule and not on the actual start, so a late
        // round doesn't shift the later ones. With an interval of 600 the rounds are due at 0,
        // 600, 1200, even if the second one began at 650.
        round.roundScheduleTime = previous ? previous->roundScheduleTime + interval : 0;
        if (!skip)
            round.roundStartTime = static_cast<std::int32_t>(now - m_docRun.timeTimelapseStart);
        else if (previous && previous->roundStartTime <= round.roundScheduleTime)
            round.roundStartTime = round.roundScheduleTime;
        else
            round.roundStartTime = static_cast<std::int32_t>(m_timeResume - m_docRun.timeTimelapseStart);
        for (int j = 0; j < lists->points.GetSize(); ++j) {
            const CPointInfo& point = lists->points[j];
            CRoundPoint rp;
            // Skipping a round clears the execute mark of all its points, but the points and
            // images are still listed so that each round keeps the same shape.
            rp.pointExec = point.pointExec && !skip ? 1 : 0;
            rp.pointX = point.pointX;
            rp.pointY = point.pointY;
            rp.pointZ = point.pointZ;
            rp.pointDish = point.pointDish;
            for (int k = 0; k < point.conditions.GetSize(); ++k) {
                CRoundImage image;
                image.condition = point.conditions[k];
                image.filename = m_docRun.GetImageBaseName(j + 1, point.conditions[k]);
                // The focus value is carried over from the image at the same position in the
                // previous round, since the point list's condition would otherwise overwrite it.
                // The bounds are checked because the previous round may have fewer points or
                // channels.
                if (previous && j < previous->points.GetSize() && k < previous->points[j].images.GetSize())
                    image.condition.zstack_focus = previous->points[j].images[k].condition.zstack_focus;
                rp.images.Add(std::move(image));
            }
            round.points.Add(std::move(rp));
        }
        lists->rounds.Add(std::move(round));
    }
    // The round loops stop executing once this count is above 0, so it has to start at 0 for each
    // round that is really captured.
    if (!skip)
        m_nRoundErrors = 0;
}

// Captures the last round in the list, so PrepareRound must have added it first. The order is
// point, then Z step, then channel, so one buffer set is enough: it is filled with the channels of
// a plane, written and emptied. CaptureRoundByChannel swaps the two inner loops.
void TevokDlg::CaptureRound(BOOL skip)
{
    int r = 0;
    int pointCount = 0;
    bool single = false;
    {
        auto lists = m_docRun.Lists();
        r = lists->rounds.GetSize();
        if (r == 0)
            return;
        pointCount = lists->rounds[r - 1].points.GetSize();
        single = IsSingleImage(lists->rounds[r - 1]);
    }
    g_appLog.Write("CaptureRound", Format("nRound=%d, bSkip=%d", r, skip ? 1 : 0), 0);
    // r is the one-based number used for logs and file writing; the published index is zero-based.
    // The workers and ReadSnapshot find their target through m_nRoundIndex, m_nPointIndex,
    // m_nImageIndex and m_nZIndex, so these must be set before a step begins.
    m_nRoundIndex = r - 1;
    CIcsImageFile ics(&m_docRun);
    for (int j = 0; j < pointCount; ++j) {
        m_nPointIndex = j;
        int zCount = 0, imageCount = 0, dish = 0, exec = 0;
        {
            auto lists = m_docRun.Lists();
            const CRoundPoint& rp = lists->rounds[r - 1].points[j];
            exec = rp.pointExec;
            dish = rp.pointDish;
            imageCount = rp.images.GetSize();
            // The Z count of the first channel is applied to all channels of the point.
            zCount = imageCount > 0 ? rp.images[0].condition.zStack.GetSize() : 0;
        }
        g_appLog.Write(Format("nPoint=%d", j + 1), Format("bExecute=%d, bSkip=%d", exec, skip ? 1 : 0), 0);
        for (int m = 0; m < zCount; ++m) {
            m_nZIndex = m;
            ics.FreeBuffers();
            if (skip) {
                StampResumeTime(r - 1, j);
            } else if (PointExecuted(r - 1, j)) {
                // The dish is moved once per point, before its first plane, and not in a triggered
                // run, where the stage stays where it is.
                if (m == 0 && m_nTriggeredStream == 0 && m_microscope.IsDishTypeFourReam() && !m_docRun.statusAbort) {
                    const std::string text = "Moving dish (Point" + m_docRun.GetPointName(j, true) + ")...";
                    ShowRunStatus(1, text);
                    g_appLog.Write(text, Format("nDish=%d", dish), 0);
                    m_microscope.SendDish(dish, 1, 0, 0);
                    m_microscope.SendDiaIsOn(0);
                }
                for (int v = 0; v < imageCount; ++v) {
                    // After an abort request or a reported error the rest of the round is not executed.
                    if (m_docRun.statusAbort || m_nRoundErrors > 0) {
                        // Later points run into the same check at their first channel, so each of
                        // them is marked as well and the loops still reach the end of the round.
                        MarkPointNotExecuted(r - 1, j);
                        ics.FreeBuffers();
                        break;
                    }
                    CaptureStep(ics, j, m, v, zCount, single);
                }
                if (single)
                    m_nTriggeredStream = 2;
            }
            // A plane is written for skipped and unexecuted points too, with empty buffers, so
            // each round goes through the same sequence of writes.
            WritePlane(ics, r, j + 1, m + 1);
        }
    }
    ics.FreeBuffers();
    if (pointCount > 0 && m_docRun.statusSaturation)
        RefreshSaturationAlert();
    // A worker that outlived its step may still be using its device, so it is waited for, without
    // a time limit, before the round is saved.
    JoinStepWorkers();
    SaveRunExperiment();
}

// The counterpart of CaptureRound that finishes the whole Z stack of one channel before it changes
// to the next. This means fewer filter changes, but all planes of a point stay in memory until the
// point is done.
void TevokDlg::CaptureRoundByChannel(BOOL skip)
{
    int r = 0;
    int pointCount = 0;
    bool single = false;
    {
        auto lists = m_docRun.Lists();
        r = lists->rounds.GetSize();
        if (r == 0)
            return;
        pointCount = lists->rounds[r - 1].points.GetSize();
        single = IsSingleImage(lists->rounds[r - 1]);
    }
    g_appLog.Write("CaptureRound", Format("nRound=%d, bSkip=%d", r, skip ? 1 : 0), 0);
    m_nRoundIndex = r - 1;
    for (int j = 0; j < pointCount; ++j) {
        m_nPointIndex = j;
        int zCount = 0, imageCount = 0, dish = 0, exec = 0;
        {
            auto lists = m_docRun.Lists();
            const CRoundPoint& rp = lists->rounds[r - 1].points[j];
            exec = rp.pointExec;
            dish = rp.pointDish;
            imageCount = rp.images.GetSize();
            zCount = imageCount > 0 ? rp.images[0].condition.zStack.GetSize() : 0;
        }
        g_appLog.Write(Format("nPoint=%d", j + 1), Format("bExecute=%d, bSkip=%d", exec, skip ? 1 : 0), 0);
        // One buffer set per Z step: the channels are taken outer, the planes written after the point.
        std::vector<std::unique_ptr<CIcsImageFile>> planes;
        for (int m = 0; m < zCount; ++m)
            planes.push_back(std::make_unique<CIcsImageFile>(&m_docRun));
        if (skip) {
            // One call is enough here, because the stamp covers all images of the point and not a
            // single plane.
            StampResumeTime(r - 1, j);
        } else if (exec) {
            // No test for the first Z step is needed as in CaptureRound, since this stands outside
            // the Z loop and runs once per point.
            if (m_nTriggeredStream == 0 && m_microscope.IsDishTypeFourReam() && !m_docRun.statusAbort) {
                const std::string text = "Moving dish (Point" + m_docRun.GetPointName(j, true) + ")...";
                ShowRunStatus(1, text);
                g_appLog.Write(text, Format("nDish=%d", dish), 0);
                m_microscope.SendDish(dish, 1, 0, 0);
                m_microscope.SendDiaIsOn(0);
            }
            bool stopped = false;
            for (int v = 0; v < imageCount && !stopped; ++v) {
                for (int m = 0; m < zCount; ++m) {
                    m_nZIndex = m;
                    if (m_docRun.statusAbort || m_nRoundErrors > 0) {
                        MarkPointNotExecuted(r - 1, j);
                        // The stack is incomplete at this moment, so the planes already taken are
                        // dropped as well. Otherwise a point marked as not executed would get some
                        // of its images written.
                        for (auto& plane : planes)
                            plane->FreeBuffers();
                        // The break leaves just the Z loop; the flag ends the channel loop too.
                        stopped = true;
                        break;
                    }
                    CaptureStep(*planes[static_cast<std::size_t>(m)], j, m, v, zCount, single);
                }
            }
            if (single)
                m_nTriggeredStream = 2;
        }
        // The writing order is the same as in CaptureRound, Z step by Z step with all channels of
        // a plane together, although the frames were taken in another order.
        for (int m = 0; m < zCount; ++m) {
            WritePlane(*planes[static_cast<std::size_t>(m)], r, j + 1, m + 1);
            planes[static_cast<std::size_t>(m)]->FreeBuffers();
        }
    }
    if (pointCount > 0 && m_docRun.statusSaturation)
        RefreshSaturationAlert();
    JoinStepWorkers();
    SaveRunExperiment();
}

// Takes one frame: moves the stage and sets the camera through the workers, captures into the slot
// of ics for this objective and filter, then notes time and saturation in the round record. Errors
// are not returned; they raise m_nRoundErrors, which the calling loop checks before its next step.
void TevokDlg::CaptureStep(CIcsImageFile& ics, int j, int m, int v, int zCount, bool single)
{
    const int r = m_nRoundIndex;
    m_nImageIndex = v;
    StepTarget target;
    if (!ReadStepTarget(m_docRun, r, j, v, m, target))
        return;
    const CObCondition& condition = target.condition;
    std::string text = "Now capturing (Point" + m_docRun.GetPointName(j, true) + " ";
    if (zCount > 1)
        text += Format("z%d ", m + 1);
    text += m_docRun.filterSettings.GetName(condition.filter) + "+" +
        GetObjectiveName(condition.objective, m_docRun.nosepieceType) + ")...";
    ShowRunStatus(1, text);
    g_appLog.Write(text, Format("nChannel=%d", v + 1), 0);

    // In a triggered run the position and the camera setting are those of the first frame, so the
    // workers are left out.
    if (m_nTriggeredStream == 0 && !RunStepWorkers()) {
        ReportRoundError();
        return;
    }
    const bool cooled = m_camera.IsCooled();
    if (!cooled && IsPhaseContrast(condition))
        m_microscope.SendDia(condition.light, 0);
    // This is a reference into ics, so the frame lands directly in the buffer that WritePlane
    // later writes.
    CIcsImageFile::Frame& slot = ics.GetBufferSlot(condition.objective, condition.filter);
    long size = 0;
    HRESULT hr;
    if (cooled) {
        if (m_nTriggeredStream == 0 && single)
            m_nTriggeredStream = 1;
        hr = CaptureImage(&size, slot, condition);
    } else {
        const BOOL fluorescence = !(m_nTriggeredStream == 2 && IsPhaseContrast(condition) && condition.expTime >= 29);
        hr = ReadSnapshot(&size, slot, fluorescence);
    }
    if (FAILED(hr)) {
        m_bCameraError = 1;
        ReportRoundError();
        return;
    }
    {
        auto lists = m_docRun.Lists();
        CRoundImage& image = lists->rounds[r].points[j].images[v];
        // The first plane gives the time for the whole stack; later Z steps leave it alone.
        if (m == 0)
            image.time = win::UnixTimeNow();
        // Phase contrast images are left out of the saturation check. For the others the mark is
        // set at three levels, Z step, image and document; the last one makes the round refresh
        // the alert panel.
        if (!IsPhaseContrast(condition) && m_camera.GetSaturation() != 0) {
            image.saturation = 1;
            if (m < image.condition.zStack.GetSize())
                image.condition.zStack[m].saturation = 1;
            m_docRun.statusSaturation = 1;
        }
    }
    if (!cooled && IsPhaseContrast(condition))
        m_microscope.SendDiaIsOn(0);
}

// ---- the per-step workers ----

DWORD TevokDlg::MoveToPointThreadProc(LPVOID param)
{
    auto* self = static_cast<TevokDlg*>(param);
    if (self->m_stepWorkerHookForTest)
        self->m_stepWorkerHookForTest(0);
    // The indexes are copied at the start, so a later step that publishes new ones can't change
    // the target halfway.
    const int p = self->m_nPointIndex, c = self->m_nImageIndex, z = self->m_nZIndex;
    StepTarget target;
    // Failure is the starting value, so indexes that name no image are reported like a device
    // error.
    HRESULT hr = E_FAIL;
    if (ReadStepTarget(self->m_docRun, self->m_nRoundIndex, p, c, z, target)) {
        // The lamp of a snapshot head's phase contrast is set just before its frame.
        if (!self->m_camera.IsCooled() && IsPhaseContrast(target.condition))
            target.condition.light = 0;
        const int kind = self->m_docRun.GetMoveKind(p, c, z);
        hr = self->m_microscope.PutSetting(target.condition, target.x, target.y, target.z, kind == 1 ? 1 : 0);
        // Kind 2 does its repositioning after the setting has been applied without error. The
        // comparison is with S_OK itself, so another success code such as S_FALSE counts as a
        // failed move, both here and for the error flag.
        if (hr == S_OK && kind == 2)
            hr = self->m_microscope.Repositioning();
    }
    // Only a failure is written: the step cleared the flag, and a worker that outlived its step
    // must not clear the error it was reported with.
    if (hr != S_OK)
        self->m_bMicroscopeError = 1;
    return 0;
}

DWORD TevokDlg::ApplyCameraSettingThreadProc(LPVOID param)
{
    auto* self = static_cast<TevokDlg*>(param);
    if (self->m_stepWorkerHookForTest)
        self->m_stepWorkerHookForTest(1);
    StepTarget target;
    HRESULT hr = E_FAIL;
    if (ReadStepTarget(self->m_docRun, self->m_nRoundIndex, self->m_nPointIndex, self->m_nImageIndex, self->m_nZIndex,
                       target))
        hr = self->m_camera.ApplySetting(target.condition, 1);
    // Unlike the move worker, this one accepts any success code.
    if (FAILED(hr))
        self->m_bCameraError = 1;
    return 0;
}

namespace {

bool StillRunning(HANDLE worker)
{
    DWORD code = 0;
    // A null handle counts as not running. STILL_ACTIVE is an ordinary number that a thread could
    // also return, so the workers must not use it as their exit code; both return 0.
    return worker && GetExitCodeThread(worker, &code) && code == STILL_ACTIVE;
}

} // namespace

// Runs the move and the camera setting side by side and returns true when both finished in time
// without an error. The two error flags carry the result, so they are cleared before the threads
// are created and read after the wait.
bool TevokDlg::RunStepWorkers()
{
    // A worker an earlier step left running keeps its device: it is neither replaced nor freed,
    // and this step fails as that worker's.
    const bool moveBusy = StillRunning(m_hMoveWorker);
    const bool cameraBusy = StillRunning(m_hCameraWorker);
    if (moveBusy || cameraBusy) {
        if (moveBusy)
            m_bMicroscopeError = 1;
        if (cameraBusy)
            m_bCameraError = 1;
        return false;
    }
    // Nothing is running at this point, so this returns at once and just closes handles that are
    // left over.
    JoinStepWorkers();
    m_bMicroscopeError = 0;
    // Both threads are created suspended, so neither touches a device before both handles and
    // flags are in place. If one can't be created, its flag is set and the other still runs.
    m_hMoveWorker = CreateThread(nullptr, 0, &TevokDlg::MoveToPointThreadProc, this, CREATE_SUSPENDED, nullptr);
    m_bCameraError = 0;
    m_hCameraWorker =
        CreateThread(nullptr, 0, &TevokDlg::ApplyCameraSettingThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_hMoveWorker)
        m_bMicroscopeError = 1;
    if (!m_hCameraWorker)
        m_bCameraError = 1;
    // WaitForMultipleObjects fails on a null handle, so only the threads that exist are passed to
    // it. The time limit covers both together, not each in turn.
    std::vector<HANDLE> running;
    for (HANDLE h : {m_hMoveWorker, m_hCameraWorker})
        if (h) {
            ResumeThread(h);
            running.push_back(h);
        }
    if (!running.empty() &&
        WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), TRUE, kStepWorkerWaitMs) ==
            WAIT_TIMEOUT) {
        // The worker still running failed its step; the run is unattended, so no box waits for a person.
        if (StillRunning(m_hMoveWorker))
            m_bMicroscopeError = 1;
        if (StillRunning(m_hCameraWorker))
            m_bCameraError = 1;
        g_appLog.Write("Microscope communication error.",
                       Format("bMicroscope=%d, bCamera=%d", m_bMicroscopeError.load(), m_bCameraError.load()), 2);
    }
    // The handle of a worker that is still running is kept on purpose: the next step recognises
    // the busy device by it, and JoinStepWorkers can wait for it.
    for (HANDLE* h : {&m_hMoveWorker, &m_hCameraWorker})
        if (*h && !StillRunning(*h)) {
            CloseHandle(*h);
            *h = nullptr;
        }
    return !m_bMicroscopeError && !m_bCameraError;
}

void TevokDlg::JoinStepWorkers()
{
    // Waits without a limit, so a device call that doesn't return holds up the caller.
    // RunStepWorkers therefore checks for running workers before it calls this.
    for (HANDLE* h : {&m_hMoveWorker, &m_hCameraWorker})
        if (*h) {
            WaitForSingleObject(*h, INFINITE);
            CloseHandle(*h);
            *h = nullptr;
        }
}

void TevokDlg::ReportRoundError()
{
    // The count goes up before the message is sent, so the handler already sees it. SendMessage
    // returns after the window has handled the message, so the window's thread must not be waiting
    // for this one.
    ++m_nRoundErrors;
    ::SendMessage(m_hWnd, WM_ROUND_CAPTURE_ERROR, 0, 0);
}

// ---- frames ----

HRESULT TevokDlg::ReadSnapshot(long* size, CIcsImageFile::Frame& slot, BOOL fluorescence)
{
    const int r = m_nRoundIndex, p = m_nPointIndex, c = m_nImageIndex;
    StepTarget target;
    if (!ReadStepTarget(m_docRun, r, p, c, m_nZIndex, target))
        return E_FAIL;
    BSTR data = nullptr;
    long bytes = 0;
    HRESULT hr = m_camera.CaptureImage(&bytes, &data, fluorescence);
    if (SUCCEEDED(hr) && !TakeFrame(data, bytes, target.condition, slot)) {
        g_appLog.Write("Camera capture error[CaptureImage].", Format("nSize=%ld", bytes), 1);
        // A short frame is turned into a failure code, because the call itself succeeded and the
        // caller would otherwise go on with an empty slot.
        hr = kCaptureTimeout;
    }
    // The samples have been copied by now. SysFreeString accepts null, so a failed call needs no
    // separate path.
    SysFreeString(data);
    if (size)
        *size = SUCCEEDED(hr) ? bytes : 0;
    return hr;
}

// Unlike ReadSnapshot, it works from the condition it is given and not from the published indexes.
// On a cooled camera the microscope gives the trigger and the camera stream delivers the frame, so
// both devices must be present.
HRESULT TevokDlg::CaptureImage(long* size, CIcsImageFile::Frame& slot, const CObCondition& condition)
{
    if (!m_camera.IsCooled()) {
        m_camera.UpdateSaturationThreshold(condition);
        BSTR data = nullptr;
        long bytes = 0;
        HRESULT hr = m_camera.CaptureImage(&bytes, &data, !(IsPhaseContrast(condition) && condition.expTime >= 29));
        if (SUCCEEDED(hr) && !TakeFrame(data, bytes, condition, slot))
            hr = kCaptureTimeout;
        SysFreeString(data);
        if (size)
            *size = SUCCEEDED(hr) ? bytes : 0;
        return hr;
    }
    if (size)
        *size = 0;
    slot.clear();
    g_appLog.Write("CaptureImage",
                   Format("Observation=%d, Exposure=%s", condition.filter, condition.GetExposureText().c_str()), 0);
    if (!m_camera.m_pCamera || !m_microscope.m_pMicroscope)
        return E_FAIL;
    CComPtr<IImageStream> stream;
    HRESULT hr = m_camera.m_pCamera->get_ImageStream(&stream);
    if (FAILED(hr) || !stream) {
        g_appLog.Write("Camera communication error[CaptureImage].", HrText(hr), 2);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A copy of the settings, so a change made during a long exposure can't alter the timeout or
    // the number of attempts halfway.
    const AppSettings settings = *g_settings.Snapshot();
    const int timeout =
        settings.UNIT_EXPOSURE ? GetCaptureExposureMs(condition.expTime) : AddCaptureTimeout(condition.detailedTime);
    // CAPTURE_RETRY counts the repeats after the first attempt: with 2, up to three attempts are
    // made. A missing trigger, a timeout and a short frame lead to another attempt; a failed Start
    // or ReadBuffer ends the method at once.
    for (int a = 0; a <= settings.CAPTURE_RETRY; ++a) {
        if (a > 0)
            g_appLog.Write("CaptureImage", Format("Retry capture [%d]...", a), 0);
        // The stream has to be started before the trigger, or there would be nothing to receive
        // the frame. In state 2 it is still running from an earlier capture.
        if (m_nTriggeredStream != 2) {
            hr = stream->Start(RenderBuffer);
            if (FAILED(hr)) {
                g_appLog.Write("Camera communication error[CaptureImage].", HrText(hr), 2);
                return hr;
            }
            Sleep(static_cast<DWORD>(settings.TRIGGER_WAIT));
        } else {
            Sleep(50);
        }
        bool got = false;
        if (FAILED(m_microscope.m_pMicroscope->StartCapture())) {
            g_appLog.Write("Camera is not ready[CaptureImage].", HrText(kCameraNotReady), 1);
        } else {
            bool arrived = false;
            // The simulated head has no trigger: its exposure passes, then its frame is awaited
            // like a real one, since the simulation delivers it on a thread of its own.
            if (settings.TEST_SIMULATION)
                Sleep(static_cast<DWORD>(std::max(0, timeout - settings.CAPTURE_TIMEOUT)));
            {
                const std::uint64_t start = GetTickCount64();
                // Losing either device ends the wait early. The frame is looked for before the
                // clock is checked, so a frame that arrives during the last sleep is still taken.
                while (m_camera.m_bConnected && m_microscope.m_bConnected) {
                    LONG fresh = 0;
                    if (SUCCEEDED(stream->get_IsNewFrame(&fresh)) && fresh) {
                        arrived = true;
                        break;
                    }
                    if (GetTickCount64() - start >= static_cast<std::uint64_t>(timeout))
                        break;
                    Sleep(10);
                }
            }
            if (!arrived) {
                g_appLog.Write(Format("Camera capture timeout %dms[CaptureImage].", timeout), HrText(kCaptureTimeout),
                               1);
            } else {
                BSTR data = nullptr;
                LONG bytes = 0;
                hr = stream->ReadBuffer(&bytes, &data);
                if (FAILED(hr)) {
                    g_appLog.Write("Camera communication error[CaptureImage].", HrText(hr), 2);
                    if (m_nTriggeredStream == 0)
                        stream->Stop();
                    return hr;
                }
                got = TakeFrame(data, bytes, condition, slot);
                SysFreeString(data);
                if (got) {
                    if (size)
                        *size = bytes;
                } else {
                    // A short frame would be read past: the attempt failed.
                    g_appLog.Write("Camera capture error[CaptureImage].", Format("nSize=%ld", bytes), 1);
                }
            }
        }
        // Stop belongs to the Start of this attempt in state 0. In the other states the stream
        // stays on for the next round.
        if (m_nTriggeredStream == 0)
            stream->Stop();
        if (got)
            return S_OK;
    }
    // One code stands for all the attempts that failed; the cause of each is in the log.
    return kCaptureTimeout;
}

// ---- files ----

std::string TevokDlg::FirstImageIdsPath(int r, int p)
{
    std::string path;
    auto lists = m_docRun.Lists();
    if (r >= 1 && r <= lists->rounds.GetSize() && p >= 1 && p <= lists->rounds[r - 1].points.GetSize()) {
        const CRoundPoint& rp = lists->rounds[r - 1].points[p - 1];
        if (!rp.images.IsEmpty())
            m_docRun.ResolveStoredName(rp.images[0].GetIdsFileName(), path);
    }
    return path;
}

// r, p and z count from 1. The round and point must exist, since the fallback below indexes the
// lists without a check. A failed write is reported but not returned, so the round goes on with
// the next plane.
void TevokDlg::WritePlane(CIcsImageFile& ics, int r, int p, int z)
{
    for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
        std::string text = Format("nPoint=%d, nZStack=%d", p, z);
        if (attempt > 1)
            text += Format(", Retry=%d", attempt);
        g_appLog.Write("Write ids file", text, 0);
        if (ics.WriteRound(r, p, z, 0))
            return;
        // The viewer may hold the set open.
        ViewerAbortCalculation();
        ViewerTogglePlayback(1);
        Sleep(kWriteRetryMs);
    }
    g_appLog.Write("### Write ids file", "error!", 2);
    std::string path = FirstImageIdsPath(r, p);
    if (path.empty()) {
        // A name the model refuses is reported as stored, nothing outside the folder is touched.
        auto lists = m_docRun.Lists();
        const CRoundPoint& rp = lists->rounds[r - 1].points[p - 1];
        if (!rp.images.IsEmpty())
            path = rp.images[0].GetIdsFileName();
    }
    WriteFailed(path);
}

void TevokDlg::WriteFailed(const std::string& path)
{
    if (m_writeErrorHookForTest)
        m_writeErrorHookForTest(path);
    ReportWriteError(path);
}

void TevokDlg::SaveRunExperiment()
{
    int r = 0;
    {
        auto lists = m_docRun.Lists();
        r = lists->rounds.GetSize();
    }
    g_appLog.Write("Write cex file", Format("nRound=%d", r), 0);
    const std::string path = m_docRun.info.filePath;
    if (!m_docRun.SaveExperiment(path, 1))
        WriteFailed(path);
}

void TevokDlg::RefreshSaturationAlert()
{
    // The panel is a window, so it is touched on the window's thread and not on the one that
    // captures. A panel that isn't on the screen stays closed.
    win::RunOnWindowThread(m_hWnd, [this] {
        if (m_pSaturationDlg && m_pSaturationDlg->GetSafeHwnd() && m_pSaturationDlg->IsWindowVisible())
            m_pSaturationDlg->OnShowPanel();
    });
}

void TevokDlg::ShowRunStatus(int kind, const std::string& text)
{
    if (!m_pInProcessDlg)
        return;
    m_pInProcessDlg->SetStatusMessage(kind, text);
    m_pInProcessDlg->UpdateElapsedText();
}

// r and p count from 0 here, unlike in WritePlane, and must be valid. Images that were not taken
// get the time at which the run resumed. CaptureRound calls this for each Z step, which just
// writes the same value again.
void TevokDlg::StampResumeTime(int r, int p)
{
    auto lists = m_docRun.Lists();
    for (int i = 0; i < lists->rounds[r].points[p].images.GetSize(); ++i)
        lists->rounds[r].points[p].images[i].time = m_timeResume;
}

bool TevokDlg::PointExecuted(int r, int p)
{
    auto lists = m_docRun.Lists();
    return lists->rounds[r].points[p].pointExec != 0;
}

void TevokDlg::MarkPointNotExecuted(int r, int p)
{
    auto lists = m_docRun.Lists();
    lists->rounds[r].points[p].pointExec = 0;
}

// ---- the rounds and the point list ----

void TevokDlg::SyncRoundRecordsWithPoints()
{
    std::vector<std::string> dataFiles;
    {
        auto lists = m_docRun.Lists();
        const int pointCount = lists->points.GetSize();
        // An empty point list is left alone, as it would otherwise strip the points from all
        // recorded rounds.
        if (pointCount == 0 || lists->rounds.IsEmpty())
            return;
        for (int r = 0; r < lists->rounds.GetSize(); ++r) {
            CRoundInfo& round = lists->rounds[r];
            if (round.points.GetSize() > pointCount)
                round.points.RemoveAt(pointCount, round.points.GetSize() - pointCount);
            for (int i = round.points.GetSize(); i < pointCount; ++i) {
                const CPointInfo& point = lists->points[i];
                CRoundPoint rp;
                rp.pointExec = 0;
                rp.pointX = point.pointX;
                rp.pointY = point.pointY;
                rp.pointZ = point.pointZ;
                rp.pointDish = point.pointDish;
                for (int k = 0; k < point.conditions.GetSize(); ++k) {
                    CRoundImage image;
                    image.condition = point.conditions[k];
                    image.filename = m_docRun.GetImageBaseName(i + 1, point.conditions[k]);
                    std::string path;
                    // The paths are just collected here, and the files are opened after the lists
                    // have been let go. The same path can appear once per round, which does no
                    // harm because OPEN_ALWAYS opens an existing file unchanged.
                    if (m_docRun.ResolveStoredName(image.GetIdsFileName(), path))
                        dataFiles.push_back(path);
                    rp.images.Add(std::move(image));
                }
                round.points.Add(std::move(rp));
            }
        }
    }
    // Every round of every point has its data file; an existing one is kept as it is.
    for (const std::string& path : dataFiles) {
        HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

// ---- stream rounds ----

void TevokDlg::StreamRound()
{
    int block = 0, recorded = 0, exec = 0;
    bool streamable = false;
    std::int32_t interval = 0, streamTime = 0;
    CObCondition condition;
    {
        auto lists = m_docRun.Lists();
        block = BlockOfRound(lists->timeLapseSettings, m_docRun.currentRound);
        if (block < lists->timeLapseSettings.GetSize()) {
            interval = lists->timeLapseSettings[block].interval;
            streamTime = lists->timeLapseSettings[block].streamTime;
        }
        // The number of rounds before the stream, by which the loop below can tell whether any
        // frame has been listed yet.
        recorded = lists->rounds.GetSize();
        if (!lists->points.IsEmpty())
            exec = lists->points[0].pointExec;
        // A stream needs exactly one point with one condition, and the point must be marked for
        // execution. Otherwise the method ends without adding a round.
        streamable = lists->points.GetSize() == 1 && lists->points[0].conditions.GetSize() == 1 && exec;
        if (streamable)
            condition = lists->points[0].conditions[0];
    }
    g_appLog.Write("StreamRound",
                   Format("nStream=%d, nRound=%d, bExecute=%d", m_docRun.currentRound.load() + 1, recorded + 1, exec),
                   0);
    if (!streamable)
        return;

    const std::int64_t now = win::UnixTimeNow();
    {
        auto lists = m_docRun.Lists();
        if (lists->rounds.IsEmpty())
            m_docRun.timeTimelapseStart = now;
        CRoundInfo stream;
        stream.roundSkip = 0;
        // m_roundStream is a pattern and not a round of the list: each frame gets a copy. The
        // block mark goes to the first frame, as WriteStreamFrames sets it to 0 afterwards, and
        // the two times are replaced by those of the frame.
        stream.streamBlock = 1;
        stream.roundScheduleTime =
            lists->rounds.IsEmpty() ? 0 : lists->rounds[lists->rounds.GetSize() - 1].roundScheduleTime + interval;
        stream.roundStartTime = static_cast<std::int32_t>(now - m_docRun.timeTimelapseStart);
        const CPointInfo& point = lists->points[0];
        CRoundPoint rp;
        rp.pointExec = 1;
        rp.pointX = point.pointX;
        rp.pointY = point.pointY;
        rp.pointZ = point.pointZ;
        rp.pointDish = point.pointDish;
        CRoundImage image;
        image.condition = condition;
        image.filename = m_docRun.GetImageBaseName(1, condition);
        rp.images.Add(std::move(image));
        stream.points.Add(std::move(rp));
        // The pattern has to be complete before StartStreamLive, because OnStreamFrame drops
        // frames as long as it has no point or image.
        m_roundStream = std::move(stream);
    }

    ShowRunStatus(1,
                  "Stream capturing (" + m_docRun.filterSettings.GetName(condition.filter) + "+" +
                      GetObjectiveName(condition.objective, m_docRun.nosepieceType) + ")...");
    ShowRunStatus(1, "Waiting exposure is stable...");
    if (IsPhaseContrast(condition))
        m_microscope.SendDiaIsOn(1);
    else
        m_microscope.SendEpi(1);
    const int exposure = g_settings->UNIT_EXPOSURE ? GetExposureMs(condition.expTime) : condition.detailedTime;
    // Gives the light two exposures to settle, and at least 100 ms: an exposure of 30 waits 100
    // ms, one of 200 waits 400 ms.
    Sleep(static_cast<DWORD>(std::max(100, 2 * exposure)));

    ShowRunStatus(1, Format("Time elapsed %dsec remaining %dsec", 0, streamTime));
    StartStreamLive();
    const std::uint64_t start = GetTickCount64();
    std::uint64_t lastSave = start;
    Sleep(10);
    // A negative stream time counts as 0, so the loop is passed over instead of running on a huge
    // unsigned length.
    const std::uint64_t length = static_cast<std::uint64_t>(std::max(0, streamTime)) * 1000;
    for (int pass = 0; GetTickCount64() - start < length && !m_docRun.statusAbort; ++pass) {
        // Each pass sleeps 10 ms, so the text changes about once a second, or less often when
        // writing takes longer.
        if (pass % 100 == 0) {
            const int elapsed = static_cast<int>((GetTickCount64() - start) / 1000);
            ShowRunStatus(1, Format("Time elapsed %dsec remaining %dsec", elapsed, streamTime - elapsed));
        }
        WriteStreamFrames();
        // A kill loses at most the listing of the last few seconds: their pixels are in the set.
        if (GetTickCount64() - lastSave >= static_cast<std::uint64_t>(kStreamSaveMs)) {
            // The time is taken before saving, so the interval runs from the start of one save to
            // the start of the next.
            lastSave = GetTickCount64();
            int rounds = 0;
            {
                auto lists = m_docRun.Lists();
                rounds = lists->rounds.GetSize();
            }
            CIcsImageFile ics(&m_docRun);
            // WriteStreamFrames writes the samples but no headers, so they are written here, and
            // just when the stream has added a round.
            if (rounds > recorded && !ics.WriteHeaders(rounds, 1, 0))
                WriteFailed(FirstImageIdsPath(rounds, 1));
            SaveRunExperiment();
        }
        Sleep(10);
    }
    // The order matters: the stream is stopped first, and the last WriteStreamFrames below then
    // picks up what was queued since the final pass. The other way round, frames arriving in
    // between would stay in the queue.
    StopStreamLive();
    if (IsPhaseContrast(condition))
        m_microscope.SendDiaIsOn(0);
    else
        m_microscope.SendEpi(0);
    WriteStreamFrames();
    if (m_docRun.statusSaturation)
        RefreshSaturationAlert();

    int rounds = 0;
    {
        auto lists = m_docRun.Lists();
        rounds = lists->rounds.GetSize();
    }
    CIcsImageFile ics(&m_docRun);
    if (rounds > 0 && !ics.WriteHeaders(rounds, 1, 0))
        WriteFailed(FirstImageIdsPath(rounds, 1));
    const std::string text = Format("nStream=%d, nRound=%d", m_docRun.currentRound.load() + 1, rounds);
    g_appLog.Write("Write ics file", text, 0);
    const std::string path = m_docRun.info.filePath;
    if (!m_docRun.SaveExperiment(path, 1))
        WriteFailed(path);
    g_appLog.Write("Write cex file", text, 0);
}

// A failure is logged and not returned, so StreamRound then runs its time without frames.
void TevokDlg::StartStreamLive()
{
    if (!m_camera.m_pCamera)
        return;
    CComPtr<IImageStream> stream;
    HRESULT hr = m_camera.m_pCamera->get_ImageStream(&stream);
    if (SUCCEEDED(hr)) {
        CComPtr<IC1Device> device;
        m_camera.m_pCamera->get_Device(&device);
        m_pInterfaceCall->Call([&] {
            // A sink that already exists is kept. It has to be in place before the stream starts,
            // or the events of the first frames would reach nobody.
            if (!m_pStreamSink)
                m_pStreamSink = std::make_unique<CameraEventSink>(device, static_cast<IDeviceOwner*>(this));
            return S_OK;
        });
        // Set before Start, because OnStreamFrame ignores frames while this is 0.
        m_bStreamRecording = 1;
        hr = stream->Start(RenderBuffer);
    }
    if (FAILED(hr))
        g_appLog.Write("Camera communication error[StartStreamLive].", HrText(hr), 1);
}

void TevokDlg::StopStreamLive()
{
    CComPtr<IImageStream> stream;
    HRESULT hr = m_camera.m_pCamera ? m_camera.m_pCamera->get_ImageStream(&stream) : E_FAIL;
    if (SUCCEEDED(hr))
        hr = stream->Stop();
    if (FAILED(hr))
        g_appLog.Write("Camera communication error[StopStreamLive].", HrText(hr), 1);
    // The flag and the sink are cleared even if the camera is gone or Stop failed, so no later
    // event adds a frame to the queue of a finished stream.
    m_bStreamRecording = 0;
    m_pInterfaceCall->Call([&] {
        m_pStreamSink.reset();
        return S_OK;
    });
}

void TevokDlg::OnStreamFrame(long)
{
    // Runs where the camera raises its events: the frame is only taken here; the round worker
    // lists and writes it.
    if (!m_bStreamRecording || !m_camera.m_pCamera)
        return;
    CObCondition condition;
    {
        // m_roundStream is shared with the round worker, which also reads and changes it only
        // while it holds Lists(). The condition is copied so that the camera is read without it.
        auto lists = m_docRun.Lists();
        if (m_roundStream.points.IsEmpty() || m_roundStream.points[0].images.IsEmpty())
            return;
        condition = m_roundStream.points[0].images[0].condition;
    }
    CComPtr<IImageStream> stream;
    if (FAILED(m_camera.m_pCamera->get_ImageStream(&stream)))
        return;
    BSTR data = nullptr;
    LONG bytes = 0;
    if (FAILED(stream->ReadBuffer(&bytes, &data)))
        return;
    StreamFrame frame;
    const bool whole = TakeFrame(data, bytes, condition, frame.pixels);
    SysFreeString(data);
    if (!whole) {
        g_appLog.Write("OnStreamFrame", Format("nSize=%ld", static_cast<long>(bytes)), 1);
        return;
    }
    // The time is that of the arrival. Writing may come later, and the round's start time is
    // worked out from this value. The saturation is read here for the same reason, while it still
    // belongs to this frame.
    frame.time = win::UnixTimeNow();
    frame.saturation = IsPhaseContrast(condition) ? 0 : m_camera.GetSaturation();
    // The lock is taken for the append alone, after all camera calls, so the worker that empties
    // the queue hardly has to wait.
    win::LockGuard lock(m_streamMutex);
    m_streamFrames.push_back(std::move(frame));
}

void TevokDlg::WriteStreamFrames()
{
    std::vector<StreamFrame> frames;
    {
        win::LockGuard lock(m_streamMutex);
        // Swapping takes the whole queue at once and leaves an empty one, so new frames can come
        // in while these are written to disk.
        frames.swap(m_streamFrames);
    }
    for (StreamFrame& frame : frames) {
        int n = 0;
        CObCondition condition;
        std::string storedIds;
        {
            auto lists = m_docRun.Lists();
            CRoundInfo record = m_roundStream;
            CRoundImage& image = record.points[0].images[0];
            image.time = frame.time;
            // A frame has no schedule of its own, so both times are its arrival counted from the
            // start of the run. A frame that arrives 125 seconds after the start gets 125 for
            // both.
            record.roundStartTime = record.roundScheduleTime =
                static_cast<std::int32_t>(frame.time - m_docRun.timeTimelapseStart);
            if (frame.saturation != 0) {
                image.saturation = 1;
                if (!image.condition.zStack.IsEmpty())
                    image.condition.zStack[0].saturation = 1;
                m_docRun.statusSaturation = 1;
            }
            // The image belongs to the record, which is moved into the list two lines below, so
            // what is needed later is copied first.
            condition = image.condition;
            storedIds = image.GetIdsFileName();
            // The round is listed before its samples are written, because WriteData finds it by
            // its number. Add gives the zero-based index: 12 means round 13. The entry stays in
            // the list even if the write fails.
            n = lists->rounds.Add(std::move(record));
            m_roundStream.streamBlock = 0;
        }
        CIcsImageFile ics(&m_docRun);
        // The samples are moved, not copied. They stay in this buffer through all attempts, so a
        // retry writes the same frame again.
        ics.GetBufferSlot(condition.objective, condition.filter) = std::move(frame.pixels);
        bool written = false;
        for (int attempt = 1; attempt <= kWriteAttempts && !written; ++attempt) {
            if (attempt > 1) {
                g_appLog.Write("Write ids file", Format("nRound=%d, Retry=%d", n + 1, attempt), 0);
                ViewerAbortCalculation();
                ViewerTogglePlayback(1);
                Sleep(kWriteRetryMs);
            }
            written = ics.WriteData(n + 1, 1, 1, 0) != 0;
        }
        if (!written) {
            g_appLog.Write("### Write ids file", "error!", 2);
            const std::string path = FirstImageIdsPath(n + 1, 1);
            // If no path can be resolved, the name is reported as stored. The loop then goes on
            // with the next frame, so one failed write doesn't cost the rest.
            WriteFailed(path.empty() ? storedIds : path);
        }
    }
}
