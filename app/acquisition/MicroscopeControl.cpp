/*
 * Drives the microscope stand through one COM pointer and mirrors in m_state the values read from
 * it or sent to it. Create must supply the pointer before Connect, the reads and the sends can
 * work; without it they return failure or a fixed default. Reading is driven by dirty flags:
 * ReadMicroscopeData fetches what is due and clears each flag after success. Sends and moves go
 * mainly through Run or RunWrite, which check the pointer and log a failure once, while dish
 * changes combine position memory, movement and the owner's autofocus.
 */
#include "MicroscopeControl.h"

#include "DeviceCall.h"
#include "DeviceMessages.h"
#include "ObCondition.h"
#include "Settings.h"

#include "paramlib/ZelParam.h"
#include "tevokcam/CameraEnums.h"
#include "win/Clock.h"
#include "win/Messages.h"

namespace {

// Index in the device collection that Connect treats as the simulated stand. Connect walks from
// the highest index down, so this entry is reached when no higher one is available.
constexpr int kSimulatedEntry = 0;
// The dish position that belongs to no well: ControlHeater moves the dish here, and IsWell rejects
// it, so no well memory is written for it.
constexpr LONG kParkedDishPosition = 5;
// Half of the 0 to 6290 range that GetMicroscopeInfo sets for both axes, so a stage that starts
// here stands in the middle.
constexpr LONG kInitialXY = 3145;
constexpr int kShutterModeAttempts = 3;

bool IsCooledModel(int model) { return model == ModelRm4McC2 || model == ModelRm4McP2; }
// Guards the four-element stored arrays, which are indexed with well - 1. Zero and the parked
// position 5 both fail the test.
bool IsWell(int well) { return well >= 1 && well <= 4; }

} // namespace

// ---- State ------------------------------------------------------------------------------------------

MicroscopeState::MicroscopeState()
{
    // Until StoreWellPosition has run for a well, MoveToWellPosition goes to these start values:
    // the middle of the XY range and the height from the settings.
    const int initialZ = g_settings->INITIAL_Z_POS;
    for (int i = 0; i < 4; ++i) {
        storedX[i] = kInitialXY;
        storedY[i] = kInitialXY;
        storedZ[i] = initialZ;
    }
}

// Atomics cannot be copied as a whole, so each field is loaded and stored by itself. The result is
// no common snapshot: another thread may write to the source between two fields. A field added to
// the state must be added here too, or assignment silently leaves its old value in place.
MicroscopeState& MicroscopeState::operator=(const MicroscopeState& o)
{
    if (this == &o)
        return *this;
    auto copy = [](auto& to, const auto& from) { to.store(from.load()); };
    copy(objective, o.objective);
    copy(x, o.x), copy(xMin, o.xMin), copy(xMax, o.xMax);
    copy(y, o.y), copy(yMin, o.yMin), copy(yMax, o.yMax);
    copy(z, o.z), copy(zMin, o.zMin), copy(zMax, o.zMax);
    copy(diaVoltage, o.diaVoltage);
    copy(ndPosition, o.ndPosition);
    copy(chamberSetPoint, o.chamberSetPoint), copy(waterSetPoint, o.waterSetPoint);
    copy(chamberTemperatureA, o.chamberTemperatureA), copy(waterTemperature, o.waterTemperature);
    copy(outsideTemperature, o.outsideTemperature), copy(chamberTemperatureB, o.chamberTemperatureB);
    copy(well, o.well);
    copy(repositionCount, o.repositionCount);
    copy(lampOn, o.lampOn);
    copy(fiberMounted, o.fiberMounted);
    copy(epiShutter, o.epiShutter);
    copy(temperatureStable, o.temperatureStable);
    copy(observationMode, o.observationMode);
    copy(nosepieceType, o.nosepieceType);
    copy(temperatureMounted, o.temperatureMounted);
    copy(dishType, o.dishType);
    copy(errorStatus, o.errorStatus), copy(initErrorStatus, o.initErrorStatus);
    copy(runErrorStatus, o.runErrorStatus);
    copy(wellReferenceX, o.wellReferenceX), copy(wellReferenceY, o.wellReferenceY);
    for (int i = 0; i < 4; ++i) {
        copy(storedX[i], o.storedX[i]);
        copy(storedY[i], o.storedY[i]);
        copy(storedZ[i], o.storedZ[i]);
    }
    return *this;
}

// ---- Call frame -------------------------------------------------------------------------------------

MicroscopeControl::MicroscopeControl(IDeviceOwner* owner) : m_pOwner(owner) { }

// Disconnect has to come first because it reaches the device through the pointer that Release
// clears.
MicroscopeControl::~MicroscopeControl()
{
    if (m_pMicroscope) {
        Disconnect();
        Release();
    }
}

// Exactly S_OK is logged as information; any other code, even a success code such as S_FALSE,
// takes the failure path. The result is passed back so that callers can log and return in one
// statement.
HRESULT MicroscopeControl::WriteLog(const char* text, HRESULT hr)
{
    if (hr == S_OK) {
        acq::ReportDeviceInfo("MicroscopeControl", text);
        return hr;
    }
    return acq::ReportDeviceFailure(text, hr);
}

// Runs a body that may use m_pMicroscope without testing it. A missing stand gives E_FAIL with no
// log entry, while a failure inside the body is logged once under the given text. Bodies should
// therefore call unlogged helpers such as MoveXY where they can, since a nested logged call would
// report the same failure twice.
template <class Body> HRESULT MicroscopeControl::Run(const char* failureText, Body&& body)
{
    if (!m_pMicroscope)
        return E_FAIL;
    const HRESULT hr = body();
    return FAILED(hr) ? WriteLog(failureText, hr) : hr;
}

// Same contract as Run, with a wait cursor object that lives as long as the body. It suits calls
// that block until the stand has finished; the continuous moves, which are ended by a separate
// stop, use Run instead.
template <class Body> HRESULT MicroscopeControl::RunWrite(const char* failureText, Body&& body)
{
    if (!m_pMicroscope)
        return E_FAIL;
    acq::DeviceWaitCursor wait;
    const HRESULT hr = body();
    return FAILED(hr) ? WriteLog(failureText, hr) : hr;
}

// ---- Lifecycle and fixed data -----------------------------------------------------------------------

HRESULT MicroscopeControl::Create()
{
    // The new stand is held in a local until creation has succeeded, so a failure leaves a stand
    // already held in place. COM must be initialised on the calling thread beforehand.
    IOrlan2s* stand = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_Orlan2s, nullptr, CLSCTX_ALL, IID_IOrlan2s, reinterpret_cast<void**>(&stand));
    if (FAILED(hr))
        return WriteLog("Microscope initialize error.", hr);
    // The member is a plain pointer that owns one reference, so the old reference has to be given
    // back by hand before it is overwritten.
    if (m_pMicroscope)
        m_pMicroscope->Release();
    m_pMicroscope = stand;
    return hr;
}

// The member is cleared before the reference is dropped, so code that runs during the final
// release already finds no stand. A second call does nothing and still returns S_OK.
HRESULT MicroscopeControl::Release()
{
    if (m_pMicroscope) {
        IOrlan2s* stand = m_pMicroscope;
        m_pMicroscope = nullptr;
        stand->Release();
    }
    return S_OK;
}

