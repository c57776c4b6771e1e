// What the export wizards' save pages share: the folder, the format list, the movie timing block,
// the Z-range block and the advanced-settings button, over the one save worker pattern.
#pragma once

#include "ExportFirstPage.h"
#include "ExportWizardRules.h"
#include "SaveWorkerDialog.h"

#include "ui/SmallControls.h"

#include <string>
#include <vector>

class CStatusMessageDlg;

// The shared values a run reads, copied when "Save" is pressed.
struct ExportSaveValues {
    std::string folder;
    int formatId = 0;
    int frameRate = 1;
    int totalTime = 1;
    int frequency = 2;
    bool frequencyOn = false;
    bool saveZStack = true;
    int zMode = 0;
    // Item data (offsets in pulses) of "From" and "To"; 0 when the lists are empty.
    int zFrom = 0;
    int zTo = 0;
};

class CExportSavePage : public CSaveWorkerDialog {
public:
    CExportSavePage(UINT templateId, CExportFirstPage& firstPage);
    ~CExportSavePage() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    const ExportSaveValues& Values() const { return m_values; }
    const std::string& RateText() const { return m_rateText; }
    bool Completed() const { return m_saved.load(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void EnableInputs(BOOL enable) override;
    bool SnapshotValues() override;

    // The wizard's parts: its opening steps (names), its own inputs, the offsets its Z lists offer
    // (highest first), and whether an image or movie output is chosen.
    virtual void OpenWizard() { }
    virtual void EnableWizardInputs(bool enable) = 0;
    virtual std::vector<int> ZListOffsets() = 0;
    virtual bool HasImageOutput() const = 0;
    virtual bool LargeImage() const { return false; }
    // Runs the advanced settings modally.
    virtual void RunAdvancedSettings() { }

    // The number of frames: the first page's rounds at frequency 1.
    int Frames() const { return m_firstPage.Values().selectedCount; }
    const ExportFormat* ChosenFormat() const { return FindExportFormat(m_values.formatId); }
    bool MovieChosen() const { return m_values.formatId == kExportMovieFormatId; }

    // Worker side: the settings every run writes first, and the folder settled before any path is
    // built from it (an empty one is the documents folder).
    void StoreTimingSettings(const ExportSaveValues& values) const;
    static std::string ResolveFolder(const std::string& folder);
    // Worker side: the main window's status window joins the page for the run and shows the writing
    // message (null without one); LeaveStatusWindow hides it and gives it back.
    CStatusMessageDlg* JoinStatusWindow();
    void LeaveStatusWindow(CStatusMessageDlg* status);
    // Opens the folder the run wrote to when SHOW_EXPORT_FOLDER asks for it.
    void SaveSucceeded() override;

    void UpdateAdvancedButton();
    void UpdateAviControls();
    void UpdateTotalTime();
    void UpdateFrameRate();
    void FillZRangeLists();
    void EnableZRangeControls();

    afx_msg void OnSave();
    afx_msg void OnBrowse();
    afx_msg void OnFormatChanged();
    afx_msg void OnByRate();
    afx_msg void OnByTotal();
    afx_msg void OnZControls();
    afx_msg void OnZFromChanged();
    afx_msg void OnZToChanged();
    afx_msg void OnAdvanced();
    afx_msg void OnTimingSpin(UINT id, NMHDR* header, LRESULT* result);
    afx_msg void OnKillFocusTiming(UINT id);
    afx_msg LRESULT OnEditEnter(WPARAM id, LPARAM);
    DECLARE_MESSAGE_MAP()

    CExportFirstPage& m_firstPage;
    ExportSaveValues m_values;
    ExportSaveValues m_snapshot;
    std::string m_rateText;
    bool m_frequencyOffered = false;
    bool m_enabled = true;

private:
    void ReadFormat();
    void ReadZLists();
    void TimingEdited(int id);

    CEnterEdit m_edits[3];
    // The status window's parent before the run joined it; worker thread only.
    HWND m_statusParent = nullptr;
};
