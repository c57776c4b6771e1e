/*
 * Saves documents as XML, loads them again and compares the result with the source, with the raw
 * text or with hand-written files. The second argument of SaveExperiment decides whether rounds
 * are written, and that of LoadExperiment whether the whole experiment or just its settings are
 * read; both return 1 on success and 0 on failure. Small inputs come from MiniFile, full ones from
 * FillRichDocument. Tests that touch the process-wide commit hook or time zone hold an object that
 * restores it. Message boxes are caught by a ScopedTestAnswerer where their number matters.
 */
#include "ModelTestSupport.h"
#include "XmlFileReader.h"
#include "XmlWriter.h"

#include "TestSandbox.h"

#include "ui/DialogService.h"
#include "win/Clock.h"
#include "win/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// Creates the folder with its missing parents and returns it with a trailing slash, so that a file
// name can simply be appended. Calling it again for an existing folder does no harm.
std::string Folder(const std::string& name)
{
    const std::string folder = SandboxDir() + "/" + name + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

// The search goes on one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa". For whole tags this makes no difference.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A small experiment file with one setting block and one point of one condition; the pieces
// given replace the defaults of their element.
struct MiniFile {
    std::string header = "<namePh>Ph</namePh>";
    std::string status = "<ccdModel>8</ccdModel>";
    std::string block = "<rounds>3</rounds><interval>60</interval>";
    std::string condition = "<filter>fl1</filter><objective>20x</objective>";
    // Goes after the point and before the end of the root, the place for rounds, marks or further
    // setting blocks.
    std::string extra;

    std::string Text() const
    {
        return std::string(kXmlDeclaration) + "<tevokTimeLapsLog Version=\"2.0\"><timeLapseLog>" + header +
            "</timeLapseLog><timeLapseStatus>" + status + "</timeLapseStatus><timeLapseSetting>" + block +
            "</timeLapseSetting><pointInfo><pointX>10</pointX><obSettings><obCondition>" + condition +
            "</obCondition></obSettings></pointInfo>" + extra + "</tevokTimeLapsLog>";
    }
};

// Pins the time zone for one test and restores the one before.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string because the pointer from getenv need not stay
        // valid once setenv changes the variable.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library's local time functions may keep using the zone they loaded earlier until
        // tzset reads TZ again.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set is removed again rather than set to an empty text, since the
        // C library treats the two differently.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// The commit hook belongs to the process, not to a document. Without this reset a test that stops
// at a failed ASSERT would leave its hook behind and make saves in later tests fail or exit.
struct HookReset {
    ~HookReset() { win::AtomicFile::SetCommitHookForTest(nullptr); }
};

} // namespace

TEST(ExperimentFile, EveryFieldAndValueFormRoundTrips)
{
    ui::ScopedTestAnswerer answerer;
    CExperimentDoc source;
    FillRichDocument(source);
    const std::string path = Folder("roundtrip") + "run.cex";
    WriteFileText(path, "");
    ASSERT_EQ(source.SaveExperiment(path, 1), 1);
    const int lint = XmlLint(path);
    // A negative result gives no verdict on the file, so the check is skipped instead of failing
    // the test.
    if (lint >= 0) {
        EXPECT_EQ(lint, 0) << "xmllint rejects the file";
    }

    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, read, 1), 1);
    EXPECT_TRUE(answerer->MessageTexts().empty());
    // Loading sets filePath to the file that was read, so the source gets the same path before the
    // info texts are compared.
    source.info.filePath = path;

    using Get = std::function<std::string(const CExperimentDoc&)>;
    // Turns a pointer to a number member into a getter that returns its text. Flags and numbers
    // can then share one table with the joined texts, and a mismatch prints both values under the
    // field's name.
    auto n = [](auto member) { return Get([member](const CExperimentDoc& d) { return std::to_string(d.*member); }); };
    const struct {
        const char* field;
        Get get;
    } fields[] = {
        {"info (texts, use flags, path)",
         [](const CExperimentDoc& d) {
             const CExperimentInfo& i = d.info;
             return i.experimenter + "|" + i.experiment + "|" + i.cell + "|" + i.filePath + "|" +
                 std::to_string(i.usePh) + std::to_string(i.useFL1) + std::to_string(i.useFL2) +
                 std::to_string(i.useNosepieceL) + std::to_string(i.useNosepieceM) + std::to_string(i.useNosepieceH) +
                 std::to_string(i.useExperimentFolder);
         }},
        {"status flags",
         [](const CExperimentDoc& d) {
             return std::to_string(d.statusSaturation) + std::to_string(d.statusRunning) +
                 std::to_string(d.statusPause) + std::to_string(d.statusAbort) + std::to_string(d.statusBusy) +
                 std::to_string(d.statusFinish) + std::to_string(d.statusBlurCorrection);
         }},
        {"currentRound", [](const CExperimentDoc& d) { return std::to_string(d.currentRound); }},
        {"timeLoggingStart", n(&CExperimentDoc::timeLoggingStart)},
        {"timeTimelapseStart", n(&CExperimentDoc::timeTimelapseStart)},
        {"timeTimelapseFinish", n(&CExperimentDoc::timeTimelapseFinish)},
        {"nosepieceType", n(&CExperimentDoc::nosepieceType)},
        {"dishType", n(&CExperimentDoc::dishType)},
        {"ccdModel", n(&CExperimentDoc::ccdModel)},
        {"zStackSequence", n(&CExperimentDoc::zStackSequence)},
        {"appVersions", n(&CExperimentDoc::appVersions)},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(f.get(read), f.get(source));
    }
    EXPECT_TRUE(read.filterSettings == source.filterSettings);
    EXPECT_TRUE(read.dividedDish == source.dividedDish);
    // The two accesses lock two different documents, so they can be held side by side. Sizes are
    // asserted before the loops because an index past the end of the shorter list would be
    // invalid.
    auto r = read.Lists();
    auto s = source.Lists();
    EXPECT_TRUE(r->timeLapseSettings == s->timeLapseSettings);
    EXPECT_TRUE(r->marks == s->marks);
    EXPECT_TRUE(r->stimulations == s->stimulations);
    ASSERT_EQ(r->points.GetSize(), s->points.GetSize());
    for (int i = 0; i < r->points.GetSize(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_TRUE(r->points[i] == s->points[i]);
    }
    ASSERT_EQ(r->rounds.GetSize(), s->rounds.GetSize());
    for (int i = 0; i < r->rounds.GetSize(); ++i) {
        SCOPED_TRACE(testing::Message() << "round " << i);
        EXPECT_TRUE(r->rounds[i] == s->rounds[i]);
    }
}