HRESULT MicroscopeControl::Disconnect()
{
    return Run("Microscope disconnect error.", [&]() -> HRESULT {
        CComPtr<IOrlan2sDevice> device;
        DEVICE_CHECK(m_pMicroscope->get_Device(&device));
        // No selected device counts as already disconnected and is a success.
        return device ? device->Disconnect() : S_OK;
    });
}

HRESULT MicroscopeControl::Connect()
{
    return Run("Microscope connect error.", [&]() -> HRESULT {
        CComPtr<IOrlan2sDevices> devices;
        DEVICE_CHECK(m_pMicroscope->get_Devices(&devices));
        LONG count = 0;
        HRESULT hr = devices->get_Count(&count);
        DEVICE_CHECK(hr);
        // Entries are tried from the last to the first: with a count of 3 the order is 2, 1, 0.
        // The first available one is selected and connected, and the search ends there. If that
        // connection fails, the error is returned without trying a lower entry. An empty
        // collection, or one with nothing available, ends with the last successful result, so
        // success alone does not prove a connection; m_bConnected tells.
        for (LONG n = count - 1; n >= 0; --n) {
            CComPtr<IOrlan2sDevice> device;
            DEVICE_CHECK(hr = devices->get_Item(n, &device));
            LONG available = 0;
            DEVICE_CHECK(hr = device->get_IsAvailable(&available));
            if (!available)
                continue;
            DEVICE_CHECK(hr = m_pMicroscope->put_Device(device));
            DEVICE_CHECK(hr = device->Connect());
            const bool simulation = g_settings->TEST_SIMULATION != 0;
            // Finding a device above the simulated entry switches the simulation setting off. The
            // local copy keeps the value from before the change, and the test below works with
            // that copy.
            if (simulation && n > kSimulatedEntry)
                g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 0; });
            // Entry 0 counts as connected only if simulation was asked for. Without it the entry
            // stays selected, but m_bConnected is not set and nothing is logged.
            if (!(n == kSimulatedEntry && !simulation)) {
                m_bConnected = 1;
                WriteLog("Microscope is connected.", S_OK);
            }
            break;
        }
        return hr;
    });
}

// Reads the fixed data of the stand and sends both drives their speeds from the settings.
// Obtaining a part's interface must succeed, whereas the nosepiece type, the dish type and the
// pulse rates are optional: an unreadable type becomes 0, and an unreadable rate leaves the
// setting as it was.
HRESULT MicroscopeControl::GetMicroscopeInfo()
{
    return Run("Microscope Communication error[GetMicroscopeInfo].", [&]() -> HRESULT {
        LONG value = 0;
        DEVICE_CHECK(m_pMicroscope->get__RepositionCount(&value));
        m_state.repositionCount = value;

        CComPtr<INosepiece> nosepiece;
        DEVICE_CHECK(m_pMicroscope->get_Nosepiece(&nosepiece));
        LONG type = 0;
        m_state.nosepieceType = SUCCEEDED(nosepiece->get__NosepieceType(&type)) ? type : 0;

        m_state.xMin = 0, m_state.xMax = 6290;
        m_state.yMin = 0, m_state.yMax = 6290;
        CComPtr<IXYDrive> xy;
        DEVICE_CHECK(m_pMicroscope->get_XYDrive(&xy));
        LONG nm = 0;
        // The reading is scaled by a thousandth, from nanometres to micrometres per pulse: 100
        // becomes 0.1. RATE_Z below is derived in the same way.
        if (SUCCEEDED(xy->get__NmPerPulse(&nm)))
            g_settings.Change([nm](AppSettings& s) { s.RATE_XY = nm * 0.001; });
        DEVICE_CHECK(xy->put__Speed(g_settings->SPEED_XY));

        // The Z range is not symmetric about 0, the height to which InitializeDish and the dish
        // autofocus send the drive.
        m_state.zMin = -16000, m_state.zMax = 9000;
        CComPtr<IZDrive> zDrive;
        DEVICE_CHECK(m_pMicroscope->get_ZDrive(&zDrive));
        if (SUCCEEDED(zDrive->get__NmPerPulse(&nm)))
            g_settings.Change([nm](AppSettings& s) { s.RATE_Z = nm * 0.001; });
        DEVICE_CHECK(zDrive->put__Speed(g_settings->SPEED_Z));

        CComPtr<IDish> dish;
        DEVICE_CHECK(m_pMicroscope->get_Dish(&dish));
        type = 0;
        m_state.dishType = SUCCEEDED(dish->get__DishType(&type)) ? type : 0;
        return S_OK;
    });
}

// Uses the stand without testing it, so it has to be called through a wrapper such as
// GetTemperatureInfo. The set points are read only if the controller reports itself mounted;
// otherwise the cached ones stay and the result is still a success.
HRESULT MicroscopeControl::ReadTemperatureInfo()
{
    // With neither simulation nor a connection there is nothing to ask. The cached mounted state
    // is left alone, so a later call can still discover the controller.
    if (!g_settings->TEST_SIMULATION && !m_bConnected)
        return S_OK;
    CComPtr<ITemperatureController> temperature;
    DEVICE_CHECK(m_pMicroscope->get_TemperatureController(&temperature));
    LONG mounted = 0;
    DEVICE_CHECK(temperature->get__IsMounted(&mounted));
    m_state.temperatureMounted = mounted;
    if (mounted != StatusTrue)
        return S_OK;
    DEVICE_CHECK(m_pMicroscope->AdjustClock());
    LONG value = 0;
    DEVICE_CHECK(temperature->get__AirConditioningTemperature(&value));
    m_state.chamberSetPoint = value;
    DEVICE_CHECK(temperature->get__HumidifierWaterTemperature(&value));
    m_state.waterSetPoint = value;
    return S_OK;
}

HRESULT MicroscopeControl::GetTemperatureInfo()
{
    return Run("Microscope Communication error[GetTemperatureInfo].", [&] { return ReadTemperatureInfo(); });
}

// Tests the pointer itself instead of going through Run, because Run would log a temperature
// failure a second time.
HRESULT MicroscopeControl::GetMicroscopeData(BOOL all)
{
    if (!m_pMicroscope)
        return E_FAIL;
    // GetTemperatureInfo logs its own failure; the others are this operation's.
    return ReadMicroscopeData(all);
}

