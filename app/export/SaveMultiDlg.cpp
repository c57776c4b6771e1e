/*
 * Writes the ticked points under objectives 1 to 3 as images or movies, split by plane and channel
 * and, for images, by round. SnapshotValues must run before RunSave: it freezes the base name and
 * the ticks and clears the overwrite answer that ConfirmOverwrite keeps for the run. RunSave then
 * makes three passes: it gathers what the points offer into units, counts the files for the status
 * total, and writes them. Images go into a folder per point and objective, while movie paths start
 * from the chosen folder itself.
 */
#include "SaveMultiDlg.h"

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

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

namespace {

// The error_code overload does not throw. A path that cannot be examined comes back as false, so
// it counts as not existing and raises no overwrite question.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// What one point under one objective offers a run, read under the document lock.
struct PointObjective {
    int point = 0; // 1-based
    int objective = 0;
    // Filled by ExportPlanes; stays empty when the point has no condition for this objective, and
    // the unit then yields no file.
    std::vector<int> planes;
    // Per round: which of Ph, FL1, FL2 have an image record.
    std::vector<std::array<bool, 3>> channels;
};

// Turns the zstack values into offsets from the focus entry: 100, 110, 120 with focus 1 become
// -10, 0, 10. An empty stack gives no offsets, because the loop that reads the focus entry does
// not run.
ZStackOffsets StackOf(const CObCondition& condition)
{
    ZStackOffsets stack;
    const int entries = condition.zStack.GetSize();
    // A focus index outside the stack falls back to entry 0, which keeps the subtraction below
    // inside the array.
    const int focus = condition.zstack_focus >= 0 && condition.zstack_focus < entries ? condition.zstack_focus : 0;
    stack.focusEntry = focus;
    for (int z = 0; z < entries; ++z)
        stack.offsets.push_back(condition.zStack[z].zstack - condition.zStack[focus].zstack);
    return stack;
}

} // namespace

CSaveMultiDlg::CSaveMultiDlg(CExportMultiDlg& firstPage)
    : CExportSavePage(IDD_SAVE_MULTI, firstPage), m_multi(firstPage)
{ }

CSaveMultiDlg::~CSaveMultiDlg() = default;

// DDX_Text needs a CString, so the name travels through a local one. It starts from m_baseName for
// display and is copied back only when the controls are being read.
void CSaveMultiDlg::DoDataExchange(CDataExchange* dx)
{
    CExportSavePage::DoDataExchange(dx);
    CString base(m_baseName.c_str());
    DDX_Text(dx, IDC_MULTI_BASE_NAME, base);
    if (dx->m_bSaveAndValidate)
        m_baseName = std::string(base);
}

void CSaveMultiDlg::OpenWizard()
{
    if (m_pDocument)
        m_baseName = RemoveExtension(m_pDocument->info.filePath, true);
    UpdateData(FALSE);
}

void CSaveMultiDlg::EnableWizardInputs(bool enable) { GetDlgItem(IDC_MULTI_BASE_NAME)->EnableWindow(enable); }

// Merges the stacks of the ticked points, taking the first condition of each. The set drops
// duplicates and sorts, and the reverse iterators put the highest first: -10, 0, 10 and -5, 0, 5
// give 10, 5, 0, -5, -10.
std::vector<int> CSaveMultiDlg::ZListOffsets()
{
    std::set<int> offsets;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            if (!m_multi.IsPointSelected(p) || lists->points[p].conditions.GetSize() == 0)
                continue;
            for (int offset : StackOf(lists->points[p].conditions[0]).offsets)
                offsets.insert(offset);
        }
    }
    return std::vector<int>(offsets.rbegin(), offsets.rend());
}

void CSaveMultiDlg::RunAdvancedSettings()
{
    CSaveAdvancedDlg dlg(this);
    dlg.DoModal();
}

// If the base class refuses its values, the members below keep their previous contents and the
// caller gets false.
bool CSaveMultiDlg::SnapshotValues()
{
    if (!CExportSavePage::SnapshotValues())
        return false;
    m_baseSnapshot = m_baseName;
    m_pointsSnapshot.clear();
    for (int p = 0; p < m_multi.PointCount(); ++p)
        m_pointsSnapshot.push_back(m_multi.IsPointSelected(p));
    m_overwriteConfirmed = false;
    return true;
}

// One OK covers the rest of the run. Cancel returns false, which RunSave turns into kSaveCanceled;
// files written before that point stay on disk.
bool CSaveMultiDlg::ConfirmOverwrite(const std::string& path)
{
    if (m_overwriteConfirmed || !Exists(path))
        return true;
    if (ShowBox("The file exists. Overwrite?", MB_OKCANCEL) != IDOK)
        return false;
    m_overwriteConfirmed = true;
    return true;
}

