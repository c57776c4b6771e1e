/*
 * Saves tiles stitched into large images, one file per selected round and output, or one AVI per
 * output. SnapshotValues copies the name, tiles, tiling and objective, and RunSave works from
 * those copies. RunSave selects the rounds, looks up which channels the first tile has in each,
 * and passes every output to a writer under a name built from the base name and objective. Once
 * the status window is joined, each return has to go through finish, which leaves it again.
 */
#include "SaveLargeDlg.h"

#include "AcquisitionServices.h"
#include "ImageViewerDlg.h"
#include "ImageWriters.h"
#include "MovieWriters.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "SaveAdvancedDlg.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

#include <array>
#include <filesystem>
#include <set>

namespace {

// The error_code overload does not throw; a path that cannot be examined counts as not existing.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Distance of a z-stack entry from the focus entry, or from entry 0 when the focus index is out of
// range. Entries at 100, 120 and 140 with focus 1 give -20, 0 and 20. The caller must pass an
// existing entry.
int FirstOffset(const CObCondition& condition, int entry)
{
    const int entries = condition.zStack.GetSize();
    const int focus = condition.zstack_focus >= 0 && condition.zstack_focus < entries ? condition.zstack_focus : 0;
    return condition.zStack[entry].zstack - condition.zStack[focus].zstack;
}

} // namespace

CSaveLargeDlg::CSaveLargeDlg(CExportLargeDlg& firstPage)
    : CExportSavePage(IDD_SAVE_MULTI, firstPage), m_large(firstPage)
{ }

CSaveLargeDlg::~CSaveLargeDlg() = default;

void CSaveLargeDlg::DoDataExchange(CDataExchange* dx)
{
    CExportSavePage::DoDataExchange(dx);
    // DDX_Text needs a CString, so the name passes through one and is copied back only when the
    // dialog is being read.
    CString base(m_baseName.c_str());
    DDX_Text(dx, IDC_MULTI_BASE_NAME, base);
    if (dx->m_bSaveAndValidate)
        m_baseName = std::string(base);
}

void CSaveLargeDlg::OpenWizard()
{
    SetWindowText("Save large images (Multi points)");
    if (m_pDocument)
        m_baseName = RemoveExtension(m_pDocument->info.filePath, true);
    UpdateData(FALSE);
}

void CSaveLargeDlg::EnableWizardInputs(bool enable) { GetDlgItem(IDC_MULTI_BASE_NAME)->EnableWindow(enable); }

// Collects the offsets of all tiles without duplicates, highest first: tiles with -20, 0, 20 and
// 0, 20, 40 give 40, 20, 0, -20. Only a point's first condition counts, and repeated or
// out-of-range tile indices are skipped.
std::vector<int> CSaveLargeDlg::ZListOffsets()
{
    std::set<int> offsets;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        std::set<int> seen;
        for (int p : m_large.Tiles()) {
            if (p < 0 || p >= lists->points.GetSize() || !seen.insert(p).second)
                continue;
            const CPointInfo& point = lists->points[p];
            if (point.conditions.GetSize() == 0)
                continue;
            for (int z = 0; z < point.conditions[0].zStack.GetSize(); ++z)
                offsets.insert(FirstOffset(point.conditions[0], z));
        }
    }
    return std::vector<int>(offsets.rbegin(), offsets.rend());
}

void CSaveLargeDlg::RunAdvancedSettings()
{
    CSaveAdvancedDlg dlg(this);
    dlg.StitchedMode = 1;
    dlg.DoModal();
}

bool CSaveLargeDlg::SnapshotValues()
{
    if (!CExportSavePage::SnapshotValues())
        return false;
    // Copied only after the base class has accepted its own values. Consent to overwrite is
    // dropped here, so it never carries over from an earlier save.
    m_baseSnapshot = m_baseName;
    m_tilesSnapshot = m_large.Tiles();
    m_tilingSnapshot = m_large.Tiling();
    m_objectiveSnapshot = m_large.TargetObjective();
    m_overwriteConfirmed = false;
    return true;
}