// Refreshes the cache group by group and stops at the first failure. A flag is cleared only after
// its value has been stored, so whatever was not reached stays due and is picked up by the next
// call. A nonzero argument reads values whose flags are clear as well, though the values of parts
// that are not mounted are still passed over.
HRESULT MicroscopeControl::ReadMicroscopeData(BOOL all)
{
    const char* failure = "Microscope Communication error[GetMicroscopeData].";
    auto due = [all](const std::atomic<std::int32_t>& flag) { return all || flag.load(); };
    HRESULT hr = S_OK;
    LONG value = 0;

    if (due(m_bObjectiveDirty)) {
        CComPtr<INosepiece> nosepiece;
        if (FAILED(hr = m_pMicroscope->get_Nosepiece(&nosepiece)) || FAILED(hr = nosepiece->get__Position(&value)))
            return WriteLog(failure, hr);
        // The comparison must come before the cache is overwritten, or a change could not be seen.
        // The changed flag is only raised here; an equal reading does not clear it.
        if (value != m_state.objective)
            m_bObjectiveChanged = 1;
        m_state.objective = value;
        m_bObjectiveDirty = 0;
    }
    if (due(m_bObservationModeDirty)) {
        CComPtr<IPresets> presets;
        if (FAILED(hr = m_pMicroscope->get_Presets(&presets)) || FAILED(hr = presets->get__ObservationMode(&value)))
            return WriteLog(failure, hr);
        if (value != m_state.observationMode)
            m_bObservationModeChanged = 1;
        m_state.observationMode = value;
        m_bObservationModeDirty = 0;
    }
    // One drive interface serves both axes and is fetched if either is due, but each axis keeps
    // its own flag. If Y fails after X was read, only Y remains due.
    if (due(m_bXDirty) || due(m_bYDirty)) {
        CComPtr<IXYDrive> xy;
        if (FAILED(hr = m_pMicroscope->get_XYDrive(&xy)))
            return WriteLog(failure, hr);
        if (due(m_bXDirty)) {
            if (FAILED(hr = xy->get__XPosition(&value)))
                return WriteLog(failure, hr);
            m_state.x = value;
            m_bXDirty = 0;
        }
        if (due(m_bYDirty)) {
            if (FAILED(hr = xy->get__YPosition(&value)))
                return WriteLog(failure, hr);
            m_state.y = value;
            m_bYDirty = 0;
        }
    }
    if (due(m_bZDirty)) {
        CComPtr<IZDrive> zDrive;
        if (FAILED(hr = m_pMicroscope->get_ZDrive(&zDrive)) || FAILED(hr = zDrive->get__ZPosition(&value)))
            return WriteLog(failure, hr);
        m_state.z = value;
        m_bZDirty = 0;
    }
    if (due(m_bDiaVoltageDirty) || due(m_bLampOnDirty)) {
        CComPtr<ILamp> lamp;
        if (FAILED(hr = m_pMicroscope->get_Lamp(&lamp)))
            return WriteLog(failure, hr);
        if (due(m_bDiaVoltageDirty)) {
            if (FAILED(hr = lamp->get__Position(&value)))
                return WriteLog(failure, hr);
            m_state.diaVoltage = value;
            m_bDiaVoltageDirty = 0;
        }
        if (due(m_bLampOnDirty)) {
            if (FAILED(hr = lamp->get__IsOn(&value)))
                return WriteLog(failure, hr);
            m_state.lampOn = value;
            m_bLampOnDirty = 0;
        }
    }
    // The mounted state is read first because the test below uses the cached value, which may have
    // just been refreshed or may come from an earlier pass.
    if (due(m_bFiberMountedDirty) || due(m_bEpiShutterDirty) || due(m_bNDPositionDirty)) {
        CComPtr<IFiberIlluminations> fiber;
        if (FAILED(hr = m_pMicroscope->get_FiberIlluminations(&fiber)))
            return WriteLog(failure, hr);
        if (due(m_bFiberMountedDirty)) {
            if (FAILED(hr = fiber->get__IsMounted(&value)))
                return WriteLog(failure, hr);
            m_state.fiberMounted = value;
            m_bFiberMountedDirty = 0;
        }
        // Shutter and ND stay due while the illuminations are not mounted.
        if (m_state.fiberMounted == StatusTrue) {
            if (due(m_bEpiShutterDirty)) {
                if (FAILED(hr = fiber->get__IsInternalOpened(&value)))
                    return WriteLog(failure, hr);
                m_state.epiShutter = value;
                m_bEpiShutterDirty = 0;
            }
            if (due(m_bNDPositionDirty)) {
                if (FAILED(hr = fiber->get__Position(&value)))
                    return WriteLog(failure, hr);
                m_state.ndPosition = value;
                m_bNDPositionDirty = 0;
            }
        }
    }
    if (due(m_bWellDirty)) {
        CComPtr<IDish> dish;
        if (FAILED(hr = m_pMicroscope->get_Dish(&dish)) || FAILED(hr = dish->get__Position(&value)))
            return WriteLog(failure, hr);
        m_state.well = value;
        m_bWellDirty = 0;
    }
    if (due(m_bChamberTemperatureADirty) || due(m_bWaterTemperatureDirty) || due(m_bOutsideTemperatureDirty) ||
        due(m_bChamberTemperatureBDirty) || due(m_bTemperatureStableDirty)) {
        // While the controller is not known to be mounted, its presence is asked for again on each
        // pass that has a temperature due. Marking the five readings due means that a controller
        // which appears now delivers a full set at once, not just the value that triggered the
        // pass.
        if (m_state.temperatureMounted != StatusTrue) {
            if (FAILED(hr = GetTemperatureInfo()))
                return hr;
            m_bStartTemperatureLogPending = 1;
            m_bChamberTemperatureADirty = 1, m_bWaterTemperatureDirty = 1, m_bOutsideTemperatureDirty = 1;
            m_bChamberTemperatureBDirty = 1, m_bTemperatureStableDirty = 1;
        }
        if (m_state.temperatureMounted == StatusTrue) {
            CComPtr<ITemperatureController> temperature;
            if (FAILED(hr = m_pMicroscope->get_TemperatureController(&temperature)))
                return WriteLog(failure, hr);
            // Ties each dirty flag to its cache field and its getter, so that one loop serves the
            // five readings. The references point into this object, which is why the table is
            // built anew on each call. A new temperature value needs a row here and its flag in
            // the two conditions above.
            struct Reading {
                std::atomic<std::int32_t>& flag;
                std::atomic<std::int32_t>& field;
                HRESULT (ITemperatureController::*read)(LONG*);
            };
            const Reading readings[] = {
                {m_bChamberTemperatureADirty, m_state.chamberTemperatureA,
                 &ITemperatureController::get__ChamberTemperatureA},
                {m_bWaterTemperatureDirty, m_state.waterTemperature, &ITemperatureController::get__WaterTemperature},
                {m_bOutsideTemperatureDirty, m_state.outsideTemperature,
                 &ITemperatureController::get__OutsideTemperature},
                {m_bChamberTemperatureBDirty, m_state.chamberTemperatureB,
                 &ITemperatureController::get__ChamberTemperatureB},
                {m_bTemperatureStableDirty, m_state.temperatureStable,
                 &ITemperatureController::get__IsTemperatureStabled},
            };
            for (const Reading& r : readings) {
                if (!due(r.flag))
                    continue;
                // The cast yields the raw interface pointer, since the smart pointer offers no
                // operator for calling through a member pointer.
                if (FAILED(hr = (static_cast<ITemperatureController*>(temperature)->*r.read)(&value)))
                    return WriteLog(failure, hr);
                r.field = value;
                r.flag = 0;
            }
            // The exchange takes the pending mark exactly once, so repeated passes do not post
            // again. It stands after the loop so that the message goes out only when the due
            // temperatures have been read without failure. Without an owner the mark is used up
            // and no message is sent.
            if (m_bStartTemperatureLogPending.exchange(0) && m_pOwner)
                PostMessage(m_pOwner->GetOwnerWindow(), WM_START_TEMPERATURE_LOG, 0, 0);
        }
    }
    return hr;
}

