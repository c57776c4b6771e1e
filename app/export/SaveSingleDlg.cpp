/*
 * Exports one chosen point under one objective as images or movies, together with up to three
 * tables. OpenWizard copies the first page's choices and proposes names, and SnapshotValues
 * freezes the edited names before RunSave uses them. RunSave checks rounds and names, builds the
 * full list of target paths and asks about overwriting once, before anything is written.
 * WriteOutputs then repeats the same naming rules while writing, so a change to file names has to
 * be made in both places.
 */
#include "SaveSingleDlg.h"

#include "AcquisitionServices.h"
#include "CsvTables.h"
#include "ImageViewerDlg.h"
#include "ImageWriters.h"
#include "MovieWriters.h"
#include "PathUtil.h"
#include "SaveAdvancedDlg.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

#include <filesystem>

namespace {

// Indexed like m_chosen and m_names.channel: Ph, FL1, FL2, then the multi-channel image.
constexpr int kNameIds[4] = {IDC_NAME_PH, IDC_NAME_FL1, IDC_NAME_FL2, IDC_NAME_MULTI};

// Errors while examining the path give false instead of an exception, so such a path does not
// trigger the overwrite question.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

CSaveSingleDlg::CSaveSingleDlg(CExportSingleDlg& firstPage)
    : CExportSavePage(IDD_SAVE_SINGLE, firstPage), m_single(firstPage)
{ }

CSaveSingleDlg::~CSaveSingleDlg() = default;

// The locals start from m_names so that loading shows the current names; they are copied back only
// when the page is read. The format index needs no local, as DDX_CBIndex exchanges the int
// directly.
void CSaveSingleDlg::DoDataExchange(CDataExchange* dx)
{
    CExportSavePage::DoDataExchange(dx);
    CString channel[4], log(m_names.timeLapseLog.c_str()), intensity(m_names.intensity.c_str()),
        marks(m_names.marks.c_str());
    for (int c = 0; c < 4; ++c) {
        channel[c] = m_names.channel[c].c_str();
        DDX_Text(dx, kNameIds[c], channel[c]);
    }
    DDX_Text(dx, IDC_NAME_LOG, log);
    DDX_Text(dx, IDC_NAME_INTENSITY, intensity);
    DDX_Text(dx, IDC_NAME_MARK, marks);
    DDX_CBIndex(dx, IDC_INTENSITY_FORMAT, m_intensityFormat);
    if (dx->m_bSaveAndValidate) {
        for (int c = 0; c < 4; ++c)
            m_names.channel[c] = std::string(channel[c]);
        m_names.timeLapseLog = std::string(log);
        m_names.intensity = std::string(intensity);
        m_names.marks = std::string(marks);
    }
}

// The choices are copied once here, and enabling, name checks and writing all use these copies.
void CSaveSingleDlg::OpenWizard()
{
    for (int c = 0; c < 4; ++c)
        m_chosen[c] = m_single.Values().channels[c];
    for (int t = 0; t < 3; ++t)
        m_tables[t] = m_single.Tables(t);
    std::string base;
    if (m_pDocument) {
        SetDlgItemText(IDC_NAME_FL1_LABEL, ("For " + m_pDocument->filterSettings.GetName(2)).c_str());
        SetDlgItemText(IDC_NAME_FL2_LABEL, ("For " + m_pDocument->filterSettings.GetName(3)).c_str());
        base = RemoveExtension(m_pDocument->info.filePath, true);
    }
    CComboBox* intensity = static_cast<CComboBox*>(GetDlgItem(IDC_INTENSITY_FORMAT));
    // The entries must exist before UpdateData selects one by index. Their order fixes the meaning
    // of m_intensityFormat: 0 is csv, 1 is jpeg.
    intensity->AddString("csv");
    intensity->AddString("jpeg");
    // Any stored value other than 1 falls back to csv.
    m_intensityFormat = g_settings->FILE_DEFAULT_INTENSITY == 1 ? 1 : 0;
    // m_tables holds intensity at 0, the time-lapse log at 1 and marks at 2. This call passes log,
    // intensity, marks, while CheckSingleExportNames gets log, marks, intensity, so the indices
    // are not interchangeable.
    m_names = DefaultSingleExportNames(base, m_chosen, m_tables[1], m_tables[0], m_tables[2]);
    UpdateData(FALSE);
}

bool CSaveSingleDlg::HasImageOutput() const { return m_chosen[0] || m_chosen[1] || m_chosen[2] || m_chosen[3]; }

// A field opens only if its output was chosen on the first page, even when the page as a whole is
// enabled.
void CSaveSingleDlg::EnableWizardInputs(bool enable)
{
    for (int c = 0; c < 4; ++c)
        GetDlgItem(kNameIds[c])->EnableWindow(enable && m_chosen[c]);
    GetDlgItem(IDC_NAME_INTENSITY)->EnableWindow(enable && m_tables[0]);
    GetDlgItem(IDC_INTENSITY_FORMAT)->EnableWindow(enable && m_tables[0]);
    GetDlgItem(IDC_NAME_LOG)->EnableWindow(enable && m_tables[1]);
    GetDlgItem(IDC_NAME_MARK)->EnableWindow(enable && m_tables[2]);
}

// Looks up the first condition of the chosen point that uses the chosen objective. False means no
// document, no such point or no such condition; true can still come with an empty stack. Offsets
// are appended, so the caller should pass a fresh object.
bool CSaveSingleDlg::ChosenStack(ZStackOffsets& stack) const
{
    const int p = m_single.ChosenPoint() - 1, o = m_single.ChosenObjective();
    if (!m_pDocument || p < 0)
        return false;
    auto lists = m_pDocument->Lists();
    if (p >= lists->points.GetSize())
        return false;
    const CPointInfo& point = lists->points[p];
    for (int c = 0; c < point.conditions.GetSize(); ++c) {
        const CObCondition& condition = point.conditions[c];
        if (condition.objective != o)
            continue;
        const int entries = condition.zStack.GetSize();
        // An invalid focus index becomes 0. Values 100, 110, 120 with focus 2 give -20, -10, 0.
        const int focus = condition.zstack_focus >= 0 && condition.zstack_focus < entries ? condition.zstack_focus : 0;
        stack.focusEntry = focus;
        for (int z = 0; z < entries; ++z)
            stack.offsets.push_back(condition.zStack[z].zstack - condition.zStack[focus].zstack);
        return true;
    }
    return false;
}

std::vector<int> CSaveSingleDlg::ZListOffsets()
{
    ZStackOffsets stack;
    if (!HasImageOutput() || !ChosenStack(stack))
        return {};
    // Reverses the stack order without sorting: -10, 0, 10 is listed as 10, 0, -10.
    return std::vector<int>(stack.offsets.rbegin(), stack.offsets.rend());
}

void CSaveSingleDlg::RunAdvancedSettings()
{
    CSaveAdvancedDlg dlg(this);
    dlg.DoModal();
}

bool CSaveSingleDlg::SnapshotValues()
{
    if (!CExportSavePage::SnapshotValues())
        return false;
    m_namesSnapshot = m_names;
    m_intensitySnapshot = m_intensityFormat;
    return true;
}

// Up to the overwrite question, a refusal leaves the disk without any output. Only then is the
// folder made and the writing started.
int CSaveSingleDlg::RunSave()
{
    const ExportSaveValues& values = m_snapshot;
    const SingleExportNames& names = m_namesSnapshot;
    const int point = m_single.ChosenPoint(), objective = m_single.ChosenObjective();

    // Stays empty if no stack is found; the run then has no image or movie files but can still
    // write tables.
    std::vector<int> planes;
    ZStackOffsets stack;
    if (ChosenStack(stack))
        planes = ExportPlanes(stack, values.saveZStack, values.zMode, values.zFrom, values.zTo);
    const ExportFormat* format = FindExportFormat(values.formatId);
    const bool movie = values.formatId == kExportMovieFormatId;
    StoreTimingSettings(values);

    ExportRoundRequest request = ExportRoundRequestFromSettings();
    request.range = m_single.Values().range;
    request.firstRound = m_single.Values().rows.roundFrom;
    request.lastRound = m_single.Values().rows.roundTo;
    request.pointArg = point;
    request.objective = objective;
    // Thinning by frequency is for movies; images use 1.
    request.everyN = movie && values.frequencyOn ? values.frequency : 1;
    request.currentRound = m_viewerRound;
    std::vector<unsigned> flags;
    // Applies to table-only runs as well: without a selected round the save is refused.
    if (!m_pDocument || SelectExportRounds(*m_pDocument, flags, request) == 0) {
        ShowBox("There is no data to be saved.");
        return kSaveRefused;
    }

    // The folder is settled before any path is built, so the overwrite question looks where the
    // files go.
    const std::string folder = ResolveFolder(values.folder);
    const std::string refusal =
        CheckSingleExportNames(names, m_chosen, m_tables[1], m_tables[2], m_tables[0], m_intensitySnapshot == 1);
    if (!refusal.empty()) {
        ShowBox(refusal);
        return kSaveRefused;
    }

    // Lists the targets in advance so that one question covers them all. Three planes, two
    // channels and 10 flagged rounds give 60 image paths, or 6 as movies, plus one path per chosen
    // table.
    std::vector<std::string> paths;
    const bool numbered = planes.size() > 1;
    for (std::size_t i = 0; i < planes.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            if (!m_chosen[c] || !format)
                continue;
            // The plane number is its position from 1, or 0 when there is a single plane.
            const int z = numbered ? static_cast<int>(i) + 1 : 0;
            if (movie) {
                paths.push_back(folder + BuildNumberedFileName(names.channel[c], z, 0, true) + ".avi");
                continue;
            }
            for (std::size_t r = 0; r < flags.size(); ++r)
                if (flags[r])
                    paths.push_back(folder +
                                    BuildNumberedFileName(names.channel[c], z, static_cast<int>(r) + 1, false) + "." +
                                    format->extension);
        }
    if (m_tables[1])
        paths.push_back(folder + names.timeLapseLog + ".csv");
    if (m_tables[2])
        paths.push_back(folder + names.marks + ".csv");
    if (m_tables[0])
        paths.push_back(folder + names.intensity + (m_intensitySnapshot == 1 ? ".jpg" : ".csv"));
    // Declining counts as a refusal, not as a cancelled run, because nothing has been written yet.
    if (std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return Exists(p); }) &&
        ShowBox("The file exists. Overwrite?", MB_OKCANCEL) != IDOK)
        return kSaveRefused;

    std::string made = folder;
    EnsureFolder(made);
    g_settings.Change([&made, &values](AppSettings& s) {
        s.EXPORT = made;
        s.FILE_DEFAULT_EXPORT = values.formatId;
    });

    // WriteOutputs has many early returns; joining and leaving around the call covers them all in
    // one place.
    CStatusMessageDlg* status = JoinStatusWindow();
    const int result = WriteOutputs(values, names, m_intensitySnapshot, made, planes, flags);
    LeaveStatusWindow(status);
    return result;
}