TEST(ExperimentFile, IsUtf8WithTheRootOnTheDeclarationLine)
{
    CExperimentDoc doc;
    FillRichDocument(doc);
    const std::string path = Folder("form") + "form.cex";
    doc.info.filePath = path;
    ASSERT_EQ(doc.SaveExperiment(path, 1), 1);
    const std::string text = ReadFileText(path);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: nothing, not even a line break, may stand between declaration and root.
    EXPECT_EQ(text.rfind(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><tevokTimeLapsLog Version=\"2.0\">", 0),
              0u);
    // Text outside ASCII is stored as plain UTF-8 bytes, not as numeric character references.
    EXPECT_NE(text.find("<experimenter>J\xC3\xBCrgen \xE5\xB1\xB1\xE7\x94\xB0</experimenter>"), std::string::npos);
    EXPECT_NE(text.find("<incubationLogFile>form\\form.csv</incubationLogFile>"), std::string::npos);
    // Number formats are part of the file form: the gain has two decimals and the angle six.
    EXPECT_NE(text.find("<detailedgain>2.50</detailedgain>"), std::string::npos);
    EXPECT_NE(text.find("<angle>0.125000</angle>"), std::string::npos);
    EXPECT_NE(text.find("<filter>fl1</filter>"), std::string::npos);
    EXPECT_NE(text.find("<roundNoFrom>4</roundNoFrom><roundNoTo>5</roundNoTo>"), std::string::npos);
    EXPECT_NE(text.find("<obROI nosepiece=\"3\">"), std::string::npos);
    // A condition with a single Z entry gets no obZStack element. The reader makes up for it by
    // building one entry from the condition's pointZ.
    EXPECT_EQ(Count(text, "<obZStack>"), 3 + 3 + 3) << "only conditions with more than one entry";
    EXPECT_EQ(Count(text, "<saturation>TRUE</saturation>"), 2 + 2) << "saturated images and image Z entries";
    EXPECT_EQ(Count(text, "\n"), 1) << "one line; the only line feed is inside a comment";
    EXPECT_NE(text.find("<comment>added drug\r\nline two</comment>"), std::string::npos);
    // Saving does not create the folder named after the experiment. It puts a copy there only if
    // the folder exists, and a missing file reads as empty text here.
    EXPECT_EQ(ReadFileText(Folder("form") + "form/form.cex"), "") << "no experiment folder, no copy";
}

