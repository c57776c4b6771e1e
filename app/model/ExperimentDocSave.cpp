// The experiment file (".cex") and the channel-settings file as the document writes them.
#include "ExperimentDoc.h"
#include "XmlValue.h"
#include "XmlWriter.h"

#include "NameTables.h"
#include "PathUtil.h"

#include "win/Files.h"

namespace {

const char* const kChannelSuffix[3] = {"Ph", "FL1", "FL2"};

void WriteConditionValues(CXmlWriter& w, const CObCondition& c, int nosepieceType)
{
    w.WriteFilter(c.filter);
    w.WriteElement("objective", GetObjectiveName(c.objective, nosepieceType));
    w.WriteInt("light", c.light);
    w.WriteElement("expTime", GetExposureName(c.expTime));
    if (c.detailedTime > 0)
        w.WriteInt("detailedTime", c.detailedTime);
    w.WriteInt("gain", c.gain);
    w.WriteElement("detailedgain", FormatFixed(c.detailedgain, 2));
    w.WriteElement("resolution", GetResolutionName(c.resolution));
}

void WriteZStack(CXmlWriter& w, const CObCondition& c, bool withSaturation)
{
    if (c.zStack.GetSize() <= 1)
        return;
    for (const CZStackEntry& e : c.zStack) {
        w.StartElement("obZStack");
        w.WriteInt("zstack", e.zstack);
        if (withSaturation && e.saturation)
            w.WriteBool("saturation", 1);
        w.EndElement("obZStack");
    }
    w.WriteInt("zstack_registration", c.zstack_registration);
    w.WriteInt("zstack_focus", c.zstack_focus);
}

void WriteTone(CXmlWriter& w, const std::string& prefix, const TransformParam& t)
{
    w.WriteBool(prefix + "enabled", t.Histogram == 1);
    w.WriteInt(prefix + "low", t.HistogramLow);
    w.WriteInt(prefix + "high", t.HistogramHigh);
    w.WriteInt(prefix + "min", t.HistogramMin);
    w.WriteInt(prefix + "max", t.HistogramMax);
}

} // namespace

