// The right-hand panel of the main window for an acquired experiment: its file, sample and cell
// names, duration and dates, the rounds, the temperature ranges of its log, the saturation mark,
// the points, schedule and names pages, and the Temperature log, Print, Save and Blur commands.
// Every refresh reads the document again; nothing here changes the schedule.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"

#include "model/ExperimentDoc.h"

#include <map>
#include <memory>
#include <string>

class AcquiredPointListDlg;
class AcquiredTimeListDlg;
class CellNamePaneDlg;

constexpr UINT IDD_ACQUIRED_PANEL = 232;
constexpr int IDC_ACQ_FILE_LABEL = 1428;
constexpr int IDC_ACQ_FILE = 1427;
constexpr int IDC_ACQ_SAMPLE_LABEL = 1498;
constexpr int IDC_ACQ_SAMPLE = 1497;
constexpr int IDC_ACQ_CELL_LABEL = 1402;
constexpr int IDC_ACQ_CELL = 1401;
constexpr int IDC_ACQ_TAB_POINTS = 1311;
constexpr int IDC_ACQ_TAB_TIME = 1313;
constexpr int IDC_ACQ_TAB_CELL_NAME = 1314;
constexpr int IDC_ACQ_TAB_DRUG = 1315;
constexpr int IDC_ACQ_PAGE_FRAME = 1491;
constexpr int IDC_ACQ_TIME_LABEL = 1517;
constexpr int IDC_ACQ_DURATION = 1516;
constexpr int IDC_ACQ_DATES = 1505;
constexpr int IDC_ACQ_ROUNDS_LABEL = 1495;
constexpr int IDC_ACQ_ROUNDS = 1494;
constexpr int IDC_ACQ_TEMPERATURE_LABEL = 1513;
constexpr int IDC_ACQ_TEMPERATURE_LOG = 1036;
constexpr int IDC_ACQ_SATURATION_LABEL = 1499;
constexpr int IDC_ACQ_SATURATION_ICON = 1500;
constexpr int IDC_ACQ_CHAMBER_LABEL = 1404;
constexpr int IDC_ACQ_CHAMBER = 1403;
constexpr int IDC_ACQ_WATER_LABEL = 1528;
constexpr int IDC_ACQ_WATER = 1527;
constexpr int IDC_ACQ_OUTSIDE_LABEL = 1481;
constexpr int IDC_ACQ_OUTSIDE = 1480;
constexpr int IDC_ACQ_PRINT = 1043;
constexpr int IDC_ACQ_SAVE = 1046;
constexpr int IDC_ACQ_BLUR = 1006;

// The rounds line: its label and its text.
struct AcquiredRoundsText {
    std::string label;
    std::string text;
};
// In a stream plan the stream blocks among the captured rounds, else the captured rounds, each
// against the rounds the schedule planned.
AcquiredRoundsText FormatAcquiredRounds(bool streamPlan, int streamBlocks, int capturedRounds, int plannedRounds);

// "min - max" of each temperature over the samples, in tenths form; the outside range ends with
// " (deg C)" when there were values.
struct TemperatureRangeTexts {
    std::string chamber;
    std::string water;
    std::string outside;
};
TemperatureRangeTexts FormatTemperatureRanges(const CTemperatureSampleArray& samples);

class AcquiredPanelDlg : public CBaseDialog {
public:
    explicit AcquiredPanelDlg(CWnd* parent = nullptr);
    ~AcquiredPanelDlg() override;

    void OnShowPanel() override;
    void RefreshPanes();
    void OnSave();
    // The sample and cell labels from the document; the names pane calls it after a change.
    void SetNames();
    // Shows the page of tab 0 Points, 1 Time, 2 Cell name etc..., 3 Drug (no page).
    void SelectTab(int tab);
    int CurrentTab() const { return m_tab; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    AcquiredPointListDlg* PointPane() const { return m_pointPane.get(); }
    AcquiredTimeListDlg* SchedulePane() const { return m_schedulePane.get(); }
    CellNamePaneDlg* NamesPane() const { return m_namesPane.get(); }

    CHoverButton m_temperatureLog;
    CHoverButton m_print;
    CHoverButton m_save;
    CHoverButton m_blur;

protected:
    afx_msg void OnTabPoints();
    afx_msg void OnTabTime();
    afx_msg void OnTabCellName();
    afx_msg void OnTabDrug();
    afx_msg void OnTemperatureLog();
    afx_msg void OnPrint();
    afx_msg void OnSaveCommand();
    afx_msg void OnBlur();
    afx_msg void OnSaturationIcon();
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectPoint(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CColorStatic& Label(int id) { return m_labels[id]; }
    void ShowControl(int id, bool show);
    void ShowCommand(CWnd& button, bool show);

    std::map<int, CColorStatic> m_labels;
    CBitmapCheckButton m_tabs[4];
    std::unique_ptr<AcquiredPointListDlg> m_pointPane;
    std::unique_ptr<AcquiredTimeListDlg> m_schedulePane;
    std::unique_ptr<CellNamePaneDlg> m_namesPane;
    CBitmap m_background;
    CBitmap m_saturationBitmap;
    CBitmap m_frameBitmap;
    CBrush m_brush;
    int m_tab = 0;
};
