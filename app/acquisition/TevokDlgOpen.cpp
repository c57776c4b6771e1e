// Opening an experiment into the acquired view: the file choice, the save-back of the previous
// one, the check of its image sets and the repair of ".ids" files of old versions.
#include "TevokDlg.h"

#include "AppVersion.h"
#include "IdsRepair.h"
#include "ImageViewerDlg.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "WaitUtil.h"

#include "model/XmlFileReader.h"
#include "ui/DialogService.h"
#include "viewer/AcquisitionServices.h"
#include "win/Clock.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace {

constexpr DWORD kOverwritePrompt = 0x00000002;
constexpr DWORD kHideReadOnly = 0x00000004;
// Pairs of label and pattern divided by bars and closed by a double bar, the MFC form.
// OpenAcquiredFile accepts these same two extensions, so both places have to change together.
constexpr const char* kOpenFilter = "Experiment files (*.cex)|*.cex|Ics files (*.ics)|*.ics||";

// Also true for a folder, since only the presence of attributes is tested. An empty path counts as
// absent.
bool Exists(const std::string& path)
{
    return !path.empty() && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Looks at the last four characters only: "run.CEX" gives ".cex", while "a.tiff" gives "tiff" and
// matches nothing. The unsigned char parameter matters because tolower is undefined for negative
// values.
std::string LowerExtension(const std::string& path)
{
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail;
}

void ReadError(const std::string& what)
{
    const std::string text = "File read error. [" + what + "]";
    AfxMessageBox(text.c_str(), MB_OK);
}

// Equal text settles it without touching the disk; otherwise the file system decides whether two
// spellings name one file. An error, for instance a missing file, counts as different, and empty
// paths never match.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    return a == b || (std::filesystem::equivalent(a, b, ec) && !ec);
}

// The experiment file of a run that is still going, or the header of one of its image sets. A copy
// of it in the acquired view would be written back over the rounds the run adds meanwhile.
bool BelongsToRunningExperiment(const CExperimentDoc& run, const std::string& path)
{
    if (!run.statusRunning)
        return false;
    if (SameFile(path, run.info.filePath))
        return true;
    // Names are gathered while the lists are held and compared after release, because each
    // comparison may go to the disk. Only the images of the first round are considered.
    std::vector<std::string> names;
    {
        auto lists = run.Lists();
        if (lists->rounds.GetSize() > 0) {
            const CRoundInfo& first = lists->rounds[0];
            for (int p = 0; p < first.points.GetSize(); ++p)
                for (int i = 0; i < first.points[p].images.GetSize(); ++i)
                    names.push_back(first.points[p].images[i].filename);
        }
    }
    for (const std::string& name : names) {
        std::string header;
        // A stored name that cannot be resolved is passed over and does not end the search.
        if (run.ResolveStoredName(name + ".ics", header) && SameFile(path, header))
            return true;
    }
    return false;
}

// One ".ids" file to pad, found on the interface thread and repaired on a worker.
struct IdsRepairJob {
    std::string path;
    std::string pointName;
    // Number of rounds at the start of the run in which the point was not executed.
    int leading = 0;
    // Bytes one round takes in the file, summed over its channels. Two channels of 5 and 3 planes
    // with frames of 2,000,000 bytes give 16,000,000.
    std::uint64_t blockBytes = 0;
    std::uint64_t frameBytes = 0;
};

// Lives on the stack of RepairIdsFiles and is used by the worker, which holds only because that
// method waits for the thread to end. A null status means that no progress is shown.
struct IdsRepairRun {
    std::vector<IdsRepairJob> jobs;
    int rounds = 0;
    CStatusMessageDlg* status = nullptr;
};

DWORD RepairIdsWorker(LPVOID param)
{
    IdsRepairRun& run = *static_cast<IdsRepairRun*>(param);
    for (const IdsRepairJob& job : run.jobs) {
        // The count is taken from the file again here, and a job with nothing missing is dropped
        // without writing.
        const int missing = CountMissingIdsBlocks(job.path, job.blockBytes, job.frameBytes, job.leading);
        if (missing <= 0)
            continue;
        // Only the text changes here; the window is shown and hidden by the interface thread.
        PadIdsFile(job.path, missing, job.blockBytes, [&](int block) {
            if (run.status)
                run.status->SetMessageWithName(13, block - 1, run.rounds, job.pointName.c_str());
            return true;
        });
    }
    return 0;
}

} // namespace