// ---- Settings ---------------------------------------------------------------------------------------

HRESULT MicroscopeControl::SendObservationMode(int mode, BOOL force)
{
    return RunWrite("Microscope Communication error[SendObservationMode].", [&]() -> HRESULT {
        CComPtr<IPresets> presets;
        DEVICE_CHECK(m_pMicroscope->get_Presets(&presets));
        LONG current = 0;
        // A forced send skips the reading as well as the comparison, so it still writes if the
        // current mode cannot be read. An unforced send writes only a differing value. In both
        // cases the cache takes the requested value once the calls have succeeded.
        if (!force)
            DEVICE_CHECK(presets->get__ObservationMode(&current));
        if (force || current != mode)
            DEVICE_CHECK(presets->put__ObservationMode(mode));
        m_state.observationMode = mode;
        return S_OK;
    });
}

HRESULT MicroscopeControl::SendNosepiecePosition(int objective, BOOL force)
{
    return RunWrite("Microscope Communication error[SendNosepiecePosition].", [&]() -> HRESULT {
        CComPtr<INosepiece> nosepiece;
        DEVICE_CHECK(m_pMicroscope->get_Nosepiece(&nosepiece));
        LONG current = 0;
        // Avoids turning the nosepiece when it already stands at the requested objective; force
        // turns this check off.
        if (!force)
            DEVICE_CHECK(nosepiece->get__Position(&current));
        if (force || current != objective)
            DEVICE_CHECK(nosepiece->put__Position(objective));
        m_state.objective = objective;
        return S_OK;
    });
}

HRESULT MicroscopeControl::SendDiaIsOn(int on)
{
    return RunWrite("Microscope Communication error[SendDiaIsOn].", [&]() -> HRESULT {
        CComPtr<ILamp> lamp;
        DEVICE_CHECK(m_pMicroscope->get_Lamp(&lamp));
        LONG current = 0;
        DEVICE_CHECK(lamp->get__IsOn(&current));
        // The lamp's own state decides, not the cached one, which may be out of date if the lamp
        // was switched at the stand.
        if (current != on)
            DEVICE_CHECK(lamp->put__IsOn(on));
        m_state.lampOn = on;
        return S_OK;
    });
}

HRESULT MicroscopeControl::SendDia(int voltage, BOOL force)
{
    return RunWrite("Microscope Communication error[SendDia].", [&]() -> HRESULT {
        CComPtr<ILamp> lamp;
        DEVICE_CHECK(m_pMicroscope->get_Lamp(&lamp));
        LONG current = 0;
        DEVICE_CHECK(lamp->get__Position(&current));
        // Here force affects only the write. The current value is read in either case, so a
        // failing read ends a forced send too.
        if (force || current != voltage)
            DEVICE_CHECK(lamp->put__Position(voltage));
        m_state.diaVoltage = voltage;
        return S_OK;
    });
}

HRESULT MicroscopeControl::SendEpi(int open)
{
    return RunWrite("Microscope Communication error[SendEpi].", [&]() -> HRESULT {
        CComPtr<IFiberIlluminations> fiber;
        DEVICE_CHECK(m_pMicroscope->get_FiberIlluminations(&fiber));
        LONG current = 0;
        DEVICE_CHECK(fiber->get__IsInternalOpened(&current));
        // The shutter is written only on a difference, but the cache is set either way, which also
        // corrects a stale entry.
        if (current != open)
            DEVICE_CHECK(fiber->put__IsInternalOpened(open));
        m_state.epiShutter = open;
        return S_OK;
    });
}

HRESULT MicroscopeControl::SendND(int position)
{
    return RunWrite("Microscope Communication error[SendND].", [&]() -> HRESULT {
        CComPtr<IFiberIlluminations> fiber;
        DEVICE_CHECK(m_pMicroscope->get_FiberIlluminations(&fiber));
        LONG current = 0;
        DEVICE_CHECK(fiber->get__Position(&current));
        if (current != position)
            DEVICE_CHECK(fiber->put__Position(position));
        m_state.ndPosition = position;
        return S_OK;
    });
}

namespace {

// A set point the controller refuses leaves its own value, which is what gets cached.
template <class Get, class Put>
HRESULT SendSetPoint(ITemperatureController* temperature, int tenths, std::atomic<std::int32_t>& cached, Get get,
                     Put put)
{
    LONG current = 0;
    DEVICE_CHECK((temperature->*get)(&current));
    // A refused value is not reported as an error. With 370 set and 375 refused, the second read
    // finds 370, caches it and returns success, so a caller that must know the outcome has to
    // compare the cached set point with its request. Failure is returned only when a read fails.
    if (current != tenths && FAILED((temperature->*put)(tenths))) {
        const HRESULT hr = (temperature->*get)(&current);
        if (SUCCEEDED(hr))
            cached = current;
        return hr;
    }
    cached = tenths;
    return S_OK;
}

} // namespace

HRESULT MicroscopeControl::SendChamber(int tenths)
{
    return RunWrite("Microscope Communication error[SendChamber].", [&]() -> HRESULT {
        CComPtr<ITemperatureController> temperature;
        DEVICE_CHECK(m_pMicroscope->get_TemperatureController(&temperature));
        return SendSetPoint(static_cast<ITemperatureController*>(temperature), tenths, m_state.chamberSetPoint,
                            &ITemperatureController::get__AirConditioningTemperature,
                            &ITemperatureController::put__AirConditioningTemperature);
    });
}

HRESULT MicroscopeControl::SendWater(int tenths)
{
    return RunWrite("Microscope Communication error[SendWater].", [&]() -> HRESULT {
        CComPtr<ITemperatureController> temperature;
        DEVICE_CHECK(m_pMicroscope->get_TemperatureController(&temperature));
        return SendSetPoint(static_cast<ITemperatureController*>(temperature), tenths, m_state.waterSetPoint,
                            &ITemperatureController::get__HumidifierWaterTemperature,
                            &ITemperatureController::put__HumidifierWaterTemperature);
    });
}

HRESULT MicroscopeControl::SendTemperatureControl()
{
    return RunWrite("Microscope Communication error[ControlHeater].", [&]() -> HRESULT {
        CComPtr<ITemperatureController> temperature;
        DEVICE_CHECK(m_pMicroscope->get_TemperatureController(&temperature));
        // Any nonzero setting is reduced to 1. The switch comes from the settings, so a new choice
        // must be stored there before this is called.
        return temperature->put__IsOn(g_settings->HEATER_ON ? 1 : 0);
    });
}

HRESULT MicroscopeControl::SendTimelapseMode(int on)
{
    return RunWrite("Microscope Communication error[SendTimelapseMode].",
                    [&] { return m_pMicroscope->put__IsTimelapseMode(on); });
}

