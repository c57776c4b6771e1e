/*
 * Runs one ratio series at a time on its own thread: Start launches it, Cancel raises the
 * document's abort flag, and Wait joins and returns the result.
 */
#include "RatioSeriesWorker.h"

CRatioSeriesWorker::~CRatioSeriesWorker()
{
    Cancel();
    Wait();
}

bool CRatioSeriesWorker::Start(CExperimentDoc& doc, int point, int zPlane, int objective, int direction,
                               ICalculationStatus* status)
{
    if (m_thread.joinable() && !m_done)
        return false;
    // Joins the finished thread first, as assigning over a joinable std::thread terminates the
    // program.
    Wait();
    m_doc = &doc;
    m_done = false;
    m_result = 0;
    m_thread = std::thread([this, &doc, point, zPlane, objective, direction, status] {
        // Stored before m_done is set, so whoever sees the flag finds the result in place.
        m_result = doc.CalcRatioSeries(point, zPlane, objective, direction, status);
        m_done = true;
    });
    return true;
}

void CRatioSeriesWorker::Cancel()
{
    if (m_doc && !m_done)
        m_doc->abortCalculation = 1;
}

int CRatioSeriesWorker::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_result;
}