void TevokDlg::OnOpen() { OnOpenFile(); }

// Calculation and playback stop before the dialog appears, because opening replaces the document
// the viewer works on. They stay stopped even if the user cancels.
void TevokDlg::OnOpenFile()
{
    if (m_pViewerDlg && m_pViewerDlg->GetSafeHwnd()) {
        m_pViewerDlg->AbortCalculation();
        m_pViewerDlg->StopPlayback();
    }
    ui::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = "cex";
    request.filter = kOpenFilter;
    request.flags = kHideReadOnly | kOverwritePrompt;
    request.initialFolder = g_settings->TIMELAPSE;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    OpenAcquiredFile(request.fileName);
}

// The order is fixed: refuse a file of the running experiment, save the previous one, empty the
// document, then load. A failed read or image check empties the document again, so no half-loaded
// experiment stays in the view.
void TevokDlg::OpenAcquiredFile(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    if ((extension == ".cex" || extension == ".ics") && BelongsToRunningExperiment(m_docRun, path)) {
        // The acquired view keeps what it showed.
        AfxMessageBox("This file is opened in 'Time-lapse images <in process>' window.", MB_OK);
        DiscardMouseMessages(m_hWnd);
        return;
    }
    if (extension == ".cex" || extension == ".ics") {
        const bool experiment = extension == ".cex";
        CWaitCursor wait;
        SaveAcquiredExperiment();
        ResetAcquiredDocument();
        const int read = experiment ? CXmlFileReader::LoadExperiment(path, m_docAcquired, 1)
                                    : CIcsImageFile(&m_docAcquired).ImportExperiment(path);
        if (!read) {
            ResetAcquiredDocument();
            ReadError(path);
        } else if (!CheckAcquiredImageFiles()) {
            ResetAcquiredDocument();
        } else {
            LoadTemperatureLog();
            // ChangeMode reads this flag and then skips ArchiveFinishedRun, so a later new
            // experiment does not overwrite the opened file's data in the acquired view.
            m_bArchived = 1;
            const std::string folder = GetFolderOfPath(path);
            // The folder is remembered as the starting folder of the next open dialog.
            g_settings.Change([&](AppSettings& s) { s.TIMELAPSE = folder; });
            if (experiment) {
                // Has to run before the version is replaced below, because it decides by the
                // version read from the file whether a repair is needed.
                RepairIdsFiles();
                // A later save writes the repaired state under this version.
                m_docAcquired.appVersions = GetAppVersionNumber();
            }
        }
        UpdateTitle();
    } else {
        const std::string text = "This file is not supported. [" + path + "]";
        AfxMessageBox(text.c_str(), MB_OK);
    }

    DiscardMouseMessages(m_hWnd);
    // The ratio display range returns to 0.25 to 4.0 for a new file, and also when reading failed
    // or the extension was refused.
    g_settings.Change([](AppSettings& s) {
        s.RATIO_MIN = 0.25;
        s.RATIO_MAX = 4.0;
    });
    LimitDisplayedPoints();
    ShowPanelOf(PanelSlot::Guide);
    ShowPanelOf(PanelSlot::Acquired);
    ShowPanelOf(PanelSlot::Viewer);
    ShowPanelOf(PanelSlot::PointList);
}

// Brings the acquired document to an empty state before a load and after a failed one. Callers
// that still need the old file path must copy it first, as ResetExperimentState does.
void TevokDlg::ResetAcquiredDocument()
{
    {
        auto lists = m_docAcquired.Lists();
        *lists = CExperimentLists();
    }
    m_docAcquired.info.Reset();
    m_docAcquired.filterSettings.LoadFromSettings();
    // One reading of the clock serves all three times, so an empty document has a duration of
    // zero.
    const std::int64_t now = win::UnixTimeNow();
    m_docAcquired.timeLoggingStart = now;
    m_docAcquired.timeTimelapseStart = now;
    m_docAcquired.timeTimelapseFinish = now;
    m_docAcquired.currentRound = 0;
    m_docAcquired.statusSaturation = 0;
    m_docAcquired.statusRunning = 0;
    m_docAcquired.statusPause = 0;
    m_docAcquired.statusAbort = 0;
    m_docAcquired.statusBusy = 0;
    m_docAcquired.statusFinish = 0;
    m_docAcquired.statusBlurCorrection = 0;
    m_docAcquired.abortCalculation = 0;
    m_docAcquired.captureImagesChanged = 1;
    m_docAcquired.nosepieceType = 0;
    m_docAcquired.dishType = 0;
    m_docAcquired.zStackSequence = 0;
    m_docAcquired.ccdModel = ModelKS3HNcC2;
    m_docAcquired.appVersions = GetAppVersionNumber();
    m_docAcquired.ratioRequest.Reset();
    m_docAcquired.lastRatioRequest.Reset();
}

