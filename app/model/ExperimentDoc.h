// The in-memory model of one experiment: header, filter set, schedule, points, rounds, samples,
// captured stills, marks, stimulations, ratio series, presets and the run status.
//
// Threads: the round worker appends rounds while the interface thread and other workers read the
// lists. Every mutation of a record list and every read of one from a thread that does not own the
// change holds Lock(); the run flags are atomic and need no lock.
#pragma once

#include "CaptureImage.h"
#include "ExperimentInfo.h"
#include "MarkInfo.h"
#include "ObCondition.h"
#include "PointInfo.h"
#include "RecordArray.h"
#include "RoundInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

using CTimeLapseSettingArray = CRecordArray<CTimeLapseSetting>;
using CPointInfoArray = CRecordArray<CPointInfo>;
using CTemperatureSampleArray = CRecordArray<CTemperatureSample>;
using CCaptureImageArray = CRecordArray<CCaptureImage>;
using CMarkInfoArray = CRecordArray<CMarkInfo>;
using CStimulationInfoArray = CRecordArray<CStimulationInfo>;
using CRatioValueArray = CRecordArray<CRatioValue>;

using DocFlag = std::atomic<std::int32_t>;

class CRoundTextCache;

class CExperimentDoc
{
public:
    CExperimentDoc();
    virtual ~CExperimentDoc();
    CExperimentDoc(const CExperimentDoc&) = delete;
    CExperimentDoc& operator=(const CExperimentDoc&) = delete;

    // Recursive: the document's own operations take it too.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_lock); }
    // The lock when no other thread holds it; check owns_lock().
    std::unique_lock<std::recursive_mutex> TryLock() const { return std::unique_lock(m_lock, std::try_to_lock); }
    // Replaces every member by the other document's, under both locks.
    void CopyFrom(const CExperimentDoc& other);
    // The same, taking the other document's lists instead of copying them.
    void TakeFrom(CExperimentDoc& other);

    std::int32_t GetTotalDuration() const;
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
    int AppendTemperatureSample(const CTemperatureSample& sample);

    // The path of a name stored in the experiment file (image base names and the like, "\" as
    // separator), below the folder of the experiment file. False for a name that would lead
    // outside it: absolute, with a drive letter, or with a ".." part.
    bool ResolveStoredName(const std::string& storedName, std::string& path) const;

    // 1 when the file was written, 0 otherwise; the old file stays whole on failure.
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
    CTimeLapseSettingArray timeLapseSettings;
    CPointInfoArray points;
    CRoundInfoArray rounds;
    CTemperatureSampleArray temperatureSamples;
    CCaptureImageArray captureImages;
    CMarkInfoArray marks;
    CStimulationInfoArray stimulations;
    CRatioValueArray ratioValues;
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
    template <typename Source>
    void AssignFrom(Source&& other);
    void NotifySave(SaveStage stage);

    mutable std::recursive_mutex m_lock;
    // The text of the rounds saved last; kept by the document, never copied with it.
    std::unique_ptr<CRoundTextCache> m_roundTexts;
    std::mutex m_saveHookMutex;
    std::function<void(SaveStage)> m_saveHook;
};
