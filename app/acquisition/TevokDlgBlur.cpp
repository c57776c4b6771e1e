// The blur correction run of the acquired experiment: every point and objective through the blur
// engine into "_blur" image sets beside the experiment, a shift log per set, and the corrected
// experiment saved under its "_blur" name. The engine and every file run on a worker; the document
// changes only under its lock, and the window work (progress, panels, the reload after a failure)
// runs on the interface thread.
#include "TevokDlg.h"

#include "BlurCorrection.h"
#include "BlurProgressDlg.h"
#include "ImageViewerDlg.h"
#include "PathUtil.h"
#include "Settings.h"

#include "com/ComApi.h"
#include "model/XmlWriter.h"
#include "viewer/AcquisitionServices.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace {
// Sent by the progress dialog to its parent when the user confirms a cancel. The run itself
// recognises a cancel by m_nBlurState being 2.
constexpr UINT WM_BLUR_CANCEL = 0x591;
}

// ---- BlurProgressDlg ------------------------------------------------------------------------------

BlurProgressDlg::BlurProgressDlg(CWnd* parent) : CBaseDialog(IDD, parent) { }

void BlurProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
}

// Puts the dialog back into its running state. The same window serves every run, so the finished
// flag, the bar and the button left by an earlier result all have to be reset.
void BlurProgressDlg::Start(int total)
{
    m_bFinished = 0;
    m_nTotal = total;
    m_progress.SetRange32(0, total);
    m_progress.SetPos(0);
    SetWindowText("Executing blur correction...");
    if (CWnd* button = GetDlgItem(IDCANCEL)) {
        button->SetWindowText("Cancel");
        button->EnableWindow(TRUE);
    }
}

// The codes are those of the enum in RunBlurCorrection: 0 succeeded, 1 failed, anything else
// cancelled.
void BlurProgressDlg::SetResult(int code)
{
    // Set first, because OnCancel uses this flag to decide whether the button closes the dialog or
    // cancels the run.
    m_bFinished = 1;
    if (code == 0) {
        m_progress.SetPos(m_nTotal);
        SetWindowText("Succeeded blur correction.");
    } else {
        SetWindowText(code == 1 ? "Failed blur correction." : "Canceled blur correction.");
    }
    // OnCancel disables the button once a cancel is requested, so it must be enabled again here
    // for the dialog to be closable.
    if (CWnd* button = GetDlgItem(IDCANCEL)) {
        button->SetWindowText("Close");
        button->EnableWindow(TRUE);
    }
}

// Called from the worker once per processed round. Posting lets the engine continue without
// waiting for the interface thread to redraw the bar.
void BlurProgressDlg::Advance() { ::PostMessage(m_progress.GetSafeHwnd(), PBM_DELTAPOS, 1, 0); }

// Has two roles: after the result it merely hides the window, which is kept for the next run, and
// during a run it asks for a cancel without stopping anything itself.
void BlurProgressDlg::OnCancel()
{
    if (m_bFinished) {
        ShowWindow(SW_HIDE);
        return;
    }
    // The message box keeps dispatching messages, so the run can finish while the question is
    // open. The flag is tested again to avoid cancelling a run that is already over.
    if (AfxMessageBox("Cancel blur correction?", MB_YESNO) != IDYES || m_bFinished)
        return;
    SetWindowText("Canceling...");
    // The worker notices a cancel only between engine steps. Disabling the button prevents a
    // second request in the meantime.
    if (CWnd* button = GetDlgItem(IDCANCEL))
        button->EnableWindow(FALSE);
    if (CWnd* owner = GetParent())
        owner->SendMessage(WM_BLUR_CANCEL, 0, 0);
}

// ---- the run --------------------------------------------------------------------------------------

namespace {

// The image size the engine works on: the override when positive, else by resolution code.
void EngineFrameSize(const CObCondition& condition, int& width, int& height)
{
    // The override counts only when both sides are positive; a width of 1024 with height 0 still
    // falls through to the resolution code.
    if (condition.width > 0 && condition.height > 0) {
        width = condition.width;
        height = condition.height;
        return;
    }
    switch (condition.resolution) {
    case 2: width = 1600, height = 1200; break;
    case 5: width = 1280, height = 960; break;
    case 3:
    case 4: width = 640, height = 480; break;
    default: width = 800, height = 600; break;
    }
}

// One engine run: a point and an objective, copied out of the document under its lock.
struct BlurSet {
    int point = 0; // index in round 1's point list
    // These indexes are applied to every round, not just the first. Images with objectives 1, 2, 1
    // give objective 1 the list 0, 2.
    std::vector<int> images; // image indexes of the objective at that point, in image order
    CObCondition condition; // of the first of them
    std::string inputPath;
    std::string outputBase; // stored name (relative to the experiment's folder)
    std::string outputPath; // without extension
    std::vector<std::int64_t> times; // per round, the first image's capture time
};

} // namespace

