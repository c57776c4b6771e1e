// The wide-field view's display adjustment of one channel, the saved image of the browse area and
// the registration of its cells as time-lapse points.
#include "WideFieldDlg.h"

#include "CameraControl.h"
#include "ImageOps.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "SettingPointListDlg.h"
#include "TimeLapseSettingDlg.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "ui/DialogService.h"

#include <algorithm>
#include <atomic>

using namespace widefield;

namespace {

// The status window's "Please wait...".
constexpr int kStatusPleaseWait = 15;
// WM_WIDEFIELD_COMMAND's wParam.
constexpr WPARAM kRegisterCommand = 8;
constexpr WPARAM kSaveCommand = 9;
constexpr WPARAM kRegisterEnable = 10;
constexpr WPARAM kSettingPanelRefresh = 12;
// Has the value of the Win32 OFN_HIDEREADONLY flag, which keeps the read-only check box out of the
// file dialog.
constexpr DWORD kHideReadOnly = 0x00000004;

// One save type. The same index picks the dialog's filter text, the CxImage format and the
// extension, so the three cannot drift apart.
struct SaveFormat {
    const char* filter;
    DWORD format;
    const char* extension;
};
// The index into this table is stored in the settings as FILE_DEFAULT_CAPTURE, so reordering the
// entries would change what an already stored value means.
constexpr SaveFormat kSaveFormats[] = {
    {"BMP files (*.bmp)|*.bmp|", CXIMAGE_FORMAT_BMP, "bmp"},
    {"JPG files (*.jpg;*.jpeg)|*.jpg;*.jpeg|", CXIMAGE_FORMAT_JPG, "jpg"},
    {"PNG files (*.png)|*.png|", CXIMAGE_FORMAT_PNG, "png"},
    {"TIF files (*.tif;*.tiff)|*.tif;*.tiff|", CXIMAGE_FORMAT_TIF, "tif"},
};
constexpr int kSaveFormatCount = static_cast<int>(std::size(kSaveFormats));

// Each entry already ends in "|", so the extra one at the end gives the double bar that closes an
// MFC-style filter list.
std::string SaveFilter()
{
    std::string filter;
    for (const SaveFormat& f : kSaveFormats)
        filter += f.filter;
    return filter + "|";
}

void ShowMessage(CWnd& owner, const std::string& text) { owner.MessageBox(text.c_str(), nullptr, MB_OK); }

} // namespace

// Takes the commands that come from the main window. The two enable and refresh codes above travel
// the other way, from UpdateRegisterState, and would fall into the default branch here. An unknown
// code is ignored and also returns 0.
LRESULT WideFieldDlg::OnWideFieldCommand(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case kWideFieldClear: OnClear(); break;
    case kWideFieldBrowse: OnBrowse(); break;
    case kWideFieldBrowseAll: OnBrowseAll(); break;
    case kRegisterCommand: OnRegisterPoints(); break;
    case kSaveCommand: OnSaveImage(); break;
    default: break;
    }
    return 0;
}

// ---- Display adjustment ----------------------------------------------------------------------------

int WideFieldDlg::GetSingleChannel() const
{
    // The mask holds one hex digit per channel, so 0x010 gives channel 2, while a mix such as
    // 0x011 matches no case and gives 0. Without a store the result is 0 as well.
    switch (m_store ? m_store->GetDisplayedMask() : 0) {
    case 0x001: return 1;
    case 0x010: return 2;
    case 0x100: return 3;
    default: return 0;
    }
}

// The adjustment handlers write through the returned pointer and then call AfterAdjustment. It is
// null when no channel or more than one is displayed, or when there is no camera, so a caller has
// to test it first.
TransformParam* WideFieldDlg::GetChannelTransform() const
{
    const int channel = GetSingleChannel();
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    if (channel == 0 || !camera)
        return nullptr;
    return camera->GetTransformParam(1, channel, FALSE);
}

