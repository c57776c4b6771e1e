// Opening an experiment into the acquired view: the file kinds, the image sets' check with the
// moved image folder, the repair of short ".ids" files of old versions, and names that would lead
// outside the experiment's folder.
#include "MainWindowSupport.h"

#include "AppMessages.h"
#include "AppVersion.h"
#include "IdsRepair.h"
#include "NameTables.h"

#include "model/XmlFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

// Writes small experiments into a temporary folder, opens them through the main window's file
// dialog and checks the acquired document, the messages and the bytes on disk. WriteExperiment
// saves the experiment file and returns the stored image names; IdsOf turns a name into a path and
// Blocks makes its content, so each test decides whether image data is whole, short or absent.
// That data has to be in place before Open, which checks it. The IdsRepair tests call the repair
// functions directly, without a window. Files are handled in binary, so contents compare byte for
// byte.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates missing folders first, as a stream does not. The temporary stream is closed at the end
// of its statement, so the file is complete on return; an existing file is replaced.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// 8 x 4 frames of one plane: a block of 64 bytes per round.
constexpr int kBlock = 8 * 4 * 2;

// An experiment of `rounds` rounds whose points each have one Ph image at the low objective;
// point p is executed from round firstRounds[p] (from 1) on. Returns the stored image names.
std::vector<std::string> WriteExperiment(const fs::path& cex, int rounds, const std::vector<int>& firstRounds,
                                         int version)
{
    fs::create_directories(cex.parent_path());
    CExperimentDoc doc;
    // Stored names start with the experiment file's own name, as in exp\exp_1_, so the path is set
    // before GetImageBaseName is called.
    doc.info.filePath = cex.string();
    // The version decides whether an open repairs short image files: 2200135 does, 2200136 does
    // not.
    doc.appVersions = version;
    CObCondition condition;
    condition.objective = 1;
    condition.filter = 1;
    condition.resolution = 4;
    // Width, height and the single z entry must stay in step with kBlock: 8 x 4 pixels of 2 bytes
    // in one plane make 64 bytes per round.
    condition.width = 8;
    condition.height = 4;
    condition.zStack.Add(CZStackEntry(0));
    std::vector<std::string> names;
    auto lists = doc.Lists();
    for (std::size_t p = 0; p < firstRounds.size(); ++p) {
        CPointInfo point;
        point.AddCondition(condition, TransformParam(), TransformParam());
        lists->points.Add(point);
        // Image names count points from 1, while the loop counts from 0.
        names.push_back(doc.GetImageBaseName(static_cast<int>(p) + 1, condition));
    }
    for (int r = 1; r <= rounds; ++r) {
        CRoundInfo round;
        for (std::size_t p = 0; p < firstRounds.size(); ++p) {
            CRoundPoint rp;
            // With firstRounds {1, 4}, point 2 gets 0 in rounds 1 to 3 and 1 from round 4 on. The
            // image entry is added in either case, so a round lists images for points it did not
            // execute.
            rp.pointExec = r >= firstRounds[p] ? 1 : 0;
            CRoundImage image;
            image.condition = condition;
            image.filename = names[p];
            rp.images.Add(image);
            round.points.Add(rp);
        }
        lists->rounds.Add(round);
    }
    // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_EQ(doc.SaveExperiment(cex.string(), 1), 1);
    return names;
}

// Stored names use backslashes, which are turned into slashes for the file system. For an
// experiment in folder back, exp\exp_1_ followed by the magnification becomes back/exp/exp_1_ with
// the magnification and .ids.
fs::path IdsOf(const fs::path& cex, const std::string& name)
{
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    return cex.parent_path() / (native + ".ids");
}

// The fill is a byte value, not a digit character: Blocks(3, 2) is 192 bytes of value 2, and fill
// 0 looks like padding.
std::string Blocks(int count, char fill) { return std::string(static_cast<std::size_t>(count) * kBlock, fill); }

// Gives each test an empty folder and the steps to open a file as a user would, with the answer
// scripted before the button's handler runs.
class OpenExperimentTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_root = fs::path(::testing::TempDir()) / "open-experiment";
        // Cleared at the start, since image data or an ".org" copy left by an earlier test would
        // change what an open finds and does.
        fs::remove_all(m_root);
    }

    // Opens through the open button's file dialog.
    void Open(TevokDlg& window, const fs::path& path)
    {
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.path = path.string();
        m_answers->Script(answer);
        // The handler takes the scripted answer; called without one, the dialog counts as
        // cancelled.
        window.OnOpenFile();
    }

    // The list access ends on return, so the caller can go on using the document.
    static int Rounds(CExperimentDoc& doc)
    {
        auto lists = doc.Lists();
        return lists->rounds.GetSize();
    }

    fs::path m_root;
};