// An XML parser turns a raw CR LF into a single LF but leaves the reference &#13; alone. A line
// feed is therefore written as CR LF and a carriage return as &#13;. The value a, CR, LF, b
// becomes a&#13; CR LF b in the file; reading keeps the referenced CR, folds the raw pair into LF
// and gives the same value back.
TEST(ExperimentFile, LineBreaksInTextsAreStoredAsCrLfAndReadBackAsWritten)
{
    const struct {
        const char* value;
        const char* stored;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"a\r\nb", "a&#13;\r\nb"},
        {"a\rb", "a&#13;b"},
    };
    CExperimentDoc doc;
    {
        auto lists = doc.Lists();
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            CMarkInfo mark;
            // Each mark needs a round of its own, because the reader keeps just the first mark of
            // a round.
            mark.round = i + 1;
            mark.comment = cases[i].value;
            lists->marks.Add(mark);
        }
    }
    const std::string path = Folder("linebreaks") + "run.cex";
    ASSERT_EQ(doc.SaveExperiment(path, 0), 1);
    const std::string text = ReadFileText(path);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, read, 1), 1);
    auto lists = read.Lists();
    ASSERT_EQ(lists->marks.GetSize(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        // PrintToString shows the line breaks as escapes, so the trace names the case on one
        // readable line.
        SCOPED_TRACE(testing::PrintToString(std::string(cases[i].value)));
        EXPECT_NE(text.find(std::string("<comment>") + cases[i].stored + "</comment>"), std::string::npos);
        EXPECT_EQ(lists->marks[i].comment, cases[i].value);
    }
}

TEST(ExperimentFile, SavingWithRoundsCopiesTheFileIntoTheExperimentFolder)
{
    CExperimentDoc doc;
    FillRichDocument(doc);
    const std::string folder = Folder("copy");
    // The placeholder is there so that the folder run/ exists; without that folder no copy would
    // be made.
    WriteFileText(folder + "run/placeholder", "");
    // A save without rounds writes the main file but no copy, even though the folder exists. The
    // save with rounds below must leave two files with equal text.
    ASSERT_EQ(doc.SaveExperiment(folder + "run.cex", 0), 1);
    EXPECT_EQ(Count(ReadFileText(folder + "run.cex"), "<roundInfo>"), 0);
    EXPECT_FALSE(FileExists(folder + "run/run.cex"));
    ASSERT_EQ(doc.SaveExperiment(folder + "run.cex", 1), 1);
    EXPECT_EQ(Count(ReadFileText(folder + "run.cex"), "<roundInfo>"), 2);
    EXPECT_EQ(ReadFileText(folder + "run/run.cex"), ReadFileText(folder + "run.cex"));
}

TEST(ExperimentFile, ACopyThatCannotBeWrittenIntoTheExperimentFolderFailsTheSave)
{
    HookReset reset;
    CExperimentDoc doc;
    FillRichDocument(doc);
    const std::string folder = Folder("copy-fails");
    WriteFileText(folder + "run/run.cex", "old copy");
    // The hook receives the path of the temporary file, and returning false makes that commit
    // fail. Matching on /copy-fails/run/ hits the copy and lets the main file through.
    win::AtomicFile::SetCommitHookForTest(
        [](const std::string& temp) { return temp.find("/copy-fails/run/") == std::string::npos; });
    // A result of 0 does not mean that nothing was written: the main file already has the new text
    // with its two rounds, while the copy keeps its old one. Saving again once the cause is gone
    // brings both into line.
    EXPECT_EQ(doc.SaveExperiment(folder + "run.cex", 1), 0);
    EXPECT_EQ(Count(ReadFileText(folder + "run.cex"), "<roundInfo>"), 2) << "the file itself is written";
    EXPECT_EQ(ReadFileText(folder + "run/run.cex"), "old copy");

    win::AtomicFile::SetCommitHookForTest(nullptr);
    EXPECT_EQ(doc.SaveExperiment(folder + "run.cex", 1), 1);
    EXPECT_EQ(ReadFileText(folder + "run/run.cex"), ReadFileText(folder + "run.cex"));
}

TEST(ExperimentFile, AFailedOrInterruptedSaveLeavesThePreviousFileWhole)
{
    HookReset reset;
    CExperimentDoc doc;
    FillRichDocument(doc);
    const std::string path = Folder("crash") + "run.cex";
    ASSERT_EQ(doc.SaveExperiment(path, 0), 1);
    const std::string before = ReadFileText(path);
    // The change makes the new text differ from the old one, so a file that was replaced after all
    // would show up in the comparison.
    doc.info.experimenter = "changed";

    win::AtomicFile::SetCommitHookForTest([](const std::string&) { return false; });
    EXPECT_EQ(doc.SaveExperiment(path, 0), 0) << "a failed write is reported";
    EXPECT_EQ(ReadFileText(path), before);

    // The writer dies after the new text reached the disk and before the rename.
    win::AtomicFile::SetCommitHookForTest([](const std::string&) -> bool { _exit(7); });
    // EXPECT_EXIT runs the save in a child process, so the exit does not end the test program. The
    // file on disk is shared, and the parent can check what the child left behind.
    EXPECT_EXIT(doc.SaveExperiment(path, 0), testing::ExitedWithCode(7), "");
    EXPECT_EQ(ReadFileText(path), before);
    CExperimentDoc read;
    EXPECT_EQ(CXmlFileReader::LoadExperiment(path, read, 1), 1);
}

