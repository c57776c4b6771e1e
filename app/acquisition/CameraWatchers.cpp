/*
 * Connects the camera's properties to their watchers. Each property is fetched as a VARIANT from
 * the exposure, camera or image stream object, and the COM object inside it is handed to the
 * watcher with the matching id. The first failed call ends the linking, and watchers attached
 * before it stay attached.
 */
#include "ParameterWatchWnd.h"
#include "ParameterWatchers.h"

#include "CameraControl.h"
#include "DeviceCall.h"

#include "tevokcam/TevokCam.h"

namespace {

HRESULT BindCamera(const ParameterWatchers& watchers, int id, VARIANT& property, bool attach = true)
{
    // Ids start at 1 and the array at 0: WATCH_EXPOSURE_TIME, 13, takes element 12.
    ParameterWatchWnd* watcher = watchers[id - 1];
    IUnknown* object = nullptr;
    if (property.vt == VT_DISPATCH)
        object = property.pdispVal;
    else if (property.vt == VT_UNKNOWN)
        object = property.punkVal;
    // A variant holding no object passes null to Attach. An absent watcher counts as success, so
    // linking goes on. The object is borrowed from the caller's variant, which releases it when
    // its block ends.
    return attach && watcher ? watcher->Attach(object) : S_OK;
}

} // namespace

HRESULT LinkCameraWatchers(const ParameterWatchers& w, IC1Camera* camera, int cameraModel)
{
    if (!camera)
        return S_OK;
    CComPtr<IExposure> exposure;
    DEVICE_CHECK(camera->get_Exposure(&exposure));
    {
        CComVariant v;
        DEVICE_CHECK(exposure->get_Time(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_EXPOSURE_TIME, v));
    }
    {
        // Read on every head; only the cooled ones have a detailed time worth watching.
        CComVariant v;
        DEVICE_CHECK(exposure->get_DetailedTime(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_DETAILED_TIME, v, IsCooledCameraModel(cameraModel)));
    }
    {
        CComVariant v;
        DEVICE_CHECK(exposure->get_Gain(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_GAIN, v));
    }
    {
        CComVariant v;
        DEVICE_CHECK(exposure->get_DetailedGain(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_DETAILED_GAIN, v));
    }
    {
        CComVariant v;
        DEVICE_CHECK(exposure->get_Mode(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_EXPOSURE_MODE, v));
    }
    {
        CComVariant v;
        DEVICE_CHECK(camera->get_ScanMode(&v));
        DEVICE_CHECK(BindCamera(w, WATCH_SCAN_MODE, v));
    }
    CComPtr<IImageStream> stream;
    DEVICE_CHECK(camera->get_ImageStream(&stream));
    CComVariant v;
    DEVICE_CHECK(stream->get_Resolution(&v));
    return BindCamera(w, WATCH_RESOLUTION, v);
}
