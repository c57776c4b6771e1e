// The motorised focus drive: absolute, stepwise and continuous moves with the chosen speed and
// positioning tolerance, the stop, the origin, the position and its limits.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

// The simulated ends of travel: the simulated stepwise and continuous moves land there whatever
// the distance.
constexpr LONG kSimulatedTop = 9000;
constexpr LONG kSimulatedBottom = -15900;

// Drives the focus axis with text commands that carry the held speed and, for absolute and
// stepwise moves, the held tolerance. MoveAbsolute and the ZPosition setting share MoveTo, MoveUp
// and MoveDown share Step, and the stop and origin commands share Command. The simulated Z is
// state outside the object, written by moves, successful reads and status lines.
class CZDrive : public CAccessory<CZDrive, IZDrive, &CLSID_ZDrive> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.ZDrive.1", "Corvo.TevokMic.ZDrive", "ZDrive Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CZDrive)
    COM_INTERFACE_ENTRY(IZDrive)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CZDrive()
        : m_IsMounted(Owner(), tables::kZIsMounted, tables::kMountedItems),
          m_ZPosition(Owner(), tables::kZZPosition, tables::kZPositionRange),
          m_Speed(Owner(), tables::kZSpeed, tables::kZSpeedItems),
          m_Tolerance(Owner(), tables::kZTolerance, tables::kZToleranceItems),
          m_NmPerPulse(Owner(), tables::kZNmPerPulse, tables::kZNmPerPulseRange)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IZDRIVE_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT MoveAbsolute(LONG z) override
    {
        // The link is tested here because MoveTo doesn't test it; StoreZPosition does the same
        // before its call.
        return com::Fenced(GetObjectCLSID(), IID_IZDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            return MoveTo(z);
        });
    }
    // The format must take distance, speed and tolerance in that order, as Step passes them.
    // MoveUp(250) with neither setting valid sends "cSUC00000250,8,0".
    HRESULT MoveUp(LONG distance) override { return Step("cSUC%08d,%d,%d", distance, kSimulatedTop); }
    HRESULT MoveDown(LONG distance) override { return Step("cSDC%08d,%d,%d", distance, kSimulatedBottom); }
    HRESULT MoveContinuous(LONG direction) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IZDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // With a single axis there is nothing to leave alone, so -1 is refused here, unlike in
            // the XY stage's continuous move.
            if (direction != DirectionUp && direction != DirectionDown)
                return Hook(E_INVALIDARG);
            const bool simulated = SimulationActive;
            if (simulated)
                SetSimulatedStandValue(&SimulatedStand::Z, direction == DirectionUp ? kSimulatedTop : kSimulatedBottom);
            // The direction goes out as its enumeration value, 0 for up and 1 for down: up at
            // speed 8 is "cSUD0,8". No tolerance is sent.
            const HRESULT hr = Send(Format("cSUD%d,%d", static_cast<int>(direction), SpeedCode()));
            if (simulated && SUCCEEDED(hr))
                m_ZPosition.FireValueChanged();
            return hr;
        });
    }
    HRESULT AbortZ() override { return Command("cSCQ"); }
    HRESULT ResetOrigin() override { return Command("cIS80"); }

    HRESULT AfterLink()
    {
        // The reply goes in holding a complete answer, and the limits are set only if the call
        // succeeds; otherwise its failure is returned.
        std::string reply = "4:-10000,1000,1";
        const HRESULT hr = GetString("rIFB4", reply);
        if (SUCCEEDED(hr))
            ReadAxisLimits(reply, m_ZPosition, m_ZPosition);
        return hr;
    }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: ZDRIVE ZPOSITION") == std::string::npos)
            return;
        // Fires only when ChangeSimulatedStandValue returns true, so a line it doesn't count as a
        // change raises no event.
        if (ChangeSimulatedStandValue(&SimulatedStand::Z, StatusLineValue(line, 8)))
            m_ZPosition.FireValueChanged();
    }

private:
    // A held speed outside 1..9 is sent as 8; the XY stage falls back to 7 instead.
    int SpeedCode() const
    {
        const LONG speed = m_Speed.Held();
        return speed >= 1 && speed <= 9 ? static_cast<int>(speed) : 8;
    }
    // Zero is a valid code here (ZTolerance1), so the range is 0..9, and ZToleranceUnknown (-1)
    // becomes 0.
    int ToleranceCode() const
    {
        const LONG tolerance = m_Tolerance.Held();
        return tolerance >= 0 && tolerance <= 9 ? static_cast<int>(tolerance) : 0;
    }
    // The move's result is the port's; the status lines report the position.
    HRESULT MoveTo(LONG z)
    {
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::Z, z);
        // Eight characters with the sign: -250 at speed 8 and tolerance 0 gives
        // "cSMV-0000250,8,0".
        return Send(Format("cSMV%08d,%d,%d", static_cast<int>(z), SpeedCode(), ToleranceCode()));
    }
    HRESULT Step(const char* format, LONG distance, LONG simulatedEnd)
    {
        return com::Fenced(GetObjectCLSID(), IID_IZDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Kept in a local so the stored end position and the event below depend on one reading
            // of the mode.
            const bool simulated = SimulationActive;
            if (simulated)
                SetSimulatedStandValue(&SimulatedStand::Z, simulatedEnd);
            const HRESULT hr = Send(Format(format, static_cast<int>(distance), SpeedCode(), ToleranceCode()));
            if (simulated && SUCCEEDED(hr))
                m_ZPosition.FireValueChanged();
            return hr;
        });
    }
    // For commands without arguments. It leaves the simulated position untouched and fires no
    // event.
    HRESULT Command(const char* line)
    {
        return com::Fenced(GetObjectCLSID(), IID_IZDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            return Hook(Send(line));
        });
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = StatusTrue;
        return S_OK;
    }
    HRESULT FetchZPosition(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The last known position goes in as the starting value. It is stored and handed out only
        // after success, so a failed read changes neither the shared state nor the caller's value.
        LONG z = SimulatedStandValue(&SimulatedStand::Z);
        const HRESULT hr = GetLong("rSPR", z);
        if (FAILED(hr))
            return hr;
        SetSimulatedStandValue(&SimulatedStand::Z, z);
        *value = z;
        return S_OK;
    }
    HRESULT StoreZPosition(LONG z)
    {
        if (!Linked())
            return kNoDevice;
        return MoveTo(z);
    }
    HRESULT FetchSpeed(LONG* value)
    {
        *value = m_Speed.Held();
        return S_OK;
    }
    HRESULT StoreSpeed(LONG value)
    {
        // Held for later moves; no command goes out and no link is needed.
        HoldValue(m_Speed, value);
        return S_OK;
    }
    HRESULT FetchTolerance(LONG* value)
    {
        *value = m_Tolerance.Held();
        return S_OK;
    }
    HRESULT StoreTolerance(LONG value)
    {
        // Reaches the stand with the next absolute or stepwise move, through ToleranceCode.
        HoldValue(m_Tolerance, value);
        return S_OK;
    }
    HRESULT FetchNmPerPulse(LONG* value) { return GetInfoNumber(4, "4:0050", value); }

    CEnumMember<EnumStatus> m_IsMounted;
    CLongMember m_ZPosition;
    CEnumMember<EnumZSpeed> m_Speed;
    CEnumMember<EnumZTolerance> m_Tolerance;
    CLongMember m_NmPerPulse;
};

} // namespace tevokmic

using tevokmic::CZDrive;
// Registers the class for creation by its class id; the macro needs the plain name, hence the
// using line above.
OBJECT_ENTRY_AUTO(CLSID_ZDrive, CZDrive)
