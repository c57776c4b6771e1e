/*
 * Drives the save dialog from start to finish on a generated experiment and checks the files it
 * leaves. The fixture builds the source document, RunDialog shows IcsSaveRun modally, and a
 * message posted during initialisation makes Choose fill the controls before the start button is
 * pressed. The worker then runs WriteCopy, while the test waits in the dialog's own thread.
 * Results are read back through libics, xmllint, Python and the program's own loader, so the
 * writer is not its own judge. The last test needs no dialog: it calls AdjustExperimentCopy on a
 * document made by hand.
 */
#include "IcsCopy.h"
#include "IcsSaveDlg.h"

#include "AppMessages.h"
#include "NameTables.h"
#include "OutsideTools.h"
#include "PathUtil.h"
#include "RecordingServices.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"
#include "model/XmlFileReader.h"
#include "res/ResourceTables.h"
#include "res/SaveResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include "PlainLocale.h"

#include <gtest/gtest.h>
#include <libics.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

constexpr UINT WM_TEST_START = WM_APP + 72;
// In seconds; the start, finish and logging times of the fixture are offsets from it.
constexpr std::int64_t kStart = 1'700'000'000;

// Standard error is merged into the output and the command's exit status follows as a last line
// such as "rc=0". When the pipe can't be opened the result is empty, so a search for "rc=0" fails
// as it should.
std::string RunCommand(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1; echo rc=$?").c_str(), "r"), pclose);
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

// The real dialog and writing; `beforeWriting` runs on the worker just before the copy is written.
class IcsSaveRun : public CIcsSaveDlg {
public:
    // Runs in the dialog's thread. It must be set before DoModal, because OnStart calls it without
    // a check, unlike beforeWriting, which may stay empty.
    std::function<void(IcsSaveRun&)> onStart;
    std::function<void(IcsSaveRun&)> beforeWriting;

    BOOL OnInitDialog() override
    {
        CIcsSaveDlg::OnInitDialog();
        // Posted rather than called, so that onStart runs from the modal loop after initialisation
        // has returned; it waits for the worker and presses buttons, which needs a finished
        // dialog.
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    void Press(int id)
    {
        HWND item = ::GetDlgItem(m_hWnd, id);
        CRect r;
        ::GetClientRect(item, &r);
        ui::test::Click(item, r.CenterPoint());
        ui::test::Flush();
    }
    void TogglePoint(int index)
    {
        // The index counts from 0. The message carries the address of this local, so it has to be
        // sent, not posted: the hit must still exist while it is handled.
        CellHit hit{index, 1, 0, 1, 0, 0};
        SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&hit));
    }

protected:
    int WriteCopy(const IcsSaveValues& values) override
    {
        if (beforeWriting)
            beforeWriting(*this);
        return CIcsSaveDlg::WriteCopy(values);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IcsSaveRun, CIcsSaveDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class IcsCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        viewertest::BuildExperiment(doc, {"source", 4, 10});
        doc.timeTimelapseStart = kStart;
        // Ten rounds a minute apart: the last one starts 9 * 60 = 540 s into the run.
        doc.timeTimelapseFinish = kStart + 540;
        // Logging began ten minutes before round 5 (240 s into the run).
        doc.timeLoggingStart = kStart + 240 - 600;
        auto lists = doc.Lists();
        // Temperatures are in tenths of a degree and each value is 370 plus its index, so a value
        // in the written log tells which sample it came from: 380 is sample 10.
        for (int s = 0; s < 20; ++s) {
            CTemperatureSample sample;
            sample.chamberA = 370 + s;
            lists->temperatureSamples.Add(sample);
        }
        // One mark before the chosen rounds 5 to 8 and one among them, to show both the dropping
        // and the renumbering.
        for (int r : {3, 6}) {
            CMarkInfo mark;
            mark.round = r;
            mark.comment = "mark " + std::to_string(r);
            lists->marks.Add(mark);
        }
        // A folder for each test name, so files of one test can't trigger the overwrite question
        // in another. The closing slash lets callers append a file name directly.
        out = tevok::test::SandboxDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    }
    void TearDown() override { ui::RemoveResources(&ProgramResources()); }

    // Points 2 and 4, rounds 5 to 8, into out/copy.
    void Choose(IcsSaveRun& d)
    {
        d.SetDlgItemText(IDC_SAVE_FOLDER, out.c_str());
        d.SetDlgItemText(IDC_SAVE_FILENAME, "copy");
        // All points start ticked, so toggling rows 0 and 2 takes out points 1 and 3 and leaves 2
        // and 4.
        d.TogglePoint(0);
        d.TogglePoint(2);
        d.Press(IDC_RANGE_INPUT);
        d.SetDlgItemText(IDC_ROUND_FROM, "5");
        d.SetDlgItemText(IDC_ROUND_TO, "8");
    }

    // Returns how the dialog ended. A successful save closes it with IDOK; after any other ending
    // the modal result is still -1, and Back is pressed, which gives IDCANCEL.
    INT_PTR RunDialog(const std::function<void(IcsSaveRun&)>& beforeWriting = nullptr)
    {
        IcsSaveRun dlg;
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        dlg.beforeWriting = beforeWriting;
        dlg.onStart = [this](IcsSaveRun& d) {
            Choose(d);
            d.Press(IDC_SAVE_START);
            ASSERT_TRUE(ui::test::WaitUntil([&] { return !d.IsWorkerRunning(); }, std::chrono::seconds(30)));
            if (d.m_nModalResult == -1)
                d.Press(IDCANCEL);
        };
        return dlg.DoModal();
    }

    CExperimentDoc doc;
    RecordingServices services;
    ui::ScopedTestAnswerer answerer;
    std::string out;
};

} // namespace

