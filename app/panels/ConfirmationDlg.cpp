/*
 * Summarises the experiment document in a dialog: total rounds, duration, expected file size and a
 * table of the conditions to be run. OnInitDialog reads the document once and turns it into texts
 * and m_rows, so later document changes do not appear. The list is given only a row count; it asks
 * for its cells by message, and OnListCell answers from m_rows. The document has to be set before
 * the dialog is initialised, otherwise the table stays empty.
 */
#include "ConfirmationDlg.h"

#include "AppMessages.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "PlanChecks.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"

#include <cstdio>

namespace {

std::string Format2(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", value);
    return text;
}

} // namespace

std::string FormatConfirmZ(const CObCondition& condition)
{
    // A stack needs two planes to have a range; with none or one, only the point's own Z is shown.
    // Five planes from 8 to 12 around 10 give "10.00(8.00 - 12.00, 5steps)". The range is the
    // first and last plane as stored, not a computed minimum and maximum, and the number counts
    // planes, not intervals.
    const int planes = condition.zStack.GetSize();
    if (planes < 2)
        return Format2(PulsesToMicronsZ(condition.pointZ));
    char text[160];
    std::snprintf(text, sizeof text, "%.2lf(%.2lf - %.2lf, %dsteps)", PulsesToMicronsZ(condition.pointZ),
                  PulsesToMicronsZ(condition.zStack[0].zstack), PulsesToMicronsZ(condition.zStack[planes - 1].zstack),
                  planes);
    return text;
}

std::vector<std::vector<std::string>> BuildConfirmRows(const CExperimentDoc& document)
{
    std::vector<std::vector<std::string>> rows;
    auto lists = document.Lists();
    // Skipped points still advance i, so the names come from the position in the document, not
    // from the row. A point without conditions adds no row.
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        const CPointInfo& point = lists->points[i];
        if (!point.pointExec)
            continue;
        for (int k = 0; k < point.conditions.GetSize(); ++k) {
            const CObCondition& condition = point.conditions[k];
            std::vector<std::string> row;
            if (k == 0) {
                row.push_back(document.GetPointName(i, true));
                row.push_back(Format2(PulsesToMicronsXY(point.pointX)));
                row.push_back(Format2(PulsesToMicronsXY(point.pointY)));
            } else {
                // Further conditions of a point leave name, X and Y blank but keep the cells, so
                // Z, filter and objective stay in columns 3 to 5.
                row.insert(row.end(), 3, std::string());
            }
            row.push_back(FormatConfirmZ(condition));
            row.push_back(GetFilterName(condition.filter));
            row.push_back(GetObjectiveName(condition.objective, -1));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

BEGIN_MESSAGE_MAP(ConfirmationDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
END_MESSAGE_MAP()

ConfirmationDlg::ConfirmationDlg(CWnd* parent) : CBaseDialog(IDD_CONFIRMATION, parent) { }

ConfirmationDlg::~ConfirmationDlg() = default;

BOOL ConfirmationDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetClientSize(*this, 492, 360);
    m_list.SubclassDlgItem(IDC_CONFIRM_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.MoveWindow(8, 32, 476, 288);
    const struct {
        int id;
        CRect rect;
    } places[] = {
        {IDC_CONFIRM_ROUNDS_LABEL, CRect(CPoint(8, 8), CSize(140, 16))},
        {IDC_CONFIRM_ROUNDS, CRect(CPoint(156, 8), CSize(84, 16))},
        {IDC_CONFIRM_TIME_LABEL, CRect(CPoint(252, 8), CSize(112, 16))},
        {IDC_CONFIRM_TIME, CRect(CPoint(372, 8), CSize(112, 16))},
        {IDOK, CRect(CPoint(8, 328), CSize(112, 24))},
        {IDCANCEL, CRect(CPoint(372, 328), CSize(112, 24))},
        {IDC_CONFIRM_SIZE, CRect(CPoint(124, 328), CSize(244, 24))},
    };
    for (const auto& place : places)
        if (CWnd* item = GetDlgItem(place.id))
            item->MoveWindow(place.rect);

    // Without a document the totals keep the texts of the dialog template, while the columns are
    // still created.
    if (m_pDocument) {
        int rounds = 0;
        bool stream = false;
        {
            // The inner block releases lists before the document is called again below for time,
            // size and rows.
            auto lists = m_pDocument->Lists();
            stream = CExperimentDoc::IsStreamPlan(*lists);
            // Rounds add up over all settings: 10 and 20 show 30. A stream plan changes the label,
            // not the sum.
            for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i)
                rounds += lists->timeLapseSettings[i].rounds;
        }
        SetDlgItemText(IDC_CONFIRM_ROUNDS_LABEL, stream ? "Total stream blocks" : "Total rounds");
        SetDlgItemText(IDC_CONFIRM_ROUNDS, std::to_string(rounds).c_str());
        SetDlgItemText(IDC_CONFIRM_TIME, m_pDocument->GetTotalTimeText().c_str());
        const std::string size = "Prospective file size : " + FormatByteSize(ComputeBytesNeeded(*m_pDocument));
        SetDlgItemText(IDC_CONFIRM_SIZE, size.c_str());

        for (auto& texts : BuildConfirmRows(*m_pDocument)) {
            CConfirmRow row;
            for (auto& text : texts)
                row.texts.Add(std::move(text));
            // Marks "no colour of its own". An RGB colour has a zero top byte, so it can't equal
            // this value, and OnListCell then leaves the background alone.
            row.firstCellBackground = static_cast<COLORREF>(-1);
            m_rows.Add(std::move(row));
        }
    }

    // The order must match the order in which BuildConfirmRows pushes its texts, because
    // OnListCell uses the column number as the index into them.
    const struct {
        const char* name;
        int format;
        int width;
    } columns[] = {{"Point", LVCFMT_CENTER, 40}, {"X(um)", LVCFMT_LEFT, 60},  {"Y(um)", LVCFMT_LEFT, 60},
                   {"Z(um)", LVCFMT_LEFT, 170},  {"Filter", LVCFMT_LEFT, 60}, {"Objective", LVCFMT_LEFT, 65}};
    for (int i = 0; i < 6; ++i)
        m_list.InsertColumn(i, columns[i].name, columns[i].format, columns[i].width);
    RefreshList();
    return TRUE;
}

void ConfirmationDlg::RefreshList()
{
    // Does nothing until the list control has a window.
    if (!m_list.GetSafeHwnd())
        return;
    m_list.SetRedraw(FALSE);
    const int top = m_list.GetTopIndex();
    m_list.SetItemCountEx(m_rows.GetSize(), LVSICF_NOINVALIDATEALL);
    m_list.RedrawItems(top, top + m_list.GetCountPerPage());
    // Turning redraw back on does not itself repaint the list, hence the Invalidate after it.
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

LRESULT ConfirmationDlg::OnListCell(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<CListCellInfo*>(lParam);
    const int item = info->GetItem();
    const int column = info->GetSubItem();
    // A request outside the rows is answered without touching the cell info.
    if (item < 0 || item >= m_rows.GetSize())
        return 0;
    const CConfirmRow& row = m_rows[item];
    if (column >= 0 && column < row.texts.GetSize())
        info->text = row.texts[column];
    if (column == 0 && row.firstCellBackground != static_cast<COLORREF>(-1))
        info->backColor = row.firstCellBackground;
    return 0;
}
