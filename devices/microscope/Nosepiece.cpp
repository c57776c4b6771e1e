// The motorised nosepiece: objective 1..3 and the nosepiece type. The current objective is the
// simulated stand's, which the lamp, the fibre illumination and the simulated port also read.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

#include "framework/ServerModule.h"

#include <algorithm>

namespace tevokmic {

// Turns the nosepiece and reads its position and type. The current objective is kept in the
// simulated stand's record rather than in this object, so a step, a write, a read or a status line
// here changes what the other accessories see. The position member follows the record when an
// event is due. The nosepiece type has no command to set it and is only read.
class CNosepiece : public CAccessory<CNosepiece, INosepiece, &CLSID_Nosepiece> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Nosepiece.1", "Corvo.TevokMic.Nosepiece", "Nosepiece Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CNosepiece)
    COM_INTERFACE_ENTRY(INosepiece)
    COM_INTERFACE_ENTRY(ICassetteAccessory)
    COM_INTERFACE_ENTRY(IScopeAccessory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CNosepiece()
        : m_Position(Owner(), tables::kCassettePosition, tables::kThreePositionRange),
          m_IsMounted(Owner(), tables::kCassetteIsMounted, tables::kMountedItems),
          m_NosepieceType(Owner(), tables::kNosepieceType, tables::kNosepieceTypeItems)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ICASSETTEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    INOSEPIECE_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT Forward() override { return Step("cRCW", +1); }
    HRESULT Reverse() override { return Step("cRCC", -1); }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: NOSEPIECE POSITION") == std::string::npos)
            return;
        const LONG position = StatusLineValue(line, 1);
        // A reported 0 is no objective and is ignored, so the record keeps the last real one. A
        // position equal to the recorded one fires nothing.
        if (position == 0 || !ChangeSimulatedStandValue(&SimulatedStand::Nosepiece, position))
            return;
        // The member is updated before the event, for listeners that read it in response.
        HoldValue(m_Position, position);
        m_Position.FireValueChanged();
    }

private:
    HRESULT Step(const char* line, int delta)
    {
        return com::Fenced(GetObjectCLSID(), IID_INosepiece, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            const bool simulated = SimulationActive;
            if (simulated) {
                // The step reads and writes the shared position, so the lock covers both; it is
                // released before the command is sent.
                const win::LockGuard lock(SimulatedStandLock);
                // From 3 a forward step stays at 3, and from 1 a reverse step stays at 1.
                SimulatedStandState.Nosepiece = std::clamp(SimulatedStandState.Nosepiece + delta, 1, 3);
            }
            const HRESULT hr = Send(line);
            // The member and the event wait for the command to succeed, although the record has
            // already moved.
            if (simulated && SUCCEEDED(hr)) {
                HoldValue(m_Position, SimulatedStandValue(&SimulatedStand::Nosepiece));
                m_Position.FireValueChanged();
            }
            return Hook(hr);
        });
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        // Mounted is assumed for a linked port; no query is made.
        if (!Linked())
            return kNoDevice;
        *value = StatusTrue;
        return S_OK;
    }
    HRESULT FetchPosition(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        LONG position = SimulatedStandValue(&SimulatedStand::Nosepiece);
        const HRESULT hr = GetLong("rRAR", position);
        if (FAILED(hr))
            return hr;
        // A real reply also updates the record, so the lamp and the fibre illumination file their
        // values under the right objective.
        SetSimulatedStandValue(&SimulatedStand::Nosepiece, position);
        *value = position;
        return S_OK;
    }
    HRESULT StorePosition(LONG position)
    {
        if (!Linked())
            return kNoDevice;
        // The clamp protects the record, whose value other classes turn into a table index; the
        // command carries the position as given.
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::Nosepiece, std::clamp(static_cast<int>(position), 1, 3));
        return Send(Format("cRDM%d", static_cast<int>(position)));
    }
    // "rRAA" answers the nosepiece type digit, a comma and the dish type digit.
    HRESULT FetchNosepieceType(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_NosepieceType.Held();
        // The simulated reply has the same shape as a real one, with the configured type digit
        // first, as in "0,0".
        std::string reply = Format("%d,0", ReadSimulationValue("NosepieceType", 0));
        // A failed query is not passed on: the caller gets success and the type held so far.
        if (FAILED(GetString("rRAA", reply)))
            return S_OK;
        // Shorter replies lack the digit, comma, digit form and leave the held type in place.
        if (reply.size() > 2) {
            const LONG digit = DigitValue(reply[0]);
            *value = digit == 0 ? NosepieceTypeNormal : digit == 1 ? NosepieceTypeLow : NosepieceTypeUnknown;
            HoldValue(m_NosepieceType, *value);
        }
        return S_OK;
    }

    CLongMember m_Position;
    CEnumMember<EnumStatus> m_IsMounted;
    CEnumMember<EnumNosepieceType> m_NosepieceType;
};

} // namespace tevokmic

using tevokmic::CNosepiece;
OBJECT_ENTRY_AUTO(CLSID_Nosepiece, CNosepiece)
