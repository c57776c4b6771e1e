// The in-memory model of one experiment: header, filter set, schedule, points, rounds, samples,
// captured stills, marks, stimulations, ratio series, presets and the run status.
//
// Threads: the round worker appends rounds while the interface thread and other workers read the
// lists. The record lists are reached only through Lists(), which holds the document lock for as
// long as its access lives; the run flags are atomic and need no lock.
#pragma once

#include "CaptureImage.h"
#include "DividedDish.h"
#include "ExperimentInfo.h"
#include "FilterSettings.h"
#include "MarkInfo.h"
#include "ObCondition.h"
#include "PointInfo.h"
#include "RatioRequest.h"
#include "RatioValue.h"
#include "RecordArray.h"
#include "RoundInfo.h"
#include "RoundTextCache.h"
#include "StimulationInfo.h"
#include "TemperatureSample.h"
#include "TimeLapseSetting.h"

#include "win/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using CTimeLapseSettingArray = CRecordArray<CTimeLapseSetting>;
using CPointInfoArray = CRecordArray<CPointInfo>;
using CTemperatureSampleArray = CRecordArray<CTemperatureSample>;
using CCaptureImageArray = CRecordArray<CCaptureImage>;
using CMarkInfoArray = CRecordArray<CMarkInfo>;
using CStimulationInfoArray = CRecordArray<CStimulationInfo>;
using CRatioValueArray = CRecordArray<CRatioValue>;

using DocFlag = std::atomic<std::int32_t>;

// The record lists of a document, which a run grows while other threads read them.
struct CExperimentLists {
    CTimeLapseSettingArray timeLapseSettings;
    CPointInfoArray points;
    CRoundInfoArray rounds;
    CTemperatureSampleArray temperatureSamples;
    CCaptureImageArray captureImages;
    CMarkInfoArray marks;
    CStimulationInfoArray stimulations;
    CRatioValueArray ratioValues;
};

// The lists of one document with its lock held for as long as the access lives. Only the document
// makes one; it is neither copied nor moved, and the lists are reached only through a named access
// (never through the temporary), so a reference taken from it lives in the scope that holds the lock.
// The analysis cannot follow a lock handed out by value, so the access is the one place that takes
// and releases the lock unchecked; inside the document every use of the lists is checked.
template <typename Lists> class CListsAccess {
public:
    ~CListsAccess() TEVOK_NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    CListsAccess(const CListsAccess&) = delete;
    CListsAccess& operator=(const CListsAccess&) = delete;

    // False when a try found the lock held by another thread; the lists must not be touched then.
    explicit operator bool() const { return m_mutex != nullptr; }

    Lists* operator->() & { return m_lists; }
    Lists& operator*() & { return *m_lists; }
    Lists* operator->() && = delete;
    Lists& operator*() && = delete;

private:
    friend class CExperimentDoc;
    CListsAccess(win::RecursiveMutex& mutex, Lists& lists) TEVOK_NO_THREAD_SAFETY_ANALYSIS : m_mutex(&mutex),
                                                                                             m_lists(&lists)
    {
        mutex.lock();
    }
    CListsAccess(win::RecursiveMutex& mutex, Lists& lists, std::try_to_lock_t) TEVOK_NO_THREAD_SAFETY_ANALYSIS
        : m_mutex(&mutex),
          m_lists(&lists)
    {
        // Without the lock there are no lists to reach.
        if (!mutex.try_lock()) {
            m_mutex = nullptr;
            m_lists = nullptr;
        }
    }

    win::RecursiveMutex* m_mutex;
    Lists* m_lists;
};

// The main window's status window as the ratio series shows its progress there (message code 4:
// "Calculate (i/n)"). Called on the calculating thread.
class ICalculationStatus {
public:
    virtual ~ICalculationStatus() = default;
    virtual void ShowStatusWindow(int code) = 0;
    virtual void SetStatusMessage(int code, int done, int total) = 0;
    virtual void HideStatusWindow() = 0;
};

