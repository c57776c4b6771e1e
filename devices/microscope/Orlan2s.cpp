// The stand: the one object the main program creates in the microscope server. It binds itself
// to a controller port, hands out the ten accessories (each created on first use), routes the
// port's status lines to the accessory they name and sends the stand-level commands.
#include "AccessoryBase.h"
#include "AccessoryTables.h"
#include "tevokmic/TevokMicStand.h"

#include "win/Clock.h"
#include "win/ThreadSafety.h"

#include <array>

namespace tevokmic {

namespace {

// The accessory words of the status lines, in the order lines are offered to the accessories.
enum AccessorySlot {
    // The values index both kAccessories and the stand's array of accessories, and status lines
    // are tried in this order.
    SlotXYDrive,
    SlotNosepiece,
    SlotDish,
    SlotLamp,
    SlotZDrive,
    SlotFilterBlockCassette,
    SlotPresets,
    SlotFiberIlluminations,
    SlotTemperatureController,
    SlotErgoController,
    // Sizes the tables, so it has to stay last. A new slot also needs a row in kAccessories and an
    // entry in kLinkOrder.
    SlotCount
};

// What the stand needs to create an accessory and to recognise its lines. There are two words
// because the filter block is called FILTERBLOCK in status lines but FILTERBLOCKCASSETTE in value
// lines.
struct AccessoryKind {
    const CLSID* clsid;
    // Accessory asks for this interface and keeps the result as an _ITevokLink pointer, so the
    // interface must derive from _ITevokLink.
    const IID* iid;
    const char* statusWord; // "DEVICE STATUS: <word> CHANGED"
    const char* valueWord; // "DEVICE VALUE: <word>"
};

// Indexed by slot, so the rows have to stand in the order of the enum.
constexpr AccessoryKind kAccessories[SlotCount] = {
    {&CLSID_XYDrive, &IID_IXYDrive, "XYDRIVE", "XYDRIVE"},
    {&CLSID_Nosepiece, &IID_INosepiece, "NOSEPIECE", "NOSEPIECE"},
    {&CLSID_Dish, &IID_IDish, "DISH", "DISH"},
    {&CLSID_Lamp, &IID_ILamp, "LAMP", "LAMP"},
    {&CLSID_ZDrive, &IID_IZDrive, "ZDRIVE", "ZDRIVE"},
    {&CLSID_FilterBlockCassette, &IID_IFilterBlockCassette, "FILTERBLOCK", "FILTERBLOCKCASSETTE"},
    {&CLSID_Presets, &IID_IPresets, "PRESETS", "PRESETS"},
    {&CLSID_FiberIlluminations, &IID_IFiberIlluminations, "FIBERILLUMINATIONS", "FIBERILLUMINATIONS"},
    {&CLSID_TemperatureController, &IID_ITemperatureController, "TEMPERATURECONTROLLER", "TEMPERATURECONTROLLER"},
    {&CLSID_ErgoController, &IID_IErgoController, "ERGOCONTROLLER", "ERGOCONTROLLER"},
};

// The order in which a new port is handed to the existing accessories.
constexpr AccessorySlot kLinkOrder[SlotCount] = {
    SlotNosepiece,          SlotFilterBlockCassette,   SlotXYDrive,        SlotZDrive, SlotLamp, SlotPresets,
    SlotFiberIlluminations, SlotTemperatureController, SlotErgoController, SlotDish};

// One bit per weekday in hexadecimal, indexed by SYSTEMTIME's day number: Sunday 0 gives "01",
// Wednesday 3 gives "08", Saturday 6 gives "40".
const char* const kDayMasks[7] = {"01", "02", "04", "08", "10", "20", "40"};

} // namespace

// The text of a batch move: "MGO" and twelve fields, eleven commas always written.
std::string BatchControlText(LONG mask, LONG x, LONG y, LONG z, LONG nosepiece, LONG filter, LONG lamp, LONG nd,
                             LONG fan, LONG dish)
{
    // The stage counts as moving when either axis is selected.
    const bool xy = mask & (BatchControlX | BatchControlY);
    const bool move = mask & (BatchControlX | BatchControlY | BatchControlZ);
    // An unselected field becomes an empty string, while its comma is still written, so the later
    // fields keep their places.
    auto field = [](bool on, LONG value) { return on ? std::to_string(value) : std::string(); };
    std::string text = "MGO";
    text += field(mask & BatchControlX, x) + ",";
    text += field(mask & BatchControlY, y) + ",";
    // This constant accompanies a stage move even if just one axis is given.
    text += field(xy, 7) + ",";
    text += field(mask & BatchControlZ, z) + ",";
    text += field(mask & BatchControlZ, 8) + ",";
    text += ",";
    // A selected value outside its range is left empty, as if its mask bit were not set; the
    // fields up to the fan work the same way.
    text += field((mask & BatchControlNosepiece) && nosepiece >= 1 && nosepiece <= 3, nosepiece) + ",";
    text += field((mask & BatchControlFilter) && filter >= 1 && filter <= 3, filter) + ",";
    text += field((mask & BatchControlLamp) && lamp >= 0 && lamp <= 255, lamp) + ",";
    // The ND position is sent as the wire number: 2 is written as 5.
    text += field((mask & BatchControlND) && nd >= 1 && nd <= 6, 7 - nd) + ",";
    text += field((mask & BatchControlTemperatureFan) && (fan == 1 || fan == 2), fan) + ",";
    // The dish has no mask bit: it is marked when an axis moves and the dish number is positive. X
    // and Y selected with 1000, 2000 and dish 1 give "MGO1000,2000,7,,,,,,,,,1".
    text += field(move && dish > 0, 1);
    return text;
}

// The text of an initial move: the nosepiece and filter fields always written, 1 when out of range.
std::string InitialControlText(LONG mask, LONG x, LONG y, LONG z, LONG nosepiece, LONG filter)
{
    const bool xy = mask & (BatchControlX | BatchControlY);
    auto field = [](bool on, LONG value) { return on ? std::to_string(value) : std::string(); };
    // Unlike in a batch move, a value outside 1..3 is replaced by 1 and not left out.
    auto position = [](LONG value) { return value >= 1 && value <= 3 ? value : 1; };
    std::string text = "IGO";
    text += field(mask & BatchControlX, x) + ",";
    text += field(mask & BatchControlY, y) + ",";
    text += field(xy, 7) + ",";
    text += field(mask & BatchControlZ, z) + ",";
    text += field(mask & BatchControlZ, 8) + ",";
    text += ",";
    // Written whatever the mask says. Z alone at 500 with nosepiece 2 and filter 9 gives
    // "IGO,,,500,8,,2,1".
    text += std::to_string(position(nosepiece)) + ",";
    text += std::to_string(position(filter));
    return text;
}

// "RTS2:" date, day-of-week mask, time.
std::string ClockText(const SYSTEMTIME& t)
{
    // The remainder by 100 gives a two-digit year, and the one by 7 keeps the index inside the
    // mask table.
    return Format("cRTS2:%02d%02d%02d%s,%02d%02d%02d", t.wYear % 100, t.wMonth, t.wDay, kDayMasks[t.wDayOfWeek % 7],
                  t.wHour, t.wMinute, t.wSecond);
}

// Ties the microscope together for the client: it chooses a controller port, creates accessories
// on demand and passes the port on to them. Commands check for a port first and answer kNoDevice
// without one; simple ones then send one line, and queries preset the answer with text in the form
// of a real reply. Status lines come in through _OnStatusChanged, which offers them to the named
// accessories and then to the stand's own properties. m_lock covers the port list and the
// accessory slots, and is released before an accessory is linked or told something.
class COrlan2s : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<COrlan2s, &CLSID_Orlan2s>,
                 public ISupportErrorInfoImpl<&IID_IOrlan2s>,
                 public ITevokClientImpl<COrlan2s, IOrlan2s, MicBinding> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Orlan2s.1", "Corvo.TevokMic.Orlan2s", "Orlan2s Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(COrlan2s)
    COM_INTERFACE_ENTRY(IOrlan2s)
    COM_INTERFACE_ENTRY(ITevokClient)
    COM_INTERFACE_ENTRY(_ITevokLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    COrlan2s()
        : m_IsGlassHeater(Owner(), tables::kStandIsGlassHeater, tables::kStandGlassHeaterItems),
          m_IsChamberCoverOpened(Owner(), tables::kStandIsChamberCoverOpened, tables::kStandCoverItems),
          m_IsFilterCoverOpened(Owner(), tables::kStandIsFilterCoverOpened, tables::kStandCoverItems),
          m_ErrorInfo(Owner(), tables::kStandErrorInfo, tables::kStandErrorInfoItems),
          m_IsTimelapseMode(Owner(), tables::kStandIsTimelapseMode, tables::kStandTimelapseItems),
          m_RepositionCount(Owner(), tables::kStandRepositionCount, tables::kStandRepositionRange)
    { }

    ~COrlan2s() override
    {
        // The accessories go before the port list, the dish first.
        win::LockGuard lock(m_lock);
        // Runs through the link order backwards, so what was linked last is released first.
        for (int slot = SlotCount - 1; slot >= 0; --slot)
            m_accessories[kLinkOrder[slot]].Release();
        m_devices.Release();
    }

    // The port list, and the port its choice gives.
    HRESULT FinalConstruct()
    {
        CComPtr<IOrlan2sDevices> devices;
        const HRESULT hr = devices.CoCreateInstance(CLSID_Orlan2sDevices);
        if (FAILED(hr))
            return hr;
        {
            // The block ends the lock before a port is chosen, because that calls into other
            // objects.
            win::LockGuard lock(m_lock);
            m_devices = devices;
        }
        CComPtr<IOrlan2sDevice> port;
        // The result is not checked: the stand can be created without a usable port, and a later
        // get_Device tries again.
        get_Device(&port);
        return S_OK;
    }

    // These rows supply the property methods such as put__IsGlassHeater; their typed handlers are
    // the Fetch and Store methods near the end of the class.
    IORLAN2S_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        // Keeps the text in m_statusText as well as reporting it under the stand's own class and
        // interface.
        return MicReportError(code, text, m_statusText, CLSID_Orlan2s, IID_IOrlan2s);
    }

