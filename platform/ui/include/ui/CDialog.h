// Dialogs from numbered templates: modal (DoModal/EndDialog) and modeless (Create), the data
// exchange with their controls, and the colours of the WM_CTLCOLOR requests.
#pragma once

#include "ui/CWnd.h"

// Declares the dialog class and the exchange between its controls and its fields. UpdateData
// starts an exchange, and a dialog's DoDataExchange override lists one DDX_ call per field. The
// same list serves both directions, which is why the DDX_ functions take their value by reference,
// while the DDV_ checks take a value they cannot change.
class CDialog;

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) { }
    CWnd* m_pDlgWnd;
    // The direction: TRUE copies controls into fields and checks them, FALSE copies fields into
    // controls.
    BOOL m_bSaveAndValidate;
    int m_idLastControl = 0;
    HWND PrepareCtrl(int id);
    // Reports the bad field, focuses its control and ends the exchange (UpdateData returns FALSE).
    [[noreturn]] void Fail();
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_Slider(CDataExchange* dx, int id, int& value);
// Place a check directly after the DDX_ call of the same field, so that a failure points at the
// right control.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Modeless: a child or popup window made from the template.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // The default reads the controls; pass FALSE to show changed fields.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT rect) const;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    // Starts at -1, which is neither IDOK (1) nor IDCANCEL (2).
    int m_nModalResult = -1;

protected:
    // Has the parameter shape that ON_MESSAGE calls.
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(CWnd* parent, bool modal);
    bool m_modal = false;
    // Untyped, so this header needs no definition of the loop.
    void* m_loop = nullptr;
};
