// The side panel of the new time-lapse setting mode: registers points with the current conditions,
// hosts the panes that show and edit the plan, checks the plan against the disk and its interval
// and starts the run.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "PlanChecks.h"

#include <array>
#include <memory>

class CellNamePaneDlg;
class SettingPointListDlg;
class SettingTimeListDlg;
class ZStackPaneDlg;

class TimeLapseSettingDlg : public CBaseDialog {
public:
    explicit TimeLapseSettingDlg(CWnd* parent = nullptr);
    ~TimeLapseSettingDlg() override;

    BOOL OnInitDialog() override;
    void OnShowPanel() override;

    // The panes show the document again (the main window's activation).
    void RefreshPanes();
    // Selects a row of the point list (-1 none) and brings the register state and Z-stack pane up to it.
    void SelectPoint(int row);
    // Screen position of the point list pane's top-left corner: the status message's anchor.
    CPoint GetTopLeft() const;
    void SelectTab(int tab);
    int CurrentTab() const { return m_tab; }
    void EnableEditing(BOOL editing);
    void UpdateRegisterState();
    int RegisterState() const { return m_registerState; }
    void CheckDiskAndInterval();
    BOOL HasCheckWarning() const { return m_check.HasWarning(); }
    std::string FormatCheckMessage() const { return ::FormatCheckMessage(m_check); }
    const PlanCheck& LastCheck() const { return m_check; }
    // After a load: fit the plan to the stand's illumination and dish.
    void DropUnavailableChannels();
    void NormaliseWells();

    // Moves the stage to a new point with the ergonomic controller off and automatic exposure
    // suspended; the registration's worker runs it.
    void MoveToNewPoint(int x, int y, int z);

    afx_msg void OnRegister();
    afx_msg void OnLoad();
    afx_msg void OnSave();
    afx_msg LRESULT OnClearList(WPARAM wParam, LPARAM lParam);
    afx_msg void OnExecute();
    afx_msg void OnWarningIcon();
    afx_msg void OnTabPoints();
    afx_msg void OnTabTime();
    afx_msg void OnTabCellName();
    afx_msg void OnTabZStack();

    SettingPointListDlg* PointListPane() const { return m_points.get(); }
    SettingTimeListDlg* TimeListPane() const { return m_time.get(); }
    CellNamePaneDlg* CellNamePane() const { return m_cellName.get(); }
    ZStackPaneDlg* ZStackPane() const { return m_zstack.get(); }

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CWnd* Pane(int tab) const;
    // Steps of a registration after the checks of the button: builds the point, asks and refuses
    // where the plan says so, moves the stage and stores the point.
    void RegisterAtStage();
    // What follows a load or a clear: the plan fitted to the stand and every view shown again.
    void AfterPlanReplaced();
    void DiscardQueuedInput();

    std::unique_ptr<SettingPointListDlg> m_points;
    std::unique_ptr<SettingTimeListDlg> m_time;
    std::unique_ptr<CellNamePaneDlg> m_cellName;
    std::unique_ptr<ZStackPaneDlg> m_zstack;
    int m_tab = 0;
    BOOL m_editing = TRUE;
    int m_registerState = 0;
    PlanCheck m_check;
    CBrush m_background;
    CHoverButton m_execute;
    CHoverButton m_load;
    CHoverButton m_save;
    CHoverButton m_register;
    std::array<CBitmapCheckButton, 4> m_tabs;
    CBitmap m_warningBitmap;
    CBitmap m_frameBitmap;
};
