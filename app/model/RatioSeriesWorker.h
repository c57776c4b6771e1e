// The viewer's calculation worker: one ratio series on its own thread, cancelled through the
// document's abortCalculation flag, which the series watches between rounds.
#pragma once

#include "ExperimentDoc.h"

#include <atomic>
#include <thread>

class CRatioSeriesWorker {
public:
    CRatioSeriesWorker() = default;
    // Cancels a series still running and waits for it.
    ~CRatioSeriesWorker();
    CRatioSeriesWorker(const CRatioSeriesWorker&) = delete;
    CRatioSeriesWorker& operator=(const CRatioSeriesWorker&) = delete;

    // False while a series is still running (Wait first).
    bool Start(CExperimentDoc& doc, int point, int zPlane, int objective, int direction, ICalculationStatus* status);
    // Asks the running series to stop after its current round.
    void Cancel();
    // Waits for the series; its result (CalcRatioSeries), 0 when none was started.
    int Wait();
    bool IsDone() const { return m_done; }

private:
    CExperimentDoc* m_doc = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    int m_result = 0;
};
