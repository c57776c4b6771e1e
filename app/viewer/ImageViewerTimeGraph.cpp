// The viewer's calls into its time-course panel; the one place that names the panel's class, so
// the viewer builds before the panel does.
#include "ImageViewerDlg.h"

#if __has_include("TimeGraphDlg.h")
#include "TimeGraphDlg.h"
#define TEVOK_HAS_TIME_GRAPH 1
#endif

void CImageViewerDlg::CreateTimeGraph()
{
#ifdef TEVOK_HAS_TIME_GRAPH
    auto graph = std::make_unique<CTimeGraphDlg>();
    graph->m_pDocument = m_pDocument;
    m_pTimeGraph = std::move(graph);
#endif
}

void CImageViewerDlg::ShowTimeGraph()
{
    if (!m_pTimeGraph)
        return;
    m_pTimeGraph->m_pDocument = m_pDocument;
    m_pTimeGraph->OnShowPanel();
}

void CImageViewerDlg::HideTimeGraph()
{
    if (m_pTimeGraph)
        m_pTimeGraph->OnHidePanel();
}
