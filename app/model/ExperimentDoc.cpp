/*
 * Holds one experiment's presets, points, rounds and run state, names its files and estimates how
 * long a round takes. The lists live in m_lists under m_lock: functions such as GetPointName and
 * EstimateStepMs take the lock and pass on to PointName and StepMs, which expect it to be held.
 * GetMoveKind locks again while StepMs is already running under the lock, so m_lock has to allow
 * re-entry by its own thread. EstimateRoundSeconds chains StepMs calls through the previous point,
 * condition and plane.
 */
#include "ExperimentDoc.h"

#include "AppVersion.h"
#include "RoundTextCache.h"

#include "LogFile.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "Settings.h"

#include "ui/DialogService.h"
#include "win/Clock.h"
#include "win/Files.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kStageMax = 6290;
constexpr int kZMin = -16000;
constexpr int kZMax = 9000;

std::string Format(const char* format, int a, int b)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

CExperimentDoc::CExperimentDoc()
    : timeLoggingStart(win::UnixTimeNow()), timeTimelapseStart(timeLoggingStart), timeTimelapseFinish(timeLoggingStart),
      appVersions(GetAppVersionNumber()), m_roundTexts(std::make_unique<CRoundTextCache>())
{
    // kExpTime is indexed by filter, then objective; kLight by filter, then level. Objective 2
    // with filter 1 at level 1 therefore gets kExpTime[0][1] = 31 and kLight[0][1] = 150.
    static const int kExpTime[3][3] = {{35, 31, 28}, {23, 20, 17}, {23, 20, 17}};
    static const int kLight[3][3] = {{200, 150, 100}, {4, 3, 2}, {4, 3, 2}};
    for (int o = 0; o < 3; ++o) {
        for (int c = 0; c < 3; ++c) {
            for (int l = 0; l < 3; ++l) {
                CObCondition& p = levelPresets[o][c][l];
                p.objective = o + 1;
                p.filter = c + 1;
                p.resolution = 4;
                p.exposureMode = ExposureManual;
                p.tone = 8;
                p.gain = 0;
                p.detailedgain = 1.0;
                p.expTime = kExpTime[c][o];
                p.light = kLight[c][l];
                // Derived from the exposure code just set; whoever changes expTime has to renew
                // detailedTime too, because the estimates read one or the other depending on the
                // camera.
                p.detailedTime = GetExposureMsAlt(p.expTime);
            }
            for (int t = 0; t < 2; ++t) {
                presetLevel[o][c][t] = 1;
                presets[o][c][t] = levelPresets[o][c][1];
                presets[o][c][t].fixedZ = 0;
            }
        }
    }
    afCondition.resolution = 5;
    afCondition.expTime = 31;
    afCondition.detailedTime = GetExposureMsAlt(31);
    afCondition.light = 150;
    afBinCondition.resolution = 4;
    afBinCondition.expTime = 35;
    afBinCondition.detailedTime = GetExposureMsAlt(35);
    afBinCondition.light = 150;
}

CExperimentDoc::~CExperimentDoc()
{
    win::LockGuard lock(m_lock);
    m_lists.timeLapseSettings.RemoveAll();
    m_lists.points.RemoveAll();
    m_lists.rounds.RemoveAll();
    m_lists.captureImages.RemoveAll();
}