TEST_F(IcsCopyTest, PointsTwoAndFourOfRoundsFiveToEightBecomeAnExperimentOfTheirOwn)
{
    ASSERT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
    EXPECT_EQ(services.SaveBusyState, 0);

    // One pair per saved point and objective, numbered anew, each with four rounds of three channels.
    const int m = GetObjectiveMagnification(1, doc.nosepieceType);
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::string ics = out + "copy/copy_" + std::to_string(n) + "_" + std::to_string(m) + ".ics";
        const tevok::test::ScopedPlainLocale plainLocale;
        ICS* ip = nullptr;
        ASSERT_EQ(IcsOpen(&ip, ics.c_str(), "r"), IcsErr_Ok);
        Ics_DataType type;
        int ndims = 0;
        size_t dims[ICS_MAXDIM];
        ASSERT_EQ(IcsGetLayout(ip, &type, &ndims, dims), IcsErr_Ok);
        // The product of all sizes from the third on, so the check holds however the file splits
        // channels and rounds over its dimensions. Expected are 3 channels times 4 rounds of full
        // images.
        size_t planes = 1;
        for (int d = 2; d < ndims; ++d)
            planes *= dims[d];
        EXPECT_EQ(dims[0] * dims[1] * planes, static_cast<size_t>(3 * viewertest::kWidth * viewertest::kHeight * 4));
        IcsClose(ip);
    }
    EXPECT_FALSE(std::filesystem::exists(out + "copy/copy_3_" + std::to_string(m) + ".ics"));

    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_NE(RunCommand("xmllint --noout '" + out + "copy.cex'").find("rc=0"), std::string::npos);
    CExperimentDoc copy;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(out + "copy.cex", copy, 1), 1);
    auto lists = copy.Lists();
    EXPECT_EQ(lists->points.GetSize(), 2);
    ASSERT_EQ(lists->rounds.GetSize(), 4);
    // Source rounds 5 to 8 start at 240, 300, 360 and 420 s; the copy counts from its own first
    // round, giving 0, 60, 120 and 180.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(lists->rounds[r].roundStartTime, 60 * r);
    // The mark of round 3 lies outside the range and is gone; round 6 is the second of rounds 5 to
    // 8, while the comment keeps its old text.
    ASSERT_EQ(lists->marks.GetSize(), 1);
    EXPECT_EQ(lists->marks[0].round, 2);
    EXPECT_EQ(lists->marks[0].comment, "mark 6");
    // The run now begins with round 5, at 4 * 60 = 240 s, and finishes with the start of round 8,
    // at 7 * 60 = 420 s.
    EXPECT_EQ(copy.timeTimelapseStart, kStart + 240);
    EXPECT_EQ(copy.timeTimelapseFinish, kStart + 420);
    EXPECT_EQ(copy.timeLoggingStart, copy.timeTimelapseStart - 120);

    // The copy's log starts with source sample 8; its rows span the copy's run, minutes 2 to 5 of it.
    ASSERT_TRUE(tevok::test::NeedTool("python3"));
    // Prints the number of rows without the heading, then the second column of the first data row.
    const std::string rows =
        RunCommand("python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1]))); print(len(r)-1, r[1][1])\" '" +
                   out + "copy/copy.csv'");
    // Cutting at the line end drops the status line. Sample 10 was taken at the start of round 5,
    // so with sample 8 as the copy's first, minute 2 is sample 10: 380 tenths, or 38.0. Minutes 2
    // to 5 make the four rows.
    EXPECT_EQ(rows.substr(0, rows.find('\n')), "4 38.0");
}