// Checks on the interface thread that the experiment can be corrected, counts the engine steps for
// the progress bar and starts the worker. Every refusal comes before m_nBlurState changes.
void TevokDlg::StartBlurCorrection()
{
    ViewerAbortCalculation();
    ViewerTogglePlayback(1);
    // A visible progress window means that a run is still going or its result is still showing, so
    // a second start is ignored.
    if (m_pBlurProgressDlg && m_pBlurProgressDlg->IsWindowVisible())
        return;
    int rounds = 0;
    int total = 0;
    bool clipped = false;
    {
        // The lock lasts only for this block. The message boxes below wait for the user and must
        // not hold up other users of the document.
        auto lists = m_docAcquired.Lists();
        rounds = lists->rounds.GetSize();
        for (const CPointInfo& point : lists->points)
            for (const CObCondition& condition : point.conditions)
                clipped = clipped || condition.width > 0 || condition.height > 0;
        if (rounds > 0) {
            for (const CRoundPoint& point : lists->rounds[0].points) {
                // One engine run handles all images of an objective at a point and advances once
                // per round. Three images with objectives 1, 1, 2 over 5 rounds add 2 * 5 = 10
                // steps.
                std::set<int> objectives;
                for (const CRoundImage& image : point.images)
                    objectives.insert(image.condition.objective);
                total += static_cast<int>(objectives.size()) * rounds;
            }
        }
    }
    if (rounds < 2) {
        AfxMessageBox("The data of the second round or more is necessary.", MB_OK);
        return;
    }
    // This test must precede the clipping test: a finished run writes the output size into the
    // conditions, so corrected data would otherwise be refused as clipped.
    if (m_docAcquired.statusBlurCorrection) {
        AfxMessageBox("The blur correction has already executed it.", MB_OK);
        return;
    }
    if (clipped) {
        AfxMessageBox("It is not possible to execute it by data that the clipping is done.", MB_OK);
        return;
    }
    if (!m_pBlurProgressDlg)
        return;
    // Created here, on the interface thread, so that the worker can later hand its window work
    // back to it. It is kept for further runs.
    if (!m_pBlurOwner)
        m_pBlurOwner = std::make_unique<com::OwnerThreadCall>();
    m_pBlurProgressDlg->Start(total);
    m_pBlurProgressDlg->ShowWindow(SW_SHOW);
    // The state is 0 when idle, 1 while running and 2 once a cancel is requested.
    m_nBlurState = 1;
    if (!m_blurWorker.Start(&TevokDlg::BlurCorrectionThreadProc, this))
        m_nBlurState = 0;
}

DWORD TevokDlg::BlurCorrectionThreadProc(LPVOID param)
{
    TevokDlg& window = *static_cast<TevokDlg*>(param);
    // The state became 1 before the thread started, so a cancel sent meanwhile is not lost.
    window.RunBlurCorrection();
    window.m_nBlurState = 0;
    return 0;
}

// Runs window work on the interface thread, directly if already there. The callers pass lambdas
// that capture locals by reference, so the work has to be done by the time this returns.
void TevokDlg::OnBlurOwnerThread(const std::function<void()>& work)
{
    if (!m_pBlurOwner || m_pBlurOwner->IsOwnerThread()) {
        work();
        return;
    }
    m_pBlurOwner->Call([&] {
        work();
        return S_OK;
    });
}