// The caller must hold both locks. An lvalue `lists` is copied and an rvalue is moved from;
// repeating the forward is allowed because each use takes a different member. Fields outside the
// lists are copied in both cases.
template <typename Source, typename SourceLists> void CExperimentDoc::AssignFrom(Source& o, SourceLists&& lists)
{
    info = o.info;
    filterSettings = o.filterSettings;
    m_lists.timeLapseSettings = std::forward<SourceLists>(lists).timeLapseSettings;
    m_lists.points = std::forward<SourceLists>(lists).points;
    m_lists.rounds = std::forward<SourceLists>(lists).rounds;
    m_lists.temperatureSamples = std::forward<SourceLists>(lists).temperatureSamples;
    m_lists.captureImages = std::forward<SourceLists>(lists).captureImages;
    m_lists.marks = std::forward<SourceLists>(lists).marks;
    m_lists.stimulations = std::forward<SourceLists>(lists).stimulations;
    m_lists.ratioValues = std::forward<SourceLists>(lists).ratioValues;
    dividedDish = o.dividedDish;
    mode = o.mode;
    modeLive = o.modeLive;
    // Flat copies of whole arrays: 3 x 3 x 2 = 18 and 3 x 3 x 3 = 27 elements. The counts must
    // follow any change of the dimensions.
    std::copy(&o.presetLevel[0][0][0], &o.presetLevel[0][0][0] + 18, &presetLevel[0][0][0]);
    std::copy(&o.presets[0][0][0], &o.presets[0][0][0] + 18, &presets[0][0][0]);
    std::copy(&o.levelPresets[0][0][0], &o.levelPresets[0][0][0] + 27, &levelPresets[0][0][0]);
    afCondition = o.afCondition;
    afBinCondition = o.afBinCondition;
    timeLoggingStart = o.timeLoggingStart;
    timeTimelapseStart = o.timeTimelapseStart;
    timeTimelapseFinish = o.timeTimelapseFinish;
    nextRoundTime = o.nextRoundTime.load();
    currentRound = o.currentRound.load();
    diskFreeAtStart = o.diskFreeAtStart;
    captureImagesChanged = o.captureImagesChanged.load();
    statusSaturation = o.statusSaturation.load();
    statusRunning = o.statusRunning.load();
    statusPause = o.statusPause.load();
    statusAbort = o.statusAbort.load();
    statusBusy = o.statusBusy.load();
    statusFinish = o.statusFinish.load();
    statusBlurCorrection = o.statusBlurCorrection.load();
    abortCalculation = o.abortCalculation.load();
    ratioRequest = o.ratioRequest;
    lastRatioRequest = o.lastRatioRequest;
    ratioDirection = o.ratioDirection;
    nosepieceType = o.nosepieceType;
    dishType = o.dishType;
    ccdModel = o.ccdModel;
    zStackSequence = o.zStackSequence;
    appVersions = o.appVersions;
}

// Both locks are taken in the order of the documents' addresses, so that two threads copying two
// documents into each other cannot deadlock.
void CExperimentDoc::CopyFrom(const CExperimentDoc& other)
{
    if (this == &other)
        return;
    // std::less gives a total order even for unrelated objects, which a bare < on pointers does
    // not promise.
    if (std::less<const void*>{}(this, &other)) {
        win::LockGuard mine(m_lock);
        win::LockGuard theirs(other.m_lock);
        AssignFrom(other, other.m_lists);
    } else {
        win::LockGuard theirs(other.m_lock);
        win::LockGuard mine(m_lock);
        AssignFrom(other, other.m_lists);
    }
}

// Like CopyFrom, but moves the lists out of `other`; do not rely on their contents afterwards. The
// remaining fields of `other` keep their values.
void CExperimentDoc::TakeFrom(CExperimentDoc& other)
{
    if (this == &other)
        return;
    if (std::less<const void*>{}(this, &other)) {
        win::LockGuard mine(m_lock);
        win::LockGuard theirs(other.m_lock);
        AssignFrom(other, std::move(other.m_lists));
    } else {
        win::LockGuard theirs(other.m_lock);
        win::LockGuard mine(m_lock);
        AssignFrom(other, std::move(other.m_lists));
    }
}

std::int32_t CExperimentDoc::TotalDuration() const
{
    std::int32_t total = 0;
    for (int i = 0; i < m_lists.timeLapseSettings.GetSize(); ++i)
        total += m_lists.timeLapseSettings[i].GetDuration(i == 0);
    return total;
}

