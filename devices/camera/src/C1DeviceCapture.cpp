// The controller's capture members: stills, frame transfer, the live stream and the display
// transform, through its capture manager.
#include "C1Device.h"

HRESULT CC1Device::Start(EnumRender) { return E_NOTIMPL; }
HRESULT CC1Device::Stop() { return E_NOTIMPL; }
HRESULT CC1Device::Snapshot(EnumRender) { return E_NOTIMPL; }
HRESULT CC1Device::TimelapseSnapshot(EnumRender) { return E_NOTIMPL; }
HRESULT CC1Device::ReadBuffer(LONG*, BSTR*) { return E_NOTIMPL; }
HRESULT CC1Device::ReadBuffer2(LONG*, BSTR*) { return E_NOTIMPL; }
HRESULT CC1Device::get_Path(BSTR*) { return E_NOTIMPL; }
HRESULT CC1Device::put_Path(BSTR) { return E_NOTIMPL; }
HRESULT CC1Device::get_Window(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::put_Window(LONG) { return E_NOTIMPL; }
HRESULT CC1Device::_GetSupportedFormat(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::_RedrawImage() { return E_NOTIMPL; }
HRESULT CC1Device::get_IsSaturation(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::get_IsNewFrame(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::get_FrameNumber(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::get_UsbNumber(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::get_IsEnabledFrame(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::get_IsInvalidFrame(LONG*) { return E_NOTIMPL; }
HRESULT CC1Device::UpdateTransformParam() { return E_NOTIMPL; }
HRESULT CC1Device::UpdateBoxParam() { return E_NOTIMPL; }
HRESULT CC1Device::SetTimelapseMode(LONG) { return E_NOTIMPL; }
HRESULT CC1Device::StopFrameTransfer() { return E_NOTIMPL; }

#define C1DEVICE_DISPLAY_HANDLER_STUBS(X, T, id, access)  \
    HRESULT CC1Device::Fetch##X(T*) { return E_NOTIMPL; } \
    HRESULT CC1Device::Store##X(T) { return E_NOTIMPL; }
IC1DEVICE_PROPERTIES(C1DEVICE_DISPLAY_HANDLER_STUBS)
#undef C1DEVICE_DISPLAY_HANDLER_STUBS