// Works point by point: plan the sets under the lock, run the engine on each without it, enter the
// new names and sizes under the lock again, then write the point's headers. The experiment and
// temperature log are saved after the last point. Returns 1 on success and 0 on failure or cancel.
int TevokDlg::RunBlurCorrection()
{
    enum { Succeeded = 0, Failed = 1, Cancelled = 2 };
    // Shared exit for failure and cancel. It must be called without the document lock, since it
    // waits for the interface thread, which may itself be waiting for that lock.
    const auto finish = [this](int code) {
        OnBlurOwnerThread([&] {
            if (m_pBlurProgressDlg)
                m_pBlurProgressDlg->SetResult(code);
            // Points already processed carry corrected names and sizes in memory, so a run that
            // stops halfway cannot leave the document as it is.
            if (code != Succeeded)
                ResetExperimentState();
            if (m_pBlurProgressDlg)
                m_pBlurProgressDlg->ShowWindow(SW_HIDE);
        });
        return code == Succeeded ? 1 : 0;
    };
    const auto cancelled = [this] { return m_nBlurState.load() == 2; };
    const auto advance = [this] {
        if (m_pBlurProgressDlg)
            m_pBlurProgressDlg->Advance();
    };

    std::string experimentPath;
    int rounds = 0;
    int pointCount = 0;
    {
        auto lists = m_docAcquired.Lists();
        experimentPath = m_docAcquired.info.filePath;
        rounds = lists->rounds.GetSize();
        pointCount = rounds > 0 ? lists->rounds[0].points.GetSize() : 0;
    }
    const std::string folder = GetFolderOfPath(experimentPath);
    const std::string title = RemoveExtension(experimentPath, true);
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(folder + title + "_blur", error);

    for (int i = 0; i < pointCount; ++i) {
        // Every set of the point, planned under the lock; a round lacking the point or one of its
        // images fails the run rather than being indexed.
        std::vector<BlurSet> sets;
        bool complete = true;
        {
            auto lists = m_docAcquired.Lists();
            CPointInfo* info = i < lists->points.GetSize() ? &lists->points[i] : nullptr;
            if (info) {
                // Regions and clips were set on the uncorrected frames, whose size this run
                // replaces with the engine's output size, so they are cleared for all three
                // objectives.
                for (int o = 0; o < 3; ++o) {
                    info->rois[o].RemoveAll();
                    info->currentRoi[o] = -1;
                    info->clip[o] = 0;
                    info->clipSelected[o] = 0;
                    info->clipRect[o] = CObROI();
                }
            }
            const CRoundPoint& first = lists->rounds[0].points[i];
            // Each objective present at the point makes one set. Images with objectives 1, 1, 3
            // give the sets 0, 1 and 2; objective 2 is skipped.
            for (int objective = 1; objective <= 3 && complete; ++objective) {
                BlurSet set;
                set.point = i;
                for (int p = 0; p < first.images.GetSize(); ++p)
                    if (first.images[p].condition.objective == objective)
                        set.images.push_back(p);
                if (set.images.empty())
                    continue;
                // The first image stands for the whole set: its condition, input name and capture
                // times are used for all channels.
                const CRoundImage& o = first.images[set.images.front()];
                set.condition = o.condition;
                complete = m_docAcquired.ResolveStoredName(o.GetIdsFileName(), set.inputPath);
                set.outputBase = m_docAcquired.GetBlurImageBaseName(i + 1, o.condition);
                complete = complete && m_docAcquired.ResolveStoredName(set.outputBase, set.outputPath);
                for (int r = 0; r < rounds && complete; ++r) {
                    const CRoundInfo& round = lists->rounds[r];
                    // The indexes are in ascending order, so checking the last one covers them
                    // all: if it is 4, the round needs at least 5 images. The point index is
                    // tested first, before the point is accessed.
                    complete = i < round.points.GetSize() && round.points[i].images.GetSize() > set.images.back();
                    if (complete)
                        set.times.push_back(round.points[i].images[set.images.front()].time);
                }
                sets.push_back(std::move(set));
            }
        }
        // Tested after the block has released the lock. A set that was only partly planned is
        // never used, because the run ends here.
        if (!complete)
            return finish(Failed);

        for (const BlurSet& set : sets) {
            if (cancelled())
                return finish(Cancelled);
            // Each set gets a fresh engine, and its job must be filled in before Initialize. The
            // same job later supplies the output size.
            BlurCorrection engine;
            BlurCorrectionJob& job = engine.Job();
            job.settingsPath = GetIniFilePath();
            job.inputPath = set.inputPath;
            job.outputPath = set.outputPath + ".ids";
            job.channels = static_cast<int>(set.images.size());
            job.planes = set.condition.zStack.GetSize();
            job.referencePlane = set.condition.zstack_registration;
            job.rounds = rounds;
            EngineFrameSize(set.condition, job.width, job.height);

            FILE* log = nullptr;
            if (g_settings->BLUR_LOG) {
                // The log is optional: if the file cannot be opened, log stays null, its lines are
                // skipped and the correction goes on.
                log = std::fopen((set.outputPath + ".csv").c_str(), "w");
                if (log)
                    std::fputs("No,Time,X,Y\n", log);
            }
            // The round is zero-based here and one-based in the log, and the shift is read from
            // the engine's current result, so this must be called before the next engine step.
            const auto writeLine = [&](int round) {
                if (log)
                    std::fprintf(log, "%d,%s,%d,%d\n", round + 1, CXmlWriter::FormatTime(set.times[round]).c_str(),
                                 engine.Result().shiftX, engine.Result().shiftY);
            };
            // The file is a plain handle without automatic cleanup, so every return after this
            // point has to call closeLog first.
            const auto closeLog = [&] {
                if (log)
                    std::fclose(log);
                log = nullptr;
            };
            if (engine.Initialize() != 0) {
                closeLog();
                return finish(Failed);
            }
            // Initialize accounts for the first round, which is why it is logged and counted here
            // and the loop starts at 1.
            writeLine(0);
            advance();
            if (cancelled()) {
                closeLog();
                return finish(Cancelled);
            }
            for (int round = 1;; ++round) {
                const int result = engine.ProcessNext();
                if (result < 0) {
                    closeLog();
                    return finish(Failed);
                }
                writeLine(round);
                advance();
                // Leaving before the cancel test keeps a set that has just been completed. A
                // cancel during its last round takes effect before the next set, if there is one.
                if (result == 0)
                    break;
                if (cancelled()) {
                    closeLog();
                    return finish(Cancelled);
                }
            }
            closeLog();

            // The output size is taken from the job only after the engine has run through all
            // rounds.
            const int outWidth = job.outputWidth;
            const int outHeight = job.outputHeight;
            auto lists = m_docAcquired.Lists();
            for (int p : set.images) {
                for (int r = 0; r < rounds; ++r) {
                    // The planning step has checked that every round has this point and image, so
                    // they are indexed directly. The separate point list was not checked there and
                    // is tested below.
                    CRoundImage& image = lists->rounds[r].points[i].images[p];
                    image.condition.width = outWidth;
                    image.condition.height = outHeight;
                    image.filename = m_docAcquired.GetBlurImageBaseName(i + 1, image.condition);
                }
                if (i < lists->points.GetSize() && p < lists->points[i].conditions.GetSize()) {
                    lists->points[i].conditions[p].width = outWidth;
                    lists->points[i].conditions[p].height = outHeight;
                }
            }
        }

        // Headers are written once all sets of the point have their new names and sizes. Points
        // are numbered from 1 here.
        CIcsImageFile headers(&m_docAcquired);
        if (!headers.WriteHeaders(rounds, i + 1, 0))
            return finish(Failed);
    }

    std::string newPath;
    {
        auto lists = m_docAcquired.Lists();
        m_docAcquired.statusBlurCorrection = 1;
        const std::size_t dot = m_docAcquired.info.filePath.rfind('.');
        // The suffix goes before the last dot, so run1.xml becomes run1_blur.xml. A path already
        // containing "_blur." or having no dot is left unchanged.
        if (dot != std::string::npos && m_docAcquired.info.filePath.find("_blur.") == std::string::npos)
            m_docAcquired.info.filePath.insert(dot, "_blur");
        newPath = m_docAcquired.info.filePath;
    }
    // The temperature log is written only if the experiment was saved, and either failure ends the
    // run as failed.
    if (!m_docAcquired.SaveExperiment(newPath, 1) ||
        !WriteTemperatureCsv(&m_docAcquired, m_docAcquired.info.GetTemperatureLogPath(true)))
        return finish(Failed);

    // Success does not use finish, because the panels must show the corrected data first and the
    // progress window stays up until the message below is closed.
    OnBlurOwnerThread([&] {
        if (m_pBlurProgressDlg)
            m_pBlurProgressDlg->SetResult(0);
        ShowPanelOf(PanelSlot::Guide);
        ShowPanelOf(PanelSlot::Acquired);
        ShowPanelOf(PanelSlot::PointList);
        if (m_pViewerDlg && m_pViewerDlg->GetSafeHwnd())
            m_pViewerDlg->PostMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    });
    const std::string text = "Blur correction is finished.\n\nFile path = " + newPath;
    // Shown from the worker, which waits here. The run therefore still counts as active until the
    // user answers, and only then is the progress window hidden.
    AfxMessageBox(text.c_str(), MB_OK);
    OnBlurOwnerThread([&] {
        if (m_pBlurProgressDlg)
            m_pBlurProgressDlg->ShowWindow(SW_HIDE);
    });
    return 1;
}

void TevokDlg::CreateBlurProgress()
{
    auto window = std::make_unique<BlurProgressDlg>(this);
    // If creation fails, the local pointer frees the object and m_pBlurProgressDlg is left
    // untouched; StartBlurCorrection returns without a run when it is null.
    if (!window->Create(BlurProgressDlg::IDD, this))
        return;
    window->ShowWindow(SW_HIDE);
    Place(*window, PlaceOf(PanelSlot::BlurProgress));
    // The slot table holds a plain pointer, while m_pBlurProgressDlg owns the window. The pointer
    // is taken before the move, which leaves the local one empty.
    m_slots[static_cast<int>(PanelSlot::BlurProgress)] = window.get();
    m_pBlurProgressDlg = std::move(window);
}