class CExperimentDoc {
public:
    CExperimentDoc();
    virtual ~CExperimentDoc();
    CExperimentDoc(const CExperimentDoc&) = delete;
    CExperimentDoc& operator=(const CExperimentDoc&) = delete;

    // The lists under the document lock. The lock is recursive: a holder may call the document's
    // own operations, which take it too.
    CListsAccess<CExperimentLists> Lists() TEVOK_NO_THREAD_SAFETY_ANALYSIS
    {
        return CListsAccess<CExperimentLists>(m_lock, m_lists);
    }
    CListsAccess<const CExperimentLists> Lists() const TEVOK_NO_THREAD_SAFETY_ANALYSIS
    {
        return CListsAccess<const CExperimentLists>(m_lock, m_lists);
    }
    // The lists only when no other thread holds the lock; test the access before use.
    CListsAccess<CExperimentLists> TryLists() TEVOK_NO_THREAD_SAFETY_ANALYSIS
    {
        return CListsAccess<CExperimentLists>(m_lock, m_lists, std::try_to_lock);
    }
    // Replaces every member by the other document's, under both locks.
    void CopyFrom(const CExperimentDoc& other);
    // The same, taking the other document's lists instead of copying them.
    void TakeFrom(CExperimentDoc& other);

    std::int32_t GetTotalDuration() const;
    // The plan is a stream when it has a block with a stream time, at most one point, and that
    // point at most one condition of at most one plane.
    static bool IsStreamPlan(const CExperimentLists& lists);
    // Rounds the schedule describes; in a stream plan, the frames its blocks stream.
    int GetTotalRounds() const;
    // The time from start to end once the run has ended, else the planned duration ("%dh %02dm %02ds").
    std::string GetTotalTimeText() const;
    void StartNewTimeLapse();
    std::string GetImageBaseName(int pointNumber, const CObCondition& condition) const;
    std::string GetBlurImageBaseName(int pointNumber, const CObCondition& condition) const;
    void DeleteExperimentFiles();
    void ClearPresetFixedZ();
    int GetMoveKind(int point, int condition, int z) const;
    int FindRoundAtOrAfter(std::int32_t t) const;
    int FindRoundAtOrBefore(std::int32_t t) const;
    int GetSlotChannel(int channel) const { return filterSettings.GetSlotChannel(channel); }

    int AddPoint(CPointInfo& point);
    std::string GetPointName(int index, bool withDish) const;
    int AppendRound(const CRoundInfo& round);

    // The expected duration of one round of the time-lapse, in seconds; 0 without executed points.
    int EstimateRoundSeconds() const;
    // The expected duration of the capture of Z index z of condition k of point i, in milliseconds,
    // coming from the step (prevPoint, prevCondition, prevZ), which then becomes this step.
    int EstimateStepMs(int i, int k, int z, int& prevPoint, int& prevCondition, int& prevZ) const;

    // The ratios of the series from its means, when the request holds both channels (direction 1:
    // FL2 / FL1, otherwise FL1 / FL2); a zero divisor gives 0. The direction is kept either way.
    void ComputeRatios(int direction);
    // The FL1 and FL2 means of point `point` (from 1), plane and objective over the rounds, on the
    // point's current ROI of that objective or the whole image, then their ratios. A request equal
    // to the last completed one continues where it stopped. Stops between rounds when statusBusy or
    // abortCalculation is set. Returns the number of values, 0 when nothing could be computed.
    // Runs on a worker: the lock is held only to copy records and store results, never over a read.
    int CalcRatioSeries(int point, int zPlane, int objective, int direction, ICalculationStatus* status);
    // The point's mix tones of each objective set from the auto levels of round `round`'s focus-plane
    // frames (round and point from 1), and the round noted as their source. Defined with the image
    // computations (tevok_imageops), which it needs.
    void AutoToneFromRound(int round, int point);
    int AppendTemperatureSample(const CTemperatureSample& sample);