    // ---- Port -------------------------------------------------------------------------------------
    HRESULT get_Device(IOrlan2sDevice** out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            *out = nullptr;
            // A port is chosen when none is set; afterwards the same one is handed out until
            // put_Device changes it.
            if (!m_pDevice) {
                CComPtr<IOrlan2sDevices> devices = Devices();
                if (!devices)
                    return Hook(InternalDeviceError(deverr::ERROR_NODEVICES));
                LONG count = 0;
                if (HRESULT hr = devices->get_Count(&count); FAILED(hr))
                    return Hook(hr);
                // An empty list is no error: the call succeeds and *out stays null.
                if (count == 0)
                    return S_OK;
                // The last controller when it answers, else the simulated one.
                CComPtr<IOrlan2sDevice> port;
                // With three ports item 2 is tried first and item 0 is the fallback. With a single
                // port that one is taken without asking whether it is available.
                if (HRESULT hr = devices->get_Item(count - 1, &port); FAILED(hr))
                    return Hook(hr);
                if (count > 1) {
                    // Starts at 0, so a query that fails without writing counts as not available.
                    LONG available = 0;
                    port->get_IsAvailable(&available);
                    if (!available) {
                        // Emptied first, because ATL's CComPtr expects to be null when its address
                        // is passed for output.
                        port.Release();
                        if (HRESULT hr = devices->get_Item(0, &port); FAILED(hr))
                            return Hook(hr);
                    }
                }
                // Returned without Hook, since put_Device has already reported its own failure.
                if (HRESULT hr = put_Device(port); FAILED(hr))
                    return hr;
            }
            if (!m_pDevice)
                return S_OK;
            // QueryInterface adds the reference that the caller has to release.
            return Hook(m_pDevice->QueryInterface(IID_IOrlan2sDevice, reinterpret_cast<void**>(out)));
        });
    }
    HRESULT put_Device(IOrlan2sDevice* port) override
    {
        return Fence([&] {
            ITevokDevice* device = port;
            // Setting the current port again does nothing, so the accessories are not linked a
            // second time.
            if (device == m_pDevice)
                return S_OK;
            // The stand itself is bound first; if that fails, no accessory has been given the new
            // port.
            if (HRESULT hr = put__Device(device); FAILED(hr))
                return hr;
            LONG enabled = 0;
            IsControllerEnabled(TevokMicController, &enabled);
            for (AccessorySlot slot : kLinkOrder) {
                // Existing, not Accessory: a change of port must not create accessories. Those
                // made later receive the current port when they are created.
                CComPtr<_ITevokLink> accessory = Existing(slot);
                if (!accessory)
                    continue;
                // The first failure ends the loop, so accessories later in the order keep their
                // former port.
                if (HRESULT hr = accessory->put__Device(device); FAILED(hr))
                    return hr;
            }
            return S_OK;
        });
    }
    HRESULT get_Devices(IOrlan2sDevices** out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            // Works on a counted copy, so the list stays alive after the lock is released; Detach
            // then hands that reference to the caller.
            CComPtr<IOrlan2sDevices> devices = Devices();
            if (!devices)
                return Hook(kNoDevice);
            *out = devices.Detach();
            return S_OK;
        });
    }

    // ---- Accessors --------------------------------------------------------------------------------