TEST_F(OpenExperimentTest, TheFileKindFollowsTheExtensionInAnyCase)
{
    TevokDlg& window = Start({1});
    const fs::path cex = m_root / "upper" / "exp.CEX";
    const std::vector<std::string> names = WriteExperiment(cex, 2, {1}, 2300150);
    // Two rounds need two blocks, 128 bytes, for the image set's check to pass without a message.
    WriteFile(IdsOf(cex, names[0]), Blocks(2, 1));
    const fs::path tiff = m_root / "upper" / "image.tif";
    // The file exists, so the message below is about its kind and not about a missing file.
    WriteFile(tiff, "II*");

    m_answers->Clear();
    Open(window, cex);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_EQ(Rounds(window.m_docAcquired), 2);
    EXPECT_EQ(window.m_bArchived, 1);
    // A successful open also stores the experiment's folder in the settings.
    EXPECT_EQ(g_settings->TIMELAPSE, GetFolderOfPath(cex.string()));
    EXPECT_EQ(g_settings->RATIO_MIN, 0.25);
    EXPECT_EQ(g_settings->RATIO_MAX, 4.0);

    m_answers->Clear();
    Open(window, tiff);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "This file is not supported. [" + tiff.string() + "]");
    EXPECT_EQ(Rounds(window.m_docAcquired), 2) << "the open experiment stays";

    // Cancel changes nothing.
    m_answers->Clear();
    // No answer is scripted, so the dialog is cancelled; the single request counted below is the
    // dialog itself.
    window.OnOpenFile();
    EXPECT_EQ(m_answers->Requests().size(), 1u);
    EXPECT_EQ(Rounds(window.m_docAcquired), 2);
}

// Builds a real header and data file through the image writer, then deletes the experiment file,
// so the two rounds can only come from the header.
TEST_F(OpenExperimentTest, ALoneImageSetHeaderOpensAsAnExperiment)
{
    TevokDlg& window = Start({1});
    const fs::path cex = m_root / "lone" / "exp.cex";
    const std::vector<std::string> names = WriteExperiment(cex, 2, {1}, 2300150);
    fs::create_directories(IdsOf(cex, names[0]).parent_path());
    {
        // The document that WriteExperiment filled is gone, so the saved one is loaded again. It
        // is declared before the image file object, which keeps a pointer to it and so must be
        // destroyed first.
        CExperimentDoc doc;
        ASSERT_EQ(CXmlFileReader::LoadExperiment(cex.string(), doc, 1), 1);
        CIcsImageFile ics(&doc);
        for (int round = 1; round <= 2; ++round) {
            // A frame is 32 pixels of 16 bits, one 64-byte block; the rounds get the values 16 and
            // 32.
            ics.GetBufferSlot(1, 1) = CIcsImageFile::Frame(8 * 4, static_cast<std::uint16_t>(round * 16));
            ASSERT_EQ(ics.WriteRound(round, 1, 1, 0), 1);
        }
    }
    fs::remove(cex);
    // Renamed only after the writer's block has ended, to an upper-case extension that the open
    // must accept as well.
    const fs::path header = fs::path(IdsOf(cex, names[0])).replace_extension(".ICS");
    fs::rename(fs::path(IdsOf(cex, names[0])).replace_extension(".ics"), header);

    m_answers->Clear();
    Open(window, header);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_EQ(Rounds(window.m_docAcquired), 2);
    EXPECT_EQ(window.m_bArchived, 1);
}