// Brings the adjustment controls in line with the displayed channel's record. Channel 1 gets just
// the best, histogram and undo buttons; saturation, screening and pseudo colour need channel 2 or
// 3. With several channels displayed they are all hidden.
void WideFieldDlg::UpdateAdjustButtons(BOOL enable)
{
    // The controls may not have been created yet, and then there is nothing to update.
    if (!m_best.GetSafeHwnd())
        return;
    const int channel = GetSingleChannel();
    TransformParam* param = GetChannelTransform();
    // Past this point `param` is read only where `single` or `fluorescence` is true, which
    // guarantees that it is not null.
    const bool single = enable && channel != 0 && param;
    const bool fluorescence = single && channel != 1;
    for (CWnd* button : {static_cast<CWnd*>(&m_best), static_cast<CWnd*>(&m_hist), static_cast<CWnd*>(&m_undo)}) {
        button->EnableWindow(single);
        button->ShowWindow(single ? SW_SHOW : SW_HIDE);
    }
    bool saturationShown = fluorescence;
    bool screeningShown = fluorescence;
    bool pseudoShown = fluorescence;
    if (fluorescence) {
        m_saturation.SetCheck(param->Saturation ? BST_CHECKED : BST_UNCHECKED);
        m_pseudo.SetCheck(param->Pseudo ? BST_CHECKED : BST_UNCHECKED);
        const auto settings = g_settings.Snapshot();
        const bool custom = channel == 2 ? settings->FL1_CUSTOM_USE != 0 : settings->FL2_CUSTOM_USE != 0;
        // Besides updating the controls, this writes the colour into the record: the custom one of
        // the channel if its use is set, otherwise the channel's default.
        param->PseudoColor =
            custom ? (channel == 2 ? settings->FL1_CUSTOM_COL : settings->FL2_CUSTOM_COL) : GetChannelColor(channel);
        // Pseudo colour and the saturation/screening pair exclude each other: whichever is on
        // hides the button of the other, so the user has to switch it off before changing over.
        saturationShown = screeningShown = !param->Pseudo;
        pseudoShown = !param->Saturation && !param->Screening;
    }
    // The first two bitmap ids change places while the adjustment is on, so the button's resting
    // look shows the state of the record. The screening button below works the same way.
    if (single && param->Histogram)
        m_hist.LoadBitmaps(315, 313, 315, 317);
    else
        m_hist.LoadBitmaps(313, 315, 313, 317);
    if (fluorescence && param->Screening)
        m_scr.LoadBitmaps(333, 331, 333, 335);
    else
        m_scr.LoadBitmaps(331, 333, 331, 335);
    m_saturation.EnableWindow(fluorescence);
    m_saturation.ShowWindow(saturationShown ? SW_SHOW : SW_HIDE);
    m_scr.EnableWindow(fluorescence);
    m_scr.ShowWindow(screeningShown ? SW_SHOW : SW_HIDE);
    m_pseudo.ShowWindow(pseudoShown ? SW_SHOW : SW_HIDE);
}

// Called by the handlers once the record is changed. The buttons come first because
// UpdateAdjustButtons also refreshes the record's pseudo colour, which is thus up to date before
// the palettes are made for the transform.
void WideFieldDlg::AfterAdjustment()
{
    UpdateAdjustButtons(TRUE);
    RunTransform(
        [&](const TileStore::WorkerWait& wait) { return m_store->StartTransform(true, ChannelPalettes(true), wait); });
}

// Runs a transform that `start` launches. `start` is handed a callback, and the work it passes to
// that callback goes through WaitForTransformWorkers, so the user sees the wait message meanwhile.
void WideFieldDlg::RunTransform(const std::function<bool(const TileStore::WorkerWait&)>& start)
{
    bool built = false;
    {
        CWaitCursor wait;
        built = start([this](const std::function<void()>& work) { WaitForTransformWorkers(work); });
    }
    // The view is repainted even after a failure. The message box comes after the inner block so
    // that the wait cursor is already gone when it opens.
    InvalidateView();
    if (!built)
        ShowMessage(*this, "Image create failed.");
}

namespace {

// Lives on the stack of WaitForTransformWorkers and points at its caller's function, so it must
// not be used after that call returns.
struct TransformWaitJob {
    const std::function<void()>* work;
    std::atomic<bool> ran{false};
};

} // namespace

