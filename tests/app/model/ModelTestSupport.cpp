/*
 * Builds a densely filled experiment document, turns a document into the text of its saved file,
 * and runs xmllint on a file. The builder sets the plain fields first, then fills the lists behind
 * doc.Lists(), with the points added before the rounds because the rounds are derived from the
 * points already in the list.
 */
#include "ModelTestSupport.h"

#include "OutsideTools.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fields not passed here, such as light and expTime, keep the constructor's values until the
// caller sets them. The stack gets one entry per listed z, in the order given.
CObCondition Condition(int objective, int filter, int pointZ, std::initializer_list<int> zs)
{
    CObCondition c;
    c.objective = objective;
    c.filter = filter;
    c.pointZ = pointZ;
    for (int z : zs)
        c.zStack.Add(CZStackEntry(z));
    return c;
}

// All arguments are int, so a swapped pair still compiles: low and high come before min and max,
// as in 10, 200, 5, 250.
TransformParam Tone(int channel, int enabled, int low, int high, int min, int max)
{
    TransformParam t;
    t.channel = channel;
    t.Histogram = enabled;
    t.HistogramLow = low;
    t.HistogramHigh = high;
    t.HistogramMin = min;
    t.HistogramMax = max;
    return t;
}

} // namespace

void FillRichDocument(CExperimentDoc& doc)
{
    // Hex escapes give the bytes above 0x7F explicitly, so the text does not depend on the
    // encoding of this source file.
    doc.info.experimenter = "J\xC3\xBCrgen \xE5\xB1\xB1\xE7\x94\xB0";
    doc.info.experiment = "HeLa \"drift\" & <GFP>";
    doc.info.cell = "HeLa";
    doc.info.usePh = 1;
    doc.info.useFL2 = 1;
    doc.info.useNosepieceM = 1;
    doc.info.useNosepieceH = 1;
    CFilterSettings& f = doc.filterSettings;
    f.name[0] = "Phase";
    f.name[1] = "GFP";
    f.name[2] = "mCherry";
    f.color[0] = 0;
    f.color[1] = 2;
    f.color[2] = 3;
    f.useCustom[1] = 1;
    f.colorCustom[0] = 0xFFFFFF;
    f.colorCustom[1] = 0x00FF80;
    f.colorCustom[2] = 0x123456;
    f.dm[0] = f.ex[0] = f.ba[0] = 0;
    f.dm[1] = 505;
    f.ex[1] = 470;
    f.ba[1] = 515;
    f.dm[2] = 585;
    f.ex[2] = 560;
    f.ba[2] = 610;

    doc.statusSaturation = 1;
    doc.statusRunning = 1;
    doc.statusAbort = 1;
    doc.statusFinish = 1;
    doc.statusBlurCorrection = 1;
    doc.currentRound = 2;
    doc.timeLoggingStart = 1700000000;
    doc.timeTimelapseStart = 1700000100;
    doc.timeTimelapseFinish = 1700090000;
    doc.nosepieceType = 1;
    doc.dishType = 1;
    doc.ccdModel = 12;
    doc.zStackSequence = 1;
    doc.appVersions = 2030405;

    doc.dividedDish.enabled = 1;
    doc.dividedDish.drawWideField = 0;
    doc.dividedDish.pointX = 3000;
    doc.dividedDish.pointY = 3100;
    doc.dividedDish.angle = 0.125;
    doc.dividedDish.name[0] = "control";
    doc.dividedDish.name[3] = "drug";

    auto lists = doc.Lists();
    for (auto [interval, rounds, state, stream] : {std::tuple{600, 3, 2, 0}, std::tuple{3600, 2, 1, 30}}) {
        CTimeLapseSetting s;
        s.interval = interval;
        s.rounds = rounds;
        s.roundState = state;
        s.streamTime = stream;
        lists->timeLapseSettings.Add(s);
    }
    for (auto [round, comment] : {std::pair{2, "division"}, std::pair{5, ""}}) {
        CMarkInfo m;
        m.round = round;
        m.comment = comment;
        lists->marks.Add(m);
    }
    CStimulationInfo stim;
    stim.time = 1700003600;
    stim.comment = "added drug\nline two";
    lists->stimulations.Add(stim);

    CPointInfo p1;
    p1.pointExec = 0;
    p1.pointX = 100;
    p1.pointY = 200;
    p1.pointZ = 300;
    p1.pointDish = 1;
    p1.comment = "first & <only>";
    CObCondition c0 = Condition(1, 1, 300, {300});
    c0.light = 200;
    c0.expTime = 25;
    c0.gain = 3;
    c0.detailedgain = 2.5;
    c0.resolution = 3;
    CObCondition c1 = Condition(2, 2, -50, {-60, -50, -40});
    c1.light = 4;
    c1.expTime = 20;
    c1.detailedTime = 750;
    c1.detailedgain = 46.0;
    c1.resolution = 5;
    c1.width = 1000;
    c1.height = 700;
    c1.zstack_registration = 1;
    c1.zstack_focus = 2;
    p1.conditions.Add(c0);
    p1.conditions.Add(c1);
    p1.tones.Add(Tone(1, 1, 10, 200, 5, 250));
    p1.tones.Add(Tone(2, 0, 0, 255, 0, 255));
    p1.mixTones.Add(Tone(1, 0, 1, 2, 3, 4));
    p1.mixTones.Add(Tone(2, 1, 20, 30, 0, 255));
    p1.mixRound[0] = 3;
    p1.mixRound[2] = 1;
    CObROI r;
    r.left = 1;
    r.top = 2;
    r.right = 30;
    r.bottom = 40;
    p1.rois[0].Add(r);
    // List 0 gets two rectangles that differ only in right, 30 and 31, list 2 gets one, and list 1
    // stays without any.
    r.right = 31;
    p1.rois[0].Add(r);
    p1.rois[2].Add(r);
    p1.currentRoi[0] = 1;
    p1.currentRoi[2] = 0;

    CPointInfo p2;
    p2.pointX = 6290;
    p2.pointY = 0;
    p2.pointZ = -12000;
    CObCondition c2 = Condition(3, 3, -12000, {-12000});
    c2.light = 6;
    c2.expTime = 39;
    c2.gain = 22;
    c2.detailedTime = 30000;
    c2.resolution = 0;
    p2.conditions.Add(c2);
    p2.tones.Add(Tone(3, 0, 0, 255, 0, 255));
    p2.mixTones.Add(Tone(3, 0, 0, 255, 0, 255));
    lists->points.Add(p1);
    lists->points.Add(p2);

    // Round 0 records both points and round 1 only the first, so the rounds differ in length. Skip
    // and streamBlock take opposite values: 0 and 1 in round 0, 1 and 0 in round 1.
    for (int round = 0; round < 2; ++round) {
        CRoundInfo info;
        info.roundStartTime = round * 3600;
        info.roundScheduleTime = round * 3500;
        info.roundSkip = round;
        info.streamBlock = 1 - round;
        for (int p = 0; p < (round == 0 ? 2 : 1); ++p) {
            const CPointInfo& point = lists->points[p];
            CRoundPoint rp;
            rp.pointExec = point.pointExec;
            rp.pointX = point.pointX;
            rp.pointY = point.pointY;
            rp.pointZ = point.pointZ;
            rp.pointDish = point.pointDish;
            for (int j = 0; j < point.conditions.GetSize(); ++j) {
                CRoundImage image;
                image.condition = point.conditions[j];
                // Only the first point's second condition has more than one stack entry; the size
                // check keeps index 1 in range for the others.
                if (image.condition.zStack.GetSize() > 1)
                    image.condition.zStack[1].saturation = 1;
                // Point and condition count from one, the condition in tens: p = 0, j = 1 gives
                // run\run_1_20. The round is not part of the name, so both rounds repeat the same
                // names.
                image.filename = "run\\run_" + std::to_string(p + 1) + "_" + std::to_string(10 * (j + 1));
                image.saturation = j;
                image.time = 1700000100 + round * 3600 + j;
                rp.images.Add(image);
            }
            info.points.Add(rp);
        }
        lists->rounds.Add(info);
    }
}

// Every call reuses one path, so the file is emptied first and text from an earlier call cannot
// pass for this one. A failed save marks the test as failed, but the function still returns what
// the file holds.
std::string SavedText(CExperimentDoc& doc)
{
    const std::string path = tevok::test::SandboxDir() + "/snapshot/snapshot.cex";
    tevok::test::WriteFileText(path, "");
    EXPECT_EQ(doc.SaveExperiment(path, 1), 1);
    return tevok::test::ReadFileText(path);
}

int XmlLint(const std::string& path)
{
    if (const testing::AssertionResult tool = tevok::test::NeedTool("xmllint"); !tool) {
        ADD_FAILURE() << tool.message();
        return -1;
    }
    // The result is the status from std::system, where 0 means xmllint accepted the file. --nonet
    // keeps the check off the network, and the quotes let the path contain spaces.
    const std::string command = "xmllint --noout --nonet '" + path + "' 2>&1";
    return std::system(command.c_str());
}
