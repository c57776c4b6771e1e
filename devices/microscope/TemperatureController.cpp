// The incubation temperature controller: on/off, fan speed, the chamber and water set points and
// initial set points, the time-lapse bit, the five measured temperatures, the stability flag and
// the controller's temperature log. Temperatures are tenths of a degree; on the wire they are
// decimal texts with one decimal ("37.0").
#include "AccessoryBase.h"
#include "AccessoryTables.h"

#include "framework/ServerModule.h"

#include <cmath>
#include <cstdlib>

namespace tevokmic {

namespace {

// Mask for the time-lapse flag within the register; the property itself holds 0 or 1, so both
// directions convert through this mask.
constexpr LONG kTimelapseBit = 0x10;

// A temperature text in tenths, truncated toward zero.
bool ParseTenths(std::string_view text, LONG* tenths)
{
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string copy(text);
    char* end = nullptr;
    const double degrees = std::strtod(copy.c_str(), &end);
    // An unmoved end pointer means no number was found, and tenths is then left untouched. Text
    // after the number is ignored: "37.0 C" still gives 370.
    if (end == copy.c_str())
        return false;
    *tenths = static_cast<LONG>(std::trunc(degrees * 10.0));
    return true;
}

// Builds the starting text for replies, without zero padding: 370 gives "37.0" and 95 gives "9.5".
std::string Degrees(LONG tenths) { return Format("%3.1lf", tenths / 10.0); }
// Builds the text sent in commands. The whole degrees are padded to two digits, so 370 gives
// "37.0" and 95 gives "09.5", unlike Degrees.
std::string WireTemperature(LONG tenths)
{
    return Format("%02d.%01d", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10));
}

} // namespace

