/*
 * Channel settings go to XML through CExperimentDoc::SaveChannelSettings or as hand-written text,
 * come back through CXmlFileReader::LoadChannelSettings, and both the returned count and the
 * caller's table are checked. The hand-written files bring in out-of-range values, unknown
 * objectives, cut-off text and a foreign root. The presets table counts objective and channel from
 * 0, while a condition's objective and filter count from 1, so presets[1][2] belongs to objective
 * 2, filter 3. The tests share one folder and keep apart by file name.
 */
#include "ExperimentDoc.h"
#include "XmlFileReader.h"
#include "XmlWriter.h"

#include "NameTables.h"
#include "TestSandbox.h"

#include "ui/DialogService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

std::string PathOf(const std::string& name)
{
    std::filesystem::create_directories(SandboxDir() + "/channels");
    return SandboxDir() + "/channels/" + name;
}

// Each search starts one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The body goes in unescaped, so it has to be well-formed XML by itself.
std::string OneCondition(const std::string& body)
{
    return std::string(kXmlDeclaration) + "<tevokChannelSettings Version=\"1.0\"><obSettings><obCondition>" + body +
        "</obCondition></obSettings></tevokChannelSettings>";
}

} // namespace

// Objective and channel are passed counted from 1, with 0 standing for all of them, while the
// third number is used directly as the last presets index.
TEST(ChannelSettings, SavesTheChosenPresetsInObjectiveThenChannelOrder)
{
    CExperimentDoc doc;
    // This is the preset that the arguments 2, 3, 1 pick. With its detailedTime at 0, the expected
    // text holds expTime and no detailedTime element.
    doc.presets[1][2][1].detailedTime = 0;
    const std::string one = PathOf("one.xml");
    ASSERT_EQ(doc.SaveChannelSettings(one, 2, 3, 1), 1);
    EXPECT_EQ(ReadFileText(one),
              std::string(kXmlDeclaration) +
                  "<tevokChannelSettings Version=\"1.0\"><obSettings><obCondition><filter>fl2</filter>"
                  "<objective>" +
                  GetObjectiveName(2, 0) + "</objective><light>3</light><expTime>" + GetExposureName(20) +
                  "</expTime><gain>0</gain><detailedgain>1.00</detailedgain>"
                  "<resolution>" +
                  GetResolutionName(4) +
                  "</resolution></obCondition></obSettings>"
                  "</tevokChannelSettings>");

    const std::string all = PathOf("all.xml");
    ASSERT_EQ(doc.SaveChannelSettings(all, 0, 0, 0), 1);
    const std::string text = ReadFileText(all);
    EXPECT_EQ(Count(text, "<obCondition>"), 9);
    // Each search starts behind the previous hit, so a condition that is present but out of order
    // is not found.
    std::size_t at = 0;
    for (int o = 1; o <= 3; ++o) {
        for (const char* f : {"ph", "fl1", "fl2"}) {
            const std::string expected = std::string("<filter>") + f + "</filter><objective>" + GetObjectiveName(o, 0);
            const std::size_t next = text.find(expected, at);
            // Has to stop the test before at moves on: npos + 1 wraps to 0 and would restart the
            // search at the top.
            ASSERT_NE(next, std::string::npos) << expected;
            at = next + 1;
        }
    }
}

TEST(ChannelSettings, ReadsIntoTheTableUpToItsCapacity)
{
    CExperimentDoc doc;
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            // The nine gains 0 to 8 all differ, so a swapped or skipped entry shows. The detailed
            // gains 1.25, 2.25 and 3.25 are exact in a double.
            doc.presets[o][c][0].gain = o * 3 + c;
            doc.presets[o][c][0].detailedgain = 1.25 + o;
        }
    const std::string path = PathOf("nine.xml");
    ASSERT_EQ(doc.SaveChannelSettings(path, 0, 0, 0), 1);

    CObCondition nine[9];
    ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, nine, 9, doc), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // Entry 5, for example, is presets[1][2] and reads back as objective 2, filter 3.
        const CObCondition& preset = doc.presets[i / 3][i % 3][0];
        EXPECT_EQ(nine[i].objective, i / 3 + 1);
        EXPECT_EQ(nine[i].filter, i % 3 + 1);
        EXPECT_EQ(nine[i].gain, preset.gain);
        EXPECT_EQ(nine[i].detailedgain, preset.detailedgain);
        EXPECT_EQ(nine[i].detailedTime, preset.detailedTime);
        EXPECT_EQ(nine[i].expTime, preset.expTime);
        EXPECT_EQ(nine[i].light, preset.light);
        EXPECT_EQ(nine[i].resolution, preset.resolution);
    }
    // A table smaller than the file is filled to its end and no further. Entries 0 to 2 take
    // objective 1, so entry 3 is the first of objective 2.
    CObCondition four[4];
    EXPECT_EQ(CXmlFileReader::LoadChannelSettings(path, four, 4, doc), 4);
    EXPECT_EQ(four[3].objective, 2);
}