std::int32_t CExperimentDoc::GetTotalDuration() const
{
    win::LockGuard lock(m_lock);
    return TotalDuration();
}

// Puts the document into the running state with empty rounds and marks; points, conditions and
// temperature samples stay. One lock covers the whole change, so a reader that takes the lock
// never sees the new state with old rounds.
void CExperimentDoc::StartNewTimeLapse()
{
    win::LockGuard lock(m_lock);
    m_lists.rounds.RemoveAll();
    m_lists.marks.RemoveAll();
    nextRoundTime = 0;
    currentRound = 0;
    statusRunning = 1;
    statusFinish = 0;
    statusPause = 0;
    statusAbort = 0;
    statusBusy = 0;
    statusSaturation = 0;
    diskFreeAtStart = GetDiskFreeBytes(g_settings->TIMELAPSE);
    timeTimelapseStart = win::UnixTimeNow();
    // Needs the start time set just above; the duration is added to it.
    timeTimelapseFinish = timeTimelapseStart + TotalDuration();
    zStackSequence = g_settings->ZSTACK_SEQUENCE;
    for (int i = 0; i < m_lists.timeLapseSettings.GetSize(); ++i)
        m_lists.timeLapseSettings[i].roundState = i == 0 ? 1 : 0;
}

std::string CExperimentDoc::GetImageBaseName(int pointNumber, const CObCondition& condition) const
{
    win::LockGuard lock(m_lock);
    return ImageBaseName(pointNumber, condition);
}

// Needs the lock held. The result is relative to the experiment's folder: for a file titled run1,
// point 3 and magnification 20 give run1\run1_3_20. DeleteExperimentFiles rebuilds names with it,
// so a change here would leave existing images undeleted.
std::string CExperimentDoc::ImageBaseName(int pointNumber, const CObCondition& condition) const
{
    const std::string title = RemoveExtension(win::NativePath(info.filePath), true);
    const int magnification = GetObjectiveMagnification(condition.objective, nosepieceType);
    return title + "\\" + title + "_" + std::to_string(pointNumber) + "_" + std::to_string(magnification);
}

std::string CExperimentDoc::GetBlurImageBaseName(int pointNumber, const CObCondition& condition) const
{
    const std::string title = RemoveExtension(win::NativePath(info.filePath), true);
    const int magnification = GetObjectiveMagnification(condition.objective, nosepieceType);
    return title + "_blur\\" + title + "_blur_" + std::to_string(pointNumber) + "_" + std::to_string(magnification);
}

bool CExperimentDoc::ResolveStoredName(const std::string& storedName, std::string& path) const
{
    win::LockGuard lock(m_lock);
    return ResolveName(storedName, path);
}

