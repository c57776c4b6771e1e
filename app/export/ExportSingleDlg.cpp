/*
 * Offers the point and objective pairs found in the document's conditions and works out which
 * channels and tables can be exported for the chosen one. The pair travels as one integer, point *
 * 10 + objective: list items carry it, ReadPointChoice copies it to m_pointChoice, and the
 * availability checks and request arguments decode it from there. That copy has to be refreshed
 * after the selection changes and before the channels are worked out again. The save runs in a
 * modal page opened from here.
 */
#include "ExportSingleDlg.h"

#include "NameTables.h"
#include "SaveSingleDlg.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

#include <algorithm>
#include <iterator>

namespace {

// Entry i belongs to m_tables[i], so both orders must change together.
constexpr int kTableIds[3] = {IDC_TABLE_INTENSITY, IDC_TABLE_LOG, IDC_TABLE_MARK};

} // namespace

BEGIN_MESSAGE_MAP(CExportSingleDlg, CExportFirstPage)
ON_CBN_SELCHANGE(IDC_SINGLE_POINT, OnPointChanged)
END_MESSAGE_MAP()

CExportSingleDlg::CExportSingleDlg(CWnd* parent) : CExportFirstPage(IDD_EXPORT_SINGLE, parent) { }

CExportSingleDlg::~CExportSingleDlg() = default;

void CExportSingleDlg::DoDataExchange(CDataExchange* dx)
{
    CExportFirstPage::DoDataExchange(dx);
    // DDX_Check exchanges ints, so the bool members pass through a temporary array.
    int tables[3] = {m_tables[0], m_tables[1], m_tables[2]};
    for (int i = 0; i < 3; ++i)
        DDX_Check(dx, kTableIds[i], tables[i]);
    if (dx->m_bSaveAndValidate) {
        for (int i = 0; i < 3; ++i)
            m_tables[i] = tables[i] != 0;
        ReadPointChoice();
    }
}

void CExportSingleDlg::ReadPointChoice()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_SINGLE_POINT));
    const int item = list->GetCurSel();
    // GetCurSel gives -1 without a selection; the resulting 0 decodes to point 0 and objective 0,
    // which PointArguments refuses.
    m_pointChoice = item < 0 ? 0 : static_cast<int>(list->GetItemData(item));
}

void CExportSingleDlg::FillPointChoice()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_SINGLE_POINT));
    if (!m_pDocument)
        return;
    const int objective = ViewerObjective();
    int preselect = 0;
    {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            const CPointInfo& point = lists->points[p];
            // Indexed by objective 1 to 3, so several conditions under one objective add a single
            // item.
            bool seen[4] = {};
            for (int c = 0; c < point.conditions.GetSize(); ++c) {
                const int o = point.conditions[c].objective;
                if (o < 1 || o > 3 || seen[o])
                    continue;
                seen[o] = true;
                const std::string text = "Point " + m_pDocument->GetPointName(p, false) + " and " +
                    GetObjectiveName(o, m_pDocument->nosepieceType);
                const int item = list->AddString(text.c_str());
                // The third point (p = 2) under objective 2 stores 32; 32 / 10 gives back 3 and 32
                // % 10 gives 2.
                list->SetItemData(item, static_cast<DWORD_PTR>((p + 1) * 10 + o));
            }
            if (preselect == 0 && point.selected)
                preselect = p + 1;
        }
    }
    if (preselect == 0)
        preselect = 1;
    for (int i = 0; i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == preselect * 10 + objective)
            list->SetCurSel(i);
    // SetCurSel sends no CBN_SELCHANGE, so the preselected item has to be read explicitly.
    ReadPointChoice();
}

void CExportSingleDlg::ChannelAvailability(bool available[kExportChannels])
{
    const int p = ChosenPoint() - 1, o = ChosenObjective();
    if (!m_pDocument || p < 0)
        return;
    int conditions = 0;
    {
        auto lists = m_pDocument->Lists();
        if (p >= lists->points.GetSize())
            return;
        const CPointInfo& point = lists->points[p];
        for (int c = 0; c < point.conditions.GetSize(); ++c) {
            const CObCondition& condition = point.conditions[c];
            if (condition.objective != o)
                continue;
            ++conditions;
            if (condition.filter >= 1 && condition.filter <= 3)
                available[condition.filter - 1] = true;
        }
    }
    // The multi-channel output needs two conditions under this objective as well as a viewer
    // channel code above 3.
    available[3] = conditions >= 2 && ViewerChannelCode() > 3;
}

void CExportSingleDlg::UpdateOptionChecks()
{
    const bool point = ChosenPoint() > 0;
    bool ratio = false, log = false, marks = false;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        ratio = lists->ratioValues.GetSize() > 0;
        log = lists->temperatureSamples.GetSize() > 0;
        marks = lists->marks.GetSize() > 0 || lists->stimulations.GetSize() > 0;
    }
    // The flags are recomputed from the available data on each call, replacing earlier ticks; the
    // intensity table also needs channel 1 or 2 of the array chosen.
    m_tables[0] = point && (m_values.channels[1] || m_values.channels[2]) && ratio;
    m_tables[1] = point && log;
    m_tables[2] = point && marks;
    for (int i = 0; i < 3; ++i)
        GetDlgItem(kTableIds[i])->EnableWindow(m_tables[i]);
}

bool CExportSingleDlg::AnyOptionChosen() const
{
    return CExportFirstPage::AnyOptionChosen() ||
        std::any_of(std::begin(m_tables), std::end(m_tables), [](bool t) { return t; });
}

bool CExportSingleDlg::PointArguments(ExportRoundRequest& request)
{
    const int point = ChosenPoint(), objective = ChosenObjective();
    int points = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
    }
    // The point is checked against the current list size, because the choice was stored when the
    // list was last read.
    if (objective < 1 || objective > 3 || point < 1 || point > points) {
        MessageBox("A point has not been selected.", nullptr, MB_OK);
        return false;
    }
    request.pointArg = point;
    request.pointList = nullptr;
    request.objective = objective;
    return true;
}

INT_PTR CExportSingleDlg::RunSavePage(bool& completed)
{
    CSaveSingleDlg page(*this);
    const INT_PTR result = page.DoModal();
    completed = page.Completed();
    return result;
}

void CExportSingleDlg::OnPointChanged()
{
    ReadPointChoice();
    UpdateChannelChecks();
}