// Written out without RunWrite because each failed attempt is to be logged separately. An owner
// with a cooled camera gets success with nothing sent.
HRESULT MicroscopeControl::SendShutterMode(int mode)
{
    if (!m_pMicroscope)
        return E_FAIL;
    // The cooled heads are triggered by the stand, which keeps its shutter as it is.
    if (m_pOwner && IsCooledModel(m_pOwner->GetCameraModel()))
        return S_OK;
    acq::DeviceWaitCursor wait;
    CComPtr<IFiberIlluminations> fiber;
    HRESULT hr = m_pMicroscope->get_FiberIlluminations(&fiber);
    if (FAILED(hr))
        return WriteLog("Microscope Communication error[SendShutterMode].", hr);
    LONG current = 0;
    hr = fiber->get__IsShutterMode(&current);
    if (FAILED(hr))
        return WriteLog("Microscope Communication error[SendShutterMode].", hr);
    if (current == mode)
        return hr;
    // Tries up to three times and pauses one second after each failure, the last one included, so
    // the calling thread can be held for about three seconds. The error of the final attempt is
    // returned.
    for (int attempt = 0; attempt < kShutterModeAttempts; ++attempt) {
        hr = fiber->put__IsShutterMode(mode);
        if (SUCCEEDED(hr))
            return hr;
        WriteLog("Microscope Communication error[SendShutterMode].", hr);
        Sleep(1000);
    }
    return hr;
}

HRESULT MicroscopeControl::SendRepositionCount(int count)
{
    return RunWrite("Microscope Communication error[SendRepositionCount].", [&]() -> HRESULT {
        DEVICE_CHECK(m_pMicroscope->put__RepositionCount(count));
        m_state.repositionCount = count;
        return S_OK;
    });
}

HRESULT MicroscopeControl::InitializeSetting(const CObCondition (&presets)[3][3][2], BOOL live)
{
    return Run("Microscope Communication error[InitializeSetting].", [&]() -> HRESULT {
        const int table = live ? 1 : 0;
        // The table is indexed by objective, then channel, then live or not. The arguments below
        // run through the three objectives of channel 0 first, then those of channels 1 and 2;
        // swapping the two indices would still compile but would memorise the levels in the wrong
        // places.
        auto level = [&](int objective, int channel) { return presets[objective][channel][table].light; };
        return m_pMicroscope->MemorizeInitialValue(level(0, 0), level(1, 0), level(2, 0), level(0, 1), level(1, 1),
                                                   level(2, 1), level(0, 2), level(1, 2), level(2, 2));
    });
}

HRESULT MicroscopeControl::InitializeControl()
{
    return RunWrite("Microscope Communication error[InitializeControl].", [&]() -> HRESULT {
        // Objective 1 stands in when there is no owner to name its wide field objective.
        const int objective = m_pOwner ? m_pOwner->GetWideFieldObjective() : 1;
        return m_pMicroscope->InitialControl(BatchControlInitial, kInitialXY, kInitialXY, g_settings->INITIAL_Z_POS,
                                             objective, 1, 0);
    });
}

// Sets the filter first and the objective second, stopping at the first failure. Each step is a
// logged send of its own, so nothing is logged here.
HRESULT MicroscopeControl::ApplyChannelSetting(const CObCondition& condition, BOOL force)
{
    if (!m_pMicroscope)
        return E_FAIL;
    HRESULT hr = SendObservationMode(condition.filter, force);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = SendNosepiecePosition(condition.objective, force)))
        return hr;
    // Force changes only the cached light level, and no lamp or ND write is made here. For phase
    // the lamp state follows from the level: 0 is cached as off, anything else as on. For the
    // other filters the level is cached as the ND position.
    if (force) {
        if (condition.filter == ObservationPh) {
            m_state.diaVoltage = condition.light;
            m_state.lampOn = condition.light != 0 ? 1 : 0;
        } else {
            m_state.ndPosition = condition.light;
        }
    }
    // The height is approached only if both the general setting and the condition itself ask for
    // it; the move then runs at the speed from the settings.
    if (g_settings->AUTO_MOVE_FIXED_Z && condition.fixedZ) {
        if (FAILED(hr = MoveAbsoluteZ(condition.pointZ, 0, -1)))
            return hr;
    }
    return S_OK;
}

// Sends a whole condition in one batch call, with the shutter mode set beforehand so that a
// failure there prevents the batch. The condition's single light value goes to the lamp for phase
// and to ND otherwise: a level of 40 gives lamp 40 and ND 0, or lamp 0 and ND 40. The pointer is
// not tested, so callers wrap it in RunWrite.
HRESULT MicroscopeControl::BatchSetting(const CObCondition& condition, LONG mask, int x, int y, int z, int moveFlag)
{
    const bool phase = condition.filter == ObservationPh;
    DEVICE_CHECK(SendShutterMode(phase ? 0 : 1));
    const LONG lamp = phase ? condition.light : 0;
    const LONG nd = phase ? 0 : condition.light;
    return m_pMicroscope->BatchControl(mask, x, y, z, condition.objective, condition.filter, lamp, nd, -1,
                                       moveFlag ? 1 : 0);
}

// This overload positions all three axes and uses the Tls masks. It leaves the cached position
// alone, unlike the overload without a height.
HRESULT MicroscopeControl::PutSetting(const CObCondition& condition, int x, int y, int z, int moveFlag)
{
    return RunWrite("Microscope Communication error[PutSetting].", [&] {
        const LONG mask = condition.filter == ObservationPh ? BatchControlTlsPh : BatchControlTlsFl;
        return BatchSetting(condition, mask, x, y, z, moveFlag);
    });
}

// Uses the Nav masks and passes 0 as the height. The requested X and Y are cached once the batch
// has succeeded; the cached height stays.
HRESULT MicroscopeControl::PutSetting(const CObCondition& condition, int x, int y, int moveFlag)
{
    return RunWrite("Microscope Communication error[PutSetting].", [&]() -> HRESULT {
        const LONG mask = condition.filter == ObservationPh ? BatchControlNavPh : BatchControlNavFl;
        DEVICE_CHECK(BatchSetting(condition, mask, x, y, 0, moveFlag));
        m_state.x = x;
        m_state.y = y;
        return S_OK;
    });
}

// ---- Moves ------------------------------------------------------------------------------------------

HRESULT MicroscopeControl::MoveXY(int x, int y, BOOL reposition, int speed)
{
    // Works without a pointer test or logging, so that callers can combine it with other steps
    // under one failure text. A speed of -1 means the speed from the settings. The target is
    // cached rather than read back, and only after the move and any repositioning have succeeded.
    CComPtr<IXYDrive> xy;
    DEVICE_CHECK(m_pMicroscope->get_XYDrive(&xy));
    DEVICE_CHECK(xy->put__Speed(speed == -1 ? g_settings->SPEED_XY : speed));
    DEVICE_CHECK(xy->MoveAbsolute(x, y));
    if (reposition)
        DEVICE_CHECK(m_pMicroscope->Repositioning());
    m_state.x = x;
    m_state.y = y;
    return S_OK;
}

