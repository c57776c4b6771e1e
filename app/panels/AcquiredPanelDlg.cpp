/*
 * Shows a document's names, times, rounds and temperatures in a panel of fixed pixel layout, with
 * three child panes behind tabs. OnInitDialog creates the controls and panes once; OnShowPanel
 * then refills the labels from m_pDocument, decides which buttons are visible and refreshes the
 * panes. SelectTab keeps the tab buttons and the visible pane in line with m_tab. Values from the
 * document's lists are copied to locals first, and windows are updated only after the list access
 * has ended. The command buttons pass their work on to the main dialog.
 */
#include "AcquiredPanelDlg.h"

#include "AcquiredPointListDlg.h"
#include "AcquiredTimeListDlg.h"
#include "CellNamePaneDlg.h"
#include "InProcessPanelDlg.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "ProcessPaneRules.h"
#include "res/InProcessResourceIds.h"
#include "res/SetPanelResourceIds.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr COLORREF kPanelGround = RGB(233, 239, 240);
constexpr COLORREF kNameGround = RGB(194, 212, 225);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const CPoint kPageFrameAt(7, 125);
constexpr int kBackgroundX = 6;
constexpr int kBackgroundY = 323;
constexpr UINT IDB_BLUR = 660;
constexpr UINT IDB_BLUR_PRESSED = 661;

// Pixel rectangle and background colour of one static control, applied by OnInitDialog.
struct LabelPlace {
    int id;
    int x, y, width, height;
    COLORREF background;
};

// Each id needs a control in the dialog template, because the set-up loop subclasses it. Upper
// labels and their values touch without a gap: 7 + 120 = 127, the x of the value. The first two
// backgrounds equal the panel fill, so those texts show no box.
constexpr LabelPlace kLabels[] = {
    {IDC_ACQ_FILE_LABEL, 7, 6, 120, 30, kPanelGround},
    {IDC_ACQ_FILE, 127, 6, 252, 30, kPanelGround},
    {IDC_ACQ_SAMPLE_LABEL, 7, 42, 120, 24, kNameGround},
    {IDC_ACQ_SAMPLE, 127, 42, 252, 24, kNameGround},
    {IDC_ACQ_CELL_LABEL, 7, 66, 120, 24, kNameGround},
    {IDC_ACQ_CELL, 127, 66, 252, 24, kNameGround},
    {IDC_ACQ_TIME_LABEL, 14, 345, 70, 18, kWhite},
    {IDC_ACQ_DURATION, 84, 345, 287, 18, kWhite},
    {IDC_ACQ_DATES, 84, 363, 287, 18, kWhite},
    {IDC_ACQ_ROUNDS_LABEL, 14, 393, 140, 18, kWhite},
    {IDC_ACQ_ROUNDS, 154, 393, 217, 18, kWhite},
    {IDC_ACQ_TEMPERATURE_LABEL, 14, 426, 140, 18, kWhite},
    {IDC_ACQ_SATURATION_LABEL, 238, 426, 91, 18, kWhite},
    {IDC_ACQ_CHAMBER_LABEL, 14, 459, 133, 18, kWhite},
    {IDC_ACQ_CHAMBER, 154, 459, 217, 18, kWhite},
    {IDC_ACQ_WATER_LABEL, 14, 480, 133, 18, kWhite},
    {IDC_ACQ_WATER, 154, 480, 217, 18, kWhite},
    {IDC_ACQ_OUTSIDE_LABEL, 14, 501, 133, 18, kWhite},
    {IDC_ACQ_OUTSIDE, 154, 501, 217, 18, kWhite},
};

// A format with a single %d may be used too: printf functions ignore surplus arguments. Text
// beyond 127 characters is cut off.
std::string Printed(const char* format, int a, int b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

AcquiredRoundsText FormatAcquiredRounds(bool streamPlan, int streamBlocks, int capturedRounds, int plannedRounds)
{
    // In a stream plan the blocks, not the rounds, are measured against the plan: 3 blocks of 10
    // planned with 30 rounds captured gives "3 (Rounds : 30, Time-lapse is not finished.)".
    // Otherwise the captured rounds are compared, and 10 of 10 gives just "10".
    if (streamPlan)
        return {
            "Number of stream blocks",
            Printed(streamBlocks < plannedRounds ? "%d (Rounds : %d, Time-lapse is not finished.)" : "%d (Rounds : %d)",
                    streamBlocks, capturedRounds)};
    return {"Number of rounds",
            Printed(capturedRounds < plannedRounds ? "%d (Time-lapse is not finished.)" : "%d", capturedRounds)};
}

TemperatureRangeTexts FormatTemperatureRanges(const CTemperatureSampleArray& samples)
{
    // The starting values also act as limits: a low never exceeds 999 and a high never falls below
    // 0. Samples of 365 and 370 give the pair 365 and 370.
    int low[3] = {999, 999, 999};
    int high[3] = {0, 0, 0};
    for (int i = 0; i < samples.GetSize(); ++i) {
        const int values[3] = {samples[i].chamberA, samples[i].water, samples[i].outside};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], values[k]);
            high[k] = std::max(high[k], values[k]);
        }
    }
    // Without samples the lows would still be 999; zero brings them in line with the highs before
    // the texts are made.
    if (samples.GetSize() == 0)
        std::fill(std::begin(low), std::end(low), 0);
    std::string texts[3];
    for (int k = 0; k < 3; ++k)
        texts[k] = FormatPositiveTenths(low[k]) + " - " + FormatPositiveTenths(high[k]);
    // The separator " - " is three characters long, so the unit is added only if at least one end
    // of the range produced text.
    if (texts[2].size() > 3)
        texts[2] += " (deg C)";
    return {texts[0], texts[1], texts[2]};
}

