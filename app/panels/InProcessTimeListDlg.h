// The "Time" page of the in-process panel: the running schedule's blocks with their state, where
// blocks that have not started can be added, changed through the block editor or deleted.
//
// The editor and the delete question are modal while the run goes on, so a block may start
// meanwhile: a change is applied only when, under the document lock, its row still holds the same
// pending block; otherwise nothing changes and the user is told. No change writes a block's state.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "TimeLapseSetting.h"

class TimeLapseEntryDlg;

// What the user is told when a block started while it was being changed.
inline constexpr const char* kBlockStartedText = "This block has already started. The schedule was not changed.";

class InProcessTimeListDlg : public CBaseDialog {
public:
    explicit InProcessTimeListDlg(CWnd* parent = nullptr);
    ~InProcessTimeListDlg() override;

    // Appends a pending block with the given cycle, rounds and stream time.
    void AddBlock(const CTimeLapseSetting& block);
    // Both refuse (false) an index out of range or a block that is no longer pending; the
    // replacement takes cycle, rounds and stream time, never the state.
    bool ReplaceBlock(int index, const CTimeLapseSetting& block);
    bool DeleteBlock(int index);
    void UpdateColumns();
    void RefreshRows();

    void OnShowPanel() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    CCellListCtrl& GetList() { return m_list; }

protected:
    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnNew();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Replaces (or with no replacement deletes) block `index` when it is pending and, when `seen`
    // is given, still the block the user saw.
    bool ChangeBlock(int index, const CTimeLapseSetting* seen, const CTimeLapseSetting* replacement);
    // After a modal step: the change, or the message that it could not be made.
    void ChangeAfterModal(int index, const CTimeLapseSetting& seen, const CTimeLapseSetting* replacement);
    // Rows, free space, planned end and the panel's times after the schedule changed.
    void AfterScheduleChanged();
    bool StreamMode() const;

    CCellListCtrl m_list;
    CHoverButton m_new;
    CImageList m_images;
    CBrush m_background;
};
