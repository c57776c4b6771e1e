// The motorised XY stage: absolute, relative and continuous moves, stops, the position and axis
// limits. The last known position is the server-wide simulated stand state.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

// Turns stage calls into text commands for the port, while a simulated position shared by the
// whole server stands in for the last known one. A public move checks the link, stores its target
// when simulation is active, sends the command with the held speed, then fires both position
// events if the simulated send succeeded. Reads go the other way: the reply is parsed and written
// back into the shared state, which status lines also update. AfterLink belongs after a link is
// made, because it reads the axis limits through the port.
class CXYDrive : public CAccessory<CXYDrive, IXYDrive, &CLSID_XYDrive> {
public:
    // "Both" lets the object live in its creator's apartment, so calls may arrive on different
    // threads; this is why the shared position is touched under a lock.
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.XYDrive.1", "Corvo.TevokMic.XYDrive", "XYDrive Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CXYDrive)
    COM_INTERFACE_ENTRY(IXYDrive)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CXYDrive()
        : m_IsMounted(Owner(), tables::kXYIsMounted, tables::kMountedItems),
          m_XPosition(Owner(), tables::kXYXPosition, tables::kXYPositionRange),
          m_YPosition(Owner(), tables::kXYYPosition, tables::kXYPositionRange),
          m_Speed(Owner(), tables::kXYSpeed, tables::kXYSpeedItems),
          m_NmPerPulse(Owner(), tables::kXYNmPerPulse, tables::kXYNmPerPulseRange)
    { }

    // These rows are served by the Fetch and Store functions in the private part. A READONLY row
    // has just a Fetch, a READWRITE row needs both.
    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IXYDRIVE_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT MoveAbsolute(LONG x, LONG y) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IXYDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Read once, so that storing the target and firing the events follow the same answer
            // even if the mode changes during Send.
            const bool simulated = SimulationActive;
            if (simulated) {
                // One lock covers both axes, so ReadPosition can't pick up a new X with an old Y.
                // It ends with the block and is not held during Send.
                const win::LockGuard lock(SimulatedStandLock);
                SimulatedStandState.X = x;
                SimulatedStandState.Y = y;
            }
            // Seven characters per axis, sign included, then the speed: (1200, -50) with no valid
            // speed held gives "cXYA0001200,-000050,7".
            const HRESULT hr = Send(Format("cXYA%07d,%07d,%d", static_cast<int>(x), static_cast<int>(y), SpeedCode()));
            if (simulated && SUCCEEDED(hr))
                FirePositions();
            return Hook(hr);
        });
    }
    HRESULT MoveRelative(LONG x, LONG y) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IXYDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            const bool simulated = SimulationActive;
            if (simulated) {
                const win::LockGuard lock(SimulatedStandLock);
                // The arguments are offsets, so the simulated position adds them up: from X 100, a
                // move of -10 leaves 90.
                SimulatedStandState.X += x;
                SimulatedStandState.Y += y;
            }
            const HRESULT hr = Send(Format("cXYB%07d,%07d,%d", static_cast<int>(x), static_cast<int>(y), SpeedCode()));
            if (simulated && SUCCEEDED(hr))
                FirePositions();
            return hr;
        });
    }
    HRESULT MoveContinuous(LONG x, LONG y) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IXYDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Each axis takes -1, 0 or 1, but -1 on both would leave nothing to move and is
            // refused.
            if (x < -1 || x > 1 || y < -1 || y > 1 || (x == -1 && y == -1))
                return Hook(E_INVALIDARG);
            // A continuous move is sent as a move to one end: DirectionUp (0) aims at 6290,
            // DirectionDown (1) at 0. For -1 the target also comes out as 0, but the branches
            // below leave it unused.
            const int targetX = x == DirectionUp ? 6290 : 0;
            const int targetY = y == DirectionUp ? 6290 : 0;
            std::string line;
            // An empty field leaves its axis alone: (0, -1) at speed 7 gives "fXYA0006290,,7", and
            // (-1, 1) gives "fXYA,0000000,7".
            if (y == -1)
                line = Format("fXYA%07d,,%d", targetX, SpeedCode());
            else if (x == -1)
                line = Format("fXYA,%07d,%d", targetY, SpeedCode());
            else
                line = Format("fXYA%07d,%07d,%d", targetX, targetY, SpeedCode());
            const bool simulated = SimulationActive;
            if (simulated) {
                const win::LockGuard lock(SimulatedStandLock);
                if (x != -1)
                    SimulatedStandState.X = targetX;
                if (y != -1)
                    SimulatedStandState.Y = targetY;
            }
            const HRESULT hr = Send(line);
            if (simulated && SUCCEEDED(hr))
                FirePositions();
            return hr;
        });
    }
    HRESULT AbortX() override { return Abort("cXQT"); }
    HRESULT AbortY() override { return Abort("cYQT"); }
    HRESULT AbortXY() override { return Abort("cXYQ"); }

    // After a link: the axis limits; the Y read decides the result.
    HRESULT AfterLink()
    {
        // The reply goes in already holding a complete answer for the axis, and is parsed only if
        // the call succeeds. A failed X read is dropped and Y is still asked.
        std::string reply = "5:0,6290,1";
        if (SUCCEEDED(GetString("rIFB5", reply)))
            ReadAxisLimits(reply, m_XPosition, m_XPosition);
        // Must be loaded again, since the string may still hold the X answer.
        reply = "6:0,6290,1";
        const HRESULT hr = GetString("rIFB6", reply);
        if (SUCCEEDED(hr))
            ReadAxisLimits(reply, m_YPosition, m_YPosition);
        return hr;
    }

    void OnStatusLine(const std::string& line)
    {
        // The pointer to member picks the axis to update, and the event fires only when
        // ChangeSimulatedStandValue returns true.
        if (line.find("DEVICE VALUE: XYDRIVE XPOSITION") != std::string::npos) {
            if (ChangeSimulatedStandValue(&SimulatedStand::X, StatusLineValue(line, 7)))
                m_XPosition.FireValueChanged();
        } else if (line.find("DEVICE VALUE: XYDRIVE YPOSITION") != std::string::npos) {
            if (ChangeSimulatedStandValue(&SimulatedStand::Y, StatusLineValue(line, 7)))
                m_YPosition.FireValueChanged();
        }
    }