    // The path of a name stored in the experiment file (image base names and the like, "\" as
    // separator), below the folder of the experiment file. False for a name that would lead
    // outside it: absolute, with a drive letter, or with a ".." part.
    bool ResolveStoredName(const std::string& storedName, std::string& path) const;

    // 1 when the file was written, 0 otherwise; the old file stays whole on failure. With rounds,
    // 0 also when the experiment's folder exists and the copy in it could not be written (the file
    // itself is then already replaced).
    // The lock is held only while the records are read; the text is formatted after it is released,
    // and rounds unchanged since the last save reuse their text.
    int SaveExperiment(const std::string& path, int withRounds);
    // Called on the saving thread when a save has taken the lock, and when it has released it with
    // the text still to be made. For tests and measurements; an empty function removes it.
    enum class SaveStage { Locked, Unlocked };
    void SetSaveHookForTest(std::function<void(SaveStage)> hook);
    int SaveChannelSettings(const std::string& path, int objective, int channel, int live);
    void LoadPresets(const std::string& settingsPath);
    // One replacement of the file; false (last error set) when it could not be read or replaced.
    bool SavePresets(const std::string& settingsPath) const;

    CExperimentInfo info;
    CFilterSettings filterSettings;
    CDividedDish dividedDish;
    std::int32_t mode = 1;
    std::int32_t modeLive = 1;
    std::int32_t presetLevel[3][3][2];
    CObCondition presets[3][3][2];
    CObCondition levelPresets[3][3][3];
    CObCondition afCondition;
    CObCondition afBinCondition;
    std::int64_t timeLoggingStart;
    std::int64_t timeTimelapseStart;
    std::int64_t timeTimelapseFinish;
    std::atomic<std::int32_t> nextRoundTime{0};
    DocFlag currentRound{0};
    std::uint64_t diskFreeAtStart = 0;
    DocFlag captureImagesChanged{0};
    DocFlag statusSaturation{0};
    DocFlag statusRunning{0};
    DocFlag statusPause{0};
    DocFlag statusAbort{0};
    DocFlag statusBusy{0};
    DocFlag statusFinish{0};
    DocFlag statusBlurCorrection{0};
    DocFlag abortCalculation{0};
    CRatioRequest ratioRequest;
    CRatioRequest lastRatioRequest;
    std::int32_t ratioDirection = 0;
    std::int32_t nosepieceType = 0;
    std::int32_t dishType = 0;
    std::int32_t ccdModel = ModelKS3HNcC2;
    std::int32_t zStackSequence = 0;
    std::int32_t appVersions;

private:
    template <typename Source, typename SourceLists>
    void AssignFrom(Source& other, SourceLists&& lists) TEVOK_REQUIRES(m_lock, other.m_lock);
    std::int32_t TotalDuration() const TEVOK_REQUIRES(m_lock);
    std::string PointName(int index, bool withDish) const TEVOK_REQUIRES(m_lock);
    int StepMs(int i, int k, int z, int& prevPoint, int& prevCondition, int& prevZ) const TEVOK_REQUIRES(m_lock);
    std::string ImageBaseName(int pointNumber, const CObCondition& condition) const;
    bool ResolveName(const std::string& storedName, std::string& path) const;
    void NotifySave(SaveStage stage) TEVOK_EXCLUDES(m_saveHookMutex);
    int SaveWithTexts(const std::string& path, int withRounds, CRoundTextCache& texts) TEVOK_REQUIRES(texts.Mutex());

    // Recursive: the document's own operations take it while a caller holds an access.
    mutable win::RecursiveMutex m_lock;
    CExperimentLists m_lists TEVOK_GUARDED_BY(m_lock);
    // The text of the rounds saved last; kept by the document, never copied with it.
    std::unique_ptr<CRoundTextCache> m_roundTexts;
    win::Mutex m_saveHookMutex;
    std::function<void(SaveStage)> m_saveHook TEVOK_GUARDED_BY(m_saveHookMutex);
};