TEST_F(IcsCopyTest, ACancelBeforeTheFirstPlaneLeavesNoExperimentFile)
{
    // IDOK is the Cancel button here. The hook runs on the worker, and SendMessage returns only
    // after the dialog has handled the command, so the request is in place before the writing
    // begins.
    const INT_PTR result = RunDialog([](IcsSaveRun& d) { d.SendMessage(WM_COMMAND, IDOK); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save canceled."});
    EXPECT_FALSE(std::filesystem::exists(out + "copy.cex"));
    EXPECT_EQ(services.SaveBusyState, 0);
}

TEST_F(IcsCopyTest, ExistingFilesAreOverwrittenOnlyWhenTheUserAgrees)
{
    std::filesystem::create_directories(out);
    FILE* f = std::fopen((out + "copy.cex").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);

    answerer->ScriptButton(IDCANCEL);
    EXPECT_EQ(RunDialog(), IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    // Still the three bytes of "old": declining leaves the file as it was.
    EXPECT_EQ(std::filesystem::file_size(out + "copy.cex"), 3u);

    // Drops the texts of the first run, which would otherwise be counted with those of the second.
    answerer->Clear();
    answerer->ScriptButton(IDOK);
    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(answerer->MessageTexts(), (std::vector<std::string>{"The file exists. Overwrite?", "Save succeeded."}));
    EXPECT_GT(std::filesystem::file_size(out + "copy.cex"), 3u);
}

TEST_F(IcsCopyTest, AnEmptyFolderIsTheDocumentsFolderAlsoForTheOverwriteQuestion)
{
    std::string documents;
    EnsureFolder(documents);
    std::filesystem::create_directories(documents);
    const std::string existing = documents + "copy.cex";
    FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    // Makes Choose enter an empty folder, while the planted file waits in the folder that
    // EnsureFolder gave for an empty one.
    out.clear();

    answerer->ScriptButton(IDCANCEL);
    EXPECT_EQ(RunDialog(), IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    EXPECT_EQ(std::filesystem::file_size(existing), 3u);
    // This file lies outside the test's own folder, so it is taken away here.
    std::filesystem::remove(existing);
}

TEST_F(IcsCopyTest, TheExperimentAViewShowsIsNotOverwritten)
{
    struct Case {
        const char* view;
        const char* text;
    };
    for (const Case c :
         {Case{"IsOpenInProcessView", "This file is opened in 'Time-lapse images <in process>' window."},
          Case{"IsOpenInAcquiredView", "This file is opened in 'Time-lapse images <Acquired>' window."}}) {
        SCOPED_TRACE(c.view);
        answerer->Clear();
        // Only one view may claim the file in each case, or the text would not show which of them
        // refused.
        services.answers.clear();
        services.answers[c.view] = 1;
        EXPECT_EQ(RunDialog(), IDCANCEL);
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{c.text});
        EXPECT_FALSE(std::filesystem::exists(out + "copy"));
    }
}

TEST(IcsCopyRules, BlocksClippingsAndToneSwitches)
{
    CExperimentDoc copy;
    {
        auto lists = copy.Lists();
        // The blocks cover rounds 1 to 3, 4 to 7 and 8 to 10. Keeping rounds 1, 8 and 9 leaves
        // them 1, 0 and 2 rounds, and the empty one is removed.
        for (int rounds : {3, 4, 3}) {
            CTimeLapseSetting block;
            block.rounds = rounds;
            lists->timeLapseSettings.Add(block);
        }
        CPointInfo point;
        for (int o : {1, 2}) {
            CObCondition c;
            c.objective = o;
            point.conditions.Add(c);
            TransformParam tone;
            tone.Saturation = tone.Screening = tone.Histogram = tone.Pseudo = 1;
            point.tones.Add(tone);
        }
        // Only the first objective is clipped, to 50 - 10 = 40 by 35 - 5 = 30 pixels; the second
        // shows what happens without a clipping.
        point.clip[0] = 1;
        point.clipRect[0] = CObROI{};
        point.clipRect[0].left = 10;
        point.clipRect[0].right = 50;
        point.clipRect[0].top = 5;
        point.clipRect[0].bottom = 35;
        point.rois[0].Add(CObROI{});
        point.rois[1].Add(CObROI{});
        point.currentRoi[1] = 0;
        lists->points.Add(point);
        for (int r = 0; r < 10; ++r) {
            CRoundInfo round;
            round.roundStartTime = 10 * r;
            // One entry for the single point, so that the rounds agree with the point list.
            round.points.SetSize(1);
            lists->rounds.Add(round);
        }
    }
    // Rounds 1 and 8-9 of ten: the middle block keeps nothing and goes.
    AdjustExperimentCopy(copy, {0}, {1, 0, 0, 0, 0, 0, 0, 1, 1, 0}, false, true);
    auto lists = copy.Lists();
    ASSERT_EQ(lists->timeLapseSettings.GetSize(), 2);
    EXPECT_EQ(lists->timeLapseSettings[0].rounds, 1);
    EXPECT_EQ(lists->timeLapseSettings[1].rounds, 2);
    const CPointInfo& point = lists->points[0];
    EXPECT_EQ(point.conditions[0].width, 40);
    EXPECT_EQ(point.conditions[0].height, 30);
    EXPECT_EQ(point.rois[0].GetSize(), 0) << "a clipping takes the ROIs of its objective";
    EXPECT_EQ(point.clip[0], 0);
    EXPECT_EQ(point.rois[1].GetSize(), 1) << "kept when asked";
    EXPECT_EQ(point.currentRoi[1], 0);
    const TransformParam& tone = point.tones[0];
    EXPECT_EQ(tone.Saturation + tone.Screening + tone.Histogram + tone.Pseudo, 0);
}