// The reader follows the encoding named in the declaration and hands out UTF-8: the four Shift_JIS
// bytes of the name come back as six bytes, three for each character.
TEST(ExperimentFile, FilesFromTheOriginalSystemInShiftJisOpen)
{
    const std::string path = Folder("sjis") + "old.cex";
    WriteFileText(path,
                  "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?><tevokTimeLapsLog Version=\"2.0\">"
                  "<timeLapseLog><experimenter>\x8E\x52\x93\x63</experimenter></timeLapseLog></tevokTimeLapsLog>");
    CExperimentDoc doc;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 1);
    EXPECT_EQ(doc.info.experimenter, "\xE5\xB1\xB1\xE7\x94\xB0");
}

TEST(ExperimentFile, RefusedOrBrokenFilesLeaveTheDocumentAsItWas)
{
    CExperimentDoc rich;
    FillRichDocument(rich);
    const std::string good = Folder("broken") + "good.cex";
    ASSERT_EQ(rich.SaveExperiment(good, 1), 1);
    // This text serves as the source for the truncated case. The cut lies 40 characters after the
    // start of the first roundInfo, so the points have gone by before the error appears; a reader
    // that added them as it went would leave them in the document.
    const std::string text = ReadFileText(good);
    const std::string root = "<tevokTimeLapsLog Version=\"2.0\">";
    // The message flag separates two kinds of refusal. A file that cannot be read or parsed shows
    // one message, while a well-formed file with another root is turned down silently. Empty
    // content stands for a file that does not exist.
    const struct {
        const char* name;
        std::string content;
        bool message;
    } cases[] = {
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE tevokTimeLapsLog [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" + root +
             "<timeLapseLog><experimenter>&x;</experimenter></timeLapseLog></tevokTimeLapsLog>",
         true},
        {"truncated after some points", text.substr(0, text.find("<roundInfo>") + 40), true},
        {"another root", "<other><timeLapseSetting><rounds>4</rounds></timeLapseSetting></other>", false},
        {"missing file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedTestAnswerer answerer;
        const std::string path = Folder("broken") + "case.cex";
        if (c.content.empty())
            unlink(path.c_str());
        else
            WriteFileText(path, c.content);
        CExperimentDoc doc;
        doc.info.experimenter = "as it was";
        {
            auto lists = doc.Lists();
            lists->points.Add(CPointInfo());
        }
        // Comparing the saved text of the whole document also catches a change in a field that
        // nobody thought of listing here.
        const std::string before = SavedText(doc);
        EXPECT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 0);
        EXPECT_EQ(SavedText(doc), before);
        EXPECT_EQ(answerer->MessageTexts().size(), c.message ? 1u : 0u);
    }
}

// Loading keeps the stored name exactly as it is in the file, even if it points upwards. The check
// comes when a name is turned into a path: ResolveStoredName refuses it, and the .ics name derived
// from it as well. Code that opens a stored image has to go through that call.
TEST(ExperimentFile, StoredImageNamesAreKeptButNeverLeadOutOfTheFolder)
{
    MiniFile f;
    f.extra = "<roundInfo><pointInfo><obSettings><filename>..\\..\\x</filename></obSettings></pointInfo></roundInfo>";
    const std::string path = Folder("escape") + "run.cex";
    WriteFileText(path, f.Text());
    CExperimentDoc doc;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 1);
    auto lists = doc.Lists();
    const std::string stored = lists->rounds[0].points[0].images[0].filename;
    EXPECT_EQ(stored, "..\\..\\x");
    std::string resolved;
    EXPECT_FALSE(doc.ResolveStoredName(stored, resolved));
    EXPECT_FALSE(doc.ResolveStoredName(lists->rounds[0].points[0].images[0].GetIcsFileName(), resolved));
}

