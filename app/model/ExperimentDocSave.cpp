// The experiment file (".cex") and the channel-settings file as the document writes them.
#include "ExperimentDoc.h"
#include "ExperimentTextFields.h"
#include "RoundTextCache.h"
#include "XmlValue.h"
#include "XmlWriter.h"

#include "NameTables.h"
#include "PathUtil.h"

#include "win/Files.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

using experiment_text::kChannelSuffix;
using experiment_text::WriterSink;

// SaveWithTexts builds the end tag it looks for from this name, and the file handler accepts no
// other root.
constexpr char kRootName[] = "tevokTimeLapsLog";

// What the file writes before the rounds, copied under the lock and written without it.
struct HeadRecords {
    CExperimentInfo info;
    CFilterSettings filterSettings;
    // The order is that of experiment_text::kStatus, because WriteHead pairs name and value by
    // index. CopyHead has to fill the array in the same order.
    std::int32_t status[7];
    std::int32_t currentRound;
    std::int64_t timeLoggingStart;
    std::int64_t timeTimelapseStart;
    std::int64_t timeTimelapseFinish;
    std::int32_t nosepieceType;
    std::int32_t dishType;
    std::int32_t ccdModel;
    std::int32_t zStackSequence;
    std::int32_t appVersions;
    CDividedDish dividedDish;
    CTimeLapseSettingArray timeLapseSettings;
    CMarkInfoArray marks;
    CStimulationInfoArray stimulations;
    // The rounds are not copied here, as the text cache collects those that changed.
    CPointInfoArray points;
};

// The caller must hold the document lock. The values are matched to the fields of HeadRecords by
// position, so a field added or moved there needs the same change here.
HeadRecords CopyHead(const CExperimentDoc& d, const CExperimentLists& lists)
{
    return HeadRecords{d.info,
                       d.filterSettings,
                       {d.statusSaturation, d.statusRunning, d.statusPause, d.statusAbort, d.statusBusy, d.statusFinish,
                        d.statusBlurCorrection},
                       d.currentRound,
                       d.timeLoggingStart,
                       d.timeTimelapseStart,
                       d.timeTimelapseFinish,
                       d.nosepieceType,
                       d.dishType,
                       d.ccdModel,
                       d.zStackSequence,
                       d.appVersions,
                       d.dividedDish,
                       lists.timeLapseSettings,
                       lists.marks,
                       lists.stimulations,
                       lists.points};
}

// The prefix tells the two tones of a condition apart: "tone_" for its own and "mix_tone_" for the
// mixed image. The handler reads them back under these full names.
void WriteTone(CXmlWriter& w, const std::string& prefix, const TransformParam& t)
{
    w.WriteBool(prefix + "enabled", t.Histogram == 1);
    w.WriteInt(prefix + "low", t.HistogramLow);
    w.WriteInt(prefix + "high", t.HistogramHigh);
    w.WriteInt(prefix + "min", t.HistogramMin);
    w.WriteInt(prefix + "max", t.HistogramMax);
}

