// "Calculate": one worker computes the ratio series of one point on the shared document while the
// panel stays responsive. The press fixes everything the worker needs; the worker only runs the
// document's series (which copies records under the document lock and reads frames outside it)
// and drives the status window by calls carried out on the interface thread.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "StatusMessageWnd.h"
#include "res/ViewerResourceIds.h"

#include "model/ExperimentDoc.h"

namespace {

// The status window as the series shows its progress: every call runs on the window's thread, which
// serves it even while it waits for this worker.
class ViewerCalculationStatus : public ICalculationStatus {
public:
    explicit ViewerCalculationStatus(CStatusMessageDlg* status)
        : m_status(status), m_hwnd(status ? status->GetSafeHwnd() : nullptr)
    { }
    void ShowStatusWindow(int code) override
    {
        Run([this, code] { m_status->ShowMessage(code, -1, -1); });
    }
    void SetStatusMessage(int code, int done, int total) override
    {
        Run([this, code, done, total] { m_status->SetMessage(code, done, total); });
    }
    void HideStatusWindow() override
    {
        Run([this] { m_status->HideMessage(); });
    }

private:
    template <class Call> void Run(Call call)
    {
        if (m_hwnd)
            win::RunOnWindowThread(m_hwnd, call);
    }
    CStatusMessageDlg* m_status;
    HWND m_hwnd;
};

} // namespace

CImageViewerDlg::CalculationArgs CImageViewerDlg::ChooseCalculation() const
{
    CalculationArgs args;
    std::vector<int> displayed;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p)
            if (lists->points[p].selected)
                displayed.push_back(p);
    }
    args.z = GetZIndex();
    args.objective = m_objective;
    if (m_viewMode == 1) {
        args.direction = m_ratioDirectionChannels;
    } else {
        args.direction = m_ratioDirectionPoints;
    }
    if (displayed.empty())
        return args;
    args.point = displayed.front();
    if (m_viewMode == 0 && m_pMain) {
        const int selected = m_pMain->GetSelectedPointIndex();
        for (int p : displayed)
            if (p == selected)
                args.point = p;
    }
    return args;
}

void CImageViewerDlg::UpdateCalculateButton()
{
    CWnd* button = m_hWnd ? GetDlgItem(IDC_CALCULATE) : nullptr;
    if (!button)
        return;
    bool enable = !m_captureBusy && !m_calculationRunning && m_pDocument && m_objective >= 1 && m_objective <= 3;
    if (enable) {
        const int selected = m_viewMode == 0 && m_pMain ? m_pMain->GetSelectedPointIndex() : -1;
        auto lists = m_pDocument->Lists();
        int chosen = -1;
        for (int p = 0; p < lists->points.GetSize() && chosen < 0; ++p)
            if (lists->points[p].selected && (m_viewMode == 1 || p == selected))
                chosen = p;
        if (chosen < 0) {
            enable = false;
        } else {
            const CPointInfo& info = lists->points[chosen];
            const int roi = info.currentRoi[m_objective - 1];
            enable = roi >= 0 && roi < info.rois[m_objective - 1].GetSize();
        }
    }
    button->EnableWindow(enable ? TRUE : FALSE);
}

void CImageViewerDlg::OnCalculate()
{
    // One calculation at a time: the button stays disabled while one runs.
    if (!m_hWnd || !m_pDocument || m_calculationRunning || m_calcThread.joinable())
        return;
    if (CWnd* button = GetDlgItem(IDC_CALCULATE))
        button->EnableWindow(FALSE);
    TogglePlayback(TRUE);

    const CalculationArgs args = ChooseCalculation();
    if (!m_calcEnded)
        m_calcEnded = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_calcEnded);
    m_calcStatus = std::make_unique<ViewerCalculationStatus>(m_pMain ? m_pMain->GetStatusWindow() : nullptr);
    m_pDocument->abortCalculation = 0;
    m_calculationRunning = true;

    CExperimentDoc* doc = m_pDocument;
    ICalculationStatus* status = m_calcStatus.get();
    const HWND viewer = m_hWnd;
    const HANDLE ended = m_calcEnded;
    m_calcThread = std::thread([doc, status, viewer, ended, args] {
        if (args.point >= 0)
            doc->CalcRatioSeries(args.point + 1, args.z, args.objective, args.direction, status);
        ::PostMessage(viewer, WM_TEVOK_CALCULATE_DONE, 0, 0);
        ::SetEvent(ended);
    });
}

void CImageViewerDlg::JoinCalculation()
{
    if (!m_calcThread.joinable())
        return;
    // No wake mask: only messages that other threads send are served, never a tick or a posted message.
    while (::MsgWaitForMultipleObjects(1, &m_calcEnded, FALSE, INFINITE, 0) != WAIT_OBJECT_0) { }
    // A message served during the wait may have waited for the same end and joined already.
    if (m_calcThread.joinable())
        m_calcThread.join();
}

void CImageViewerDlg::AbortCalculation()
{
    if (!m_calculationRunning || !m_pDocument || !m_calcThread.joinable())
        return;
    m_pDocument->abortCalculation = 1;
    JoinCalculation();
    // The stop served this run only; the next one starts whole.
    m_pDocument->abortCalculation = 0;
}

LRESULT CImageViewerDlg::OnCalculateDone(WPARAM, LPARAM)
{
    JoinCalculation();
    ShowTimeGraph();
    RedrawPanes(m_enlargedPane >= 0 ? 5 : 1, false);
    m_calculationRunning = false;
    UpdateCalculateButton();
    return 0;
}