TEST(ExperimentFile, PathsWithUrlCharactersAreReadFromThemselves)
{
    CExperimentDoc doc;
    FillRichDocument(doc);
    const std::string path = Folder("odd #1 50%") + "run? a#b.cex";
    // Taken as a URL, the path would be cut at # or ? and its % could be read as an escape. The
    // decoy has a foreign root, so loading it by mistake would return 0 and not pass as the real
    // file.
    WriteFileText(Folder("odd #1 50%") + "run.cex", "<decoy/>");
    ASSERT_EQ(doc.SaveExperiment(path, 0), 1);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, read, 1), 1);
    EXPECT_EQ(read.info.filePath, path);
    auto lists = read.Lists();
    EXPECT_EQ(lists->points.GetSize(), 2);
}

TEST(ExperimentFile, ReaderClampsOrIgnoresOutOfRangeValues)
{
    using Check = std::function<void(const CExperimentDoc&)>;
    // Returns a copy of the condition, because the lock is released when the lambda ends and a
    // reference would then point into unprotected lists.
    auto cond = [](const CExperimentDoc& d) {
        auto lists = d.Lists();
        return lists->points[0].conditions[0];
    };
    // Each case appends its xml to one piece of MiniFile, chosen by a member pointer. Limits
    // differ by field: detailedTime 0 becomes 1, -1 becomes 0 and 50000 becomes 30000. The gain is
    // cut to two decimals, not rounded, so 2.349 gives 2.34, and 47 ends at 45.99.
    const struct {
        const char* name;
        std::string MiniFile::*piece;
        std::string xml;
        Check check;
    } cases[] = {
        {"detailedTime 0", &MiniFile::condition, "<detailedTime>0</detailedTime>",
         [&](const CExperimentDoc& d) { EXPECT_EQ(cond(d).detailedTime, 1); }},
        {"detailedTime -1", &MiniFile::condition, "<detailedTime>-1</detailedTime>",
         [&](const CExperimentDoc& d) { EXPECT_EQ(cond(d).detailedTime, 0); }},
        {"detailedTime 50000", &MiniFile::condition, "<detailedTime>50000</detailedTime>",
         [&](const CExperimentDoc& d) { EXPECT_EQ(cond(d).detailedTime, 30000); }},
        {"gain 23, light 0", &MiniFile::condition, "<gain>23</gain><light>0</light>",
         [&](const CExperimentDoc& d) {
             EXPECT_EQ(cond(d).gain, 0);
             EXPECT_EQ(cond(d).light, 1);
         }},
        {"detailedgain 0.5", &MiniFile::condition, "<detailedgain>0.5</detailedgain>",
         [&](const CExperimentDoc& d) { EXPECT_EQ(cond(d).detailedgain, 1.0); }},
        {"detailedgain 2.349", &MiniFile::condition, "<detailedgain>2.349</detailedgain>",
         [&](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(cond(d).detailedgain, 2.34); }},
        {"detailedgain 47", &MiniFile::condition, "<detailedgain>47</detailedgain>",
         [&](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(cond(d).detailedgain, 45.99); }},
        {"detailedgain 47 on a cooled camera", &MiniFile::status, "<ccdModel>13</ccdModel>",
         [&](const CExperimentDoc& d) { EXPECT_EQ(d.ccdModel, 13); }},
        {"tone text", &MiniFile::condition, "<tone>3</tone><tone_low>300</tone_low><tone_high>-4</tone_high>",
         [&](const CExperimentDoc& d) {
             // Both tone limits are held within 0 to 255, so 300 becomes 255 and -4 becomes 0.
             // They land in the point's tones, not in the condition, under the channel of the
             // condition's filter; fl1 is channel 2.
             auto l = d.Lists();
             EXPECT_EQ(cond(d).tone, 8);
             EXPECT_EQ(l->points[0].tones[0].HistogramLow, 255);
             EXPECT_EQ(l->points[0].tones[0].HistogramHigh, 0);
             EXPECT_EQ(l->points[0].tones[0].channel, 2) << "the condition's channel";
         }},
        {"no Z-stack", &MiniFile::condition, "<pointZ>77</pointZ>",
         [&](const CExperimentDoc& d) {
             // A condition always needs at least one plane to be imaged, so a missing stack is
             // replaced by one entry at the condition's own Z, here 77, with the focus on index 0.
             ASSERT_EQ(cond(d).zStack.GetSize(), 1);
             EXPECT_EQ(cond(d).zStack[0].zstack, 77);
             EXPECT_EQ(cond(d).zstack_focus, 0);
         }},
        {"rounds 0, interval -5", &MiniFile::block, "<rounds>0</rounds><interval>-5</interval>",
         [](const CExperimentDoc& d) {
             // A block keeps at least one round, and a negative interval becomes 0.
             auto l = d.Lists();
             EXPECT_EQ(l->timeLapseSettings[0].rounds, 1);
             EXPECT_EQ(l->timeLapseSettings[0].interval, 0);
         }},
        {"colorPh 7", &MiniFile::header, "<colorPh>7</colorPh><colorFL1>-2</colorFL1>",
         [](const CExperimentDoc& d) {
             // Colour numbers are held within 0 to 3, so 7 becomes 3 and -2 becomes 0.
             EXPECT_EQ(d.filterSettings.color[0], 3);
             EXPECT_EQ(d.filterSettings.color[1], 0);
         }},
        {"ccdModel 10, nosepieceType 2", &MiniFile::status, "<ccdModel>10</ccdModel><nosepieceType>2</nosepieceType>",
         [](const CExperimentDoc& d) {
             EXPECT_EQ(d.ccdModel, 8);
             EXPECT_EQ(d.nosepieceType, 0);
         }},
        {"two marks of one round", &MiniFile::extra,
         "<markInfo><round>4</round><comment>a</comment></markInfo><markInfo><round>4</round><comment>b</comment></"
         "markInfo>"
         "<markInfo><round>0</round></markInfo>",
         [](const CExperimentDoc& d) {
             // The second mark of round 4 is dropped and the first stays. Round 0 is raised to 1,
             // since rounds count from 1.
             auto l = d.Lists();
             ASSERT_EQ(l->marks.GetSize(), 2);
             EXPECT_EQ(l->marks[0].comment, "a");
             EXPECT_EQ(l->marks[1].round, 1);
         }},
        {"names in any letter case", &MiniFile::extra, "<TIMELAPSESETTING><Rounds>9</Rounds></TIMELAPSESETTING>",
         [](const CExperimentDoc& d) {
             // Element names match in any letter case, so this block is added to the one MiniFile
             // already has. Filter values are stricter: GetLightType takes fl1 but not Fl1.
             auto l = d.Lists();
             ASSERT_EQ(l->timeLapseSettings.GetSize(), 2);
             EXPECT_EQ(l->timeLapseSettings[1].rounds, 9);
         }},
        {"unknown objective and exposure ignored", &MiniFile::condition,
         "<objective>63x</objective><expTime>1/3s?</expTime>",
         [&](const CExperimentDoc& d) {
             // An unknown value leaves the field as it was. The objective stays at the 20x that
             // MiniFile gave just before, and the exposure time at its default of 19.
             EXPECT_EQ(cond(d).objective, 1);
             EXPECT_EQ(cond(d).expTime, 19);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MiniFile f;
        // This case needs two pieces, the camera model in the status and the gain in the
        // condition, but the table can name only one. The gain is added here, and the limit of
        // 46.0 instead of 45.99 is checked after the load.
        if (c.piece == &MiniFile::status && std::string(c.name).find("cooled") != std::string::npos)
            f.condition += "<detailedgain>47</detailedgain>";
        // The addition follows the default element of the same name, so the file holds both and
        // the later valid one counts: ccdModel 8 and then 13 gives 13.
        f.*c.piece += c.xml;
        const std::string path = Folder("clamp") + "c.cex";
        WriteFileText(path, f.Text());
        CExperimentDoc doc;
        ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 1);
        {
            auto lists = doc.Lists();
            ASSERT_EQ(lists->points.GetSize(), 1);
        }
        c.check(doc);
        if (std::string(c.name).find("cooled") != std::string::npos) {
            EXPECT_DOUBLE_EQ(cond(doc).detailedgain, 46.0);
        }
    }
}

TEST(ExperimentFile, SettingsOnlyLoadTakesBlocksPointsAndChannelInformation)
{
    CExperimentDoc rich;
    FillRichDocument(rich);
    const std::string path = Folder("settings-only") + "run.cex";
    ASSERT_EQ(rich.SaveExperiment(path, 1), 1);
    ui::ScopedTestAnswerer answerer;
    CExperimentDoc doc;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 0), 1);
    auto lists = doc.Lists();
    EXPECT_EQ(lists->timeLapseSettings.GetSize(), 2);
    ASSERT_EQ(lists->points.GetSize(), 2);
    EXPECT_TRUE(lists->rounds.IsEmpty());
    EXPECT_TRUE(lists->marks.IsEmpty());
    EXPECT_TRUE(lists->stimulations.IsEmpty());
    EXPECT_EQ(doc.info.experimenter, "");
    EXPECT_EQ(doc.info.filePath, "");
    // Channel use, names and colours come along with the settings, while the texts, the path and
    // the run status stay at their defaults.
    EXPECT_EQ(doc.info.useFL2, 1);
    EXPECT_EQ(doc.filterSettings.name[1], "GFP");
    EXPECT_EQ(doc.filterSettings.colorCustom[2], 0x123456u);
    EXPECT_EQ(doc.statusRunning, 0);
    // A point arrives with its planned conditions and full Z-stack but without what a run adds to
    // it, such as regions, image sizes and histograms.
    const CPointInfo& p = lists->points[0];
    EXPECT_TRUE(p.rois[0].IsEmpty());
    EXPECT_EQ(p.mixRound[0], 0);
    EXPECT_EQ(p.conditions[1].width, 0);
    EXPECT_EQ(p.tones[0].Histogram, 0);
    EXPECT_EQ(p.conditions[1].zStack.GetSize(), 3);

    // The same thread still holds the lists here, which the lock permits. The second load appends
    // two points to the two already there, so a caller who wants to replace the settings must
    // empty the lists first.
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 0), 1);
    EXPECT_EQ(lists->points.GetSize(), 4) << "the reader adds; callers clear first";
}