TEST_F(OpenExperimentTest, AMovedImageFolderIsFoundByTheShortenedNames)
{
    TevokDlg& window = Start({1});
    struct Case {
        const char* name;
        bool besideTheFile;
    };
    for (const Case c : {Case{"found beside the experiment file", true}, Case{"found nowhere", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path cex = m_root / (c.besideTheFile ? "moved" : "lost") / "exp.cex";
        const std::vector<std::string> names = WriteExperiment(cex, 3, {1}, 2300150);
        // Drops everything up to the first backslash, so exp\exp_1_ and its magnification become
        // exp_1_ and the magnification.
        const std::string shortName = names[0].substr(names[0].find('\\') + 1);
        // The data goes right beside the experiment file and not into its subfolder. In the other
        // case no data is written anywhere.
        if (c.besideTheFile)
            WriteFile(cex.parent_path() / (shortName + ".ids"), Blocks(3, 1));

        m_answers->Clear();
        Open(window, cex);
        if (c.besideTheFile) {
            EXPECT_TRUE(m_answers->MessageTexts().empty());
            auto lists = window.m_docAcquired.Lists();
            ASSERT_EQ(lists->rounds.GetSize(), 3);
            // The document takes over the shortened name in each round, so later reads go to the
            // place where the file was found.
            for (const CRoundInfo& round : lists->rounds)
                EXPECT_EQ(round.points[0].images[0].filename, shortName);
        } else {
            ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
            // The message gives the path built from the stored name, not the shortened one that
            // was tried as well.
            EXPECT_EQ(m_answers->MessageTexts()[0], "File read error. [" + IdsOf(cex, names[0]).string() + "]");
            EXPECT_EQ(Rounds(window.m_docAcquired), 0) << "an experiment without its images is not shown";
        }
    }
}

TEST_F(OpenExperimentTest, ShortIdsFilesOfOldVersionsGetTheirMissingBlocks)
{
    TevokDlg& window = Start({1});
    struct Case {
        const char* name;
        int version;
        bool repaired;
    };
    // Neighbouring builds on either side of the limit; the data is short in the same way for both,
    // so only the version can make the difference.
    const Case cases[] = {
        {"2.20 build 135", 2200135, true},
        {"2.20 build 136", 2200136, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cex = m_root / std::to_string(c.version) / "exp.cex";
        // Point 2 was added in round 4: its file holds rounds 4 to 6 only.
        const std::vector<std::string> names = WriteExperiment(cex, 6, {1, 4}, c.version);
        const std::string whole = Blocks(6, 1);
        // Fill 2 differs from the other file's 1 and from the padding's 0, so the comparison below
        // shows where each block came from. Three blocks are 192 of the 384 bytes that six rounds
        // need.
        const std::string shortened = Blocks(3, 2);
        WriteFile(IdsOf(cex, names[0]), whole);
        WriteFile(IdsOf(cex, names[1]), shortened);

        m_answers->Clear();
        Open(window, cex);
        EXPECT_TRUE(m_answers->MessageTexts().empty());
        EXPECT_EQ(ReadFile(IdsOf(cex, names[0])), whole) << "a file of the right size is never rewritten";
        EXPECT_FALSE(fs::exists(IdsOf(cex, names[0]).string() + ".org"));
        if (c.repaired) {
            // The missing rounds are the first three, so the zero blocks go in front and the old
            // data moves behind them, where rounds 4 to 6 are looked up. The ".org" file keeps the
            // bytes from before.
            EXPECT_EQ(ReadFile(IdsOf(cex, names[1])), Blocks(3, 0) + shortened);
            EXPECT_EQ(ReadFile(IdsOf(cex, names[1]).string() + ".org"), shortened);
        } else {
            EXPECT_EQ(ReadFile(IdsOf(cex, names[1])), shortened);
            EXPECT_FALSE(fs::exists(IdsOf(cex, names[1]).string() + ".org"));
        }
        // Holds for both cases: after the open the document carries the running program's version,
        // not the one from the file.
        EXPECT_EQ(window.m_docAcquired.appVersions, GetAppVersionNumber());
    }
}

TEST_F(OpenExperimentTest, ANameLeadingOutsideTheExperimentsFolderIsRefused)
{
    TevokDlg& window = Start({1});
    const fs::path cex = m_root / "a" / "b" / "exp.cex";
    // The old version and a point starting in round 2 make point 2's file one that a repair would
    // pad, so following its name would rewrite a file outside the folder.
    WriteExperiment(cex, 4, {1, 2}, 2200135);
    // The stored name of point 2 is made to climb out of the folder.
    std::string text = ReadFile(cex);
    const std::string name = "exp\\exp_2_";
    const std::size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos);
    // The stored name ends at the next tag, so the cut also removes the magnification after the
    // prefix.
    const std::size_t end = text.find('<', at);
    std::string replaced = text.substr(0, at) + "..\\..\\x" + text.substr(end);
    // Replaces the name in the remaining rounds too. The loop ends because the replacement does
    // not contain the text searched for.
    while (replaced.find(name) != std::string::npos) {
        const std::size_t a = replaced.find(name);
        replaced = replaced.substr(0, a) + "..\\..\\x" + replaced.substr(replaced.find('<', a));
    }
    WriteFile(cex, replaced);
    // Point 1 gets its whole four blocks, so the one message can only come from point 2.
    WriteFile(IdsOf(cex, "exp\\exp_1_" + std::to_string(GetObjectiveMagnification(1, 0))), Blocks(4, 1));
    // Two steps up from a/b is the test's root, so this is the file the altered name points to.
    // One block is short of four rounds, and its bytes must stay as they are.
    const fs::path outside = m_root / "x.ids";
    WriteFile(outside, Blocks(1, 3));

    m_answers->Clear();
    Open(window, cex);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "File read error. [..\\..\\x.ids]");
    EXPECT_EQ(Rounds(window.m_docAcquired), 0);
    EXPECT_EQ(ReadFile(outside), Blocks(1, 3));
    EXPECT_FALSE(fs::exists(outside.string() + ".org"));
}

TEST(IdsRepair, FrameSizesAreCountedInSixtyFourBitsAndBoundedByTheKnownFrames)
{
    struct Case {
        int width, height, resolution;
        std::uint64_t bytes;
    };
    // With width and height 0 the resolution code gives the size: code 3 makes 640 x 480 x 2 =
    // 614400 bytes. Given sizes count instead of the code, up to 1600 x 1200; 1601 wide yields 0.
    // For 65536 x 65536 the product is 2^33, too large for 32 bits, and the result is 0 as well.
    const Case cases[] = {
        {0, 0, 2, 1600ull * 1200 * 2}, {0, 0, 3, 640ull * 480 * 2},
        {0, 0, 4, 640ull * 480 * 2},   {0, 0, 5, 1280ull * 960 * 2},
        {0, 0, 1, 800ull * 600 * 2},   {8, 4, 2, 64},
        {1600, 1200, 1, 3840000},      {1601, 4, 1, 0},
        {65536, 65536, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " code " << c.resolution);
        EXPECT_EQ(IdsRepairFrameBytes(c.width, c.height, c.resolution), c.bytes);
    }
}

TEST(IdsRepair, AStoppedRepairLeavesTheFileAndARepeatKeepsTheData)
{
    const fs::path folder = fs::path(::testing::TempDir()) / "ids-repair";
    fs::remove_all(folder);
    const fs::path ids = folder / "set.ids";
    // 132 bytes: two whole blocks and four more, so the copy must also cope with a last block that
    // is not full.
    const std::string data = Blocks(2, 5) + "tail";
    WriteFile(ids, data);

    int seen = 0;
    // The callback gets the number of the current block and stops the repair by returning false,
    // here at block 2, while the padding is still being written.
    EXPECT_FALSE(PadIdsFile(ids.string(), 3, kBlock, [&](int block) {
        seen = block;
        return block < 2;
    }));
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(ReadFile(ids), data);
    EXPECT_FALSE(fs::exists(ids.string() + ".org"));
    // One directory entry means that only the data file itself is there.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";

    // An ".org" an earlier repair left is the only whole copy there may be: it is never replaced.
    WriteFile(ids.string() + ".org", "earlier");
    std::vector<int> blocks;
    EXPECT_TRUE(PadIdsFile(ids.string(), 3, kBlock, [&](int block) {
        blocks.push_back(block);
        return true;
    }));
    // The padding of 192 bytes stands before all 132 bytes of data, the tail included.
    EXPECT_EQ(ReadFile(ids), Blocks(3, 0) + data);
    EXPECT_EQ(ReadFile(ids.string() + ".org"), "earlier");
    // Six calls: three for the padding, two for the whole data blocks and one for the four bytes
    // of the tail. The numbers run on across both parts.
    EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Blocks of zeros at the start count as padding already done: of three leading rounds, one zero
// block leaves 2 missing and three leave 0. An empty file reports 0, so nothing would be padded
// onto it.
TEST(IdsRepair, MissingBlocksAreTheLeadingRoundsNotAlreadyPadded)
{
    const fs::path folder = fs::path(::testing::TempDir()) / "ids-missing";
    fs::remove_all(folder);
    struct Case {
        const char* name;
        std::string content;
        int leading;
        int missing;
    };
    const Case cases[] = {
        {"data from the start", Blocks(3, 1), 3, 3},
        {"one block padded", Blocks(1, 0) + Blocks(3, 1), 3, 2},
        {"all padded", Blocks(3, 0) + Blocks(3, 1), 3, 0},
        {"empty file", "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so nothing of the previous content is left.
        WriteFile(folder / "set.ids", c.content);
        EXPECT_EQ(CountMissingIdsBlocks((folder / "set.ids").string(), kBlock, kBlock, c.leading), c.missing);
    }
}

TEST_F(OpenExperimentTest, TheAcquiredExperimentIsWrittenBackAtCloseAndBeforeTheNextOpen)
{
    TevokDlg& window = Start({1});
    const fs::path first = m_root / "back" / "first.cex";
    const fs::path second = m_root / "back" / "second.cex";
    for (const fs::path& cex : {first, second}) {
        const std::vector<std::string> names = WriteExperiment(cex, 1, {1}, 2300150);
        WriteFile(IdsOf(cex, names[0]), Blocks(1, 1));
    }

    Open(window, first);
    // Changed in memory only, with no save call, so the text can reach the file only through the
    // write-back that the next open makes.
    window.m_docAcquired.info.experimenter = "before the next open";
    Open(window, second);
    // Read from disk, since the window's document already holds the second experiment.
    EXPECT_NE(ReadFile(first).find("before the next open"), std::string::npos);

    window.m_docAcquired.info.experimenter = "at close";
    // Closing asks first, so the answer has to be ready before RequestClose.
    m_answers->ScriptButton(IDYES);
    EXPECT_TRUE(window.RequestClose());
    EXPECT_NE(ReadFile(second).find("at close"), std::string::npos);
}

TEST_F(OpenExperimentTest, TheOpenButtonAndCtrlOInTheAcquiredViewAskForAFile)
{
    TevokDlg& window = Start({1});
    // The folder setting holds a path before the dialog is asked for, as it would after an earlier
    // open.
    g_settings.Change([](AppSettings& s) { s.TIMELAPSE = "/data/runs/"; });
    struct Case {
        const char* name;
        int mode;
        UINT message;
        WPARAM wParam;
        bool asks;
    };
    const Case cases[] = {
        {"open button", kModeAcquired, WM_COMMAND, IDC_OPEN, true},
        {"Ctrl+O acquired", kModeAcquired, WM_KEY_OPEN, 0, true},
        {"Ctrl+O live", kModeLive, WM_KEY_OPEN, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.ChangeMode(c.mode, 0);
        // Cleared after the mode change, so only requests made by the command itself are counted.
        m_answers->Clear();
        // SendMessage returns once the handler is done, so the requests are complete when read. No
        // answer is scripted, which cancels the dialog.
        window.SendMessage(c.message, c.wParam, 0);
        const std::vector<ui::DialogRequest> asked = m_answers->Requests();
        if (!c.asks) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(asked.size(), 1u) << "the dialog only; its cancel ends the command";
        EXPECT_EQ(asked[0].kind, ui::DialogKind::OpenFile);
    }
}

TEST_F(OpenExperimentTest, AfterABlurCorrectionTheUncorrectedExperimentIsReloadedAndTheWorkFilesGo)
{
    TevokDlg& window = Start({1});
    const fs::path cex = m_root / "blur" / "exp.cex";
    const std::vector<std::string> names = WriteExperiment(cex, 2, {1}, 2300150);
    WriteFile(IdsOf(cex, names[0]), Blocks(2, 1));
    // The work files carry the stored name with _blur appended, beside the uncorrected image set.
    const fs::path workIcs = IdsOf(cex, names[0] + "_blur").replace_extension(".ics");
    const fs::path workIds = IdsOf(cex, names[0] + "_blur");
    WriteFile(workIcs, "ics");
    WriteFile(workIds, "ids");
    Open(window, cex);
    // Puts the document by hand into the state after a correction, once the open has filled it. No
    // exp_blur.cex is written and the rounds are removed below, so the two rounds found afterwards
    // must have been read from exp.cex.
    window.m_docAcquired.info.filePath = (m_root / "blur" / "exp_blur.cex").string();
    window.m_docAcquired.statusBlurCorrection = 1;
    {
        auto lists = window.m_docAcquired.Lists();
        lists->rounds.RemoveAll();
    }

    m_answers->Clear();
    window.ResetExperimentState();
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_EQ(window.m_docAcquired.info.filePath, cex.string());
    EXPECT_EQ(window.m_docAcquired.statusBlurCorrection.load(), 0);
    EXPECT_EQ(Rounds(window.m_docAcquired), 2);
    EXPECT_FALSE(fs::exists(workIcs));
    EXPECT_FALSE(fs::exists(workIds));
    // Only the _blur files may be deleted; the uncorrected data has to survive, as the reloaded
    // experiment refers to it.
    EXPECT_TRUE(fs::exists(IdsOf(cex, names[0])));
}

} // namespace
} // namespace mainwndtest