// Returns 1 when saved or when there are no rounds to save, 0 on failure. The lists are released
// before any file is written.
int TevokDlg::SaveAcquiredExperiment()
{
    int points = 0;
    int rounds = 0;
    {
        auto lists = m_docAcquired.Lists();
        rounds = lists->rounds.GetSize();
        if (rounds > 0)
            points = lists->rounds[0].points.GetSize();
    }
    if (rounds == 0)
        return 1;
    // Points are numbered from 1 here, with their count taken from the first round. If a header
    // cannot be written, the experiment file is left as it was.
    for (int point = 1; point <= points; ++point) {
        CIcsImageFile headers(&m_docAcquired);
        if (!headers.WriteHeaders(rounds, point, 0))
            return 0;
    }
    return m_docAcquired.SaveExperiment(m_docAcquired.info.filePath, 1);
}

// Returns 1 when an image file was found for each image of the first round. It returns 0 after
// telling the user why, and the caller then empties the document.
int TevokDlg::CheckAcquiredImageFiles()
{
    bool empty = false;
    {
        auto lists = m_docAcquired.Lists();
        empty = lists->rounds.GetSize() == 0;
    }
    if (empty) {
        const std::string text = "There is no image in this file. [" + m_docAcquired.info.filePath + "]";
        AfxMessageBox(text.c_str(), MB_OK);
        return 0;
    }
    if (!Exists(m_docAcquired.info.GetTemperatureLogPath(true)))
        m_docAcquired.info.useExperimentFolder = 0;

    // The names are taken under the lock, the files looked at without it.
    struct Entry {
        int point;
        int image;
        std::string name;
    };
    std::vector<Entry> entries;
    {
        auto lists = m_docAcquired.Lists();
        const CRoundInfo& first = lists->rounds[0];
        for (int p = 0; p < first.points.GetSize(); ++p)
            for (int i = 0; i < first.points[p].images.GetSize(); ++i)
                entries.push_back({p, i, first.points[p].images[i].filename});
    }
    for (const Entry& entry : entries) {
        std::string path;
        // A name leading outside the experiment's folder is never followed.
        if (!m_docAcquired.ResolveStoredName(entry.name + ".ids", path)) {
            ReadError(entry.name + ".ids");
            return 0;
        }
        if (Exists(path))
            continue;
        const std::string reported = path;
        // If the file is not found, the part up to the first backslash is dropped and the rest
        // tried: "run1\set" becomes "set". A name without a backslash has no second form and is
        // reported under its first path.
        const std::size_t backslash = entry.name.find('\\');
        const std::string shortened = backslash == std::string::npos ? std::string() : entry.name.substr(backslash + 1);
        std::string shortPath;
        if (shortened.empty() || !m_docAcquired.ResolveStoredName(shortened + ".ids", shortPath) ||
            !Exists(shortPath)) {
            ReadError(reported);
            return 0;
        }
        auto lists = m_docAcquired.Lists();
        // The shorter name goes into every round at the same point and image position. The size
        // tests are needed because a round may hold fewer points or images than the first.
        for (CRoundInfo& round : lists->rounds) {
            if (entry.point < round.points.GetSize() && entry.image < round.points[entry.point].images.GetSize())
                round.points[entry.point].images[entry.image].filename = shortened;
        }
    }
    return 1;
}