// The limit holds separately for the document's points and for the points of a round. The 100th is
// left out without failing the load.
TEST(ExperimentFile, AtMost99PointsAreTaken)
{
    std::string points, roundPoints;
    for (int i = 0; i < 100; ++i) {
        points += "<pointInfo><pointX>" + std::to_string(i) + "</pointX></pointInfo>";
        roundPoints += "<pointInfo><pointX>" + std::to_string(i) + "</pointX></pointInfo>";
    }
    const std::string path = Folder("many") + "many.cex";
    WriteFileText(path,
                  std::string(kXmlDeclaration) + "<tevokTimeLapsLog>" + points + "<roundInfo>" + roundPoints +
                      "</roundInfo></tevokTimeLapsLog>");
    CExperimentDoc doc;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, doc, 1), 1);
    auto lists = doc.Lists();
    EXPECT_EQ(lists->points.GetSize(), 99);
    EXPECT_EQ(lists->rounds[0].points.GetSize(), 99);
}

TEST(ExperimentFile, ManyMarksAreReadInOnePass)
{
    // Checking each mark against all before it takes minutes at this size, one pass well under a
    // second. A round marked twice keeps its first mark.
    constexpr int kRounds = 400000;
    auto mark = [](int round, const char* comment) {
        return "<markInfo><round>" + std::to_string(round) + "</round><comment>" + comment + "</comment></markInfo>";
    };
    std::string text = std::string(kXmlDeclaration) + "<tevokTimeLapsLog Version=\"2.0\">";
    for (int r = 1; r <= kRounds; ++r)
        text += mark(r, "a");
    // These repeat the first and the last round, so a check that only compares neighbouring marks
    // would let the repeat of round 1 through.
    text += mark(1, "b") + mark(kRounds, "b") + "</tevokTimeLapsLog>";
    const std::string path = Folder("marks") + "marks.cex";
    WriteFileText(path, text);

    // The load runs on its own thread with what it needs, so that a load past the bound is left
    // behind instead of holding the test up.
    struct Load {
        CExperimentDoc doc;
        std::promise<int> result;
    };
    // Test and thread share ownership, so the document and the promise stay alive even if the test
    // gives up after the time limit and returns first.
    auto load = std::make_shared<Load>();
    {
        auto lists = load->doc.Lists();
        CMarkInfo known;
        // A mark already in the document takes part in the check: the file's mark for round 7 is
        // dropped. That leaves 1 + 400000 - 1 = 400000 marks, with the known one at index 0,
        // rounds 1 to 6 at their own number and later rounds one index lower.
        known.round = 7;
        known.comment = "already there";
        lists->marks.Add(known);
    }
    std::future<int> done = load->result.get_future();
    std::thread([load, path] { load->result.set_value(CXmlFileReader::LoadExperiment(path, load->doc, 1)); }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "the marks are compared pairwise";
    ASSERT_EQ(done.get(), 1);
    auto lists = load->doc.Lists();
    ASSERT_EQ(lists->marks.GetSize(), kRounds);
    EXPECT_EQ(lists->marks[0].comment, "already there");
    EXPECT_EQ(lists->marks[1].round, 1);
    EXPECT_EQ(lists->marks[kRounds - 1].round, kRounds);
    EXPECT_EQ(lists->marks[kRounds - 1].comment, "a");
}

TEST(ExperimentFile, TimesInTheRepeatedAutumnHourReadBackAsTheFirstPass)
{
    // Times are written as local time without an offset. Central European time, 27 October 2024:
    // at 03:00 summer time the clocks go back to 02:00, so 02:00-02:59 happens twice. The reading
    // must not depend on the times read before it: a winter time comes first here.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    constexpr std::int64_t kFirstPass = 1729989000; // 00:30 UTC, 02:30 summer time
    constexpr std::int64_t kSecondPass = kFirstPass + 3600; // 01:30 UTC, 02:30 winter time
    // Both passes of the hour are written as 20241027023000, so the file cannot tell them apart.
    // The reader takes the first, which moves a time from the second pass back by 3600 seconds.
    // The spring case, 01:30 UTC, is written as 03:30 because local clocks skip from 02:00 to
    // 03:00.
    const struct {
        const char* name;
        std::int64_t time;
        const char* written;
        std::int64_t read;
    } cases[] = {
        {"after the change", kSecondPass + 3600, "20241027033000", kSecondPass + 3600},
        {"second pass of the hour: read an hour early", kSecondPass, "20241027023000", kFirstPass},
        {"first pass of the hour", kFirstPass, "20241027023000", kFirstPass},
        {"before the change", kFirstPass - 3600, "20241027013000", kFirstPass - 3600},
        {"spring, the hour that does not exist", 1711848600, "20240331033000", 1711848600},
    };
    CExperimentDoc doc;
    {
        auto lists = doc.Lists();
        for (const auto& c : cases) {
            CStimulationInfo stimulation;
            stimulation.time = c.time;
            lists->stimulations.Add(stimulation);
        }
    }
    const std::string path = Folder("autumn") + "run.cex";
    ASSERT_EQ(doc.SaveExperiment(path, 0), 1);
    const std::string text = ReadFileText(path);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(path, read, 1), 1);
    auto lists = read.Lists();
    ASSERT_EQ(lists->stimulations.GetSize(), static_cast<int>(std::size(cases)));
    // Entries are compared by position, as two of them have the same written time and could not be
    // found by it.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(CXmlWriter::FormatTime(cases[i].time), cases[i].written);
        EXPECT_NE(text.find(std::string("<time>") + cases[i].written + "</time>"), std::string::npos);
        EXPECT_EQ(lists->stimulations[i].time, cases[i].read);
    }
}