// Writes images or movies first and tables after them. The first failure ends the run and keeps
// what is already on disk. With no known format both image branches are skipped and the tables are
// still written.
int CSaveSingleDlg::WriteOutputs(const ExportSaveValues& values, const SingleExportNames& names, int intensityFormat,
                                 const std::string& folder, const std::vector<int>& planes,
                                 const std::vector<unsigned>& flags)
{
    const int point = m_single.ChosenPoint(), objective = m_single.ChosenObjective();
    const ExportFirstPageValues& first = m_single.Values();
    const bool tone = g_settings->APPLY_TONE_CURVE != 0, roi = g_settings->WRITE_ROI_TO_IMAGE != 0,
               overlay = g_settings->WRITE_SETTING_OVERLAY != 0;
    CImageViewerDlg* viewer = m_pServices ? m_pServices->GetImageViewer() : nullptr;
    const int code = viewer ? viewer->GetChannelSelectionCode() : 0;
    CStatusMessageDlg* status = m_pServices ? m_pServices->GetStatusWindow() : nullptr;
    const ExportFormat* format = FindExportFormat(values.formatId);
    const bool numbered = planes.size() > 1;
    // Pseudo colour exists for FL1 and FL2 only; Ph and the multi-channel output get false.
    const auto colour = [&first](int c) { return c == 1 ? first.pseudo[0] : c == 2 ? first.pseudo[1] : false; };
    const auto channelName = [this](int c) {
        return c == 3 ? std::string("Multi ch") : m_pDocument->filterSettings.GetName(c + 1);
    };

    if (format && values.formatId == kExportMovieFormatId && m_pServices) {
        int chosen = 0;
        for (bool c : m_chosen)
            chosen += c;
        // One movie per plane and chosen channel: 3 planes and 2 channels make 6.
        const int total = static_cast<int>(planes.size()) * chosen;
        int k = 0;
        MovieWriters movies(*m_pServices);
        for (std::size_t i = 0; i < planes.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                if (!m_chosen[c])
                    continue;
                if (status)
                    status->SetMessage(5, k++, total);
                AviExportRequest request;
                const int z = numbered ? static_cast<int>(i) + 1 : 0;
                request.path = folder + BuildNumberedFileName(names.channel[c], z, 0, true) + ".avi";
                request.point = point;
                request.plane = planes[i];
                request.objective = objective;
                // The fourth output takes the viewer's selection code, the others their channel
                // number from 1.
                request.code = c == 3 ? code : c + 1;
                request.flags = flags;
                request.applyTone = tone;
                request.writeRoi = roi;
                request.overlay = overlay;
                // Tells the movies apart in progress text: the second of several planes reads "z2,
                // " and the channel name.
                request.pointName = numbered ? "z" + std::to_string(i + 1) + ", " + channelName(c) : channelName(c);
                request.colour = colour(c);
                // A movie's 1 is a failure, its 2 a cancel.
                const int result = movies.ExportAvi(request);
                if (result == 1)
                    return kSaveFailedResult;
                if (result == 2)
                    return kSaveCanceled;
            }
    } else if (format && m_pServices) {
        ImageWriters writers(*m_pServices);
        const int rounds = static_cast<int>(flags.size());
        // Counts all rounds, flagged or not, because the progress below advances before the flag
        // is tested. With 10 rounds and 3 planes there are 30 steps even if 4 rounds are selected.
        const int steps = rounds * static_cast<int>(planes.size());
        int k = 0;
        for (std::size_t i = 0; i < planes.size(); ++i)
            for (int r = 1; r <= rounds; ++r) {
                // Checked once per plane and round, so the channels of a round are completed
                // before a cancel takes effect.
                if (GetBusyState() == 2)
                    return kSaveCanceled;
                if (status)
                    status->SetMessage(5, k++, steps);
                if (!flags[static_cast<std::size_t>(r - 1)])
                    continue;
                const int z = numbered ? static_cast<int>(i) + 1 : 0;
                for (int c = 0; c < 4; ++c) {
                    if (!m_chosen[c])
                        continue;
                    const std::string path =
                        folder + BuildNumberedFileName(names.channel[c], z, r, false) + "." + format->extension;
                    // The grey depth of the format is passed for single channels; the
                    // multi-channel writer takes the selection code instead.
                    const int result = c == 3
                        ? writers.ExportMultiChannelImage(path, format->imageFormat, r, point, planes[i], objective,
                                                          code, tone, roi, overlay)
                        : writers.ExportImage(path, format->imageFormat, format->greyBits, r, point, planes[i],
                                              objective, c + 1, tone, roi, overlay, colour(c));
                    if (result != kExportWritten)
                        return kSaveFailedResult;
                }
            }
    }

    if (m_tables[1] && !WriteTemperatureCsv(m_pDocument, folder + names.timeLapseLog + ".csv"))
        return kSaveFailedResult;
    if (m_tables[2] && !WriteMarkCsv(m_pDocument, folder + names.marks + ".csv"))
        return kSaveFailedResult;
    if (m_tables[0]) {
        GraphRenderer render;
        // The graph is drawn by the viewer, so without one the renderer stays as
        // default-constructed.
        if (viewer)
            render = [viewer](CxImage* image, int width, int height) { viewer->RenderTimeGraph(image, width, height); };
        // The format decides which of the two path arguments is filled: the csv or the jpg.
        const bool written = intensityFormat == 1
            ? WriteIntensityCsv(m_pDocument, "", folder + names.intensity + ".jpg", render)
            : WriteIntensityCsv(m_pDocument, folder + names.intensity + ".csv", "", render);
        if (!written)
            return kSaveFailedResult;
        // The format becomes the next default only after the file was written successfully.
        g_settings.Change([intensityFormat](AppSettings& s) { s.FILE_DEFAULT_INTENSITY = intensityFormat; });
    }
    return kSaveSucceeded;
}