// The document up to the rounds; the root is left for the caller to end.
bool WriteHead(CXmlWriter& w, const HeadRecords& h)
{
    if (!w.StartElement(kRootName, "Version", "2.0"))
        return false;

    const CExperimentInfo& info = h.info;
    w.StartElement("timeLapseLog");
    w.WriteElement("incubationLogFile", info.GetTemperatureLogPath(false));
    w.WriteElement("experimenter", info.experimenter);
    w.WriteElement("experiment", info.experiment);
    w.WriteElement("cell", info.cell);
    w.WriteBool("usePh", info.usePh);
    w.WriteBool("useFL1", info.useFL1);
    w.WriteBool("useFL2", info.useFL2);
    w.WriteBool("useNosepieceL", info.useNosepieceL);
    w.WriteBool("useNosepieceM", info.useNosepieceM);
    w.WriteBool("useNosepieceH", info.useNosepieceH);
    const CFilterSettings& f = h.filterSettings;
    for (int c = 0; c < 3; ++c)
        w.WriteElement(std::string("name") + kChannelSuffix[c], f.name[c]);
    for (int c = 0; c < 3; ++c)
        w.WriteInt(std::string("color") + kChannelSuffix[c], f.color[c]);
    for (int c = 0; c < 3; ++c)
        w.WriteBool(std::string("useCustom") + kChannelSuffix[c], f.useCustom[c]);
    // The colour is written as a signed int, and the handler casts it back to COLORREF.
    for (int c = 0; c < 3; ++c)
        w.WriteInt(std::string("colorCustom") + kChannelSuffix[c], static_cast<int>(f.colorCustom[c]));
    // These three settings are written for the two fluorescence channels alone, so index 0 is left
    // out; the handler likewise takes them for c > 0 alone.
    w.WriteInt("dmFL1", f.dm[1]);
    w.WriteInt("dmFL2", f.dm[2]);
    w.WriteInt("exFL1", f.ex[1]);
    w.WriteInt("exFL2", f.ex[2]);
    w.WriteInt("baFL1", f.ba[1]);
    w.WriteInt("baFL2", f.ba[2]);
    w.EndElement("timeLapseLog");

    w.StartElement("timeLapseStatus");
    for (int i = 0; i < 7; ++i)
        w.WriteBool(experiment_text::kStatus[i], h.status[i]);
    w.WriteInt("currentRound", h.currentRound);
    w.WriteTime("timeLoggingStart", h.timeLoggingStart);
    w.WriteTime("timeTimelapseStart", h.timeTimelapseStart);
    w.WriteTime("timeTimelapseFinish", h.timeTimelapseFinish);
    w.WriteInt("nosepieceType", h.nosepieceType);
    w.WriteInt("dishType", h.dishType);
    w.WriteInt("ccdModel", h.ccdModel);
    w.WriteInt("zStackSequence", h.zStackSequence);
    w.WriteInt("appVersions", h.appVersions);
    w.EndElement("timeLapseStatus");

    const CDividedDish& dish = h.dividedDish;
    w.StartElement("dividedDish");
    w.WriteBool("enabled", dish.enabled);
    w.WriteBool("drawWideField", dish.drawWideField);
    w.WriteInt("pointX", dish.pointX);
    w.WriteInt("pointY", dish.pointY);
    w.WriteElement("angle", FormatFixed(dish.angle, 6));
    for (int q = 0; q < 4; ++q)
        w.WriteElement(experiment_text::kQuadrant[q], dish.name[q]);
    w.EndElement("dividedDish");

    // Round numbers run on across the blocks: blocks of 10 and 5 rounds are written as 1 to 10 and
    // 11 to 15. The handler does not read these two numbers back and relies on the order of the
    // blocks.
    int roundNo = 1;
    for (const CTimeLapseSetting& s : h.timeLapseSettings) {
        w.StartElement("timeLapseSetting");
        w.WriteInt("rounds", s.rounds);
        w.WriteInt("roundNoFrom", roundNo);
        w.WriteInt("roundNoTo", roundNo + s.rounds - 1);
        w.WriteInt("interval", s.interval);
        w.WriteInt("roundState", s.roundState);
        w.WriteInt("streamTime", s.streamTime);
        w.EndElement("timeLapseSetting");
        roundNo += s.rounds;
    }
    for (const CMarkInfo& m : h.marks) {
        w.StartElement("markInfo");
        w.WriteInt("round", m.round);
        w.WriteElement("comment", m.comment);
        w.EndElement("markInfo");
    }
    for (const CStimulationInfo& s : h.stimulations) {
        w.StartElement("stimulationInfo");
        w.WriteTime("time", s.time);
        w.WriteElement("comment", s.comment);
        w.EndElement("stimulationInfo");
    }

    WriterSink sink(w);
    // Stands in when a point has fewer tones than conditions, so that every condition is written
    // with a full set of tone values.
    const TransformParam noTone;
    for (int p = 0; p < h.points.GetSize(); ++p) {
        const CPointInfo& point = h.points[p];
        w.StartElement("pointInfo");
        w.WriteInt("pointNo", p + 1);
        w.WriteInt("pointX", point.pointX);
        w.WriteInt("pointY", point.pointY);
        w.WriteInt("pointZ", point.pointZ);
        // Optional values are left out when they hold nothing, and the reader then keeps the
        // default of a new record.
        if (point.pointDish > 0)
            w.WriteInt("pointDish", point.pointDish);
        w.WriteBool("pointExec", point.pointExec);
        if (!point.comment.empty())
            w.WriteElement("comment", point.comment);
        for (int i = 0; i < point.conditions.GetSize(); ++i) {
            const CObCondition& c = point.conditions[i];
            w.StartElement("obSettings");
            w.StartElement("obCondition");
            experiment_text::EmitConditionValues(sink, c, GetObjectiveName(c.objective, h.nosepieceType));
            // A size of 0 means it is not known. The reader likewise ignores sizes that are not
            // positive.
            if (c.width > 0)
                w.WriteInt("width", c.width);
            if (c.height > 0)
                w.WriteInt("height", c.height);
            w.WriteInt("pointZ", c.pointZ);
            WriteTone(w, "tone_", i < point.tones.GetSize() ? point.tones[i] : noTone);
            WriteTone(w, "mix_tone_", i < point.mixTones.GetSize() ? point.mixTones[i] : noTone);
            experiment_text::EmitZStack(sink, c, false);
            w.EndElement("obCondition");
            w.EndElement("obSettings");
        }
        w.StartElement("obMIX");
        for (int o = 0; o < 3; ++o)
            w.WriteInt("nosepiece" + std::to_string(o + 1), point.mixRound[o]);
        w.EndElement("obMIX");
        for (int o = 0; o < 3; ++o) {
            // The objective is written from 1 to 3 as an attribute, and ObjectiveIndex turns it
            // back into the array index. The order of the areas matters, because on loading the
            // last one of an objective becomes its current one.
            for (const CObROI& r : point.rois[o]) {
                w.StartElement("obROI", "nosepiece", std::to_string(o + 1));
                w.WriteInt("left", r.left);
                w.WriteInt("top", r.top);
                w.WriteInt("right", r.right);
                w.WriteInt("bottom", r.bottom);
                w.EndElement("obROI");
            }
        }
        w.EndElement("pointInfo");
    }
    return true;
}

} // namespace