TEST(XmlValues, ReaderAndWriterValueForms)
{
    // Only the word true counts, in any letter case; 1 and yes are false.
    EXPECT_EQ(CXmlFileReader::IsTrue("TRUE"), 1);
    EXPECT_EQ(CXmlFileReader::IsTrue("tRuE"), 1);
    EXPECT_EQ(CXmlFileReader::IsTrue("1"), 0);
    EXPECT_EQ(CXmlFileReader::IsTrue("yes"), 0);
    EXPECT_EQ(CXmlFileReader::GetLightType("fl2"), 3);
    EXPECT_EQ(CXmlFileReader::GetLightType("PH"), -1);
    EXPECT_EQ(CXmlFileReader::GetLightType("Fl1"), -1);
    // Zero, negative numbers and text without a number all give 0, so a caller cannot tell them
    // apart. Leading blanks, a plus sign and trailing letters are accepted.
    for (const char* zero : {"0", "-3", "abc"})
        EXPECT_EQ(CXmlFileReader::ToPositiveInt(zero), 0) << zero;
    EXPECT_EQ(CXmlFileReader::ToPositiveInt("42s"), 42);
    EXPECT_EQ(CXmlFileReader::ToPositiveInt(" +7"), 7);

    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 31;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 59;
    // The expected value goes through the same local zone as the parser, so the test holds in
    // whatever zone it runs. The division turns milliseconds into the seconds used in the file.
    const std::int64_t t = win::LocalTimeToUnixMs(st) / 1000;
    // A timestamp needs its full 14 digits. Anything after them is ignored, while a shorter text
    // gives 0 and not a partial time.
    EXPECT_EQ(CXmlFileReader::ParseTimestamp("20240131235959"), t);
    EXPECT_EQ(CXmlFileReader::ParseTimestamp("20240131235959xy"), t);
    EXPECT_EQ(CXmlFileReader::ParseTimestamp("2024013123"), 0);
    EXPECT_EQ(CXmlWriter::FormatTime(t), "20240131235959");

    CXmlWriter w;
    ASSERT_EQ(w.Initialize(), 1);
    ASSERT_EQ(w.StartDocument(), 1);
    w.StartElement("r");
    // Any nonzero flag is written as TRUE, here 2. Filter 0 still gets its element, but with
    // nothing inside.
    EXPECT_EQ(w.WriteBool("b", 2), 1);
    EXPECT_EQ(w.WriteFilter(0), 1);
    EXPECT_EQ(w.WriteInt("i", -5), 1);
    w.EndElement("r");
    const std::string path = Folder("values") + "v.xml";
    ASSERT_EQ(w.SaveToFile(path), 1);
    EXPECT_EQ(ReadFileText(path), std::string(kXmlDeclaration) + "<r><b>TRUE</b><filter></filter><i>-5</i></r>");
}