// Settings, selection and totals are worked out before the status window is joined, so the early
// returns need no clean-up. Later exits go through finish.
int CSaveMultiDlg::RunSave()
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
    StoreTimingSettings(values);
    // Folder and format are remembered before the checks below, so they persist even if the run
    // then fails.
    g_settings.Change([&folder, &values](AppSettings& s) {
        s.EXPORT = folder;
        s.FILE_DEFAULT_EXPORT = values.formatId;
    });
    if (!format || !m_pDocument || !m_pServices)
        return kSaveFailedResult;

    const ExportFirstPageValues& first = m_multi.Values();
    CImageViewerDlg* viewer = m_pServices->GetImageViewer();
    const int code = viewer ? viewer->GetChannelSelectionCode() : 0;
    const int nosepiece = m_pDocument->nosepieceType;
    const bool tone = g_settings->APPLY_TONE_CURVE != 0, roi = g_settings->WRITE_ROI_TO_IMAGE != 0,
               overlay = g_settings->WRITE_SETTING_OVERLAY != 0;
    std::string channelNames[3];
    for (int c = 0; c < 3; ++c)
        channelNames[c] = m_pDocument->filterSettings.GetName(c + 1);
    // A multi-channel image needs a record for every channel the viewer's code shows. If the code
    // shows channels 1 and 2 and has[1] is false, the round gets no such image. Channels count
    // from 1, the array from 0.
    const auto codeShown = [code](const std::array<bool, 3>& has) {
        for (int c = 1; c <= 3; ++c)
            if (SelectionCodeShows(code, c) && !has[static_cast<std::size_t>(c - 1)])
                return false;
        return true;
    };

    // What each point and objective offers, and the round flags of each.
    std::vector<PointObjective> units;
    // Runs parallel to units: unitFlags[u] belongs to units[u], so both must be appended together.
    std::vector<std::vector<unsigned>> unitFlags;
    for (std::size_t p = 0; p < m_pointsSnapshot.size(); ++p) {
        if (!m_pointsSnapshot[p])
            continue;
        for (int k = 1; k <= 3; ++k) {
            ExportRoundRequest request = ExportRoundRequestFromSettings();
            request.range = first.range;
            request.firstRound = first.rows.roundFrom;
            request.lastRound = first.rows.roundTo;
            request.pointArg = static_cast<int>(p) + 1;
            request.objective = k;
            // The chosen frequency applies to movies only; images ask for a step of 1.
            request.everyN = movie && values.frequencyOn ? values.frequency : 1;
            request.currentRound = m_viewerRound;
            std::vector<unsigned> flags;
            // No matching round means no unit, so this point and objective add nothing to the
            // total or the output.
            if (SelectExportRounds(*m_pDocument, flags, request) == 0)
                continue;
            PointObjective unit;
            unit.point = static_cast<int>(p) + 1;
            unit.objective = k;
            {
                // The inner block limits the life of lists, so the lock is released before the
                // unit is stored and the next rounds are selected.
                auto lists = m_pDocument->Lists();
                const CPointInfo& point = lists->points[static_cast<int>(p)];
                for (int c = 0; c < point.conditions.GetSize(); ++c)
                    if (point.conditions[c].objective == k) {
                        // The first condition with this objective supplies the planes; later ones
                        // with the same objective are ignored.
                        unit.planes = ExportPlanes(StackOf(point.conditions[c]), values.saveZStack, values.zMode,
                                                   values.zFrom, values.zTo);
                        break;
                    }
                for (int r = 0; r < lists->rounds.GetSize(); ++r) {
                    std::array<bool, 3> has{};
                    const auto& roundPoints = lists->rounds[r].points;
                    // A round may hold fewer points than the document lists. Its flags then stay
                    // false, which means no images.
                    if (static_cast<int>(p) < roundPoints.GetSize())
                        for (int c = 1; c <= 3; ++c)
                            has[static_cast<std::size_t>(c - 1)] =
                                roundPoints[static_cast<int>(p)].FindImage(k, c) != nullptr;
                    unit.channels.push_back(has);
                }
            }
            units.push_back(std::move(unit));
            unitFlags.push_back(std::move(flags));
        }
    }

    // Counting pass: the total the status shows.
    int total = 0;
    // Must apply the same channel tests as the writing pass, or the total drifts from the real
    // count. Two available channels, 10 flagged rounds and 3 planes make 60 images; as movies they
    // make 6, since a movie spans the rounds.
    for (std::size_t u = 0; u < units.size(); ++u) {
        const PointObjective& unit = units[u];
        int files = 0;
        const auto countRound = [&](const std::array<bool, 3>& has) {
            for (int c = 0; c < 3; ++c)
                files += first.channels[c] && has[static_cast<std::size_t>(c)];
            files += first.channels[3] && codeShown(has);
        };
        if (movie) {
            if (!unit.channels.empty())
                countRound(unit.channels.front());
        } else {
            // Flags and channel records are filled by separate steps, so the index is checked
            // against both lengths.
            for (std::size_t r = 0; r < unitFlags[u].size() && r < unit.channels.size(); ++r)
                if (unitFlags[u][r])
                    countRound(unit.channels[r]);
        }
        total += files * static_cast<int>(unit.planes.size());
    }

    CStatusMessageDlg* status = JoinStatusWindow();
    // Pairs JoinStatusWindow with LeaveStatusWindow. A return added below has to use it too, or
    // the window is not left.
    const auto finish = [this, status](int result) {
        LeaveStatusWindow(status);
        return result;
    };

    ImageWriters writers(*m_pServices);
    MovieWriters movies(*m_pServices);
    int counter = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const PointObjective& unit = units[u];
        const std::vector<unsigned>& flags = unitFlags[u];
        const std::string objective = GetObjectiveName(unit.objective, nosepiece);
        const std::string pointFolder = MultiExportPointFolder(folder, m_baseSnapshot, unit.point, objective);
        // Planes are numbered by position from 1, and only if there are several: three planes give
        // 1, 2, 3, a single one gives 0.
        const bool numbered = unit.planes.size() > 1;
        for (std::size_t i = 0; i < unit.planes.size(); ++i) {
            const std::string stem =
                MultiExportStem(m_baseSnapshot, unit.point, numbered ? static_cast<int>(i) + 1 : 0, objective);
            const int plane = unit.planes[i];
            if (movie) {
                if (unit.channels.empty())
                    continue;
                // The channels of a movie are judged by the first round in the document, as in the
                // counting pass.
                const std::array<bool, 3>& firstRound = unit.channels.front();
                for (int c = 0; c < 4; ++c) {
                    if (!first.channels[c] || (c < 3 && !firstRound[static_cast<std::size_t>(c)]) ||
                        (c == 3 && !codeShown(firstRound)))
                        continue;
                    AviExportRequest request;
                    request.path = MultiExportFile(folder, stem, c < 3 ? channelNames[c] : "", 0, "avi");
                    if (!ConfirmOverwrite(request.path))
                        return finish(kSaveCanceled);
                    request.point = unit.point;
                    request.plane = plane;
                    request.objective = unit.objective;
                    // Single channels use codes 1 to 3; the fourth output uses the viewer's
                    // selection code.
                    request.code = c < 3 ? c + 1 : code;
                    request.flags = flags;
                    request.applyTone = tone;
                    request.writeRoi = roi;
                    request.overlay = overlay;
                    // Progress is carried in the name here: the third of 12 movies gets "(3/12)".
                    request.pointName = "(" + std::to_string(++counter) + "/" + std::to_string(total) + ")";
                    request.colour = c == 1 ? first.pseudo[0] : c == 2 ? first.pseudo[1] : false;
                    // A movie's 1 is a failure, its 2 a cancel.
                    const int result = movies.ExportAvi(request);
                    if (result == 1)
                        return finish(kSaveFailedResult);
                    if (result == 2)
                        return finish(kSaveCanceled);
                }
                continue;
            }
            // Reached in image mode only, so a movie run creates no point folders. The copy leaves
            // pointFolder as built for the paths below.
            std::string made = pointFolder;
            EnsureFolder(made);
            for (std::size_t r = 0; r < flags.size(); ++r) {
                // Cancel is tested before each round, so a round already begun is finished first.
                if (GetBusyState() == 2)
                    return finish(kSaveCanceled);
                if (!flags[r] || r >= unit.channels.size())
                    continue;
                const std::array<bool, 3>& has = unit.channels[r];
                const int round = static_cast<int>(r) + 1;
                for (int c = 0; c < 4; ++c) {
                    if (!first.channels[c] || (c < 3 && !has[static_cast<std::size_t>(c)]) ||
                        (c == 3 && !codeShown(has)))
                        continue;
                    // The count passed is the number of images already handled, so it starts at 0.
                    if (status)
                        status->SetMessage(5, counter++, total);
                    const std::string path =
                        MultiExportFile(pointFolder, stem, c < 3 ? channelNames[c] : "", round, format->extension);
                    if (!ConfirmOverwrite(path))
                        return finish(kSaveCanceled);
                    // Grey depth and pseudo colour are passed for single channels only: FL1 takes
                    // pseudo[0], FL2 pseudo[1], and Ph gets false.
                    const int result = c < 3
                        ? writers.ExportImage(path, format->imageFormat, format->greyBits, round, unit.point, plane,
                                              unit.objective, c + 1, tone, roi, overlay,
                                              c == 1       ? first.pseudo[0]
                                                  : c == 2 ? first.pseudo[1]
                                                           : false)
                        : writers.ExportMultiChannelImage(path, format->imageFormat, round, unit.point, plane,
                                                          unit.objective, code, tone, roi, overlay);
                    // Any result but kExportWritten ends the whole run; earlier files are kept.
                    if (result != kExportWritten)
                        return finish(kSaveFailedResult);
                }
            }
        }
    }
    return finish(kSaveSucceeded);
}
