// "Save images (Advanced settings)": the export settings every image and movie writer reads (tone
// curve, ROI, colour bar, the overlay groups with their corners) and the annotation font.
#pragma once

#include "FontUnits.h"

#include "ui/BaseDialog.h"
#include "ui/SmallControls.h"

#include <string>

// Tenths of a point of a typed size, or -1: only digits and one point, at most one digit after
// it, above 0.
int ParseAnnotationSize(const std::string& text);
// The character set a DEFAULT_CHARSET font stands for under a system code page.
int CharSetOfCodePage(int codePage);

class CSaveAdvancedDlg : public CBaseDialog {
public:
    explicit CSaveAdvancedDlg(CWnd* parent = nullptr);
    ~CSaveAdvancedDlg() override;

    // Set by the large-image page: tone curve, ROI, colour bar and scale bar do not apply.
    int StitchedMode = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnSelchangePosition(UINT id);
    afx_msg void OnSetDefault();
    afx_msg void OnSelchangeFontName();
    afx_msg void OnSelchangeFontSize();
    afx_msg void OnKillfocusFont();
    afx_msg void OnColor();
    afx_msg void OnUseFontSetting();
    DECLARE_MESSAGE_MAP()

private:
    void SelectPositionItems();
    void FillFontControls();
    void FillSizes(const std::string& face);
    void FillScripts(const std::string& face);
    void ReadFontTexts();
    void EnableFontControls();
    bool ValidateFont();

    int m_checks[8] = {};
    FontEnumInfo m_faces;
    FontEnumInfo m_sizes;
    FontEnumInfo m_scripts;
    std::string m_faceText;
    std::string m_sizeText;
    std::string m_scriptText;
    LOGFONT m_workFont{};
    COLORREF m_workColor = 0;
    int m_workSize = 90;
    LOGFONT m_savedFont{};
    COLORREF m_savedColor = 0;
    int m_savedSize = 90;
    CColorButton m_color;
};
