/*
 * Paints the point lines straight onto the panel's background, with no child control to hold them.
 * The lines are built afresh from the document and the viewer's round at each erase, so nothing is
 * cached and a change needs only an invalidation that asks for an erase.
 */
#include "PointTextListDlg.h"

#include "AcquisitionServices.h"
#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "NameTables.h"
#include "res/ListResourceIds.h"

#include <cstdio>

namespace {

constexpr COLORREF kBackground = RGB(233, 239, 240);

} // namespace

std::vector<std::string> FormatPointTextLines(const CExperimentDoc& doc, int round)
{
    std::vector<std::string> lines;
    // Held until the return, so the point indexes and the round's entries stay in step while both
    // are read.
    auto lists = doc.Lists();
    const CPointInfoArray& points = lists->points;
    const bool roundExists = round >= 0 && round < lists->rounds.GetSize();
    for (int i = 0; i < points.GetSize(); ++i) {
        if (!points[i].selected)
            continue;
        int x = points[i].pointX;
        int y = points[i].pointY;
        // A round can have fewer entries than there are points; a point without one keeps its own
        // position.
        if (roundExists && i < lists->rounds[round].points.GetSize()) {
            x = lists->rounds[round].points[i].pointX;
            y = lists->rounds[round].points[i].pointY;
        }
        char text[128];
        std::snprintf(text, sizeof text, "%s (%7.2lf, %7.2lf) um", doc.GetPointName(i, true).c_str(),
                      PulsesToMicronsXY(x), PulsesToMicronsXY(y));
        lines.emplace_back(text);
    }
    return lines;
}

BEGIN_MESSAGE_MAP(PointTextListDlg, CBaseDialog)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
END_MESSAGE_MAP()

PointTextListDlg::PointTextListDlg(CWnd* parent) : CBaseDialog(IDD_POINT_TEXT_LIST, parent)
{
    m_font.CreatePointFont(95, "Arial");
}

PointTextListDlg::~PointTextListDlg() = default;

void PointTextListDlg::OnShowPanel() { Invalidate(TRUE); }

LRESULT PointTextListDlg::OnPointsChanged(WPARAM, LPARAM)
{
    // TRUE matters: the text is drawn while erasing, so a repaint without an erase would leave the
    // old lines.
    Invalidate(TRUE);
    return 0;
}

BOOL PointTextListDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kBackground);
    if (!m_pDocument || !m_pMainDlg)
        return TRUE;
    // The viewer's round is read before the document's lock is taken.
    const int round = m_pMainDlg->GetViewerCurrentRound();
    const std::vector<std::string> lines = FormatPointTextLines(*m_pDocument, round);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    // Line k starts at y = 18 + 20k, so the first three are at 18, 38 and 58.
    for (size_t k = 0; k < lines.size(); ++k)
        dc->TextOut(0, 18 + 20 * static_cast<int>(k), lines[k].c_str(), static_cast<int>(lines[k].size()));
    dc->SelectObject(old);
    return TRUE;
}