DWORD WideFieldDlg::TransformWaitThread(LPVOID param)
{
    auto& job = *static_cast<TransformWaitJob*>(param);
    // Set before the work starts, so that the waiting side can tell a thread that ran from one
    // that never did and does not run the work a second time.
    job.ran = true;
    (*job.work)();
    return 0;
}

// Waits for the transform's workers on a helper thread while the main window runs its own wait,
// with the status message shown around it.
void WideFieldDlg::WaitForTransformWorkers(const std::function<void()>& work)
{
    CStatusMessageDlg* status = m_pMainDlg ? m_pMainDlg->GetStatusWindow() : nullptr;
    if (status)
        status->ShowMessage(kStatusPleaseWait, 0, 0);
    TransformWaitJob job{&work};
    // The main window is disabled meanwhile: no command reaches the view before the workers end.
    if (m_pMainDlg)
        m_pMainDlg->RunThreadAndWait(m_pMainDlg->GetMainWnd(), &WideFieldDlg::TransformWaitThread, &job);
    // Without a main window, or if the helper thread did not run, the work is done here on the
    // calling thread. The wait is therefore never skipped, and the workers cannot outlive it
    // unnoticed.
    if (!job.ran.load())
        work();
    if (status)
        status->HideMessage();
}

// Adds up the pixel values of all tiles in the layout, not just the selected ones. Bins stay zero
// if no tile has a usable image.
void WideFieldDlg::BuildChannelHistogram(DWORD bins[256]) const
{
    // `bins` is really a pointer here, so the count has to be given explicitly.
    std::fill_n(bins, 256, DWORD{0});
    for (int c = 0; c < m_layout.columns; ++c)
        for (int r = 0; r < m_layout.rows; ++r) {
            // Pixels of a stored image never change; only its palette may.
            const std::shared_ptr<const CxImage> image = m_store->GetTileImage(c, r);
            // Only 8-bit images hold one value per byte that can index the 256 bins; cells without
            // an image are passed over.
            if (!image || !image->IsValid() || image->GetBpp() != 8)
                continue;
            const DWORD width = image->GetWidth();
            for (DWORD y = 0; y < image->GetHeight(); ++y) {
                // The row is fetched anew for each y because bitmap rows may be padded beyond
                // `width`.
                const BYTE* row = image->GetBits(y);
                // The byte is the stored pixel value and not the displayed colour, so an
                // adjustment already in force does not influence the new levels.
                for (DWORD x = 0; x < width; ++x)
                    ++bins[row[x]];
            }
        }
}

// Worker of OnAutoAdjust. Returns 1 only after the record was rewritten; 0 means that it was left
// untouched.
DWORD WideFieldDlg::AutoAdjustThread(LPVOID param)
{
    const AutoAdjustJob& job = *static_cast<AutoAdjustJob*>(param);
    DWORD bins[256];
    job.dialog->BuildChannelHistogram(bins);
    int low = 0;
    int high = 0;
    FindAutoLevels(bins, low, high);
    // Levels that leave no range, such as the initial 0 and 0, are not applied.
    if (low >= high)
        return 0;
    // Only the low and high levels come from the image; the minimum and maximum go back to the
    // full 0..255, dropping values set earlier in the tone curve dialog.
    job.record->Histogram = 1;
    job.record->HistogramLow = low;
    job.record->HistogramHigh = high;
    job.record->HistogramMin = 0;
    job.record->HistogramMax = 255;
    return 1;
}

void WideFieldDlg::OnAutoAdjust()
{
    // The record is looked up here: the worker touches no window and no device wrapper.
    AutoAdjustJob job{this, GetChannelTransform()};
    if (!m_pMainDlg || !job.record)
        return;
    DWORD changed = 0;
    {
        CWaitCursor wait;
        // `job` is on this stack, which holds because the call returns only when the worker is
        // done. The record is changed off this thread, but the redraw below stays on it.
        changed = m_pMainDlg->RunThreadAndWait(m_pMainDlg->GetMainWnd(), &WideFieldDlg::AutoAdjustThread, &job);
    }
    if (changed == 1)
        AfterAdjustment();
}

