#include "ExperimentDoc.h"
#include "IcsImageFile.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using tevok::test::SandboxDir;

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;

// One point on objective 1 with a Ph condition that the rounds never captured and FL1 and FL2
// conditions that they did, 8 x 4 pixels, one plane; the sets live in the test's own folder.
void BuildDoc(CExperimentDoc& doc, const std::string& name, int rounds)
{
    const std::string folder = SandboxDir() + "/" + name + "/";
    std::filesystem::create_directories(folder + name);
    doc.info.filePath = folder + name + ".cex";
    auto lists = doc.Lists();
    CPointInfo info;
    for (int ch = 1; ch <= 3; ++ch) {
        CObCondition c;
        c.objective = 1;
        c.filter = ch;
        c.width = kWidth;
        c.height = kHeight;
        c.zStack.Add(CZStackEntry(0));
        info.conditions.Add(c);
        TransformParam tone;
        tone.Histogram = 1;
        tone.HistogramLow = 77;
        info.mixTones.Add(tone);
    }
    lists->points.Add(info);
    for (int r = 0; r < rounds; ++r) {
        CRoundInfo round;
        CRoundPoint rp;
        for (int ch = 2; ch <= 3; ++ch) {
            CRoundImage image;
            image.condition = info.conditions[ch - 1];
            image.filename = name + "\\" + name + "_1_20";
            rp.images.Add(image);
        }
        round.points.Add(rp);
        lists->rounds.Add(round);
    }
}

// Writes one frame per channel and round; `sample(channel, round, i)` is the 12-bit value of pixel i.
template <typename Sample> void WriteFrames(CExperimentDoc& doc, int rounds, Sample sample)
{
    CIcsImageFile ics(&doc);
    for (int r = 1; r <= rounds; ++r) {
        for (int ch = 2; ch <= 3; ++ch) {
            CIcsImageFile::Frame f(kWidth * kHeight);
            for (int i = 0; i < kWidth * kHeight; ++i)
                f[i] = static_cast<std::uint16_t>(sample(ch, r, i) << 4);
            ics.GetBufferSlot(1, ch) = f;
        }
        ASSERT_EQ(ics.WriteRound(r, 1, 1, 0), 1) << "round " << r;
    }
}

} // namespace

TEST(DocumentImages, AutoToneTakesTheLevelsOfTheRoundsFrames)
{
    CExperimentDoc doc;
    BuildDoc(doc, "autotone", 2);
    // Round 2: FL1 pixel i has the 8-bit grey 10 + i / 4 (10..17); FL2 is flat at grey 40. With 32
    // pixels neither tail leaves out a pixel, so the levels are the darkest and brightest grey.
    WriteFrames(doc, 2, [](int ch, int r, int i) { return r == 1 ? 5 * 16 : ch == 2 ? (10 + i / 4) * 16 : 40 * 16; });

    doc.AutoToneFromRound(3, 1);
    doc.AutoToneFromRound(2, 2);
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->points[0].mixRound[0], 0) << "a round or point out of range changes nothing";
    }

    doc.AutoToneFromRound(2, 1);
    auto lists = doc.Lists();
    const CPointInfo& p = lists->points[0];
    EXPECT_EQ(p.mixRound[0], 2);
    EXPECT_EQ(p.mixRound[1], 2);
    EXPECT_EQ(p.mixTones[0].HistogramLow, 77) << "Ph was not captured: its tone stays";
    EXPECT_EQ(p.mixTones[1].Histogram, 1);
    EXPECT_EQ(p.mixTones[1].HistogramLow, 10);
    EXPECT_EQ(p.mixTones[1].HistogramHigh, 17);
    EXPECT_EQ(p.mixTones[1].HistogramMin, 0);
    EXPECT_EQ(p.mixTones[1].HistogramMax, 255);
    // A flat frame makes no range; the auto levels then give the full scale.
    EXPECT_EQ(p.mixTones[2].Histogram, 1);
    EXPECT_EQ(p.mixTones[2].HistogramLow, 0);
    EXPECT_EQ(p.mixTones[2].HistogramHigh, 255);
}