// Returns true when the path may be written. One OK covers the remaining files of the run, and a
// path that does not exist neither asks nor counts as consent.
bool CSaveLargeDlg::ConfirmOverwrite(const std::string& path)
{
    if (m_overwriteConfirmed || !Exists(path))
        return true;
    if (ShowBox("The file exists. Overwrite?", MB_OKCANCEL) != IDOK)
        return false;
    m_overwriteConfirmed = true;
    return true;
}

int CSaveLargeDlg::RunSave()
{
    const ExportSaveValues& values = m_snapshot;
    if (m_baseSnapshot.empty()) {
        ShowBox("Filename is null.");
        return kSaveRefused;
    }
    std::string folder = values.folder;
    EnsureFolder(folder);
    const ExportFormat* format = FindExportFormat(values.formatId);
    const bool movie = values.formatId == kExportMovieFormatId;
    // Stored before the checks below, so the chosen folder and format are remembered even if the
    // save then fails.
    StoreTimingSettings(values);
    g_settings.Change([&folder, &values](AppSettings& s) {
        s.EXPORT = folder;
        s.FILE_DEFAULT_EXPORT = values.formatId;
    });
    if (!format || !m_pDocument || !m_pServices || m_tilesSnapshot.empty())
        return kSaveFailedResult;

    const ExportFirstPageValues& first = m_large.Values();
    const std::vector<int>& tiles = m_tilesSnapshot;
    const int tileCount = static_cast<int>(tiles.size());
    const int columns = m_tilingSnapshot.columns, rows = m_tilingSnapshot.rows;
    const int objective = m_objectiveSnapshot;
    // The first tile decides for the whole stitched image which channels a round has.
    const int f = tiles.front();
    CImageViewerDlg* viewer = m_pServices->GetImageViewer();
    const int code = viewer ? viewer->GetChannelSelectionCode() : 0;
    const bool tone = g_settings->APPLY_TONE_CURVE != 0, roi = g_settings->WRITE_ROI_TO_IMAGE != 0,
               overlay = g_settings->WRITE_SETTING_OVERLAY != 0;
    std::string channelNames[3];
    for (int c = 0; c < 3; ++c)
        channelNames[c] = m_pDocument->filterSettings.GetName(c + 1);
    const std::string stem = SanitizePathPart(m_baseSnapshot) + "_" +
        SanitizePathPart(GetObjectiveName(objective, m_pDocument->nosepieceType));

    CStatusMessageDlg* status = JoinStatusWindow();
    // Pairs with JoinStatusWindow and passes the result through, so it can wrap a return value.
    const auto finish = [this, status](int result) {
        LeaveStatusWindow(status);
        return result;
    };

    ExportRoundRequest request = ExportRoundRequestFromSettings();
    request.range = first.range;
    request.firstRound = first.rows.roundFrom;
    request.lastRound = first.rows.roundTo;
    request.pointArg = tileCount;
    // Points into m_tilesSnapshot, which must stay unchanged while the request is in use.
    request.pointList = tiles.data();
    request.objective = objective;
    // Thinning the rounds applies to movies only; still images use a step of 1.
    request.everyN = movie && values.frequencyOn ? values.frequency : 1;
    request.currentRound = m_viewerRound;
    std::vector<unsigned> flags;
    if (SelectExportRounds(*m_pDocument, flags, request) == 0) {
        // The status window is left before the message box opens; the returned value is not needed
        // here.
        finish(0);
        ShowBox("There is no data to be saved.");
        return kSaveRefused;
    }

    // Which of Ph, FL1, FL2 the top-left tile's point has in each round.
    std::vector<std::array<bool, 3>> channels;
    {
        // The lists are held only for this block and are released before the slow writing starts.
        // The result is indexed by round from 0, and a round without this point gets no channels.
        auto lists = m_pDocument->Lists();
        for (int r = 0; r < lists->rounds.GetSize(); ++r) {
            std::array<bool, 3> has{};
            const auto& roundPoints = lists->rounds[r].points;
            if (f < roundPoints.GetSize())
                for (int c = 1; c <= 3; ++c)
                    has[static_cast<std::size_t>(c - 1)] = roundPoints[f].FindImage(objective, c) != nullptr;
            channels.push_back(has);
        }
    }
    // The composite needs an image for every channel that the viewer's selection shows; one
    // missing channel drops it for that round.
    const auto codeShown = [code](const std::array<bool, 3>& has) {
        for (int c = 1; c <= 3; ++c)
            if (SelectionCodeShows(code, c) && !has[static_cast<std::size_t>(c - 1)])
                return false;
        return true;
    };
    // The outputs of one round: Ph, FL1, FL2 (0..2) and the composite (3).
    const auto outputs = [&](const std::array<bool, 3>& has) {
        // With Ph, FL2 and the composite chosen and all images present, this gives 0, 2, 3.
        std::vector<int> chosen;
        for (int c = 0; c < 3; ++c)
            if (first.channels[c] && has[static_cast<std::size_t>(c)])
                chosen.push_back(c);
        if (first.channels[3] && codeShown(has))
            chosen.push_back(3);
        return chosen;
    };
    const auto colour = [&first](int c) { return c == 1 ? first.pseudo[0] : c == 2 ? first.pseudo[1] : false; };

    // A movie counts the outputs of the first round, one file each. Still images add up the
    // selected rounds: three rounds with two outputs each give 6.
    int total = 0;
    if (movie) {
        if (!channels.empty())
            total = static_cast<int>(outputs(channels.front()).size());
    } else {
        for (std::size_t r = 0; r < flags.size() && r < channels.size(); ++r)
            if (flags[r])
                total += static_cast<int>(outputs(channels[r]).size());
    }
    // The stitched writers read each point's registered plane unless the z-stack is left out.
    const bool planeZero = !values.saveZStack;
    m_overwriteConfirmed = false;

    if (movie) {
        if (channels.empty())
            return finish(kSaveSucceeded);
        MovieWriters movies(*m_pServices);
        int number = 0;
        // The first round alone decides which movies are made, whichever rounds are flagged.
        for (int c : outputs(channels.front())) {
            LargeAviExportRequest avi;
            avi.path = MultiExportFile(folder, stem, c < 3 ? channelNames[c] : "", 0, "avi");
            if (!ConfirmOverwrite(avi.path))
                return finish(kSaveCanceled);
            avi.points = tiles;
            avi.columns = columns;
            avi.rows = rows;
            avi.planeZero = planeZero;
            avi.objective = objective;
            // A single channel is passed as 1 to 3, the composite as the viewer's selection code.
            avi.code = c < 3 ? c + 1 : code;
            avi.flags = flags;
            avi.applyTone = tone;
            avi.writeRoi = roi;
            avi.overlay = overlay;
            avi.pointName = "(" + std::to_string(++number) + "/" + std::to_string(total) + ")";
            avi.colour = colour(c);
            const int result = movies.ExportLargeAvi(avi);
            if (result == 1)
                return finish(kSaveFailedResult);
            if (result == 2)
                return finish(kSaveCanceled);
        }
        return finish(kSaveSucceeded);
    }

    ImageWriters writers(*m_pServices);
    int counter = 0;
    for (std::size_t r = 0; r < flags.size(); ++r) {
        // Checked once per round, so a cancel takes effect between rounds and files already
        // written remain.
        if (GetBusyState() == 2)
            return finish(kSaveCanceled);
        // The flags and the channel table come from separate reads of the document and may differ
        // in length, hence the bound.
        if (!flags[r] || r >= channels.size())
            continue;
        // File names and writers count rounds from 1, the flags from 0.
        const int round = static_cast<int>(r) + 1;
        for (int c : outputs(channels[r])) {
            if (status)
                status->SetMessage(5, counter++, total);
            const std::string path =
                MultiExportFile(folder, stem, c < 3 ? channelNames[c] : "", round, format->extension);
            if (!ConfirmOverwrite(path))
                return finish(kSaveCanceled);
            // A stitched writer stopped by a cancel request reports a failure like any other.
            const int result = c < 3
                ? writers.ExportLargeImage(path, format->imageFormat, format->greyBits, round, tileCount, tiles.data(),
                                           columns, rows, planeZero, objective, c + 1, tone, roi, overlay, colour(c))
                : writers.ExportLargeMultiChannelImage(path, format->imageFormat, round, tileCount, tiles.data(),
                                                       columns, rows, planeZero, objective, code, tone, roi, overlay);
            // The first failed file ends the whole run; later rounds are not tried.
            if (result != kExportWritten)
                return finish(kSaveFailedResult);
        }
    }
    return finish(kSaveSucceeded);
}