// Finds the files of points that were skipped at the start of the run and are not of full length,
// then has a worker pad them. Jobs are collected while the lists are held, and the worker starts
// only after their release.
void TevokDlg::RepairIdsFiles()
{
    if (m_docAcquired.appVersions > kLastVersionWithShortIds)
        return;
    IdsRepairRun run;
    {
        auto lists = m_docAcquired.Lists();
        const CRoundInfoArray& rounds = lists->rounds;
        run.rounds = rounds.GetSize();
        if (run.rounds == 0)
            return;
        const int points = rounds[0].points.GetSize();
        for (int j = 0; j < points; ++j) {
            int leading = 0;
            // Execution flags 0, 0, 1, 1 give 2. A point executed in the first round gives 0 and
            // needs no repair.
            while (leading < run.rounds && j < rounds[leading].points.GetSize() &&
                   rounds[leading].points[j].pointExec == 0)
                ++leading;
            if (leading == 0)
                continue;
            // One block of a set holds the planes of every channel stored in it.
            std::map<std::string, IdsRepairJob> sets;
            bool refused = false;
            // Images stored in one file share a map entry, so their planes add up to the size of
            // one block.
            for (const CRoundImage& image : rounds[0].points[j].images) {
                const CObCondition& c = image.condition;
                const std::uint64_t frame = IdsRepairFrameBytes(c.width, c.height, c.resolution);
                std::string path;
                // One unusable image drops the whole point, since a block size lacking a channel
                // would pad the file by the wrong amount.
                if (frame == 0 || !m_docAcquired.ResolveStoredName(image.GetIdsFileName(), path)) {
                    refused = true;
                    break;
                }
                IdsRepairJob& job = sets[path];
                job.path = path;
                job.leading = leading;
                job.frameBytes = frame;
                job.blockBytes += static_cast<std::uint64_t>(c.zStack.GetSize()) * frame;
            }
            if (refused)
                continue;
            const std::string name = m_docAcquired.GetPointName(j, true);
            // With 10 rounds and blocks of 16,000,000 bytes a full file has 160,000,000; one of
            // that length is left out, any other becomes a job.
            for (auto& [path, job] : sets) {
                // A file of the whole length needs nothing, whatever its version.
                if (job.blockBytes == 0 ||
                    GetFileSize64(path) == static_cast<std::uint64_t>(run.rounds) * job.blockBytes)
                    continue;
                job.pointName = name;
                run.jobs.push_back(job);
            }
        }
    }
    if (run.jobs.empty())
        return;
    run.status = m_pStatusDlg && m_pStatusDlg->GetSafeHwnd() ? m_pStatusDlg.get() : nullptr;
    if (run.status)
        run.status->ShowMessage(13, -1, -1);
    // Long file work runs on a worker while this thread serves its windows.
    RunThreadAndWait(this, RepairIdsWorker, &run);
    if (run.status)
        run.status->HideMessage();
}

// Loads the experiment again from disk, deletes its blur work files and tells the viewer. After a
// blur correction it goes back to the file without the blur mark.
void TevokDlg::ResetExperimentState()
{
    std::string path = m_docAcquired.info.filePath;
    if (m_docAcquired.statusBlurCorrection) {
        m_docAcquired.statusBlurCorrection = 0;
        const std::size_t at = path.find("_blur.");
        // Removes the five characters of "_blur" and keeps the dot, so "cell_blur.cex" becomes
        // "cell.cex".
        if (at != std::string::npos)
            path.erase(at, 5);
    }
    ResetAcquiredDocument();
    if (CXmlFileReader::LoadExperiment(path, m_docAcquired, 1))
        LoadTemperatureLog();
    else
        ReadError(path);

    std::vector<std::string> workFiles;
    {
        auto lists = m_docAcquired.Lists();
        if (lists->rounds.GetSize() > 0) {
            for (const CRoundPoint& point : lists->rounds[0].points) {
                // For each point of the first round, the first image of channels 1 to 3 supplies
                // one pair of work file names. After a failed read with no rounds the list stays
                // empty and nothing is deleted.
                for (int channel = 1; channel <= 3; ++channel) {
                    for (const CRoundImage& image : point.images) {
                        if (image.condition.filter != channel)
                            continue;
                        workFiles.push_back(image.GetBlurIcsFileName());
                        workFiles.push_back(image.GetBlurIdsFileName());
                        break;
                    }
                }
            }
        }
    }
    for (const std::string& name : workFiles) {
        std::string file;
        if (m_docAcquired.ResolveStoredName(name, file))
            DeleteFile(file.c_str());
    }

    LimitDisplayedPoints();
    ShowPanelOf(PanelSlot::Guide);
    ShowPanelOf(PanelSlot::Acquired);
    ShowPanelOf(PanelSlot::PointList);
    // Posted and not sent, so the viewer handles it later from the message queue, when the
    // document is complete again.
    if (m_pViewerDlg && m_pViewerDlg->GetSafeHwnd())
        m_pViewerDlg->PostMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
}
