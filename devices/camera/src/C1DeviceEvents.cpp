// The controller's events raised for its worker threads, on the thread that created it.
#include "C1Device.h"

HRESULT CC1Device::_OnFireStreamStop(LONG) { return E_NOTIMPL; }

HRESULT CC1Device::_OnFireNewImage(LONG FrameNumber)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        // The flag is up while _OnCameraEvent reports a stopped stream, so listeners handling that
        // stop are not given a new image in the middle of it.
        if (!m_suppressNewImage.load())
            Fire_OnNewImage(FrameNumber);
        return S_OK;
    });
}

HRESULT CC1Device::_OnCameraEvent(LONG ObjectNo)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        // Only the graph's events matter; the driver's are watched and left alone.
        if (ObjectNo != 4 || !m_streaming.load())
            return S_OK;
        // A reference of its own keeps the graph's event interface alive through the wait below,
        // which can last 1000 ms and so must not hold the lock StartDriverEventThread needs.
        CComPtr<IMediaEventEx> events;
        {
            win::LockGuard lock(m_eventThreadLock);
            events = m_graphEvents;
        }
        if (!events)
            return S_OK;
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (FAILED(events->GetEvent(&code, &first, &second, 1000)))
            return S_OK;
        // A fetched event's parameters have to be freed whatever its code, so this comes before
        // the codes are filtered.
        events->FreeEventParams(code, first, second);
        if (code != EC_ERRORABORT && code != EC_QUALITY_CHANGE)
            return S_OK;
        m_suppressNewImage.store(true);
        Fire_OnStreamStop(0);
        m_suppressNewImage.store(false);
        return Stop();
    });
}

HRESULT CC1Device::_OutputGrabberLog() { return S_OK; }

void CC1Device::StartDriverEventThread(IMediaEventEx* graphEvents)
{
    win::LockGuard lock(m_eventThreadLock);
    m_graphEvents = graphEvents;
    // The thread is made once; later calls only replace the interface that _OnCameraEvent picks
    // up.
    if (!m_eventThread)
        m_eventThread = std::make_unique<CDSEventManager>(this, Filter(), UsbNumberValue(), graphEvents);
}