// Each property keeps a held value, which serves as the last known state and as the starting
// content for the next read. Fetch methods query the controller and refresh that value, Store
// methods send commands, and OnStatusLine applies changes the device reports by itself. On/off is
// the exception: its Fetch method sends no query. Set points, measured temperatures and initial
// set points each share a helper, so their text formats are handled in one place.
class CTemperatureController
    : public CAccessory<CTemperatureController, ITemperatureController, &CLSID_TemperatureController> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.TemperatureController.1", "Corvo.TevokMic.TemperatureController",
                                  "TemperatureController Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(CTemperatureController)
    COM_INTERFACE_ENTRY(ITemperatureController)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CTemperatureController()
        : m_IsMounted(Owner(), tables::kTempIsMounted, tables::kMountedItems),
          m_IsOn(Owner(), tables::kTempIsOn, tables::kTempIsOnItems),
          m_AirConditioningTemperature(Owner(), tables::kTempAirConditioningTemperature, tables::kAirRange),
          m_HumidifierWaterTemperature(Owner(), tables::kTempHumidifierWaterTemperature, tables::kWaterRange),
          m_IsFanControl(Owner(), tables::kTempIsFanControl, tables::kFanItems),
          m_ChamberTemperatureA(Owner(), tables::kTempChamberTemperatureA, tables::kChamberARange),
          m_ChamberTemperatureB(Owner(), tables::kTempChamberTemperatureB, tables::kChamberBRange),
          m_WaterTemperature(Owner(), tables::kTempWaterTemperature, tables::kWaterTemperatureRange),
          m_OutsideTemperature(Owner(), tables::kTempOutsideTemperature, tables::kOutsideRange),
          m_MegaDirectTemperature(Owner(), tables::kTempMegaDirectTemperature, tables::kMegaDirectRange),
          m_IsTemperatureStabled(Owner(), tables::kTempIsTemperatureStabled, tables::kStabledItems),
          m_IsTimelapseMode(Owner(), tables::kTempIsTimelapseMode, tables::kTempTimelapseItems),
          m_AirConditioningInitial(Owner(), tables::kTempAirConditioningInitial, tables::kAirRange),
          m_HumidifierWaterInitial(Owner(), tables::kTempHumidifierWaterInitial, tables::kWaterRange)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ITEMPERATURECONTROLLER_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT On() override { return put__IsOn(StatusTrue); }
    // The four shortcuts go through the property setters, so they follow the same path as a client
    // that writes the property.
    HRESULT Off() override { return put__IsOn(StatusFalse); }
    HRESULT FanLow() override { return put__IsFanControl(FanSpeedLow); }
    HRESULT FanNormal() override { return put__IsFanControl(FanSpeedNormal); }

    HRESULT ReadLogCount(LONG* count) override
    {
        return com::Fenced(GetObjectCLSID(), IID_ITemperatureController, [&] {
            if (!count)
                return Hook(E_POINTER);
            if (!Linked())
                return Hook(kNoDevice);
            LONG read = 0;
            // The count is handed over before the result is returned, so the caller's variable is
            // written on failure too.
            const HRESULT hr = GetLong("rTC9", read);
            *count = read;
            return hr;
        });
    }
    HRESULT ReadLog(LONG type, LONG number, BSTR* log) override
    {
        return com::Fenced(GetObjectCLSID(), IID_ITemperatureController, [&] {
            if (!log)
                return Hook(E_POINTER);
            if (!Linked())
                return Hook(kNoDevice);
            // The starting text has the shape of a log entry: number 7 gives
            // "aTCa0007,050101000000,37.0". The request for type 1 and number 7 is "rTCa1:0007".
            std::string reply = Format("aTCa%04d,050101000000,37.0", static_cast<int>(number));
            const HRESULT hr =
                GetString(Format("rTCa%d:%04d", static_cast<int>(type), static_cast<int>(number)), reply);
            // The string is allocated only on success, and by COM convention the caller then owns
            // and frees it. On failure the output pointer is not written.
            if (SUCCEEDED(hr))
                *log = com::AllocBstr(reply);
            return hr;
        });
    }

    HRESULT AfterLink()
    {
        // Linking alone does not tell whether the unit is present, so the state starts as unknown
        // until FetchIsMounted reads it.
        HoldValue(m_IsMounted, StatusUnknown);
        return S_OK;
    }

    void OnStatusLine(const std::string& line)
    {
        // The text may stand anywhere in the line, and the first matching branch wins. A line that
        // matches none is ignored. Set points, initial set points and the time-lapse mode have no
        // branch here, so their held values change only through their own Fetch and Store methods.
        const auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
        if (has("DEVICE VALUE: TEMPERATURECONTROLLER ISON")) {
            // The status bit reads 0 while the controller runs.
            const LONG bit = StatusLineValue(line, 1);
            // The bit is inverted for the property: 0 becomes 1, 1 becomes 0, and anything else
            // becomes -1.
            ChangeValue(m_IsOn, bit == 0 ? 1 : bit == 1 ? 0 : -1);
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER ISFANCONTROL")) {
            ChangeValue(m_IsFanControl, StatusLineValue(line, 1));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER ISTEMPERATURESTABLED")) {
            ChangeValue(m_IsTemperatureStabled, StatusLineValue(line, 1));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREA")) {
            ChangeValue(m_ChamberTemperatureA, StatusLineValue(line, 7));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREB")) {
            ChangeValue(m_ChamberTemperatureB, StatusLineValue(line, 7));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE")) {
            ChangeValue(m_WaterTemperature, StatusLineValue(line, 7));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER OUTSIDETEMPERATURE")) {
            ChangeValue(m_OutsideTemperature, StatusLineValue(line, 7));
        } else if (has("DEVICE VALUE: TEMPERATURECONTROLLER MEGADIRECTTEMPERATURE")) {
            ChangeValue(m_MegaDirectTemperature, StatusLineValue(line, 7));
        }
    }

