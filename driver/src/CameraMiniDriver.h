// The driver object and the adapter the port creates for each plugged-in camera controller.
#pragma once

#include "CameraStream.h"

#include <atomic>

namespace kscam {

class CCameraMiniDriver : public KStreamMiniDriver {
public:
    NTSTATUS DriverEntry(PUNICODE_STRING registryPath) override;
    void CreateAdapter(PHW_STREAM_REQUEST_BLOCK srb) override;
    void UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb) override;
    void PagingOutDriver(PHW_STREAM_REQUEST_BLOCK srb) override;

    // Numbers are handed out in creation order and never reused while the driver stays loaded.
    ULONG NextDeviceNumber() { return m_deviceCounter++; }

private:
    ULONG m_deviceCounter = 0;
};

class CCameraAdapter : public KStreamAdapter {
public:
    CCameraAdapter(PVOID deviceExtension, PPORT_CONFIGURATION_INFORMATION config);
    ~CCameraAdapter() override;

    void AssignDeviceNumber(CCameraMiniDriver& driver);
    ULONG DeviceNumber() const { return m_deviceNumber; }
    CCameraStream& Stream() { return m_stream; }
    void StreamOpened() { ++m_openStreams; }
    void StreamClosed() { --m_openStreams; }
    ULONG OpenStreams() const { return m_openStreams; }

    KStream* GetStream(ULONG index) override;
    void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) override;
    void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) override;
    void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb) override;
    void DataIntersection(PHW_STREAM_REQUEST_BLOCK srb) override;
    void SurpriseRemoval(PHW_STREAM_REQUEST_BLOCK srb) override;
    void CancelRequest(PHW_STREAM_REQUEST_BLOCK srb) override;

private:
    ULONG m_deviceNumber = 0;
    std::atomic<ULONG> m_openStreams{0};
    DEVICE_POWER_STATE m_powerState = PowerDeviceD0;
    bool m_outputWasOn = false;
    CCameraStream m_stream;
};

// The driver-wide flag of the class-registry probe at load (read by the relay thread).
bool LegacyRegistry();

} // namespace kscam
