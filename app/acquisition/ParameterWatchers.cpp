/*
 * Connects device properties to the watcher windows and maps a watcher's id back to the flag its
 * change should set. Linking walks the stand's sub-objects, reads each watched property into a
 * VARIANT and hands the parameter object inside to the watcher in slot id - 1. From then on a
 * change arrives at the owner window as a message with that id, which DeviceDirtyFlag turns into
 * an atomic of the microscope or camera wrapper. Each watcher's window must exist before linking,
 * because Attach gives its handle to the notifier.
 */
#include "ParameterWatchers.h"

#include "CameraControl.h"
#include "DeviceCall.h"
#include "MicroscopeControl.h"
#include "ParameterWatchWnd.h"

#include "com/AtlWrappers.h"

#include <functional>

namespace {

using PropertyRead = std::function<HRESULT(VARIANT*)>;

// Reads a VARIANT property (it holds the parameter object's dispatch interface) and binds the
// watcher to it; the watcher keeps its own references.
HRESULT Bind(const ParameterWatchers& watchers, int id, const PropertyRead& read, bool attach = true)
{
    CComVariant property;
    DEVICE_CHECK(read(&property));
    ParameterWatchWnd* watcher = watchers[id - 1];
    // Tested after the read, so a property that can't be read is reported even when its slot is
    // empty or no binding is wanted.
    if (!attach || !watcher)
        return S_OK;
    // Stays null for a variant of another type, such as VT_EMPTY or VT_I4; Attach answers null
    // with S_OK, so that property goes unwatched without an error. The pointer is borrowed: the
    // variant releases it on return, so it needs no Release here.
    IUnknown* object = nullptr;
    if (property.vt == VT_DISPATCH)
        object = property.pdispVal;
    else if (property.vt == VT_UNKNOWN)
        object = property.punkVal;
    // A watcher that still holds a parameter ignores the new object, so moving it to another
    // server object takes a Detach first.
    return watcher->Attach(object);
}

} // namespace

// A failure part way, say at the lamp, leaves the fiber, temperature, trigger and dish watchers
// unbound. Calling again reads every property anew but leaves watchers that already hold a
// parameter as they are.
HRESULT LinkMicroscopeWatchers(const ParameterWatchers& w, IOrlan2s* stand)
{
    if (!stand)
        return S_OK;
    CComPtr<INosepiece> nosepiece;
    DEVICE_CHECK(stand->get_Nosepiece(&nosepiece));
    // Capturing by reference works because Bind calls the lambda before it returns, while the
    // local interface pointer is still alive.
    DEVICE_CHECK(Bind(w, WATCH_NOSEPIECE_POSITION, [&](VARIANT* v) { return nosepiece->get_Position(v); }));
    CComPtr<IPresets> presets;
    DEVICE_CHECK(stand->get_Presets(&presets));
    DEVICE_CHECK(Bind(w, WATCH_OBSERVATION_MODE, [&](VARIANT* v) { return presets->get_ObservationMode(v); }));
    CComPtr<IXYDrive> xy;
    DEVICE_CHECK(stand->get_XYDrive(&xy));
    DEVICE_CHECK(Bind(w, WATCH_X_POSITION, [&](VARIANT* v) { return xy->get_XPosition(v); }));
    DEVICE_CHECK(Bind(w, WATCH_Y_POSITION, [&](VARIANT* v) { return xy->get_YPosition(v); }));
    CComPtr<IZDrive> z;
    DEVICE_CHECK(stand->get_ZDrive(&z));
    DEVICE_CHECK(Bind(w, WATCH_Z_POSITION, [&](VARIANT* v) { return z->get_ZPosition(v); }));
    CComPtr<ILamp> lamp;
    DEVICE_CHECK(stand->get_Lamp(&lamp));
    // The lamp's position reaches the wrapper as the dia voltage; below, the fiber's internal
    // opening becomes the epi shutter and its position the ND position.
    DEVICE_CHECK(Bind(w, WATCH_LAMP_POSITION, [&](VARIANT* v) { return lamp->get_Position(v); }));
    DEVICE_CHECK(Bind(w, WATCH_LAMP_ON, [&](VARIANT* v) { return lamp->get_IsOn(v); }));
    CComPtr<IFiberIlluminations> fiber;
    DEVICE_CHECK(stand->get_FiberIlluminations(&fiber));
    DEVICE_CHECK(Bind(w, WATCH_FIBER_MOUNTED, [&](VARIANT* v) { return fiber->get_IsMounted(v); }));
    DEVICE_CHECK(Bind(w, WATCH_FIBER_INTERNAL_OPENED, [&](VARIANT* v) { return fiber->get_IsInternalOpened(v); }));
    DEVICE_CHECK(Bind(w, WATCH_FIBER_POSITION, [&](VARIANT* v) { return fiber->get_Position(v); }));
    CComPtr<ITemperatureController> t;
    DEVICE_CHECK(stand->get_TemperatureController(&t));
    DEVICE_CHECK(Bind(w, WATCH_CHAMBER_TEMPERATURE_A, [&](VARIANT* v) { return t->get_ChamberTemperatureA(v); }));
    DEVICE_CHECK(Bind(w, WATCH_WATER_TEMPERATURE, [&](VARIANT* v) { return t->get_WaterTemperature(v); }));
    DEVICE_CHECK(Bind(w, WATCH_OUTSIDE_TEMPERATURE, [&](VARIANT* v) { return t->get_OutsideTemperature(v); }));
    DEVICE_CHECK(Bind(w, WATCH_CHAMBER_TEMPERATURE_B, [&](VARIANT* v) { return t->get_ChamberTemperatureB(v); }));
    DEVICE_CHECK(Bind(w, WATCH_TEMPERATURE_STABLE, [&](VARIANT* v) { return t->get_IsTemperatureStabled(v); }));
    CComPtr<IErgoController> ergo;
    DEVICE_CHECK(stand->get_ErgoController(&ergo));
    DEVICE_CHECK(Bind(w, WATCH_MEMORIZE_TRIGGER, [&](VARIANT* v) { return ergo->get_IsMemorizeTrigger(v); }));
    DEVICE_CHECK(Bind(w, WATCH_CAPTURING_TRIGGER, [&](VARIANT* v) { return ergo->get_IsCapturingTrigger(v); }));
    CComPtr<IDish> dish;
    DEVICE_CHECK(stand->get_Dish(&dish));
    return Bind(w, WATCH_DISH_POSITION, [&](VARIANT* v) { return dish->get_Position(v); });
}