// Gives the tile under the current stage position as a preview for the tone curve and screening
// dialogs. False if that cell has no valid image.
bool WideFieldDlg::GetTileImageAtStage(CxImage& out) const
{
    const StagePos stage = CurrentStage();
    const Cell cell = StageToTile(m_layout, stage.x, stage.y);
    return m_store->CopyTileImage(cell.column, cell.row, out) && out.IsValid();
}

void WideFieldDlg::OnToneCurve()
{
    TransformParam* record = GetChannelTransform();
    if (!record || !m_pMainDlg)
        return;
    CxImage preview;
    // The dialog is still opened without an 8-bit preview; it then gets a size of 0 x 0 and a null
    // pointer.
    const bool shown = GetTileImageAtStage(preview) && preview.GetBpp() == 8;
    ToneCurveChoice choice;
    // The choice is kept apart from the record, and a false return leaves before any field is
    // written or the view redrawn.
    if (!m_pMainDlg->EditToneCurve(*record, shown ? static_cast<int>(preview.GetWidth()) : 0,
                                   shown ? static_cast<int>(preview.GetHeight()) : 0,
                                   shown ? preview.GetBits() : nullptr, choice))
        return;
    record->Histogram = choice.histogram ? 1 : 0;
    record->HistogramLow = choice.low;
    record->HistogramHigh = choice.high;
    record->HistogramMin = choice.min;
    record->HistogramMax = choice.max;
    AfterAdjustment();
}

void WideFieldDlg::OnNoAdjust()
{
    TransformParam* record = GetChannelTransform();
    if (!record)
        return;
    // Only the flag is cleared. The levels stay in the record, and saturation, screening and
    // pseudo colour are not affected.
    record->Histogram = 0;
    AfterAdjustment();
}

void WideFieldDlg::OnSaturationCheck()
{
    TransformParam* record = GetChannelTransform();
    if (!record)
        return;
    // The record decides, not the check box: the flag is flipped here and UpdateAdjustButtons then
    // sets the check mark from it. OnPseudoColor does the same.
    record->Saturation = record->Saturation ? 0 : 1;
    AfterAdjustment();
}

void WideFieldDlg::OnScreening()
{
    TransformParam* record = GetChannelTransform();
    if (!record || !m_pMainDlg)
        return;
    CxImage preview;
    const bool shown = GetTileImageAtStage(preview) && preview.GetBpp() == 8;
    ScreeningChoice choice;
    if (!m_pMainDlg->EditScreening(*record, shown ? static_cast<int>(preview.GetWidth()) : 0,
                                   shown ? static_cast<int>(preview.GetHeight()) : 0,
                                   shown ? preview.GetBits() : nullptr, choice))
        return;
    // Turning screening on also hides the pseudo colour button through AfterAdjustment.
    record->Screening = choice.screening ? 1 : 0;
    record->ScreeningLow = choice.low;
    record->ScreeningHigh = choice.high;
    AfterAdjustment();
}

void WideFieldDlg::OnPseudoColor()
{
    TransformParam* record = GetChannelTransform();
    if (!record)
        return;
    record->Pseudo = record->Pseudo ? 0 : 1;
    AfterAdjustment();
}

// ---- Saving -----------------------------------------------------------------------------------------