HRESULT MicroscopeControl::MoveZ(int z, BOOL reposition, int speed)
{
    // The Z counterpart of MoveXY, under the same conditions. DishMove calls it directly so that
    // SendDish does the logging.
    CComPtr<IZDrive> zDrive;
    DEVICE_CHECK(m_pMicroscope->get_ZDrive(&zDrive));
    DEVICE_CHECK(zDrive->put__Speed(speed == -1 ? g_settings->SPEED_Z : speed));
    DEVICE_CHECK(zDrive->MoveAbsolute(z));
    if (reposition)
        DEVICE_CHECK(m_pMicroscope->Repositioning());
    m_state.z = z;
    return S_OK;
}

HRESULT MicroscopeControl::MoveAbsoluteXY(int x, int y, BOOL reposition, int speed)
{
    return RunWrite("Microscope Communication error[MoveAbsoluteXY].", [&] { return MoveXY(x, y, reposition, speed); });
}

HRESULT MicroscopeControl::MoveAbsoluteZ(int z, BOOL reposition, int speed)
{
    return RunWrite("Microscope Communication error[MoveAbsoluteZ].", [&] { return MoveZ(z, reposition, speed); });
}

// Moves the three axes in one batch call. Kind 1 passes the repositioning wish along as the last
// argument, kind 2 makes a separate repositioning call afterwards, and other kinds do neither. The
// cached position is not updated here.
HRESULT MicroscopeControl::MoveAbsoluteXYZ(int x, int y, int z, int kind)
{
    return RunWrite("Microscope Communication error[MoveAbsoluteXYZ].", [&]() -> HRESULT {
        DEVICE_CHECK(m_pMicroscope->BatchControl(BatchControlXYZ, x, y, z, 0, 0, 0, 0, -1, kind == 1 ? 1 : 0));
        if (kind == 2)
            DEVICE_CHECK(m_pMicroscope->Repositioning());
        return S_OK;
    });
}

HRESULT MicroscopeControl::MoveContinuousXY(int directionX, int directionY, int speed)
{
    return Run("Microscope Communication error[MoveContinuousXY].", [&]() -> HRESULT {
        if (speed == -1)
            speed = g_settings->SPEED_XY;
        // The speed argument is a choice, not the value sent to the drive. 7 always gives 1;
        // anything else depends on the cached objective: 3 gives 4, 2 gives 5 and the rest give 6.
        // The replacement of -1 has to come first, so that a setting of 7 has the same effect as
        // an explicit 7.
        LONG driveSpeed = 1;
        if (speed != 7) {
            const int objective = m_state.objective;
            driveSpeed = objective == 3 ? 4 : objective == 2 ? 5 : 6;
        }
        CComPtr<IXYDrive> xy;
        DEVICE_CHECK(m_pMicroscope->get_XYDrive(&xy));
        DEVICE_CHECK(xy->put__Speed(driveSpeed));
        return xy->MoveContinuous(directionX, directionY);
    });
}

HRESULT MicroscopeControl::MoveContinuousZ(int direction, int speed)
{
    return Run("Microscope Communication error[MoveContinuousZ].", [&]() -> HRESULT {
        if (speed == -1)
            speed = g_settings->SPEED_Z;
        CComPtr<IZDrive> zDrive;
        DEVICE_CHECK(m_pMicroscope->get_ZDrive(&zDrive));
        // As for XY, the argument only selects: 8 gives drive speed 1 and any other value gives 6,
        // whatever the objective.
        DEVICE_CHECK(zDrive->put__Speed(speed == 8 ? 1 : 6));
        return zDrive->MoveContinuous(direction);
    });
}

HRESULT MicroscopeControl::StopXY()
{
    return RunWrite("Microscope Communication error[StopXY].", [&]() -> HRESULT {
        CComPtr<IXYDrive> xy;
        DEVICE_CHECK(m_pMicroscope->get_XYDrive(&xy));
        // A refused stop is tried once more after 200 ms, because a drive left running is worse
        // than a short wait. The first refusal is not logged; the second becomes the result.
        if (SUCCEEDED(xy->AbortXY()))
            return S_OK;
        Sleep(200);
        return xy->AbortXY();
    });
}

HRESULT MicroscopeControl::StopZ()
{
    return RunWrite("Microscope Communication error[StopZ].", [&]() -> HRESULT {
        CComPtr<IZDrive> zDrive;
        DEVICE_CHECK(m_pMicroscope->get_ZDrive(&zDrive));
        if (SUCCEEDED(zDrive->AbortZ()))
            return S_OK;
        Sleep(200);
        return zDrive->AbortZ();
    });
}

HRESULT MicroscopeControl::Repositioning()
{
    return RunWrite("Microscope Communication error[Repositioning].", [&] { return m_pMicroscope->Repositioning(); });
}

HRESULT MicroscopeControl::MoveToWellPosition()
{
    // Returns to the place remembered for the current well, XY first and then Z. Both moves log
    // for themselves, so no wrapper is used. The cached well selects the entry, well 3 using index
    // 2, so it must already name the well the dish has moved to.
    if (!m_pMicroscope || !IsDishTypeFourReam())
        return E_FAIL;
    const int well = m_state.well;
    if (!IsWell(well))
        return WriteLog("Microscope Communication error[MoveAbsoluteXY].", E_INVALIDARG);
    const HRESULT hr = MoveAbsoluteXY(m_state.storedX[well - 1], m_state.storedY[well - 1], 0, -1);
    if (FAILED(hr))
        return hr;
    return MoveAbsoluteZ(m_state.storedZ[well - 1], 0, -1);
}

void MicroscopeControl::StoreWellPosition(int well)
{
    // A parked dish (position 5) has no well to remember.
    if (!IsWell(well))
        return;
    // Remembers the cached position without asking the drives, so it must run before anything
    // overwrites the cache for the next well.
    m_state.storedX[well - 1] = m_state.x.load();
    m_state.storedY[well - 1] = m_state.y.load();
    m_state.storedZ[well - 1] = m_state.z.load();
}