TEST(ChannelSettings, ValuesOutsideTheirRangeAreIgnoredOrClamped)
{
    using Check = std::function<void(const CObCondition&)>;
    // The model matters because the upper limit of detailedgain depends on it: 50 is cut to 45.99
    // for model 8 but to 46.0 for model 12. A gain of 23 is not cut to a limit but ends as 0.
    const struct {
        const char* name;
        std::string body;
        int model;
        Check check;
    } cases[] = {
        {"gain 23, light 0", "<gain>23</gain><light>0</light>", 8,
         [](const CObCondition& c) {
             EXPECT_EQ(c.gain, 0);
             EXPECT_EQ(c.light, 1);
         }},
        {"detailedTime 0", "<detailedTime>0</detailedTime>", 8,
         [](const CObCondition& c) { EXPECT_EQ(c.detailedTime, 1); }},
        {"detailedgain 0.5", "<detailedgain>0.5</detailedgain>", 8,
         [](const CObCondition& c) { EXPECT_EQ(c.detailedgain, 1.0); }},
        {"detailedgain 50", "<detailedgain>50</detailedgain>", 8,
         [](const CObCondition& c) { EXPECT_DOUBLE_EQ(c.detailedgain, 45.99); }},
        {"detailedgain 50, cooled", "<detailedgain>50</detailedgain>", 12,
         [](const CObCondition& c) { EXPECT_DOUBLE_EQ(c.detailedgain, 46.0); }},
        {"tone", "<tone>1</tone><filter>FL1</filter>", 8,
         [](const CObCondition& c) {
             EXPECT_EQ(c.tone, 8);
             // Lower-case fl1 reads as filter 2, so a 1 here shows that FL1 was not taken for it.
             EXPECT_EQ(c.filter, 1) << "letter case of the channel matters";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("values.xml");
        // A known objective has to be present, since a condition with an unknown one is dropped.
        WriteFileText(path, OneCondition("<objective>20x</objective>" + c.body));
        CExperimentDoc doc;
        doc.ccdModel = c.model;
        CObCondition table[1];
        // Differs from both the file's 1 and the expected 8, so the 8 can only come from the read.
        table[0].tone = 5;
        ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 1, doc), 1);
        c.check(table[0]);
    }
}

// The second condition lands in entry 0, where the first was started. Objective 2 and gain 9 are
// its own; filter 3 is left from the dropped condition's fl2, because the second names no filter.
TEST(ChannelSettings, AConditionWithAnUnknownObjectiveIsDroppedAndItsEntryReused)
{
    const std::string path = PathOf("unknown.xml");
    WriteFileText(path,
                  std::string(kXmlDeclaration) +
                      "<tevokChannelSettings><obSettings>"
                      "<obCondition><filter>fl2</filter><objective>5</objective><gain>7</gain></obCondition>"
                      "<obCondition><objective>40x</objective><gain>9</gain></obCondition>"
                      "</obSettings></tevokChannelSettings>");
    CExperimentDoc doc;
    CObCondition table[2];
    ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 2, doc), 1);
    EXPECT_EQ(table[0].objective, 2);
    EXPECT_EQ(table[0].gain, 9);
    EXPECT_EQ(table[0].filter, 3) << "fields set before the objective stay";
    EXPECT_EQ(table[1].gain, 0);
}

// Filter and gain stand before the unknown objective here, so they are already read when the
// condition is dropped. With no further condition to take them over, they must not show up in the
// caller's table.
TEST(ChannelSettings, ADroppedLastConditionLeavesTheEntriesBeyondTheCountUntouched)
{
    const std::string path = PathOf("dropped-last.xml");
    WriteFileText(path,
                  std::string(kXmlDeclaration) +
                      "<tevokChannelSettings><obSettings>"
                      "<obCondition><objective>20x</objective><gain>4</gain></obCondition>"
                      "<obCondition><filter>fl2</filter><gain>7</gain><objective>5</objective></obCondition>"
                      "</obSettings></tevokChannelSettings>");
    CExperimentDoc doc;
    CObCondition table[3];
    table[1].gain = 11;
    table[1].light = 42;
    table[2].gain = 12;
    const CObCondition before1 = table[1];
    const CObCondition before2 = table[2];
    ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 3, doc), 1);
    EXPECT_EQ(table[0].gain, 4);
    EXPECT_TRUE(table[1] == before1) << "filter " << table[1].filter << ", gain " << table[1].gain;
    EXPECT_TRUE(table[2] == before2);
}

TEST(ChannelSettings, ABrokenFileReadsNothingAndLeavesTheTable)
{
    // Has to exist before the load, so that the error message is answered and counted here.
    ui::ScopedTestAnswerer answerer;
    const std::string path = PathOf("broken.xml");
    // Even without the declaration the text is 151 characters long, so keeping 150 always cuts
    // into the root's closing tag or earlier.
    WriteFileText(path, OneCondition("<objective>20x</objective><gain>4</gain>").substr(0, 150));
    CExperimentDoc doc;
    CObCondition table[1];
    table[0].gain = 11;
    EXPECT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 1, doc), 0);
    EXPECT_EQ(table[0].gain, 11);
    EXPECT_EQ(answerer->MessageTexts().size(), 1u);

    WriteFileText(path,
                  std::string(kXmlDeclaration) +
                      "<other><obSettings><obCondition><gain>4</gain></obCondition></obSettings></other>");
    EXPECT_EQ(CXmlFileReader::LoadChannelSettings(path, table, 1, doc), 0) << "another root stores nothing";
    EXPECT_EQ(table[0].gain, 11);
}