bool WideFieldDlg::BuildBrowseAreaImage(CxImage& out) const
{
    const Selection selection = GetSelection();
    CompositeLayout layout;
    out.Destroy();
    for (int r = selection.lastRow; r >= selection.firstRow; --r)
        for (int c = selection.firstColumn; c <= selection.lastColumn; ++c) {
            // State 2 is what the capture thread sets once it is through a tile's channels; cells
            // in other states stay black in the composite.
            if (m_store->GetCellState(c, r) != 2)
                continue;
            CxImage tile;
            if (!m_store->CopyTileImage(c, r, tile) || !tile.IsValid())
                continue;
            // The composite has 24 bits per pixel, so a tile is brought to that depth before it is
            // copied in.
            if (tile.GetBpp() != 24 && !tile.IncreaseBpp(24))
                continue;
            // The composite is created when the first usable tile turns up, since its size gives
            // the layout. If there is none, `out` stays invalid and the function returns false.
            if (!out.IsValid()) {
                layout = MakeCompositeLayout(selection, static_cast<int>(tile.GetWidth()),
                                             static_cast<int>(tile.GetHeight()));
                if (layout.width <= 0 || layout.height <= 0 ||
                    !out.Create(static_cast<DWORD>(layout.width), static_cast<DWORD>(layout.height), 24))
                    return false;
                // Black is the background wherever a tile is missing or could not be used.
                out.Clear(0);
            }
            CxImage scaled;
            // Later tiles are scaled to the same layout size even if their own size differs from
            // the first one's.
            if (!tile.Resample(layout.tileWidth, layout.tileHeight, 1, &scaled))
                continue;
            out.Copy2(scaled, layout.X(c), layout.Y(r));
        }
    return out.IsValid();
}

void WideFieldDlg::OnSave() { OnSaveImage(); }

void WideFieldDlg::OnSaveImage()
{
    ui::FileDialogRequest request;
    request.open = false;
    request.initialFolder = g_settings->CAPTURE;
    request.filter = SaveFilter();
    // The dialog counts filters from 1 and the table from 0. A stored 2 opens with filter 3 (PNG),
    // and an out-of-range 7 is clamped to 3 and opens with filter 4 (TIF).
    request.filterIndex = std::clamp(g_settings->FILE_DEFAULT_CAPTURE, 0, kSaveFormatCount - 1) + 1;
    request.flags = kHideReadOnly;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    CWaitCursor wait;
    // Back to the table's index: filter 2 gives 1 (JPG), and a 0 would give -1, clamped to 0
    // (BMP).
    const int type = std::clamp(request.filterIndex - 1, 0, kSaveFormatCount - 1);
    // The extension follows the chosen filter and not the one typed, so that the name agrees with
    // the format written.
    const std::string path = RemoveExtension(request.fileName, false) + "." + kSaveFormats[type].extension;

    CxImage composite;
    if (!BuildBrowseAreaImage(composite)) {
        ShowMessage(*this, "No images to be saved.");
        return;
    }
    if (!composite.Save(path.c_str(), kSaveFormats[type].format)) {
        ShowMessage(*this, "File write error [" + path + "].");
        return;
    }
    const std::string folder = GetFolderOfPath(path);
    // Folder and type are remembered only after the file was written; a cancelled or failed save
    // leaves the settings as they were.
    g_settings.Change([&](AppSettings& s) {
        s.CAPTURE = folder;
        s.FILE_DEFAULT_CAPTURE = type;
    });
    if (g_settings->SHOW_CAPTURE_FOLDER)
        ui::Dialogs()->ShowFolder(m_hWnd, folder);
    else
        ShowMessage(*this, "Save image successful [" + path + "].");
}

// ---- Point registration -----------------------------------------------------------------------------

int WideFieldDlg::CurrentWellOnDish() const
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    // Any dish other than the four-ream type counts as well 0. The same number goes into new
    // points and into the comparison with registered ones, so both sides have to get it here.
    return microscope && microscope->IsDishTypeFourReam() ? m_pMainDlg->GetCurrentWell() : 0;
}

// Reduces the document's points to dish, position and a channel mask, the form in which
// IsRegistrable compares them with the tiles.
std::vector<RegisteredPoint> WideFieldDlg::RegisteredPoints() const
{
    std::vector<RegisteredPoint> out;
    if (!m_pDocument)
        return out;
    auto lists = m_pDocument->Lists();
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        const CPointInfo& p = lists->points[i];
        RegisteredPoint point{p.pointDish, p.pointX, p.pointY, 0};
        for (int k = 0; k < p.conditions.GetSize(); ++k) {
            const CObCondition& condition = p.conditions[k];
            // Filters 1 to 3 become mask bits 0 to 2, so filter 2 adds ChannelMask(1). Conditions
            // with another objective add nothing, but their point is still listed, if need be with
            // an empty mask.
            if (condition.objective == 1 && condition.filter >= 1 && condition.filter <= 3)
                point.channels |= ChannelMask(condition.filter - 1);
        }
        out.push_back(point);
    }
    return out;
}