#define TEVOKMIC_ACCESSOR(Name, Slot)                                              \
    HRESULT get_##Name(I##Name** out) override { return GetAccessory(Slot, out); } \
    HRESULT put_##Name(I##Name* accessory) override { return SetAccessory(Slot, accessory); }
    // Each row defines a getter and a setter. The getter creates the accessory on first use; the
    // setter replaces the object in the slot.
    TEVOKMIC_ACCESSOR(Nosepiece, SlotNosepiece)
    TEVOKMIC_ACCESSOR(Dish, SlotDish)
    TEVOKMIC_ACCESSOR(FilterBlockCassette, SlotFilterBlockCassette)
    TEVOKMIC_ACCESSOR(ZDrive, SlotZDrive)
    TEVOKMIC_ACCESSOR(XYDrive, SlotXYDrive)
    TEVOKMIC_ACCESSOR(Lamp, SlotLamp)
    TEVOKMIC_ACCESSOR(Presets, SlotPresets)
    TEVOKMIC_ACCESSOR(FiberIlluminations, SlotFiberIlluminations)
    TEVOKMIC_ACCESSOR(TemperatureController, SlotTemperatureController)
    TEVOKMIC_ACCESSOR(ErgoController, SlotErgoController)
#undef TEVOKMIC_ACCESSOR

    // ---- Stand commands ---------------------------------------------------------------------------
    HRESULT EnableBuzzer(LONG controller) override { return Buzzer(controller, 1); }
    HRESULT DisableBuzzer(LONG controller) override { return Buzzer(controller, 0); }
    HRESULT ReadVersion(LONG controller, BSTR* out) override
    {
        // At least 7 characters are required and 5 handed out, so "0:vDEMO" yields "vDEMO".
        return ReadControllerText(controller, out, "rVEN%d", "0:vDEMO", 7, 5);
    }
    HRESULT ReadCheckSum(LONG controller, BSTR* out) override
    {
        // Here 6 and 4 are used: "0:FFFF" yields "FFFF".
        return ReadControllerText(controller, out, "rSUM%d", "0:FFFF", 6, 4);
    }
    HRESULT IsBuzzerEnabled(LONG controller, LONG* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            if (!Port())
                return Hook(kNoDevice);
            // The buzzer exists for these two controllers; another number is refused before a line
            // is sent.
            if (controller != TevokMicController && controller != ErgoController)
                return Hook(E_INVALIDARG);
            *out = StatusUnknown;
            // The preset answer has the controller, a colon and the state, and reads as enabled.
            std::string answer = "1:1";
            if (HRESULT hr = PortGetString(Port(), Format("rWBR%d", static_cast<int>(controller)), answer); FAILED(hr))
                return Hook(hr);
            // The state begins at the third character, so a shorter answer holds none and the
            // substr below would have nothing to read.
            if (answer.size() < 3)
                return Hook(kBadResponse);
            const LONG state = LeadingNumber(std::string_view(answer).substr(2));
            if (state != 0 && state != 1)
                return Hook(kBadResponse);
            *out = state == 1 ? StatusTrue : StatusFalse;
            return S_OK;
        });
    }
    HRESULT ResetFirmwareLog(LONG controller) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // Unlike the buzzer, the firmware log is addressed by the numbers 0 to 2.
            if (controller < 0 || controller > 2)
                return Hook(E_INVALIDARG);
            return Hook(PortSendLong(Port(), "cELA", controller));
        });
    }
    HRESULT ReadFirmwareLog(LONG controller, LONG number, BSTR* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            if (!Port())
                return Hook(kNoDevice);
            if (controller < 0 || controller > 2)
                return E_INVALIDARG;
            // Preset with a sample log entry for the requested controller; a real answer takes its
            // place.
            std::string answer = Format("aELB%d:[64-4d2],oXYA,0,5,07,1000,500,500", static_cast<int>(controller));
            const HRESULT hr = PortGetString(
                Port(), Format("rELB%d:%d", static_cast<int>(controller), static_cast<int>(number)), answer);
            if (FAILED(hr))
                return Hook(hr);
            *out = com::AllocBstr(answer);
            return S_OK;
        });
    }
    HRESULT IsControllerEnabled(LONG controller, LONG* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            if (!Port())
                return Hook(kNoDevice);
            *out = StatusUnknown;
            // With this preset each of the four attachment bits tested below is set.
            std::string answer = "255,255";
            if (HRESULT hr = PortGetString(Port(), "rIFI", answer); FAILED(hr))
                return Hook(hr);
            // An empty answer says nothing about the units, so the call succeeds with the state
            // unknown.
            if (answer.empty())
                return S_OK;
            const LONG attached = LeadingNumber(answer);
            // The units are bits of the first number. If it is 5 (binary 0101), controller 1 and
            // ErgoController are attached, while controller 2 and CO2Mixture are not.
            switch (controller) {
            // No bit is needed for the main controller: it has just answered.
            case TevokMicController: *out = StatusTrue; break;
            case 1: *out = attached & 1; break;
            case 2: *out = (attached >> 1) & 1; break;
            case CO2Mixture: *out = (attached >> 3) & 1; break;
            case ErgoController: *out = (attached >> 2) & 1; break;
            // An unknown number gets 0 as well as an error, so the value is defined for callers
            // that look at it.
            default: *out = 0; return Hook(kNoAccessory);
            }
            return S_OK;
        });
    }
    HRESULT SendData(BSTR command) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // Passes the caller's text to the port unchanged, with none of the formatting or
            // checks of the other commands.
            return Hook(Port()->SendStringData(nullptr, command, nullptr));
        });
    }
    HRESULT GetData(BSTR command, BSTR* out) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            return Hook(Port()->GetStringData(nullptr, command, out));
        });
    }
    // Uses the property, so the held state changes along with the command.
    HRESULT GlassHeaterOn() override { return put__IsGlassHeater(StatusTrue); }
    HRESULT GlassHeaterOff() override { return put__IsGlassHeater(StatusFalse); }

    HRESULT BatchControl(LONG mask, LONG x, LONG y, LONG z, LONG nosepiece, LONG filter, LONG lamp, LONG nd, LONG fan,
                         LONG dish) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // Comes before the send, so the simulated drives already report their targets when the
            // command returns.
            SimulateMove(mask, x, y, z);
            return Hook(PortSend(Port(), BatchControlText(mask, x, y, z, nosepiece, filter, lamp, nd, fan, dish)));
        });
    }
    HRESULT InitialControl(LONG mask, LONG x, LONG y, LONG z, LONG nosepiece, LONG filter, LONG) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // As in BatchControl, the axes are simulated; the nosepiece and filter go into the
            // command alone.
            SimulateMove(mask, x, y, z);
            return Hook(PortSend(Port(), InitialControlText(mask, x, y, z, nosepiece, filter)));
        });
    }
    HRESULT AdjustClock() override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            SYSTEMTIME now{};
            // The controller clock is set to the computer's local time, not to UTC.
            GetLocalTime(&now);
            return Hook(PortSend(Port(), ClockText(now)));
        });
    }
    // Ph low, middle, high as given; the six FL values as the controller keeps them, 7 - n.
    HRESULT ReadInitialValue(LONG* phLow, LONG* phMiddle, LONG* phHigh, LONG* fl1Low, LONG* fl1Middle, LONG* fl1High,
                             LONG* fl2Low, LONG* fl2Middle, LONG* fl2High) override
    {
        return Fence([&] {
            // Collects the nine pointers in the order of the reply, so one index serves both.
            LONG* const out[9] = {phLow, phMiddle, phHigh, fl1Low, fl1Middle, fl1High, fl2Low, fl2Middle, fl2High};
            // The pointers are checked before the query, so a missing one costs no exchange and
            // leaves no output half written.
            for (LONG* p : out)
                if (!p)
                    return Hook(E_POINTER);
            if (!Port())
                return Hook(kNoDevice);
            std::string answer = "80,100,120,6,5,4,6,5,4";
            if (HRESULT hr = PortGetString(Port(), "rIS2", answer); FAILED(hr))
                return Hook(hr);
            // Parsed into a local array first; the caller's variables are written once nine fields
            // are known to be there.
            std::array<LONG, 9> values{};
            std::size_t start = 0;
            int fields = 0;
            for (; fields < 9; ++fields) {
                const std::size_t comma = answer.find(',', start);
                // Without a further comma the length is larger than what remains, and substr cuts
                // it to the end of the text.
                values[fields] = LeadingNumber(std::string_view(answer).substr(start, comma - start));
                if (comma == std::string::npos) {
                    // The break skips the loop's own increment, so the last field is counted here:
                    // a ninth field without a comma after it gives 9.
                    ++fields;
                    break;
                }
                start = comma + 1;
            }
            // "80,100" ends with 2 fields and is refused, while text after a ninth comma is
            // ignored.
            if (fields < 9)
                return Hook(kBadResponse);
            // The Ph values are copied, the others turned round: 6, 5, 4 in the reply reach the
            // caller as 1, 2, 3.
            for (int i = 0; i < 9; ++i)
                *out[i] = i < 3 ? values[i] : 7 - values[i];
            return S_OK;
        });
    }
    HRESULT MemorizeInitialValue(LONG phLow, LONG phMiddle, LONG phHigh, LONG fl1Low, LONG fl1Middle, LONG fl1High,
                                 LONG fl2Low, LONG fl2Middle, LONG fl2High) override
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // The reverse of ReadInitialValue: Ph values go out as they are, and an FL value of 1
            // is sent as 6.
            const std::string line =
                Format("cIS1%d,%d,%d,%d,%d,%d,%d,%d,%d", static_cast<int>(phLow), static_cast<int>(phMiddle),
                       static_cast<int>(phHigh), static_cast<int>(7 - fl1Low), static_cast<int>(7 - fl1Middle),
                       static_cast<int>(7 - fl1High), static_cast<int>(7 - fl2Low), static_cast<int>(7 - fl2Middle),
                       static_cast<int>(7 - fl2High));
            return Hook(PortSend(Port(), line));
        });
    }
    HRESULT Repositioning() override { return Command("cIS5"); }
    HRESULT MemoryEEPRom() override { return Command("cEPW"); }
    HRESULT StartCapture() override { return Command("cFM11"); }

    // ---- Status lines -----------------------------------------------------------------------------
    HRESULT _OnStatusChanged(BSTR line) override
    {
        return Fence([&] {
            // Converted once for the comparisons; the accessories receive the original BSTR.
            const std::string text = LineText(line);
            HRESULT result = S_OK;
            for (int slot = 0; slot < SlotCount; ++slot) {
                const AccessoryKind& kind = kAccessories[slot];
                // A status line has to match as a whole, while a value line needs just the word
                // somewhere in it because the property and value follow.
                const bool named = text == std::string("DEVICE STATUS: ") + kind.statusWord + " CHANGED" ||
                    text.find(std::string("DEVICE VALUE: ") + kind.valueWord) != std::string::npos;
                if (!named)
                    continue;
                // An accessory not yet used is created here, so that the first report about it is
                // not lost. If that fails, the line is passed over for this slot.
                CComPtr<_ITevokLink> accessory = Accessory(static_cast<AccessorySlot>(slot));
                if (!accessory)
                    continue;
                result = accessory->_OnStatusChanged(line);
                // A failure stops the offering to later slots, but the stand still handles the
                // line below and the failure is returned.
                if (FAILED(result))
                    break;
            }
            OnStandLine(text);
            return Hook(result);
        });
    }