// Changes the well and does whatever the kind demands around it. It relies on SendDish for the
// pointer, dish type and range checks and for logging. The last parameter tells the caller whether
// a status message is still up, so that it can be removed after a failure.
HRESULT MicroscopeControl::DishMove(int well, BOOL inRun, int kind, BOOL force, bool& statusShown)
{
    CComPtr<IDish> dish;
    DEVICE_CHECK(m_pMicroscope->get_Dish(&dish));
    LONG current = 0;
    DEVICE_CHECK(dish->get__Position(&current));
    // The dish already being at the well is a success with no side effects: nothing is stored,
    // focused or shown.
    if (!force && current == well)
        return S_OK;

    bool absolute = false, autofocus = false, store = false, status = false;
    switch (kind) {
    case 1: absolute = store = true; break;
    case 2: absolute = autofocus = store = true; break;
    // Kind 0 lets the owner's mode decide, provided AF_MODE is on. Mode 0 stores the old place and
    // steps; mode 1 does everything, including the status message and the return to the stored
    // place; mode 2 moves directly and focuses without storing. With AF_MODE off, or in other
    // modes, the dish is simply stepped.
    case 0:
        if (g_settings->AF_MODE) {
            const int mode = m_pOwner ? m_pOwner->GetMode() : 0;
            if (mode == 0) {
                store = true;
            } else if (mode == 1) {
                absolute = autofocus = store = status = true;
            } else if (mode == 2) {
                absolute = autofocus = true;
            }
        }
        break;
    default: break;
    }
    // The old well's place must be saved before the dish moves. The autofocus branch sends Z to 0
    // and caches that, which would otherwise be stored as the well's height.
    if (store)
        StoreWellPosition(current);
    if (status && m_pOwner) {
        m_pOwner->RememberObservation();
        m_pOwner->ShowStatusMessage(10, well);
        statusShown = true;
    }
    // Cleared before the move, so a failure on the way does not leave the mark of an earlier focus
    // standing.
    m_bFocusedAfterDish = 0;

    if (absolute) {
        DEVICE_CHECK(dish->put__Position(well));
        if (m_pOwner) {
            // After a direct move the owner is told by message that X and Y may have changed.
            // Posting does not wait for the window to handle it.
            PostMessage(m_pOwner->GetOwnerWindow(), WM_DEVICE_CHANGED, WATCH_X_POSITION, 0);
            PostMessage(m_pOwner->GetOwnerWindow(), WM_DEVICE_CHANGED, WATCH_Y_POSITION, 0);
        }
    } else {
        // One of the two loops runs, one step per position: from 1 to 3 means two forward steps,
        // from the parked 5 to 2 means three reverse steps. The target must lie in a small valid
        // range, since its distance sets the number of movements.
        for (LONG step = current; step < well; ++step)
            DEVICE_CHECK(dish->Forward());
        for (LONG step = current; step > well; --step)
            DEVICE_CHECK(dish->Reverse());
    }
    // Set before the focus and the return move, because MoveToWellPosition looks up its target by
    // this value.
    m_state.well = well;

    HRESULT hr = S_OK;
    if (autofocus) {
        // Autofocus starts from height 0. This also overwrites the cached Z, which is one reason
        // the old well is stored earlier.
        if (FAILED(hr = MoveZ(0, 0, -1)))
            return hr;
        hr = m_pOwner ? m_pOwner->DishAutoFocus(!inRun) : S_OK;
        m_bFocusedAfterDish = 1;
        // During a run, timelapse mode is switched on again after the focus, the same state that
        // PreCapture sets up.
        if (inRun)
            DEVICE_CHECK(hr = m_pMicroscope->put__IsTimelapseMode(1));
    }
    if (status) {
        // The return to the stored place comes after the focus, and the observation and status
        // message are restored only once that move has succeeded.
        DEVICE_CHECK(hr = MoveToWellPosition());
        if (m_pOwner) {
            m_pOwner->RestoreObservation();
            m_pOwner->HideStatusMessage();
        }
        statusShown = false;
    }
    return hr;
}

// The entry point for dish changes: it checks the arguments, runs DishMove and logs its failure.
// Other dish types get E_FAIL here, whereas InitializeDish and ControlHeater treat them as nothing
// to do.
HRESULT MicroscopeControl::SendDish(int well, BOOL inRun, int kind, BOOL force)
{
    if (!m_pMicroscope || !IsDishTypeFourReam())
        return E_FAIL;
    // A well read from a file or a setting drives the stepwise loop: nothing outside 1..4 moves.
    if (!IsWell(well))
        return WriteLog("Microscope Communication error[SendDish].", E_INVALIDARG);
    acq::DeviceWaitCursor wait;
    bool statusShown = false;
    const HRESULT hr = DishMove(well, inRun, kind, force, statusShown);
    if (FAILED(hr)) {
        WriteLog("Microscope Communication error[SendDish].", hr);
        // DishMove leaves early on an error, so a message it had put up is taken down here.
        if (statusShown && m_pOwner)
            m_pOwner->HideStatusMessage();
    }
    return hr;
}

