// The program's receiver of the camera controller's events: new frames go to its owner, the live
// panel or the main window; the end of a stream goes to the live panel only.
#pragma once

#include "DeviceOwner.h"

#include "tevokcam/TevokCamDevice.h"

#include "com/AtlConnection.h"

// What the sink needs of the live panel.
class ILiveFrameOwner {
public:
    virtual ~ILiveFrameOwner() = default;
    virtual void OnNewFrame(long frameNumber) = 0;
    // The window that receives WM_TEVOK_STREAM_STOPPED.
    virtual HWND GetLiveWindow() const = 0;
};

class CameraEventSink : public IDispEventSimpleImpl<1, CameraEventSink, &DIID__IDeviceEvents> {
public:
    // Both connect to the device's events at once; destruction disconnects.
    CameraEventSink(IC1Device* device, ILiveFrameOwner* livePanel);
    CameraEventSink(IC1Device* device, IDeviceOwner* mainWindow);
    ~CameraEventSink();
    CameraEventSink(const CameraEventSink&) = delete;
    CameraEventSink& operator=(const CameraEventSink&) = delete;

    // The result of connecting to the device's events.
    HRESULT AdviseResult() const { return m_adviseResult; }

    void OnNewImage(LONG frameNumber);
    void OnStreamStop(LONG reason);

    BEGIN_SINK_MAP(CameraEventSink)
    SINK_ENTRY_EX(1, DIID__IDeviceEvents, DISPID_TEVOKCAM_ONNEWIMAGE, &CameraEventSink::OnNewImage)
    SINK_ENTRY_EX(1, DIID__IDeviceEvents, DISPID_TEVOKCAM_ONSTREAMSTOP, &CameraEventSink::OnStreamStop)
    END_SINK_MAP()

private:
    CComPtr<IC1Device> m_pDevice;
    ILiveFrameOwner* m_pLivePanel = nullptr;
    IDeviceOwner* m_pMainWindow = nullptr;
    HRESULT m_adviseResult = E_FAIL;
};