HRESULT LinkParameterWatchers(const ParameterWatchers& watchers, HWND owner, IOrlan2s* microscope, IC1Camera* camera,
                              int cameraModel)
{
    // Must come before any binding: Attach starts the notifier, and a watcher without an owner
    // window acknowledges a notice but passes it to nobody. Ids count from 1, so id 25 sits in
    // slot 24.
    for (int id = 1; id <= kWatcherCount; ++id)
        if (watchers[id - 1])
            watchers[id - 1]->SetOwner(owner, id);
    // A microscope failure returns here, before any camera watcher is bound.
    DEVICE_CHECK(LinkMicroscopeWatchers(watchers, microscope));
    return LinkCameraWatchers(watchers, camera, cameraModel);
}

// The results of Detach are dropped so that one failing notifier doesn't keep the later watchers
// bound. Owner and id stay set, and a detached watcher can be bound again.
void DetachParameterWatchers(const ParameterWatchers& watchers)
{
    for (ParameterWatchWnd* watcher : watchers)
        if (watcher)
            watcher->Detach();
}

// The pointer leads into the wrapper passed in and is valid only as long as that object. For
// example, a stage move in X arrives with WATCH_X_POSITION and yields the address of m_bXDirty.
std::atomic<std::int32_t>* DeviceDirtyFlag(int id, MicroscopeControl& m, CameraControl& c)
{
    switch (id) {
    case WATCH_NOSEPIECE_POSITION: return &m.m_bObjectiveDirty;
    case WATCH_OBSERVATION_MODE: return &m.m_bObservationModeDirty;
    case WATCH_X_POSITION: return &m.m_bXDirty;
    case WATCH_Y_POSITION: return &m.m_bYDirty;
    case WATCH_Z_POSITION: return &m.m_bZDirty;
    case WATCH_LAMP_POSITION: return &m.m_bDiaVoltageDirty;
    case WATCH_FIBER_POSITION: return &m.m_bNDPositionDirty;
    case WATCH_FIBER_INTERNAL_OPENED: return &m.m_bEpiShutterDirty;
    case WATCH_CHAMBER_TEMPERATURE_A: return &m.m_bChamberTemperatureADirty;
    case WATCH_WATER_TEMPERATURE: return &m.m_bWaterTemperatureDirty;
    case WATCH_OUTSIDE_TEMPERATURE: return &m.m_bOutsideTemperatureDirty;
    case WATCH_TEMPERATURE_STABLE: return &m.m_bTemperatureStableDirty;
    case WATCH_EXPOSURE_TIME: return &c.m_bExposureTimeDirty;
    case WATCH_GAIN: return &c.m_bGainDirty;
    case WATCH_EXPOSURE_MODE: return &c.m_bExposureModeDirty;
    case WATCH_LAMP_ON: return &m.m_bLampOnDirty;
    case WATCH_FIBER_MOUNTED: return &m.m_bFiberMountedDirty;
    case WATCH_DETAILED_GAIN: return &c.m_bDetailedGainDirty;
    case WATCH_RESOLUTION: return &c.m_bResolutionDirty;
    case WATCH_SCAN_MODE: return &c.m_bScanModeDirty;
    case WATCH_DISH_POSITION: return &m.m_bWellDirty;
    case WATCH_DETAILED_TIME: return &c.m_bDetailedTimeDirty;
    case WATCH_CHAMBER_TEMPERATURE_B: return &m.m_bChamberTemperatureBDirty;
    // The two trigger ids have no case and end here with the unknown ones, so a caller has to test
    // the pointer before storing through it.
    default: return nullptr;
    }
}
