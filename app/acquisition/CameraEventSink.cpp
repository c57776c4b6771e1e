/*
 * Forwards device events to whichever owner the constructor was given; the other pointer stays
 * null. Frames go by direct call, while a stream stop is posted, so the live window handles it
 * later from its message queue.
 */
#include "CameraEventSink.h"

#include "DeviceMessages.h"

#include "win/Messages.h"

CameraEventSink::CameraEventSink(IC1Device* device, ILiveFrameOwner* livePanel)
    : m_pDevice(device), m_pLivePanel(livePanel)
{
    // With a null device nothing is connected and m_adviseResult keeps E_FAIL.
    if (m_pDevice)
        m_adviseResult = DispEventAdvise(m_pDevice);
}

CameraEventSink::CameraEventSink(IC1Device* device, IDeviceOwner* mainWindow)
    : m_pDevice(device), m_pMainWindow(mainWindow)
{
    if (m_pDevice)
        m_adviseResult = DispEventAdvise(m_pDevice);
}

CameraEventSink::~CameraEventSink() { DispEventUnadvise(); }

void CameraEventSink::OnNewImage(LONG frameNumber)
{
    if (m_pLivePanel)
        m_pLivePanel->OnNewFrame(frameNumber);
    else if (m_pMainWindow)
        m_pMainWindow->OnStreamFrame(frameNumber);
}

void CameraEventSink::OnStreamStop(LONG reason)
{
    if (m_pLivePanel)
        PostMessage(m_pLivePanel->GetLiveWindow(), WM_TEVOK_STREAM_STOPPED, 0, reason);
}