BEGIN_MESSAGE_MAP(AcquiredPanelDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ACQ_TAB_POINTS, OnTabPoints)
ON_BN_CLICKED(IDC_ACQ_TAB_TIME, OnTabTime)
ON_BN_CLICKED(IDC_ACQ_TAB_CELL_NAME, OnTabCellName)
ON_BN_CLICKED(IDC_ACQ_TAB_DRUG, OnTabDrug)
ON_BN_CLICKED(IDC_ACQ_TEMPERATURE_LOG, OnTemperatureLog)
ON_BN_CLICKED(IDC_ACQ_PRINT, OnPrint)
ON_BN_CLICKED(IDC_ACQ_SAVE, OnSaveCommand)
ON_BN_CLICKED(IDC_ACQ_BLUR, OnBlur)
ON_STN_CLICKED(IDC_ACQ_SATURATION_ICON, OnSaturationIcon)
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

AcquiredPanelDlg::AcquiredPanelDlg(CWnd* parent)
    : CBaseDialog(IDD_ACQUIRED_PANEL, parent), m_pointPane(std::make_unique<AcquiredPointListDlg>()),
      m_schedulePane(std::make_unique<AcquiredTimeListDlg>()), m_namesPane(std::make_unique<CellNamePaneDlg>())
{
    // Bitmap and brush are loaded before the window exists, because the colour and erase handlers
    // that use them can be called as soon as it is created. The panes so far are only objects;
    // their windows come in OnInitDialog.
    m_background.LoadBitmap(IDB_PROC_BACKGROUND);
    m_brush.CreateSolidBrush(kPanelGround);
}

// Defined here, where the pane classes are complete, as unique_ptr needs for deleting them.
AcquiredPanelDlg::~AcquiredPanelDlg() = default;