// Needs the lock held. `path` is cleared first, so it is empty whenever false is returned. A name
// has to be relative to the experiment's folder, hence the refusal of leading separators, colons
// and .. components.
bool CExperimentDoc::ResolveName(const std::string& storedName, std::string& path) const
{
    path.clear();
    if (storedName.empty() || storedName[0] == '\\' || storedName[0] == '/')
        return false;
    if (storedName.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Splits at both kinds of separator and compares whole components: a\..\b is refused, a..b\c
    // is accepted. Stepping one past the end stops the loop after the last component.
    while (start <= storedName.size()) {
        std::size_t end = storedName.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = storedName.size();
        if (storedName.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    path = GetFolderOfPath(win::NativePath(info.filePath)) + win::NativePath(storedName);
    return true;
}

// Tries only names built from the present points and conditions, the point number being the index
// plus one. A file that cannot be deleted is passed over.
void CExperimentDoc::DeleteExperimentFiles()
{
    win::LockGuard lock(m_lock);
    auto remove = [](const std::string& p) {
        if (!p.empty())
            DeleteFile(p.c_str());
    };
    remove(win::NativePath(info.filePath));
    remove(info.GetTemperatureLogPath(true));
    remove(info.GetPointsCsvPath(true));
    for (int p = 0; p < m_lists.points.GetSize(); ++p) {
        for (const CObCondition& c : m_lists.points[p].conditions) {
            CRoundImage scratch;
            scratch.filename = ImageBaseName(p + 1, c);
            std::string path;
            if (ResolveName(scratch.GetIcsFileName(), path))
                remove(path);
            if (ResolveName(scratch.GetIdsFileName(), path))
                remove(path);
        }
    }
}

void CExperimentDoc::ClearPresetFixedZ()
{
    win::LockGuard lock(m_lock);
    for (auto& o : presets)
        for (auto& c : o)
            for (auto& t : c)
                t.fixedZ = 0;
}

// Classifies the move into step (p, c, z): 0 needs no settling wait, 1 and 2 select the two waits
// of StepMs. A step without a usable predecessor gets 1, except that the very first step on a
// divided dish gets 2 when repositioning is on.
int CExperimentDoc::GetMoveKind(int p, int c, int z) const
{
    win::LockGuard lock(m_lock);
    const CPointInfoArray& points = m_lists.points;
    const int reposition = g_settings->REPOSITION_TLS;
    const bool divided = dishType == 1;
    if (p == 0 && c == 0 && z == 0)
        return divided && reposition != 0 ? 2 : 1;
    if (p < 0 || p >= points.GetSize() || c < 0 || c >= points[p].conditions.GetSize() || z < 0 ||
        z >= points[p].conditions[c].zStack.GetSize())
        return 1;
    // Finds the predecessor: the previous plane, else the last plane of the previous condition,
    // else that of the previous point's last condition. If point 0 has 2 conditions and the last
    // has 5 planes, (1, 0, 0) follows (0, 1, 4). p - 1 cannot be negative, since (0, 0, 0) has
    // returned already.
    int pp = p, pc = c, pz = z - 1;
    if (z == 0) {
        if (c > 0) {
            pc = c - 1;
        } else {
            pp = p - 1;
            if (points[pp].conditions.IsEmpty())
                return 1;
            pc = points[pp].conditions.GetSize() - 1;
        }
        if (points[pp].conditions[pc].zStack.IsEmpty())
            return 1;
        pz = points[pp].conditions[pc].zStack.GetSize() - 1;
    }
    const CPointInfo& cur = points[p];
    const CPointInfo& prev = points[pp];
    if (divided && cur.pointDish != prev.pointDish)
        return reposition != 0 ? 2 : 1;
    // Same place with Z level or rising: 100 to 120 gives 0, while 120 to 100 counts as a move.
    if (cur.pointX == prev.pointX && cur.pointY == prev.pointY &&
        cur.conditions[c].zStack[z].zstack >= prev.conditions[pc].zStack[pz].zstack)
        return 0;
    if (divided)
        return reposition == 2 ? 2 : 1;
    return 1;
}

// Rounds are numbered from 1 and their start times have to ascend. With starts 100, 200 and 300, t
// = 250 gives 3; a t later than all gives the last round, and no rounds give 0.
int CExperimentDoc::FindRoundAtOrAfter(std::int32_t t) const
{
    win::LockGuard lock(m_lock);
    const CRoundInfoArray& rounds = m_lists.rounds;
    for (int i = 0; i < rounds.GetSize(); ++i)
        if (rounds[i].roundStartTime >= t)
            return i + 1;
    return rounds.GetSize();
}

// Scans from the end: with starts 100, 200 and 300, t = 250 gives 2. A time before all rounds, or
// no rounds at all, gives 1, so a caller must check the count before indexing.
int CExperimentDoc::FindRoundAtOrBefore(std::int32_t t) const
{
    win::LockGuard lock(m_lock);
    const CRoundInfoArray& rounds = m_lists.rounds;
    for (int i = rounds.GetSize() - 1; i >= 0; --i)
        if (rounds[i].roundStartTime <= t)
            return i + 1;
    return 1;
}

std::string CExperimentDoc::GetPointName(int index, bool withDish) const
{
    win::LockGuard lock(m_lock);
    return PointName(index, withDish);
}

// Needs the lock held. A point in a dish is numbered among the points of that dish, in list order:
// with dishes 1, 2, 1, index 2 is 1-2, or 2 without the dish. Removing an earlier point can
// therefore rename later ones.
std::string CExperimentDoc::PointName(int index, bool withDish) const
{
    const CPointInfoArray& points = m_lists.points;
    if (index < 0 || index >= points.GetSize())
        return std::string();
    const int dish = points[index].pointDish;
    if (dish <= 0)
        return std::to_string(index + 1);
    int k = 1;
    for (int i = 0; i < index; ++i)
        if (points[i].pointDish == dish)
            ++k;
    return withDish ? std::to_string(dish) + "-" + std::to_string(k) : std::to_string(k);
}

// Clamps the point, appends a copy and returns its index, counted from 0. The caller's `point` is
// altered in step with the stored copy.
int CExperimentDoc::AddPoint(CPointInfo& point)
{
    auto clampStage = [](std::int32_t v) { return v <= 0 ? 0 : v >= kStageMax ? kStageMax : v; };
    const std::int32_t x = clampStage(point.pointX);
    const std::int32_t y = clampStage(point.pointY);
    if (x != point.pointX)
        g_appLog.Write("AddPoint", Format("X coordinate rounded to %d (original is %d).", x, point.pointX), 0);
    if (y != point.pointY)
        g_appLog.Write("AddPoint", Format("Y coordinate rounded to %d (original is %d).", y, point.pointY), 0);
    point.pointX = x;
    point.pointY = y;

    std::vector<std::string> messages;
    int n = 0;
    {
        win::LockGuard lock(m_lock);
        if (dishType != 1) {
            point.pointZ = std::clamp(point.pointZ, kZMin, kZMax);
            for (CObCondition& c : point.conditions) {
                c.pointZ = std::clamp(c.pointZ, kZMin, kZMax);
                for (CZStackEntry& e : c.zStack)
                    e.zstack = std::clamp(e.zstack, kZMin, kZMax);
            }
        }
        n = m_lists.points.Add(point);
        CPointInfo& added = m_lists.points[n];
        // Looks for conditions of one objective with different frame sizes. Where it finds them,
        // resolution 2 becomes 0 and 5 becomes 3; other codes stay.
        for (int o = 1; o <= 3; ++o) {
            bool first = true, same = true;
            int w = 0, h = 0;
            for (const CObCondition& c : added.conditions) {
                if (c.objective != o)
                    continue;
                if (first) {
                    w = c.GetWidth();
                    h = c.GetHeight();
                    first = false;
                } else if (c.GetWidth() != w || c.GetHeight() != h) {
                    same = false;
                }
            }
            if (same)
                continue;
            for (int i = 0; i < added.conditions.GetSize(); ++i) {
                // The indices match because `added` was copied from `point`. Only the stored copy
                // produces a message, which avoids reporting each change twice.
                for (CObCondition* c : {&added.conditions[i], &point.conditions[i]}) {
                    if (c->objective != o || (c->resolution != 2 && c->resolution != 5))
                        continue;
                    const int old = c->resolution;
                    c->resolution = old == 2 ? 0 : 3;
                    if (c != &added.conditions[i])
                        continue;
                    messages.push_back("Resolution was changed (" + GetResolutionName(old) + " -> " +
                                       GetResolutionName(c->resolution) + ").\nPlease Resetting Point " +
                                       PointName(n, true) + " of " + GetObjectiveName(o, -1) + "-" +
                                       GetFilterName(c->filter) + ".");
                }
            }
        }
    }
    // Shown without the lock held so that a worker is never stopped by a modal box.
    for (const std::string& text : messages)
        MessageBox(nullptr, text.c_str(), GetEditionTitle().c_str(), MB_OK);
    return n;
}

int CExperimentDoc::AppendRound(const CRoundInfo& round)
{
    win::LockGuard lock(m_lock);
    return m_lists.rounds.Add(round);
}

int CExperimentDoc::AppendTemperatureSample(const CTemperatureSample& sample)
{
    win::LockGuard lock(m_lock);
    return m_lists.temperatureSamples.Add(sample);
}

namespace {

bool IsTriggeredModel(int model) { return model == ModelRm4McC2 || model == ModelRm4McP2; }

// Triggered models with unitExposure 0 use the time in detailedTime; the other cases look the
// exposure code up. ChangeMs makes the same distinction, so the two have to change together.
int ExposureEstimateMs(int model, int unitExposure, const CObCondition& x)
{
    if (IsTriggeredModel(model))
        return unitExposure == 0 ? AddTriggeredCaptureWait(x.detailedTime) : GetTriggeredCaptureMs(x.expTime);
    if (x.filter == 1 && x.expTime >= 29)
        return GetExposureEstimateShortMs(x.expTime);
    return GetExposureEstimateMs(x.expTime);
}

int ReadOutMs(const CObCondition& x)
{
    switch (x.resolution) {
    case 2: return 400;
    case 3:
    case 4: return 200;
    default: return 300;
    }
}

// The camera's change time from condition y to condition x, without the fixed 100 ms.
int ChangeMs(int model, int unitExposure, const CObCondition& x, const CObCondition& y)
{
    // The cost depends on the distance of the codes but does not grow with it: 1 costs 2000, 2
    // costs 100, more costs nothing. A triggered model going from 4 to 5 with a new gain but the
    // same exposure takes 2000 + 1000 + 100 = 3100.
    const int codes = std::abs(x.resolution - y.resolution);
    int t = codes == 1 ? 2000 : codes == 2 ? 100 : 0;
    const bool triggered = IsTriggeredModel(model);
    if (triggered && codes != 0)
        t += 1000;
    if (x.detailedgain != y.detailedgain)
        t += 100;
    const bool detailed = triggered && unitExposure == 0;
    if (detailed ? x.detailedTime != y.detailedTime : x.expTime != y.expTime)
        t += 200;
    return t;
}

// The time of a move of d pulses with the settling wait w.
int MoveMs(int w, int d)
{
    // With w = 1500, d = 800 gives 2300, while d = -800 gives max(1500, 1800) = 1800 and d = -300
    // stays at 1500.
    if (d > 0)
        return w + d;
    if (d < 0)
        return std::max(w, w - d - 500);
    return 0;
}

bool IsStep(const CPointInfoArray& points, int p, int c, int z)
{
    return p >= 0 && p < points.GetSize() && c >= 0 && c < points[p].conditions.GetSize() && z >= 0 &&
        z < points[p].conditions[c].zStack.GetSize();
}

} // namespace

int CExperimentDoc::EstimateStepMs(int i, int k, int z, int& prevPoint, int& prevCondition, int& prevZ) const
{
    win::LockGuard lock(m_lock);
    return StepMs(i, k, z, prevPoint, prevCondition, prevZ);
}

// Needs the lock held. Prices the step from the previous position and then makes this one the
// previous, so calls must follow the order of capture. An invalid step or previous position gives
// 0 and leaves the three references unchanged.
int CExperimentDoc::StepMs(int i, int k, int z, int& prevPoint, int& prevCondition, int& prevZ) const
{
    const CPointInfoArray& points = m_lists.points;
    if (!IsStep(points, i, k, z) || !IsStep(points, prevPoint, prevCondition, prevZ))
        return 0;
    const auto settings = g_settings.Snapshot();
    const int unitExposure = settings->UNIT_EXPOSURE;
    const CObCondition& cur = points[i].conditions[k];
    const CObCondition& prev = points[prevPoint].conditions[prevCondition];
    const int c = 100 + ChangeMs(ccdModel, unitExposure, cur, prev);
    const int dx = points[i].pointX - points[prevPoint].pointX;
    const int dy = points[i].pointY - points[prevPoint].pointY;
    const int dz = cur.zStack[z].zstack - prev.zStack[prevZ].zstack;

    const int kind = GetMoveKind(i, k, z);
    const int w = kind == 1 ? 1500 : kind == 2 ? 500 * settings->REPOSITION_COUNT + 1000 : 0;
    int m = 0;
    // X and Y move only on entering a point and are taken to overlap, so the longer one counts.
    if (k == 0 && z == 0)
        m = std::max(MoveMs(w, dx), MoveMs(w, dy));
    if (dz != 0) {
        // Here going down costs the full travel and going up 500 less: with w = 1500, dz = -200
        // gives 1700 and dz = 800 gives 1800. Without a wait the travel itself counts, at least
        // 200.
        const int zMs = w > 0 ? (dz < 0 ? w - dz : std::max(w, w + dz - 500)) : std::max(200, std::abs(dz));
        m = std::max(m, zMs);
    }

    const int b = std::abs(cur.objective - prev.objective);
    const int h = std::abs(cur.filter - prev.filter);
    int d = 0;
    if (b == 1)
        d = h == 1 ? 1700 : h == 2 ? 2300 : 1600;
    else if (b == 2)
        d = h == 2 ? 3600 : 3000;
    else if (b == 0)
        d = h == 1 ? 1400 : h == 2 ? 2300 : 0;
    const int base = cur.filter == 1 ? 300 : 1000;
    // Overlapping parts count by the longest, with 500 more when both a long change and a move
    // occur. For filter 2, d = 1400 and m = 1700, f is 1700 + 500 = 2200; the camera change c
    // matters only if it is longer still.
    int f = std::max({base, d, m});
    if (d > base && m > 0)
        f += 500;
    f = std::max(f, c);
    if (!IsTriggeredModel(ccdModel) && cur.filter == 1)
        f += 300;

    prevPoint = i;
    prevCondition = k;
    prevZ = z;
    return f + ExposureEstimateMs(ccdModel, unitExposure, cur);
}

// Sums dish changes, steps and read-outs over the points marked for execution. Nothing to execute,
// or no planes in the last such point, gives 0.
int CExperimentDoc::EstimateRoundSeconds() const
{
    win::LockGuard lock(m_lock);
    const CPointInfoArray& points = m_lists.points;
    int last = -1;
    for (int i = 0; i < points.GetSize(); ++i)
        if (points[i].pointExec && !points[i].conditions.IsEmpty())
            last = i;
    if (last < 0)
        return 0;
    const auto settings = g_settings.Snapshot();
    const int unitExposure = settings->UNIT_EXPOSURE;

    // A round begins where the previous one ended.
    int prevPoint = last;
    int prevCondition = -1;
    int prevZ = 0;
    for (int k = points[last].conditions.GetSize() - 1; k >= 0 && prevCondition < 0; --k) {
        if (!points[last].conditions[k].zStack.IsEmpty()) {
            prevCondition = k;
            prevZ = points[last].conditions[k].zStack.GetSize() - 1;
        }
    }
    if (prevCondition < 0)
        return 0;

    int total = 0;
    for (int i = 0; i < points.GetSize(); ++i) {
        const CPointInfo& point = points[i];
        if (!point.pointExec || point.conditions.IsEmpty())
            continue;
        const int conditionCount = point.conditions.GetSize();
        const int zCount = point.conditions[0].zStack.GetSize();
        // A round of one image starts and ends in the same place, so no step is priced: 200
        // read-out, 30 exposure and 1000 give 1230, which is 1 second.
        if (i == prevPoint && conditionCount == 1 && zCount == 1) {
            const CObCondition& x = point.conditions[0];
            return (ReadOutMs(x) + ExposureEstimateMs(ccdModel, unitExposure, x) + 1000) / 1000;
        }
        if (dishType == 1) {
            const CPointInfo& from = points[prevPoint];
            const int d = std::abs(point.pointDish - from.pointDish);
            if (d == 0) {
                total += 100;
            } else if (settings->AF_MODE) {
                const CObCondition& p = from.conditions[prevCondition];
                const CObCondition& c0 = point.conditions[0];
                total += ChangeMs(ccdModel, unitExposure, afCondition, p);
                total += 1000;
                total += d == 1 ? 3000 : d == 2 ? 5000 : d == 3 ? 7000 : 0;
                // The distance by way of Z 0: 500 and 1000 give 1500 * 1300 / 500 = 3900.
                total += (std::abs(p.pointZ) + std::abs(c0.pointZ)) * 1300 / 500;
                if (settings->AF_PITCH != 0)
                    total += 440 * (settings->AF_RANGE / settings->AF_PITCH);
                total += settings->AF_Z_STACK * 1300 / 500;
                total += 220;
                total += ChangeMs(ccdModel, unitExposure, c0, afCondition);
            } else if (from.pointDish >= 1 && from.pointDish <= 4 && point.pointDish >= 1 && point.pointDish <= 4) {
                // Dishes are passed in one direction, 4 being followed by 1: from 3 to 1 costs
                // 3000 + 7000 = 10000. The range check above makes sure that the loop reaches its
                // target.
                for (int dish = from.pointDish; dish != point.pointDish;) {
                    const bool wraps = dish == 4;
                    dish = wraps ? 1 : dish + 1;
                    total += wraps ? 7000 : 3000;
                }
            }
        }

        // Each condition has its own Z-stack: a condition with fewer planes is done after its last.
        int zMax = 0;
        for (const CObCondition& x : point.conditions)
            zMax = std::max(zMax, x.zStack.GetSize());
        // Kept per objective, so conditions sharing an objective count once per plane, with the
        // value of the last one.
        int readOut[3] = {0, 0, 0};
        std::vector<std::pair<int, int>> order;
        // With 2 conditions and 2 planes, setting 1 gives (0,0), (0,1), (1,0), (1,1); any other
        // gives (0,0), (1,0), (0,1), (1,1). The order matters because each step is priced from the
        // one before it.
        if (settings->ZSTACK_SEQUENCE == 1) {
            for (int k = 0; k < conditionCount; ++k)
                for (int z = 0; z < zMax; ++z)
                    order.emplace_back(k, z);
        } else {
            for (int z = 0; z < zMax; ++z)
                for (int k = 0; k < conditionCount; ++k)
                    order.emplace_back(k, z);
        }
        for (const auto& [k, z] : order) {
            const CObCondition& x = point.conditions[k];
            if (z >= x.zStack.GetSize())
                continue;
            if (x.objective >= 1 && x.objective <= 3)
                readOut[x.objective - 1] = ReadOutMs(x);
            total += StepMs(i, k, z, prevPoint, prevCondition, prevZ);
        }
        total += zCount * (readOut[0] + readOut[1] + readOut[2]);
    }
    // Rounds up with a margin: 2500 gives 3500 / 1000 + 1 = 4.
    return (total + 1000) / 1000 + 1;
}

// The direction is stored even when the ratios are not recomputed. Direction 1 gives FL2 / FL1,
// anything else the inverse; a zero denominator gives 0 instead of an infinite or undefined value.
void CExperimentDoc::ComputeRatios(int direction)
{
    win::LockGuard lock(m_lock);
    ratioDirection = direction;
    if (ratioRequest.channels != 6)
        return;
    for (CRatioValue& v : m_lists.ratioValues) {
        const double fl1 = v.fl1Mean;
        const double fl2 = v.fl2Mean;
        const double num = direction == 1 ? fl2 : fl1;
        const double den = direction == 1 ? fl1 : fl2;
        v.ratio = den != 0 ? num / den : 0.0;
    }
}