private:
    // Any held value outside 1..9, such as XYSpeedUnknown (-1), is sent as 7, so a move can go out
    // before a speed is chosen.
    int SpeedCode() const
    {
        const LONG speed = m_Speed.Held();
        return speed >= 1 && speed <= 9 ? static_cast<int>(speed) : 7;
    }
    void FirePositions()
    {
        m_XPosition.FireValueChanged();
        m_YPosition.FireValueChanged();
    }
    // Shared by the three stops, which differ only in their command. After a successful send it
    // also waits on the port, so the result returned is that of the wait; a port without
    // IOrlan2sDevice gives E_NOINTERFACE.
    HRESULT Abort(const char* line)
    {
        return com::Fenced(GetObjectCLSID(), IID_IXYDrive, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            HRESULT hr = Send(line);
            if (SUCCEEDED(hr)) {
                CComQIPtr<IOrlan2sDevice> port(Port());
                LONG remaining = 0;
                hr = port ? port->WaitForDevice(1, &remaining) : E_NOINTERFACE;
            }
            return Hook(hr);
        });
    }
    // "rXYR" answers "XXXXXXX,YYYYYYY".
    HRESULT ReadPosition(bool xAxis, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        std::string reply;
        {
            // Both axes are copied under one lock to form a matching pair, and the lock is
            // released before the port is called.
            const win::LockGuard lock(SimulatedStandLock);
            reply =
                Format("%07d,%07d", static_cast<int>(SimulatedStandState.X), static_cast<int>(SimulatedStandState.Y));
        }
        HRESULT hr = GetString("rXYR", reply);
        if (FAILED(hr))
            return hr;
        // Two fields of seven and a comma make 15 characters. In "0001234,0000056" X starts at 0
        // and Y at 8; the check keeps both substr calls within the text.
        if (reply.size() < 15)
            return kBadResponse;
        *value = xAxis ? LeadingNumber(std::string_view(reply).substr(0, 7))
                       : LeadingNumber(std::string_view(reply).substr(8, 7));
        // Only the requested axis is stored, although the reply carries both.
        SetSimulatedStandValue(xAxis ? &SimulatedStand::X : &SimulatedStand::Y, *value);
        return S_OK;
    }

    // Typed handlers of the property rows.
    HRESULT FetchIsMounted(LONG* value)
    {
        // No request is sent: a linked stage counts as mounted.
        if (!Linked())
            return kNoDevice;
        *value = StatusTrue;
        return S_OK;
    }
    HRESULT FetchXPosition(LONG* value) { return ReadPosition(true, value); }
    HRESULT FetchYPosition(LONG* value) { return ReadPosition(false, value); }
    HRESULT StoreXPosition(LONG x)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::X, x);
        // The empty second field keeps Y where it is. Unlike MoveAbsolute, this does not call
        // FirePositions.
        return Send(Format("cXYA%07d,,%d", static_cast<int>(x), SpeedCode()));
    }
    HRESULT StoreYPosition(LONG y)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::Y, y);
        return Send(Format("cXYA,%07d,%d", static_cast<int>(y), SpeedCode()));
    }
    HRESULT FetchSpeed(LONG* value)
    {
        *value = m_Speed.Held();
        return S_OK;
    }
    HRESULT StoreSpeed(LONG value)
    {
        // Nothing is sent here; the next move picks the value up through SpeedCode.
        HoldValue(m_Speed, value);
        return S_OK;
    }
    HRESULT FetchNmPerPulse(LONG* value) { return GetInfoNumber(5, "5:954", value); }

    CEnumMember<EnumStatus> m_IsMounted;
    CLongMember m_XPosition;
    CLongMember m_YPosition;
    CEnumMember<EnumXYSpeed> m_Speed;
    CLongMember m_NmPerPulse;
};

} // namespace tevokmic

using tevokmic::CXYDrive;
// The macro builds identifiers from the class name, so it needs the unqualified name that the
// using line provides.
OBJECT_ENTRY_AUTO(CLSID_XYDrive, CXYDrive)