void AcquiredPanelDlg::ShowControl(int id, bool show)
{
    // An id without a control is skipped silently.
    if (CWnd* control = GetDlgItem(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void AcquiredPanelDlg::ShowCommand(CWnd& button, bool show)
{
    // Hiding a window does not disable it, so both states are switched together.
    button.EnableWindow(show ? TRUE : FALSE);
    button.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL AcquiredPanelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The size is set in pixels, like the coordinates below, and replaces the one derived from the
    // template's dialog units. The position is left to the owner.
    SetWindowPos(nullptr, 0, 0, 385, 642, SWP_NOMOVE | SWP_NOZORDER);
    for (const LabelPlace& place : kLabels) {
        // Subclassing attaches the object to its window, so it has to come before the call that
        // moves that window.
        CColorStatic& label = Label(place.id);
        label.SubclassDlgItem(place.id, this);
        label.SetBkColor(place.background);
        label.SetWindowPos(nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER);
    }

    // The order in m_tabs is the tab number used by SelectTab, and for the first three also the
    // order of the panes there.
    SetUpTabButtons(*this,
                    {
                        {&m_tabs[0], IDC_ACQ_TAB_POINTS, 614, 613, "Points", {7, 102}},
                        {&m_tabs[1], IDC_ACQ_TAB_TIME, 616, 615, "Time", {68, 102}},
                        {&m_tabs[2], IDC_ACQ_TAB_CELL_NAME, 618, 617, "Cell name etc...", {123, 102}},
                        {&m_tabs[3], IDC_ACQ_TAB_DRUG, IDB_TAB_DRUG, IDB_TAB_DRUG_CHECKED, "Drug", {256, 102}},
                    });
    // The fourth tab has no pane and is not offered, but its button is still created, so m_tabs
    // stays fully set up.
    m_tabs[3].ShowWindow(SW_HIDE);

    SetUpHoverButtons(*this,
                      {
                          {&m_temperatureLog,
                           IDC_ACQ_TEMPERATURE_LOG,
                           IDB_TEMPERATURE_LOG,
                           IDB_TEMPERATURE_LOG_PRESSED,
                           "Temperature log",
                           {154, 423}},
                          {&m_print, IDC_ACQ_PRINT, IDB_PRINT, IDB_PRINT_PRESSED, "Print", {7, 557}},
                          {&m_save, IDC_ACQ_SAVE, IDB_SAVE_IMAGES, IDB_SAVE_IMAGES_PRESSED, "Save", {7, 600}},
                          {&m_blur, IDC_ACQ_BLUR, IDB_BLUR, IDB_BLUR_PRESSED, "Blur Correction", {336, 600}},
                      });

    // Both bitmaps have to be loaded before their addresses go to SetUpPictures.
    m_saturationBitmap.LoadBitmap(IDB_SATURATION_ICON);
    m_frameBitmap.LoadBitmap(IDB_PANE_FRAME);
    SetUpPictures(*this,
                  {
                      {IDC_ACQ_PAGE_FRAME, &m_frameBitmap, kPageFrameAt},
                      {IDC_ACQ_SATURATION_ICON, &m_saturationBitmap, {336, 417}},
                  });

    // The panes sit 3 pixels inside the page frame: (7, 125) becomes (10, 128). With a width of
    // 366 they end at x = 376, within the panel's 385.
    const CPoint paneAt = kPageFrameAt + CPoint(3, 3);
    CreatePanes(*this,
                {{m_pointPane.get(), IDD_ACQUIRED_POINT_LIST},
                 {m_schedulePane.get(), IDD_ACQUIRED_TIME_LIST},
                 {m_namesPane.get(), IDD_CELL_NAME_PANE}},
                paneAt, CSize(366, 164));
    // Comes last because SelectTab passes over buttons and panes that have no window yet; only now
    // does m_tab take full effect.
    SelectTab(m_tab);
    return TRUE;
}

BOOL AcquiredPanelDlg::PreTranslateMessage(MSG* msg)
{
    // A dialog turns Enter and Escape into its OK and Cancel commands, which by default close it.
    // Swallowing the keys here keeps the panel open, also while one of its child controls has the
    // focus.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void AcquiredPanelDlg::SetNames()
{
    // Needs a document and existing label windows; OnShowPanel checks for both before calling.
    Label(IDC_ACQ_SAMPLE).SetWindowText(m_pDocument->info.experiment.c_str());
    Label(IDC_ACQ_CELL).SetWindowText(m_pDocument->info.cell.c_str());
}

void AcquiredPanelDlg::OnShowPanel()
{
    // A call before a document is set or before the window is created does nothing, so the panel
    // has to be shown again afterwards.
    if (!m_pDocument || !GetSafeHwnd())
        return;
    Label(IDC_ACQ_FILE).SetWindowText(RemoveExtension(m_pDocument->info.filePath, true).c_str());
    SetNames();
    Label(IDC_ACQ_DURATION).SetWindowText(m_pDocument->GetTotalTimeText().c_str());
    const std::string dates = "(" + FormatDateTime(m_pDocument->timeTimelapseStart, false) + " - " +
        FormatDateTime(m_pDocument->timeTimelapseFinish, false) + ")";
    Label(IDC_ACQ_DATES).SetWindowText(dates.c_str());

    AcquiredRoundsText rounds;
    TemperatureRangeTexts temperatures;
    int captured = 0;
    int samples = 0;
    {
        // The block ends the list access before any window is touched: setting text sends
        // messages, and other code would run while the lists were still held.
        auto lists = m_pDocument->Lists();
        captured = lists->rounds.GetSize();
        int streamBlocks = 0;
        // A round with a nonzero streamBlock counts as one block, whatever the number.
        for (int i = 0; i < captured; ++i)
            streamBlocks += lists->rounds[i].streamBlock ? 1 : 0;
        rounds = FormatAcquiredRounds(CExperimentDoc::IsStreamPlan(*lists), streamBlocks, captured,
                                      SumScheduledRounds(lists->timeLapseSettings));
        temperatures = FormatTemperatureRanges(lists->temperatureSamples);
        samples = lists->temperatureSamples.GetSize();
    }
    Label(IDC_ACQ_ROUNDS_LABEL).SetWindowText(rounds.label.c_str());
    Label(IDC_ACQ_ROUNDS).SetWindowText(rounds.text.c_str());
    Label(IDC_ACQ_CHAMBER).SetWindowText(temperatures.chamber.c_str());
    Label(IDC_ACQ_WATER).SetWindowText(temperatures.water.c_str());
    Label(IDC_ACQ_OUTSIDE).SetWindowText(temperatures.outside.c_str());
    m_temperatureLog.ShowWindow(samples > 0 ? SW_SHOW : SW_HIDE);

    const bool saturated = m_pDocument->statusSaturation != 0;
    ShowControl(IDC_ACQ_SATURATION_LABEL, saturated);
    ShowControl(IDC_ACQ_SATURATION_ICON, saturated);

    // Saving and printing need at least one captured round, blur correction at least two.
    ShowCommand(m_save, captured >= 1);
    ShowCommand(m_print, captured >= 1);
    ShowCommand(m_blur, captured >= 2);
    RefreshPanes();
}

void AcquiredPanelDlg::RefreshPanes()
{
    // Hidden panes are refreshed as well, so switching tabs only has to show a pane, not fill it.
    m_pointPane->OnShowPanel();
    m_schedulePane->OnShowPanel();
    m_namesPane->OnShowPanel();
}

void AcquiredPanelDlg::OnSave()
{
    // Both pointers are dereferenced for the call, so without either one nothing is saved.
    if (m_pMainDlg && m_pDocument)
        SaveProcessImages(*this, *m_pMainDlg, *m_pDocument);
}

void AcquiredPanelDlg::SelectTab(int tab)
{
    // Stored even when no window exists yet, so that a tab chosen early is applied by
    // OnInitDialog.
    m_tab = tab;
    CWnd* const panes[3] = {m_pointPane.get(), m_schedulePane.get(), m_namesPane.get()};
    // Four buttons but three panes: index 3 goes no further than its button. Choosing tab 3
    // therefore hides all the panes, while tab 1 shows only the schedule pane.
    for (int i = 0; i < 4; ++i) {
        if (m_tabs[i].GetSafeHwnd())
            m_tabs[i].SetCheck(i == tab ? BST_CHECKED : BST_UNCHECKED);
        if (i < 3 && panes[i]->GetSafeHwnd())
            panes[i]->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    }
}

void AcquiredPanelDlg::OnTabPoints() { SelectTab(0); }
void AcquiredPanelDlg::OnTabTime() { SelectTab(1); }
void AcquiredPanelDlg::OnTabCellName() { SelectTab(2); }
void AcquiredPanelDlg::OnTabDrug() { SelectTab(3); }

void AcquiredPanelDlg::OnTemperatureLog() { m_pMainDlg->ShowTemperatureLog(3); }
void AcquiredPanelDlg::OnPrint() { m_pMainDlg->PrintImages(3); }
void AcquiredPanelDlg::OnSaveCommand() { OnSave(); }
void AcquiredPanelDlg::OnBlur() { m_pMainDlg->StartBlurCorrection(); }
void AcquiredPanelDlg::OnSaturationIcon() { m_pMainDlg->ShowSaturationAlert(5); }

LRESULT AcquiredPanelDlg::OnPointsChanged(WPARAM, LPARAM)
{
    // Only the point list is reloaded; labels and the other panes keep what OnShowPanel last gave
    // them.
    m_pointPane->OnShowPanel();
    return 0;
}

LRESULT AcquiredPanelDlg::OnSelectPoint(WPARAM, LPARAM lParam)
{
    int index = -1;
    {
        // The point sent in lParam is looked up while the lists are held, and the row is selected
        // after they are let go. A negative index leaves the current selection alone.
        auto lists = m_pDocument->Lists();
        index = FindViewedPoint(lists->points, static_cast<int>(lParam));
    }
    if (index >= 0)
        m_pointPane->SelectRow(index);
    return 0;
}

HBRUSH AcquiredPanelDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // Only the dialog's own background uses this brush; controls get their colours from the base
    // class. The brush is a member because Windows goes on using the handle after the return and
    // does not free it.
    if (kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}

BOOL AcquiredPanelDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The whole area is filled first, since the bitmap is drawn only from (6, 323) at its own
    // size. If it could not be loaded, the plain fill remains.
    dc->FillSolidRect(&client, kPanelGround);
    BITMAP bm{};
    if (m_background.GetSafeHandle() && m_background.GetBitmap(&bm)) {
        CDC memory;
        memory.CreateCompatibleDC(dc);
        CBitmap* old = memory.SelectObject(&m_background);
        dc->BitBlt(kBackgroundX, kBackgroundY, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
        // A bitmap must not stay selected in a device context that is being deleted, so the old
        // one is put back before memory goes out of scope.
        memory.SelectObject(old);
    }
    // Tells Windows the background is done, so it does not erase it again.
    return TRUE;
}

void AcquiredPanelDlg::OnDestroy()
{
    // The pane windows go while their parent still exists; the pane objects remain until the panel
    // itself is destroyed.
    m_pointPane->DestroyWindow();
    m_schedulePane->DestroyWindow();
    m_namesPane->DestroyWindow();
    CBaseDialog::OnDestroy();
}