bool CExperimentDoc::WriteExperiment(CXmlWriter& w, int withRounds) const
{
    if (!w.StartElement("tevokTimeLapsLog", "Version", "2.0"))
        return false;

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
    const CFilterSettings& f = filterSettings;
    for (int c = 0; c < 3; ++c)
        w.WriteElement(std::string("name") + kChannelSuffix[c], f.name[c]);
    for (int c = 0; c < 3; ++c)
        w.WriteInt(std::string("color") + kChannelSuffix[c], f.color[c]);
    for (int c = 0; c < 3; ++c)
        w.WriteBool(std::string("useCustom") + kChannelSuffix[c], f.useCustom[c]);
    for (int c = 0; c < 3; ++c)
        w.WriteInt(std::string("colorCustom") + kChannelSuffix[c], static_cast<int>(f.colorCustom[c]));
    w.WriteInt("dmFL1", f.dm[1]);
    w.WriteInt("dmFL2", f.dm[2]);
    w.WriteInt("exFL1", f.ex[1]);
    w.WriteInt("exFL2", f.ex[2]);
    w.WriteInt("baFL1", f.ba[1]);
    w.WriteInt("baFL2", f.ba[2]);
    w.EndElement("timeLapseLog");

    w.StartElement("timeLapseStatus");
    w.WriteBool("statusSaturation", statusSaturation);
    w.WriteBool("statusRunning", statusRunning);
    w.WriteBool("statusPause", statusPause);
    w.WriteBool("statusAbort", statusAbort);
    w.WriteBool("statusBusy", statusBusy);
    w.WriteBool("statusFinish", statusFinish);
    w.WriteBool("statusBlurCorrection", statusBlurCorrection);
    w.WriteInt("currentRound", currentRound);
    w.WriteTime("timeLoggingStart", timeLoggingStart);
    w.WriteTime("timeTimelapseStart", timeTimelapseStart);
    w.WriteTime("timeTimelapseFinish", timeTimelapseFinish);
    w.WriteInt("nosepieceType", nosepieceType);
    w.WriteInt("dishType", dishType);
    w.WriteInt("ccdModel", ccdModel);
    w.WriteInt("zStackSequence", zStackSequence);
    w.WriteInt("appVersions", appVersions);
    w.EndElement("timeLapseStatus");

    w.StartElement("dividedDish");
    w.WriteBool("enabled", dividedDish.enabled);
    w.WriteBool("drawWideField", dividedDish.drawWideField);
    w.WriteInt("pointX", dividedDish.pointX);
    w.WriteInt("pointY", dividedDish.pointY);
    w.WriteElement("angle", FormatFixed(dividedDish.angle, 6));
    static const char* const kQuadrant[4] = {"nameFirst", "nameSecond", "nameThird", "nameFourth"};
    for (int q = 0; q < 4; ++q)
        w.WriteElement(kQuadrant[q], dividedDish.name[q]);
    w.EndElement("dividedDish");

    int roundNo = 1;
    for (const CTimeLapseSetting& s : timeLapseSettings) {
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
    for (const CMarkInfo& m : marks) {
        w.StartElement("markInfo");
        w.WriteInt("round", m.round);
        w.WriteElement("comment", m.comment);
        w.EndElement("markInfo");
    }
    for (const CStimulationInfo& s : stimulations) {
        w.StartElement("stimulationInfo");
        w.WriteTime("time", s.time);
        w.WriteElement("comment", s.comment);
        w.EndElement("stimulationInfo");
    }

    const TransformParam noTone;
    for (int p = 0; p < points.GetSize(); ++p) {
        const CPointInfo& point = points[p];
        w.StartElement("pointInfo");
        w.WriteInt("pointNo", p + 1);
        w.WriteInt("pointX", point.pointX);
        w.WriteInt("pointY", point.pointY);
        w.WriteInt("pointZ", point.pointZ);
        if (point.pointDish > 0)
            w.WriteInt("pointDish", point.pointDish);
        w.WriteBool("pointExec", point.pointExec);
        if (!point.comment.empty())
            w.WriteElement("comment", point.comment);
        for (int i = 0; i < point.conditions.GetSize(); ++i) {
            const CObCondition& c = point.conditions[i];
            w.StartElement("obSettings");
            w.StartElement("obCondition");
            WriteConditionValues(w, c, nosepieceType);
            if (c.width > 0)
                w.WriteInt("width", c.width);
            if (c.height > 0)
                w.WriteInt("height", c.height);
            w.WriteInt("pointZ", c.pointZ);
            WriteTone(w, "tone_", i < point.tones.GetSize() ? point.tones[i] : noTone);
            WriteTone(w, "mix_tone_", i < point.mixTones.GetSize() ? point.mixTones[i] : noTone);
            WriteZStack(w, c, false);
            w.EndElement("obCondition");
            w.EndElement("obSettings");
        }
        w.StartElement("obMIX");
        for (int o = 0; o < 3; ++o)
            w.WriteInt("nosepiece" + std::to_string(o + 1), point.mixRound[o]);
        w.EndElement("obMIX");
        for (int o = 0; o < 3; ++o) {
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

    if (withRounds) {
        for (const CRoundInfo& round : rounds) {
            w.StartElement("roundInfo");
            w.WriteInt("roundStartTime", round.roundStartTime);
            w.WriteInt("roundScheduleTime", round.roundScheduleTime);
            w.WriteBool("roundSkip", round.roundSkip);
            w.WriteBool("streamBlock", round.streamBlock);
            for (int p = 0; p < round.points.GetSize(); ++p) {
                const CRoundPoint& rp = round.points[p];
                w.StartElement("pointInfo");
                w.WriteInt("pointNo", p + 1);
                w.WriteInt("pointX", rp.pointX);
                w.WriteInt("pointY", rp.pointY);
                w.WriteInt("pointZ", rp.pointZ);
                if (rp.pointDish > 0)
                    w.WriteInt("pointDish", rp.pointDish);
                w.WriteBool("pointExec", rp.pointExec);
                for (const CRoundImage& image : rp.images) {
                    w.StartElement("obSettings");
                    w.WriteElement("filename", image.filename);
                    if (image.saturation)
                        w.WriteBool("saturation", 1);
                    w.WriteTime("time", image.time);
                    w.StartElement("obCondition");
                    WriteConditionValues(w, image.condition, nosepieceType);
                    w.WriteInt("pointZ", image.condition.pointZ);
                    WriteZStack(w, image.condition, true);
                    w.EndElement("obCondition");
                    w.EndElement("obSettings");
                }
                w.EndElement("pointInfo");
            }
            w.EndElement("roundInfo");
        }
    }
    return w.EndElement("tevokTimeLapsLog") == 1;
}

int CExperimentDoc::SaveExperiment(const std::string& path, int withRounds)
{
    CXmlWriter w;
    if (!w.Initialize() || !w.StartDocument())
        return 0;
    {
        // The text is built under the lock; the disk is written without it.
        auto lock = Lock();
        if (!WriteExperiment(w, withRounds))
            return 0;
    }
    if (!w.SaveToFile(path))
        return 0;
    if (withRounds) {
        // The copy beside the image sets: its outcome does not decide the save.
        const std::string native = win::NativePath(path);
        const std::string title = RemoveExtension(native, true);
        w.WriteCopy(GetFolderOfPath(native) + title + "/" + title + ".cex");
    }
    w.Uninitialize();
    return 1;
}

int CExperimentDoc::SaveChannelSettings(const std::string& path, int objective, int channel, int live)
{
    CXmlWriter w;
    if (!w.Initialize() || !w.StartDocument())
        return 0;
    if (!w.StartElement("tevokChannelSettings", "Version", "1.0"))
        return 0;
    w.StartElement("obSettings");
    {
        auto lock = Lock();
        for (int o = 1; o <= 3; ++o) {
            if (objective != 0 && objective != o)
                continue;
            for (int c = 1; c <= 3; ++c) {
                if (channel != 0 && channel != c)
                    continue;
                const CObCondition& p = presets[o - 1][c - 1][live ? 1 : 0];
                w.StartElement("obCondition");
                w.WriteFilter(c);
                w.WriteElement("objective", GetObjectiveName(o, nosepieceType));
                w.WriteInt("light", p.light);
                w.WriteElement("expTime", GetExposureName(p.expTime));
                if (p.detailedTime > 0)
                    w.WriteInt("detailedTime", p.detailedTime);
                w.WriteInt("gain", p.gain);
                w.WriteElement("detailedgain", FormatFixed(p.detailedgain, 2));
                w.WriteElement("resolution", GetResolutionName(p.resolution));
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
