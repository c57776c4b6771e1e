// The motorised dish holder: the well of the four-compartment dish, the dish type and the marker
// positions the controller keeps per well.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

#include "framework/ServerModule.h"

namespace tevokmic {

// Controller addresses of the markers: well n keeps X at 8 + 2n and Y at 9 + 2n.
constexpr int MarkerAddressX(int well) { return 8 + 2 * well; }

// Position changes reach the member by two routes: status lines from the controller through
// OnStatusLine, or, in simulation, the held value that Step and StorePosition set themselves.
class CDish : public CAccessory<CDish, IDish, &CLSID_Dish> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Dish.1", "Corvo.TevokMic.Dish", "Dish Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CDish)
    COM_INTERFACE_ENTRY(IDish)
    COM_INTERFACE_ENTRY(ICassetteAccessory)
    COM_INTERFACE_ENTRY(IScopeAccessory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CDish()
        : m_Position(Owner(), tables::kCassettePosition, tables::kDishPositionRange),
          m_IsMounted(Owner(), tables::kCassetteIsMounted, tables::kMountedItems),
          m_DishType(Owner(), tables::kDishType, tables::kDishTypeItems)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ICASSETTEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IDISH_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT Forward() override { return Step("cDSU", +1); }
    HRESULT Reverse() override { return Step("cDSD", -1); }

    // A well from 1 to 4 stores one marker; any other number stores the same x and y for all four
    // wells. The loop stops at the first failed send, and wells written before it keep their new
    // marker.
    HRESULT MemoryMarkerPosition(LONG well, LONG x, LONG y) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IDish, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            const bool every = well < 1 || well > 4;
            HRESULT hr = S_OK;
            for (int n = 1; n <= 4 && SUCCEEDED(hr); ++n) {
                if (!every && n != well)
                    continue;
                // Well 3 has X address 14 and Y address 15, so x = 1234 is sent as
                // "cAD214,001234". The six places include a minus sign.
                hr = Send(Format("cAD2%d,%06d", MarkerAddressX(n), static_cast<int>(x)));
                if (SUCCEEDED(hr))
                    hr = Send(Format("cAD2%d,%06d", MarkerAddressX(n) + 1, static_cast<int>(y)));
            }
            return Hook(hr);
        });
    }
    // Unlike MemoryMarkerPosition, this refuses a well outside 1 to 4, since only one pair can be
    // returned. A failed exchange is reported as kBadResponse, whatever its own code was.
    HRESULT ReadMarkerPosition(LONG well, LONG* x, LONG* y) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IDish, [&] {
            if (!x || !y)
                return Hook(E_POINTER);
            if (!Linked())
                return Hook(kNoDevice);
            if (well < 1 || well > 4)
                return Hook(E_INVALIDARG);
            LONG value = 0;
            if (FAILED(GetLong(Format("rRD2%d", MarkerAddressX(static_cast<int>(well))), value)))
                return Hook(kBadResponse);
            *x = value;
            if (FAILED(GetLong(Format("rRD2%d", MarkerAddressX(static_cast<int>(well)) + 1), value)))
                return Hook(kBadResponse);
            *y = value;
            return S_OK;
        });
    }

    HRESULT AfterLink()
    {
        // A newly linked port says nothing yet about the dish, so the old state is dropped without
        // an event and without asking the controller.
        HoldValue(m_IsMounted, StatusUnknown);
        return S_OK;
    }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: DISH POSITION") == std::string::npos)
            return;
        const LONG position = StatusLineValue(line, 1);
        // 0 is also what an unreadable last character gives, so it is ignored and the last known
        // position stays.
        if (position != 0)
            ChangeValue(m_Position, position);
    }

private:
    HRESULT Step(const char* line, int delta)
    {
        return com::Fenced(GetObjectCLSID(), IID_IDish, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Read once, so that the ring step and the event below follow the same mode.
            const bool simulated = SimulationActive;
            if (simulated) {
                // The four wells form a ring.
                LONG position = m_Position.Held() + delta;
                // From well 4 a step forward gives 5, which wraps to 1; from well 1 a step back
                // gives 0, which wraps to 4.
                if (position > 4)
                    position = 1;
                if (position < 1)
                    position = 4;
                HoldValue(m_Position, position);
            }
            const HRESULT hr = Send(line);
            // With a real controller the event comes from OnStatusLine when the new position is
            // reported, so firing here is limited to simulation.
            if (simulated && SUCCEEDED(hr))
                m_Position.FireValueChanged();
            return Hook(hr);
        });
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = StatusFalse;
        LONG type = DishTypeUnknown;
        // Mounted is derived from the type: only the four-compartment dish counts. FetchDishType
        // also succeeds on a failed read, returning the held type, so the answer then rests on the
        // last known dish.
        if (SUCCEEDED(FetchDishType(&type)) && type == DishTypeFourReam)
            *value = StatusTrue;
        HoldValue(m_IsMounted, *value);
        return S_OK;
    }
    HRESULT FetchPosition(LONG* value) { return FetchHeldLong(m_Position, "rDSR", value); }
    HRESULT StorePosition(LONG position)
    {
        if (!Linked())
            return kNoDevice;
        // The simulated port answers "rDSR" with the held value, so it must be set here for
        // FetchPosition to return the new position.
        if (SimulationActive)
            HoldValue(m_Position, position);
        return Send(Format("cDSS%d", static_cast<int>(position)));
    }
    // The controller's digit is the reverse of the enumeration: 0 four wells, 1 single.
    HRESULT FetchDishType(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_DishType.Held();
        std::string reply = Format("0,%d", ReadSimulationValue("DishType", 1));
        // A failed exchange is not an error here: the caller gets the held type and S_OK.
        if (FAILED(GetString("rRAA", reply)))
            return S_OK;
        if (reply.size() > 2) {
            // The digit follows the comma: "0,0" is the four-well dish, "0,1" the single one, and
            // "0,2" would be unknown. A reply of two characters or fewer leaves the held type in
            // place.
            const LONG digit = DigitValue(reply[2]);
            *value = digit == 0 ? DishTypeFourReam : digit == 1 ? DishTypeSingle : DishTypeUnknown;
            HoldValue(m_DishType, *value);
        }
        return S_OK;
    }

    CLongMember m_Position;
    CEnumMember<EnumStatus> m_IsMounted;
    CEnumMember<EnumDishType> m_DishType;
};

} // namespace tevokmic

using tevokmic::CDish;
// The macro is given the plain class name, which the using line above makes visible at global
// scope.
OBJECT_ENTRY_AUTO(CLSID_Dish, CDish)