// Works out again whether the browse area can be registered, keeps the result and sends it to the
// main window. `noPanelRefresh` leaves out the refresh of the setting panel.
int WideFieldDlg::UpdateRegisterState(BOOL noPanelRefresh)
{
    const int channels = ChannelsInUse();
    m_registrable =
        IsRegistrable(m_layout, &m_offsets, GetSelection(), RegisteredPoints(), CurrentWellOnDish(), channels) ? 1 : 0;
    SendMain(WM_WIDEFIELD_COMMAND, kRegisterEnable, m_registrable);
    // The setting panel reads the flag again as it refreshes; that nested call tells it nothing more.
    if (!noPanelRefresh && !m_refreshingPanels) {
        m_refreshingPanels = true;
        SendMain(WM_WIDEFIELD_COMMAND, kSettingPanelRefresh, m_registrable);
        m_refreshingPanels = false;
    }
    return m_registrable;
}

void WideFieldDlg::OnRegisterPoints()
{
    if (!m_pMainDlg || !m_pDocument)
        return;
    CWaitCursor wait;
    const Selection selection = GetSelection();
    int existing = 0;
    {
        // The list access ends with this block, before the message box or the inserts below.
        auto lists = m_pDocument->Lists();
        existing = lists->points.GetSize();
    }
    // The product is formed in 64 bits so that it cannot overflow an int. The limit is checked for
    // the whole area beforehand, so an area that is too large registers nothing instead of a part.
    if (static_cast<long long>(selection.Columns()) * selection.Rows() + existing > kMaxPoints) {
        ShowMessage(*this, "Can not register any more points.");
        return;
    }
    MicroscopeControl* microscope = m_pMainDlg->GetMicroscope();
    const int z = microscope ? microscope->m_state.z.load() : 0;
    const int well = CurrentWellOnDish();
    ZStackDefaults defaults;
    {
        // One snapshot serves all the fields, so a settings change in between cannot mix old and
        // new values.
        const auto settings = g_settings.Snapshot();
        defaults.use = settings->USE != 0;
        defaults.add = settings->ADD != 0;
        defaults.independent = settings->INDEPENDENT != 0;
        defaults.step = settings->STEP;
        defaults.upSteps = settings->UP_STEPS;
        defaults.downSteps = settings->DOWN_STEPS;
    }
    const ZStack stack = MakeRegistrationZStack(z, defaults);
    const bool inUse[3] = {m_pDocument->info.usePh != 0, m_pDocument->info.useFL1 != 0, m_pDocument->info.useFL2 != 0};
    TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel();
    SettingPointListDlg* list = setting ? setting->PointListPane() : nullptr;

    // Cells go from the last row to the first and left to right within a row, which is the order
    // the points enter the list.
    for (int r = selection.lastRow; r >= selection.firstRow; --r)
        for (int c = selection.firstColumn; c <= selection.lastColumn; ++c) {
            // A position beyond 32 bits was never a tile the stage could reach.
            const std::optional<StagePos> pos = GetTileStagePos(c, r, true);
            if (!pos)
                continue;
            CPointInfo point;
            point.pointExec = 1;
            point.pointX = pos->x;
            point.pointY = pos->y;
            point.pointZ = z;
            point.pointDish = well;
            for (int channel = 1; channel <= 3; ++channel) {
                if (!inUse[channel - 1])
                    continue;
                // This is a reference, so the current Z is written into the document's preset too,
                // not just into the copy made below.
                CObCondition& preset = m_pDocument->presets[0][channel - 1][0];
                preset.pointZ = z;
                CObCondition condition = preset;
                // The preset's own stack is emptied first; otherwise its entries would be mixed
                // with those computed around the current Z.
                condition.zStack.RemoveAll();
                for (int entry : stack.z)
                    condition.zStack.Add(CZStackEntry(entry));
                condition.zstack_registration = stack.index;
                condition.zstack_focus = stack.index;
                point.AddCondition(condition, TransformParam(), TransformParam());
            }
            if (list)
                list->InsertPoint(point);
        }
}