private:
    // Set points: "rTC80"/"rTC81" answer the temperature alone.
    HRESULT ReadSetPoint(const char* command, CLongMember& member, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The held set point, as text, is the starting content of the reply.
        std::string reply = Degrees(member.Held());
        const HRESULT hr = GetString(command, reply);
        if (FAILED(hr))
            return hr;
        LONG tenths = 0;
        // Three characters is the shortest full temperature, such as "9.5". A shorter or
        // non-numeric reply returns before the assignments below, so the held value and the
        // caller's output both survive a bad answer.
        if (reply.size() < 3 || !ParseTenths(reply, &tenths))
            return kBadResponse;
        HoldValue(member, tenths);
        *value = tenths;
        return S_OK;
    }
    HRESULT WriteSetPoint(const char* command, CLongMember& member, LONG tenths)
    {
        if (!Linked())
            return kNoDevice;
        // Under simulation the new set point is held at once, because ReadSetPoint builds its
        // starting reply from the held value. Otherwise the held value stays as it was until the
        // next successful read.
        if (SimulationActive)
            HoldValue(member, tenths);
        // The temperature follows the command with no separator: "cTC1" with 375 tenths becomes
        // "cTC137.5".
        return Send(command + WireTemperature(tenths));
    }
    // By channel: chamber A, chamber B, outside, water, mega direct.
    CLongMember* Measured(int channel)
    {
        // The array order is the channel number used on the wire, not the order of the fields:
        // outside is 2 and water is 3. Reordering the entries would store readings under the wrong
        // property.
        CLongMember* const members[5] = {&m_ChamberTemperatureA, &m_ChamberTemperatureB, &m_OutsideTemperature,
                                         &m_WaterTemperature, &m_MegaDirectTemperature};
        // The channel indexes the array directly, so it must be 0 to 4; the Fetch methods pass
        // these as constants.
        return members[channel];
    }
    // Measured temperatures: "rTC7n" answers the channel digit, a comma and the temperature.
    HRESULT ReadMeasured(int channel, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        CLongMember& member = *Measured(channel);
        // For channel 3 with 380 held, the starting reply is "3,38.0", the same layout the parser
        // below expects.
        std::string reply = Format("%d,", channel) + Degrees(member.Held());
        const HRESULT hr = GetString(Format("rTC7%d", channel), reply);
        if (FAILED(hr))
            return hr;
        LONG tenths = 0;
        // Five characters are the two-character prefix plus a temperature such as "9.5". The
        // length test runs first, which also keeps substr(2) within the text. "3,38.0" is cut to
        // "38.0" and gives 380.
        if (reply.size() < 5 || !ParseTenths(std::string_view(reply).substr(2), &tenths))
            return kBadResponse;
        HoldValue(member, tenths);
        *value = tenths;
        return S_OK;
    }
    // The initial set points are one register pair, "air,water". The reply is split at its comma:
    // a temperature below 10 degrees has one character fewer.
    HRESULT ReadInitial(bool water, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // Only the requested half comes from the held value; the other half is a fixed filler that
        // the parsing below discards.
        std::string reply = water ? "37.0," + Degrees(m_HumidifierWaterInitial.Held())
                                  : Degrees(m_AirConditioningInitial.Held()) + ",38.0";
        const HRESULT hr = GetString("rTPR", reply);
        if (FAILED(hr))
            return hr;
        // With "37.0,9.5" the comma is at index 4, so the air field is "37.0" (370) and the water
        // field is "9.5" (95). A reply without a comma is still accepted for air, as a whole, but
        // is a bad response for water, since there is no second field.
        const std::size_t comma = reply.find(',');
        std::string_view field(reply);
        if (water) {
            if (comma == std::string::npos)
                return kBadResponse;
            field = field.substr(comma + 1);
        } else if (comma != std::string::npos) {
            field = field.substr(0, comma);
        }
        LONG tenths = 0;
        if (field.empty() || !ParseTenths(field, &tenths))
            return kBadResponse;
        // Only the requested half is held; the other half of the reply is dropped even when it is
        // valid.
        HoldValue(water ? m_HumidifierWaterInitial : m_AirConditioningInitial, tenths);
        *value = tenths;
        return S_OK;
    }
    HRESULT WriteInitials(LONG air, LONG water)
    {
        // One command sets both values, for example "cTPS36.5,38.0". A caller that changes one
        // must therefore pass the current value of the other, or it would be overwritten.
        return Send("cTPS" + WireTemperature(air) + "," + WireTemperature(water));
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        std::string reply = "255,255";
        const HRESULT hr = GetString("rIFI", reply);
        if (FAILED(hr))
            return hr;
        *value = StatusUnknown;
        // Bit 1 of the leading number is the mounted flag: 2 gives 1, 1 gives 0, and 255 gives 1.
        // An empty reply leaves the state unknown and still counts as success.
        if (!reply.empty())
            *value = (LeadingNumber(reply) >> 1) & 1;
        HoldValue(m_IsMounted, *value);
        return S_OK;
    }
    HRESULT FetchIsOn(LONG* value)
    {
        // No command is sent here. The answer is the held state, which StoreIsOn and OnStatusLine
        // keep current.
        if (!Linked())
            return kNoDevice;
        *value = m_IsOn.Held();
        return S_OK;
    }
    HRESULT StoreIsOn(LONG on)
    {
        if (!Linked())
            return kNoDevice;
        const HRESULT hr = SendStatus("cTCS", on);
        // The state is held only once the send succeeds; as FetchIsOn relies on it, holding it
        // earlier would report a change that never went out.
        if (SUCCEEDED(hr))
            HoldValue(m_IsOn, on);
        return hr;
    }
    HRESULT FetchAirConditioningTemperature(LONG* value)
    {
        return ReadSetPoint("rTC80", m_AirConditioningTemperature, value);
    }
    HRESULT StoreAirConditioningTemperature(LONG tenths)
    {
        return WriteSetPoint("cTC1", m_AirConditioningTemperature, tenths);
    }
    HRESULT FetchHumidifierWaterTemperature(LONG* value)
    {
        return ReadSetPoint("rTC81", m_HumidifierWaterTemperature, value);
    }
    HRESULT StoreHumidifierWaterTemperature(LONG tenths)
    {
        return WriteSetPoint("cTC2", m_HumidifierWaterTemperature, tenths);
    }
    HRESULT FetchIsFanControl(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        LONG read = m_IsFanControl.Held();
        const HRESULT hr = GetLong("rTC4", read);
        if (FAILED(hr))
            return hr;
        *value = read == FanSpeedLow || read == FanSpeedNormal ? read : FanSpeedUnknown;
        // A speed other than low or normal has been turned into FanSpeedUnknown by now. That is
        // what gets held, and the read still succeeds.
        HoldValue(m_IsFanControl, *value);
        return S_OK;
    }
    HRESULT StoreIsFanControl(LONG fan)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            HoldValue(m_IsFanControl, fan);
        if (fan != FanSpeedLow && fan != FanSpeedNormal)
            return kDeviceInvalidArg;
        return SendLong("cTC3", fan);
    }
    // The number passed by these five methods is the channel digit of the "rTC7n" query and must
    // match the order in Measured.
    HRESULT FetchChamberTemperatureA(LONG* value) { return ReadMeasured(0, value); }
    HRESULT FetchChamberTemperatureB(LONG* value) { return ReadMeasured(1, value); }
    HRESULT FetchOutsideTemperature(LONG* value) { return ReadMeasured(2, value); }
    HRESULT FetchWaterTemperature(LONG* value) { return ReadMeasured(3, value); }
    HRESULT FetchMegaDirectTemperature(LONG* value) { return ReadMeasured(4, value); }
    // "rSNR" answers three hexadecimal words; bits 1 and 2 of the first flag an unstable
    // temperature. A failed read keeps the last state.
    HRESULT FetchIsTemperatureStabled(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_IsTemperatureStabled.Held();
        // A simulation value "Stable" of 0 builds "ffff,0000,0000", whose bits read as unstable.
        // Other values build "0000,0000,0000", which reads as stable.
        std::string reply = Format("%04x,0000,0000", ReadSimulationValue("Stable", 1) == 0 ? 0xFFFF : 0);
        if (FAILED(GetString("rSNR", reply)))
            return S_OK;
        // The first word needs four characters; a shorter reply keeps the held state, already
        // copied to the output.
        if (reply.size() > 3) {
            // The mask 6 covers bits 1 and 2, and either one is enough: "0004" gives 0 (unstable),
            // while "0001" gives 1 because bit 0 is not looked at.
            const unsigned long flags = std::strtoul(reply.substr(0, 4).c_str(), nullptr, 16);
            *value = (flags & 6) ? 0 : 1;
            HoldValue(m_IsTemperatureStabled, *value);
        }
        return S_OK;
    }
    // The time-lapse mode is bit 4 of the controller register "LEB".
    HRESULT FetchIsTimelapseMode(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The held 0 or 1 is turned back into a register image, because the result is tested with
        // the bit mask rather than read as a flag.
        LONG read = m_IsTimelapseMode.Held() != 0 ? kTimelapseBit : 0;
        const HRESULT hr = GetLong("rLEB", read);
        if (FAILED(hr))
            return hr;
        *value = (read & kTimelapseBit) ? 1 : 0;
        HoldValue(m_IsTimelapseMode, *value);
        return S_OK;
    }
    HRESULT StoreIsTimelapseMode(LONG mode)
    {
        if (!Linked())
            return kNoDevice;
        // Held before the register read, because under simulation FetchIsTimelapseMode starts from
        // this value.
        if (SimulationActive)
            HoldValue(m_IsTimelapseMode, mode);
        // The register carries other bits, so it is read first and only the time-lapse bit is
        // changed. A failed read returns before the write; continuing with 0 would clear the other
        // bits.
        LONG reg = 0;
        const HRESULT hr = GetLong("rLEB", reg);
        if (FAILED(hr))
            return hr;
        // Only the low byte is written back. A reading of 0x123 becomes 0x23; mode 1 then sends
        // 0x33, and any other mode clears bit 4 and sends 0x23. The read uses "rLEB" and the write
        // "cLEA".
        reg &= 0xFF;
        reg = mode == 1 ? (reg | kTimelapseBit) : (reg & ~kTimelapseBit);
        return SendLong("cLEA", reg);
    }
    HRESULT FetchAirConditioningInitial(LONG* value) { return ReadInitial(false, value); }
    HRESULT FetchHumidifierWaterInitial(LONG* value) { return ReadInitial(true, value); }
    HRESULT StoreAirConditioningInitial(LONG air)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            HoldValue(m_AirConditioningInitial, air);
        // The water half is read from the controller so that the joint write keeps it. With air
        // 365 and a reply of "37.0,38.0", the command is "cTPS36.5,38.0". If the read fails,
        // nothing is sent.
        LONG water = 0;
        if (const HRESULT hr = ReadInitial(true, &water); FAILED(hr))
            return hr;
        return WriteInitials(air, water);
    }
    HRESULT StoreHumidifierWaterInitial(LONG water)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            HoldValue(m_HumidifierWaterInitial, water);
        // The mirror case: the air half is read and sent back unchanged beside the new water
        // value. ReadInitial also refreshes the held air value on the way.
        LONG air = 0;
        if (const HRESULT hr = ReadInitial(false, &air); FAILED(hr))
            return hr;
        return WriteInitials(air, water);
    }

    CEnumMember<EnumStatus> m_IsMounted;
    // For this property the held value is the only source FetchIsOn has, so each path that learns
    // of a change must update it.
    CEnumMember<EnumStatus> m_IsOn;
    // This and the other CLongMember fields hold tenths of a degree; conversion to and from text
    // happens only in the read and write helpers.
    CLongMember m_AirConditioningTemperature;
    CLongMember m_HumidifierWaterTemperature;
    CEnumMember<EnumFanSpeed> m_IsFanControl;
    CLongMember m_ChamberTemperatureA;
    CLongMember m_ChamberTemperatureB;
    CLongMember m_WaterTemperature;
    CLongMember m_OutsideTemperature;
    CLongMember m_MegaDirectTemperature;
    CEnumMember<EnumStatus> m_IsTemperatureStabled;
    CEnumMember<EnumStatus> m_IsTimelapseMode;
    // These two mirror one register pair on the controller, so storing either one involves reading
    // the other.
    CLongMember m_AirConditioningInitial;
    CLongMember m_HumidifierWaterInitial;
};

} // namespace tevokmic

using tevokmic::CTemperatureController;
// Adds the class to ATL's object map, from which the module creates its class factory; without the
// entry clients could not create the object by its CLSID.
OBJECT_ENTRY_AUTO(CLSID_TemperatureController, CTemperatureController)