private:
    template <class F> HRESULT Fence(F&& f) { return com::Fenced(CLSID_Orlan2s, IID_IOrlan2s, std::forward<F>(f)); }
    // Runs a result through ReportError without extra text and returns what that gives.
    HRESULT Hook(HRESULT code) { return ReportError(code, std::string()); }
    // Several bases lead to IDispatch, so the cast names IOrlan2s to pick one unambiguously.
    IDispatch* Owner() { return static_cast<IDispatch*>(static_cast<IOrlan2s*>(this)); }
    ITevokDevice* Port() const { return m_pDevice; }
    // Returns a counted copy taken under the lock, so callers can use the list without holding it.
    CComPtr<IOrlan2sDevices> Devices()
    {
        win::LockGuard lock(m_lock);
        return m_devices;
    }

    CComPtr<_ITevokLink> Existing(AccessorySlot slot)
    {
        // The same pattern: the copy keeps the accessory alive even if another thread empties the
        // slot.
        win::LockGuard lock(m_lock);
        return m_accessories[slot];
    }
    // The accessory of a slot, created and linked on first use.
    CComPtr<_ITevokLink> Accessory(AccessorySlot slot, HRESULT* linked = nullptr)
    {
        // The usual path; `linked` is left as the caller set it, because no linking takes place.
        if (CComPtr<_ITevokLink> existing = Existing(slot))
            return existing;
        // Created outside the lock, so a slow creation does not block other users of the slots.
        CComPtr<IUnknown> created;
        if (FAILED(created.CoCreateInstance(*kAccessories[slot].clsid)))
            return nullptr;
        CComPtr<_ITevokLink> link;
        if (FAILED(created->QueryInterface(*kAccessories[slot].iid, reinterpret_cast<void**>(&link))))
            return nullptr;
        {
            // Another thread may have made one meanwhile: the first stored stays.
            win::LockGuard lock(m_lock);
            // The object made here is dropped on return, and both threads end up with the same
            // accessory.
            if (m_accessories[slot])
                return m_accessories[slot];
            m_accessories[slot] = link;
        }
        // Linked after the lock is released, because linking talks to the controller. The port may
        // be null if none is set yet.
        const HRESULT hr = link->put__Device(Port());
        if (linked)
            *linked = hr;
        return link;
    }
    template <class Itf> HRESULT GetAccessory(AccessorySlot slot, Itf** out)
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            *out = nullptr;
            // Starts as success because Accessory writes it only for an object it has just linked.
            HRESULT linked = S_OK;
            CComPtr<_ITevokLink> link = Accessory(slot, &linked);
            if (!link)
                return Hook(E_FAIL);
            // The accessory exists but could not be linked: the caller gets the link's error and a
            // null pointer.
            if (FAILED(linked))
                return Hook(linked);
            return link->QueryInterface(*kAccessories[slot].iid, reinterpret_cast<void**>(out));
        });
    }
    template <class Itf> HRESULT SetAccessory(AccessorySlot slot, Itf* accessory)
    {
        return Fence([&] {
            win::LockGuard lock(m_lock);
            // The given object is stored without being handed the current port. Null empties the
            // slot, and the next use then creates a new accessory.
            m_accessories[slot] = accessory;
            return S_OK;
        });
    }

    // On the simulated controller the stage and focus report their targets at once.
    void SimulateMove(LONG mask, LONG x, LONG y, LONG z)
    {
        // A real controller reports the moves itself.
        if (!SimulationActive)
            return;
        // Sends the position as an ordinary status line, so simulation goes through the same
        // handling as a real report.
        auto tell = [&](AccessorySlot slot, const std::string& line) {
            if (CComPtr<_ITevokLink> accessory = Accessory(slot)) {
                BSTR text = com::AllocBstr(line);
                accessory->_OnStatusChanged(text);
                // The callee does not take over an input BSTR, so it is freed here.
                SysFreeString(text);
            }
        };
        // Each selected axis is reported separately, with zeros in front: 1500 becomes "0001500"
        // for the stage.
        if (mask & BatchControlX)
            tell(SlotXYDrive, Format("DEVICE VALUE: XYDRIVE XPOSITION %07d", static_cast<int>(x)));
        if (mask & BatchControlY)
            tell(SlotXYDrive, Format("DEVICE VALUE: XYDRIVE YPOSITION %07d", static_cast<int>(y)));
        // The focus line has eight digits where the stage lines have seven.
        if (mask & BatchControlZ)
            tell(SlotZDrive, Format("DEVICE VALUE: ZDRIVE ZPOSITION %08d", static_cast<int>(z)));
    }

    // The stand's own lines; a cover's status bit reads 1 while it is closed.
    void OnStandLine(const std::string& text)
    {
        const LONG last = StatusLineValue(text, 1);
        const auto cover = [&](LONG bit) -> LONG { return bit == 0 ? 1 : bit == 1 ? 0 : -1; };
        if (text.find("DEVICE VALUE: ORLAN2S ERRORINFO") != std::string::npos)
            ChangeValue(m_ErrorInfo, last);
        else if (text.find("DEVICE VALUE: ORLAN2S ISGLASSHEATER") != std::string::npos)
            ChangeValue(m_IsGlassHeater, last);
        else if (text.find("DEVICE VALUE: ORLAN2S ISCHAMBERCOVEROPENED") != std::string::npos)
            ChangeValue(m_IsChamberCoverOpened, cover(last));
        else if (text.find("DEVICE VALUE: ORLAN2S ISFILTERCOVEROPENED") != std::string::npos)
            ChangeValue(m_IsFilterCoverOpened, cover(last));
    }

    // The common path for commands without arguments.
    HRESULT Command(const char* line)
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            return Hook(PortSend(Port(), line));
        });
    }
    HRESULT Buzzer(LONG controller, int on)
    {
        return Fence([&] {
            if (!Port())
                return Hook(kNoDevice);
            // The same two controllers as in IsBuzzerEnabled.
            if (controller != TevokMicController && controller != ErgoController)
                return Hook(E_INVALIDARG);
            return Hook(PortSend(Port(), Format("cWBS%d:%d", static_cast<int>(controller), on)));
        });
    }
    // "r...%d" answers "n:" and the text; `length` characters from the third are handed out.
    HRESULT ReadControllerText(LONG controller, BSTR* out, const char* command, const char* fallback,
                               std::size_t minimum, std::size_t length)
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            if (!Port())
                return Hook(kNoDevice);
            // Wider than the buzzer's choice: 0, 1 and 2 are accepted as well as ErgoController.
            if (controller != 0 && controller != 1 && controller != 2 && controller != ErgoController)
                return Hook(E_INVALIDARG);
            std::string answer = fallback;
            if (HRESULT hr = PortGetString(Port(), Format(command, static_cast<int>(controller)), answer); FAILED(hr))
                return Hook(hr);
            // Guarantees that the characters cut out below are there; a longer answer is cut to
            // `length`.
            if (answer.size() < minimum)
                return Hook(kBadResponse);
            *out = com::AllocBstr(answer.substr(2, length));
            return S_OK;
        });
    }

    // Typed handlers of the property rows.
    HRESULT FetchIsGlassHeater(LONG* value)
    {
        if (!Port())
            return kNoDevice;
        LONG read = m_IsGlassHeater.Held();
        const HRESULT hr = PortGetLong(Port(), "rGRR", read);
        if (FAILED(hr))
            return hr;
        *value = read != 0 ? 1 : 0;
        // Stores the value reduced to 0 or 1, which is also the starting point of the next read.
        HoldValue(m_IsGlassHeater, *value);
        return S_OK;
    }
    HRESULT StoreIsGlassHeater(LONG value)
    {
        if (!Port())
            return kNoDevice;
        // Held with a real controller too, unlike the Store methods of the fibre illumination,
        // which do so in simulation only.
        HoldValue(m_IsGlassHeater, value);
        return PortSendStatus(Port(), "cGHS", value);
    }
    // "rIFK" answers the chamber cover's digit, a comma and the filter cover's.
    HRESULT ReadCover(bool chamber, CEnumMember<EnumStatus>& member, LONG* value)
    {
        if (!Port())
            return kNoDevice;
        *value = StatusUnknown;
        // Has the form of the real answer, a digit for each cover.
        std::string answer = "0,0";
        const HRESULT hr = PortGetString(Port(), "rIFK", answer);
        if (FAILED(hr))
            return hr;
        // A shorter answer cannot hold both digits: the caller gets unknown and the member keeps
        // its value.
        if (answer.size() > 2) {
            *value = DigitValue(chamber ? answer.front() : answer.back());
            HoldValue(member, *value);
        }
        return S_OK;
    }
    HRESULT FetchIsChamberCoverOpened(LONG* value) { return ReadCover(true, m_IsChamberCoverOpened, value); }
    HRESULT FetchIsFilterCoverOpened(LONG* value) { return ReadCover(false, m_IsFilterCoverOpened, value); }
    HRESULT FetchErrorInfo(LONG* value)
    {
        if (!Port())
            return kNoDevice;
        *value = m_ErrorInfo.Held();
        return S_OK;
    }
    HRESULT FetchIsTimelapseMode(LONG* value)
    {
        if (!Port())
            return kNoDevice;
        // Preset with the held mode, so an untouched variable returns the last known state.
        LONG read = m_IsTimelapseMode.Held();
        const HRESULT hr = PortGetLong(Port(), "rIS4", read);
        if (FAILED(hr))
            return hr;
        *value = read != 0 ? 1 : 0;
        HoldValue(m_IsTimelapseMode, *value);
        return S_OK;
    }
    HRESULT StoreIsTimelapseMode(LONG value)
    {
        if (!Port())
            return kNoDevice;
        // Held before sending, like the glass heater.
        HoldValue(m_IsTimelapseMode, value);
        return PortSendStatus(Port(), "cIS3", value);
    }
    HRESULT FetchRepositionCount(LONG* value)
    {
        if (!Port())
            return kNoDevice;
        LONG read = m_RepositionCount.Held();
        const HRESULT hr = PortGetLong(Port(), "rIS7", read);
        if (FAILED(hr))
            return hr;
        // The count is taken as it comes, with no reduction to 0 or 1.
        HoldValue(m_RepositionCount, read);
        *value = read;
        return S_OK;
    }
    HRESULT StoreRepositionCount(LONG value)
    {
        if (!Port())
            return kNoDevice;
        HoldValue(m_RepositionCount, value);
        // Sent as a plain number, where the on/off properties use PortSendStatus.
        return PortSendLong(Port(), "cIS6", value);
    }

    // Recursive, so a thread that already holds it can enter again, for instance when releasing a
    // replaced accessory calls back into the stand. The property members below are not covered by
    // it.
    win::RecursiveMutex m_lock;
    CComPtr<IOrlan2sDevices> m_devices TEVOK_GUARDED_BY(m_lock);
    // Indexed by AccessorySlot; a null entry means not created yet or cleared.
    std::array<CComPtr<_ITevokLink>, SlotCount> m_accessories TEVOK_GUARDED_BY(m_lock);

    CEnumMember<EnumStatus> m_IsGlassHeater;
    CEnumMember<EnumStatus> m_IsChamberCoverOpened;
    CEnumMember<EnumStatus> m_IsFilterCoverOpened;
    // Written by OnStandLine alone, as this property has no query.
    CEnumMember<EnumErrorInfo> m_ErrorInfo;
    CEnumMember<EnumStatus> m_IsTimelapseMode;
    CLongMember m_RepositionCount;
};

} // namespace tevokmic

using tevokmic::COrlan2s;
// Makes the stand creatable by its CLSID through the module's class factory.
OBJECT_ENTRY_AUTO(CLSID_Orlan2s, COrlan2s)
