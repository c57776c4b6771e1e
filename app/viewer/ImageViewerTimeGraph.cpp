// The viewer's calls into its time-course panel; the one place that names the panel's class, so
// the viewer builds before the panel does.
#include "ImageViewerDlg.h"

#include "imaging/CxImage.h"

#if __has_include("TimeGraphDlg.h")
#include "TimeGraphDlg.h"
#define TEVOK_HAS_TIME_GRAPH 1
#endif

void CImageViewerDlg::CreateTimeGraph()
{
#ifdef TEVOK_HAS_TIME_GRAPH
    // The object comes with the viewer; its window once the viewer has one (a second call makes it).
    if (!m_pTimeGraph)
        m_pTimeGraph = std::make_unique<CTimeGraphDlg>(this);
    auto* graph = static_cast<CTimeGraphDlg*>(m_pTimeGraph.get());
    graph->m_pMainDlg = m_pMainDlg;
    graph->m_pDocument = m_pDocument;
    if (m_hWnd && !graph->m_hWnd && graph->Create(this)) {
        graph->MoveWindow(28, 557, 700, 200);
        graph->ShowWindow(SW_SHOW);
    }
#endif
}

bool CImageViewerDlg::RenderTimeGraph(CxImage* image, int width, int height)
{
#ifdef TEVOK_HAS_TIME_GRAPH
    // The graph object lives as long as the viewer; its rendering reads the document under its lock.
    auto* graph = static_cast<CTimeGraphDlg*>(m_pTimeGraph.get());
    if (!graph || !image)
        return false;
    graph->RenderToImage(image, width, height);
    return image->IsValid();
#else
    (void)image;
    (void)width;
    (void)height;
    return false;
#endif
}

void CImageViewerDlg::SelectTimeGraphRound(int round)
{
#ifdef TEVOK_HAS_TIME_GRAPH
    if (auto* graph = static_cast<CTimeGraphDlg*>(m_pTimeGraph.get()); graph && graph->m_hWnd)
        graph->SelectRound(round);
#else
    (void)round;
#endif
}

void CImageViewerDlg::ShowTimeGraphPixelValues(const int* fl1, const int* fl2, const double* ratio)
{
#ifdef TEVOK_HAS_TIME_GRAPH
    if (auto* graph = static_cast<CTimeGraphDlg*>(m_pTimeGraph.get()); graph && graph->m_hWnd)
        graph->ShowPixelValues(fl1, fl2, ratio);
#else
    (void)fl1;
    (void)fl2;
    (void)ratio;
#endif
}

void CImageViewerDlg::ShowTimeGraph()
{
    // The panel's window is made on the first showing after the viewer's own.
    CreateTimeGraph();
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