void CExperimentDoc::SetSaveHookForTest(std::function<void(SaveStage)> hook)
{
    win::LockGuard lock(m_saveHookMutex);
    m_saveHook = std::move(hook);
}

void CExperimentDoc::NotifySave(SaveStage stage)
{
    // The hook is copied and then called without its mutex, so a hook may itself set another hook
    // without blocking. At the Locked stage it still runs while SaveWithTexts holds the document
    // lock.
    std::function<void(SaveStage)> hook;
    {
        win::LockGuard lock(m_saveHookMutex);
        hook = m_saveHook;
    }
    if (hook)
        hook(stage);
}

// Returns 1 on success and 0 on failure. With withRounds 0 the file gets the part before the
// rounds and the end of the root, and no copy is written beside the image sets.
int CExperimentDoc::SaveExperiment(const std::string& path, int withRounds)
{
    // A save on another thread has the cache: this one formats its rounds afresh rather than wait,
    // since its caller may hold the document lock that the other save still needs.
    // A plain try_lock rather than a guard: the thread-safety analysis follows it into the branch.
    CRoundTextCache& cache = *m_roundTexts;
    if (cache.Mutex().try_lock()) {
        // Since no guard owns this mutex, each way out has to unlock it, including an exception
        // from the save. A return added in between would leave the cache locked for good.
        int saved = 0;
        try {
            saved = SaveWithTexts(path, withRounds, cache);
        } catch (...) {
            cache.Mutex().unlock();
            throw;
        }
        cache.Mutex().unlock();
        return saved;
    }
    // This cache starts empty, so all rounds are formatted for this one save and then dropped. Its
    // mutex is taken because SaveWithTexts expects the mutex of its cache to be held.
    CRoundTextCache ownTexts;
    win::LockGuard ownLock(ownTexts.Mutex());
    return SaveWithTexts(path, withRounds, ownTexts);
}

