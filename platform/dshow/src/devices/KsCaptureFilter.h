// The capture filter of a kernel-host capture device: one output pin ("Capture") that streams the
// driver's frames and offers its data ranges through IAMStreamConfig, and IKsPropertySet on the
// filter that turns Get and Set into the driver's property requests. Every bound video-capture
// device of the kernel hosts is listed in the video-input category.
#pragma once

#include "DevicesExport.h"
#include "dshow/DShow.h"

#include <string>

namespace dshow {

COM_DEFINE_GUID(CLSID_KsCaptureProxy, "17CCA71B-ECD7-11D0-B908-00A0C9223196")

// Makes the capture filter over the device the kernel host published under `symbolicLink`.
DSHOW_DEVICES_EXPORT HRESULT CreateKsCaptureFilter(const std::string& symbolicLink, REFIID riid, void** ppv);

} // namespace dshow