HRESULT MicroscopeControl::InitializeDish()
{
    if (!m_pMicroscope)
        return E_FAIL;
    if (!IsDishTypeFourReam())
        return S_OK;
    // Kind 1 moves directly without focusing, and force makes the dish go to well 1 even if it
    // reports being there already.
    HRESULT hr = SendDish(1, 0, 1, 1);
    if (FAILED(hr))
        return hr;
    // The position is read from the drive after the dish has reached well 1, and it becomes the
    // reference for the wells. Z goes to 0 only when both readings have succeeded.
    hr = Run("Microscope Communication error[InitializeDish].", [&]() -> HRESULT {
        CComPtr<IXYDrive> xy;
        DEVICE_CHECK(m_pMicroscope->get_XYDrive(&xy));
        LONG value = 0;
        DEVICE_CHECK(xy->get__XPosition(&value));
        m_state.wellReferenceX = value;
        DEVICE_CHECK(xy->get__YPosition(&value));
        m_state.wellReferenceY = value;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    return MoveAbsoluteZ(0, 0, -1);
}

HRESULT MicroscopeControl::MemoryMarkerPosition()
{
    return RunWrite("Microscope Communication error[MemoryMarkerPosition].", [&]() -> HRESULT {
        CComPtr<IDish> dish;
        DEVICE_CHECK(m_pMicroscope->get_Dish(&dish));
        // Passes the cached well and position, not fresh readings, so the cache must be current
        // when this is called.
        return dish->MemoryMarkerPosition(m_state.well, m_state.x, m_state.y);
    });
}

HRESULT MicroscopeControl::ControlHeater(int on)
{
    if (!m_pMicroscope)
        return E_FAIL;
    if (!IsDishTypeFourReam())
        return S_OK;
    return RunWrite("Microscope Communication error[ControlHeater].", [&]() -> HRESULT {
        CComPtr<IDish> dish;
        DEVICE_CHECK(m_pMicroscope->get_Dish(&dish));
        LONG position = 0;
        DEVICE_CHECK(dish->get__Position(&position));
        // Switching on means moving the dish to the parked position, and switching off means one
        // forward step out of it. If the dish is already where it should be, nothing moves. The
        // cached well is not changed here.
        if (on && position != kParkedDishPosition)
            return dish->put__Position(kParkedDishPosition);
        if (!on && position == kParkedDishPosition)
            return dish->Forward();
        return S_OK;
    });
}

// ---- Run bracketing and controller memories ---------------------------------------------------------

HRESULT MicroscopeControl::PreCapture()
{
    // Opens a run by switching timelapse mode on; FinalCapture is its counterpart and must follow,
    // or the stand stays in that mode.
    return RunWrite("Microscope Communication error[PreCapture].",
                    [&] { return m_pMicroscope->put__IsTimelapseMode(1); });
}

HRESULT MicroscopeControl::FinalCapture()
{
    return RunWrite("Microscope Communication error[FinalCapture].",
                    [&] { return m_pMicroscope->put__IsTimelapseMode(0); });
}

// Stream capture is bracketed differently from a run: the ergo controller is disabled for its
// duration and enabled again by FinalStreamCapture.
HRESULT MicroscopeControl::PreStreamCapture() { return DisableErgoController(); }

HRESULT MicroscopeControl::FinalStreamCapture() { return EnableErgoController(); }

HRESULT MicroscopeControl::EnableErgoController()
{
    return Run("Microscope Communication error[EnableErgoController].", [&]() -> HRESULT {
        CComPtr<IErgoController> ergo;
        DEVICE_CHECK(m_pMicroscope->get_ErgoController(&ergo));
        return ergo->Enabled();
    });
}

HRESULT MicroscopeControl::DisableErgoController()
{
    return Run("Microscope Communication error[DisableErgoController].", [&]() -> HRESULT {
        CComPtr<IErgoController> ergo;
        DEVICE_CHECK(m_pMicroscope->get_ErgoController(&ergo));
        return ergo->Disabled();
    });
}

HRESULT MicroscopeControl::UpdateInitialTemperature()
{
    if (!m_pMicroscope)
        return E_FAIL;
    if (!m_bConnected || m_state.temperatureMounted != StatusTrue)
        return S_OK;
    return RunWrite("Microscope Communication error[UpdateInitialTemperature].", [&]() -> HRESULT {
        CComPtr<ITemperatureController> temperature;
        DEVICE_CHECK(m_pMicroscope->get_TemperatureController(&temperature));
        // Remembers whether either start value differed. The memory is written only in that case,
        // since EEPROM endures a limited number of writes and this may be called with unchanged
        // set points.
        bool written = false;
        LONG current = 0;
        DEVICE_CHECK(temperature->get__AirConditioningInitial(&current));
        if (current != m_state.chamberSetPoint) {
            DEVICE_CHECK(temperature->put__AirConditioningInitial(m_state.chamberSetPoint));
            written = true;
        }
        DEVICE_CHECK(temperature->get__HumidifierWaterInitial(&current));
        if (current != m_state.waterSetPoint) {
            DEVICE_CHECK(temperature->put__HumidifierWaterInitial(m_state.waterSetPoint));
            written = true;
        }
        return written ? m_pMicroscope->MemoryEEPRom() : S_OK;
    });
}

HRESULT MicroscopeControl::UpdateZDriveOrigin()
{
    if (!m_pMicroscope)
        return E_FAIL;
    if (!IsDishTypeFourReam())
        return S_OK;
    // Sends no origin of its own; it only has the stand write its present values to the permanent
    // memory.
    return RunWrite("Microscope Communication error[UpdateZDriveOrigin].",
                    [&] { return m_pMicroscope->MemoryEEPRom(); });
}

// ---- Queries ----------------------------------------------------------------------------------------

int MicroscopeControl::GetErrorStatus()
{
    if (!m_pMicroscope)
        return 0;
    // The three bytes are cached one after another. The result of Run is not used: after a failed
    // read, the answer below rests on whatever was cached before.
    Run("Microscope Communication error[GetErrorStatus].", [&]() -> HRESULT {
        CComPtr<IOrlan2sDevice> device;
        DEVICE_CHECK(m_pMicroscope->get_Device(&device));
        if (!device)
            return E_FAIL;
        LONG value = 0;
        DEVICE_CHECK(device->get_ErrorStatus(&value));
        m_state.errorStatus = static_cast<std::uint8_t>(value);
        DEVICE_CHECK(device->get_InitErrorStatus(&value));
        m_state.initErrorStatus = static_cast<std::uint8_t>(value);
        DEVICE_CHECK(device->get_RunErrorStatus(&value));
        m_state.runErrorStatus = static_cast<std::uint8_t>(value);
        return S_OK;
    });
    // Of the first byte only the bits in 0x23 count: 0x10 gives 0, while 0x21 gives 1. In the
    // other two bytes any set bit counts.
    return ((m_state.errorStatus & 0x23) != 0 || m_state.initErrorStatus != 0 || m_state.runErrorStatus != 0) ? 1 : 0;
}

namespace {

// Shared by the yes or no queries. Just the value 1 means yes; a missing stand, a failed read or
// any other value gives 0, so a caller cannot tell "no" from "could not be read".
template <class Read> int ReadFlag(IOrlan2s* stand, const char* failureText, Read read)
{
    if (!stand)
        return 0;
    LONG value = 0;
    const HRESULT hr = read(value);
    if (FAILED(hr)) {
        MicroscopeControl::WriteLog(failureText, hr);
        return 0;
    }
    return value == 1 ? 1 : 0;
}

} // namespace

int MicroscopeControl::IsMemorizeTrigger()
{
    return ReadFlag(m_pMicroscope, "Microscope Communication error[IsMemorizeTrigger].", [&](LONG& v) -> HRESULT {
        CComPtr<IErgoController> ergo;
        DEVICE_CHECK(m_pMicroscope->get_ErgoController(&ergo));
        return ergo->get__IsMemorizeTrigger(&v);
    });
}

int MicroscopeControl::IsCapturingTrigger()
{
    return ReadFlag(m_pMicroscope, "Microscope Communication error[IsCapturingTrigger].", [&](LONG& v) -> HRESULT {
        CComPtr<IErgoController> ergo;
        DEVICE_CHECK(m_pMicroscope->get_ErgoController(&ergo));
        return ergo->get__IsCapturingTrigger(&v);
    });
}

int MicroscopeControl::IsChamberCoverOpened()
{
    return ReadFlag(m_pMicroscope, "Microscope Communication error[IsChamberCoverOpened].",
                    [&](LONG& v) { return m_pMicroscope->get__IsChamberCoverOpened(&v); });
}

int MicroscopeControl::IsFilterCoverOpened()
{
    return ReadFlag(m_pMicroscope, "Microscope Communication error[IsFilterCoverOpened].",
                    [&](LONG& v) { return m_pMicroscope->get__IsFilterCoverOpened(&v); });
}

int MicroscopeControl::GetDiaAF()
{
    // Returned when there is no stand or the reading fails, so callers always get a usable level.
    constexpr int kDefault = 150;
    if (!m_pMicroscope)
        return kDefault;
    LONG value = kDefault;
    const HRESULT hr = Run("Microscope Communication error[GetDiaAF].", [&]() -> HRESULT {
        CComPtr<ILamp> lamp;
        DEVICE_CHECK(m_pMicroscope->get_Lamp(&lamp));
        return lamp->get__PositionAF(&value);
    });
    return SUCCEEDED(hr) ? value : kDefault;
}

std::string MicroscopeControl::GetErrorInfoText()
{
    std::string text = "None";
    if (!m_pMicroscope)
        return text;
    CComVariant property;
    // The property must hold an object; an empty or otherwise typed variant leaves the text at
    // "None". The variant keeps its own reference and gives it back when it goes out of scope.
    if (FAILED(m_pMicroscope->get_ErrorInfo(&property)) || property.vt != VT_DISPATCH || !property.pdispVal)
        return text;
    CComPtr<IZelParameter> parameter;
    if (FAILED(property.pdispVal->QueryInterface(IID_IZelParameter, reinterpret_cast<void**>(&parameter))))
        return text;
    BSTR value = nullptr;
    if (SUCCEEDED(parameter->get_Text(&value)) && value)
        text = com::BstrToUtf8(value);
    // The string belongs to the caller and has to be freed here. Freeing null is allowed, so the
    // failure path needs no test of its own.
    SysFreeString(value);
    return text;
}