// Copies the records under the document lock, formats them without it, then joins the head, the
// texts of the rounds and the end tag into one file. The caller must hold the mutex of texts from
// start to end, as the pieces written last point into the cache.
int CExperimentDoc::SaveWithTexts(const std::string& path, int withRounds, CRoundTextCache& texts)
{
    if (withRounds)
        texts.CheckContext();

    // Under the lock only the records are read: a copy of the small part before the rounds, and
    // the code of each round that differs from the cache.
    std::optional<HeadRecords> head;
    CRoundTextCache::Changes changes;
    {
        // Head and changed rounds are taken under a single hold of the lock, so both show the same
        // state of the document. Two separate holds could pair an old head with newer rounds.
        win::LockGuard lock(m_lock);
        NotifySave(SaveStage::Locked);
        head.emplace(CopyHead(*this, m_lists));
        // The nosepiece type is read under the same lock, as the names of the objectives in the
        // text depend on it.
        if (withRounds)
            changes = texts.Collect(m_lists.rounds, nosepieceType);
    }
    NotifySave(SaveStage::Unlocked);

    CXmlWriter w;
    if (!w.Initialize() || !w.StartDocument() || !WriteHead(w, *head))
        return 0;
    std::string headText;
    // WriteHead leaves the root open, and the text taken here is expected to have it closed. The
    // check further down confirms that before anything is cut off.
    if (!w.TakeText(headText))
        return 0;
    // The collected changes are turned into text here, after the lock is released, so a long
    // series does not hold up the threads that need the document.
    if (withRounds && !texts.Apply(std::move(changes)))
        return 0;

    // The writer closes the root with its end tag, never as an empty tag, so the rounds go just
    // before that tag.
    const std::string rootEnd = std::string("</") + kRootName + ">";
    // The size is compared first so that the subtraction cannot wrap around. Text with any other
    // ending fails the save before a file is touched.
    if (headText.size() < rootEnd.size() ||
        headText.compare(headText.size() - rootEnd.size(), rootEnd.size(), rootEnd) != 0)
        return 0;
    // The views own no text: headText, rootEnd and the cache must stay unchanged until the second
    // write below is done.
    std::vector<std::string_view> pieces;
    pieces.reserve(texts.GetSize() + 2);
    // The head without its end tag comes first, then one piece for each round, then the end tag.
    // That makes two pieces besides the rounds, as reserved above.
    pieces.emplace_back(headText.data(), headText.size() - rootEnd.size());
    if (withRounds)
        for (std::size_t r = 0; r < texts.GetSize(); ++r)
            pieces.emplace_back(texts.GetText(r));
    pieces.emplace_back(rootEnd);

    // The main file is written before the copy. If the copy then fails, the result is 0 although
    // the main file already holds the new state.
    if (!CXmlWriter::SaveTextReplacing(path, pieces))
        return 0;
    if (withRounds) {
        // The copy beside the image sets, which exports and the image-set tools read. Before the
        // first image set there is no such folder and nothing to copy beside; once there is, a copy
        // that cannot be written fails the save.
        const std::string native = win::NativePath(path);
        // For a file run.cex in a folder data, the title is "run", the image folder is data/run
        // and the copy becomes data/run/run.cex.
        const std::string title = RemoveExtension(native, true);
        const std::string folder = GetFolderOfPath(native) + title;
        const DWORD attributes = GetFileAttributes(folder.c_str());
        // A plain file with the folder's name does not count as the folder, so no copy is tried
        // then.
        const bool folderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (folderExists && !CXmlWriter::SaveTextReplacing(folder + "/" + title + ".cex", pieces))
            return 0;
    }
    return 1;
}

// An objective or channel of 0 stands for all three. Objective 2 with channel 0 writes three
// conditions, those of channels 1, 2 and 3 at objective 2. A nonzero live picks the live presets.
int CExperimentDoc::SaveChannelSettings(const std::string& path, int objective, int channel, int live)
{
    CXmlWriter w;
    if (!w.Initialize() || !w.StartDocument())
        return 0;
    if (!w.StartElement("tevokChannelSettings", "Version", "1.0"))
        return 0;
    w.StartElement("obSettings");
    WriterSink sink(w);
    {
        // The lock covers the reading of the presets and the formatting, and is released before
        // the file is written.
        win::LockGuard lock(m_lock);
        for (int o = 1; o <= 3; ++o) {
            if (objective != 0 && objective != o)
                continue;
            for (int c = 1; c <= 3; ++c) {
                if (channel != 0 && channel != c)
                    continue;
                // The channel and objective come from the preset's place in the table, not its fields.
                CObCondition p = presets[o - 1][c - 1][live ? 1 : 0];
                // The preset was copied, so setting the filter here leaves the document's table
                // unchanged.
                p.filter = c;
                w.StartElement("obCondition");
                experiment_text::EmitConditionValues(sink, p, GetObjectiveName(o, nosepieceType));
                w.EndElement("obCondition");
            }
        }
    }
    w.EndElement("obSettings");
    w.EndElement("tevokChannelSettings");
    if (!w.SaveToFile(path))
        return 0;
    w.Uninitialize();
    return 1;
}
