// The camera object the main program creates: it binds itself to a controller of the device
// list, hands out the four setting objects linked to the same controller, answers the camera's
// identity, keeps the scan and cooling modes, relays status blocks to its setting objects and
// saves and restores the whole configuration through a property bag.
#include "CameraTables.h"
#include "SettingObject.h"

#include "framework/ServerModule.h"

#include "win/ThreadSafety.h"

#include <array>

namespace tevokcam {

namespace {
// The head code, as found in status field 33, that is treated as the cooled head. It decides
// whether CoolingMode can be written and is also passed along when the simulated head is chosen.
constexpr LONG kRm4Head = 21;
// Counted in bytes after the conversion by ToAnsi, not in characters of the incoming BSTR.
constexpr std::size_t kMaxControllerName = 30;
constexpr std::size_t kMaxVersion = 31;

// The values index both kSettings and m_settings, so a new slot needs a table row at the same
// position and has to stand before SlotCount. The loops over slots list them by hand and must be
// extended too.
enum SettingSlot { SlotExposure, SlotImageStream, SlotLevels, SlotEffects, SlotCount };
struct SettingKind {
    const CLSID* clsid;
    const IID* iid;
};
// Row order must follow SettingSlot. For example SlotLevels is 2, so row 2 supplies CLSID_Levels
// for creation and IID_ILevels for the query. As the result is stored through a cast pointer, a
// misplaced row would hand out one interface under another's type.
constexpr SettingKind kSettings[SlotCount] = {
    {&CLSID_Exposure, &IID_IExposure},
    {&CLSID_ImageStream, &IID_IImageStream},
    {&CLSID_Levels, &IID_ILevels},
    {&CLSID_Effects, &IID_IEffects},
};
} // namespace

// The version in row 0 of a status block: after the first colon and its blank, up to the next
// blank or line feed.
std::optional<std::string> StatusVersion(const std::string& block)
{
    // Both are filled by FindReplyValue and mean something only when it returns true; a block
    // without such a value gives nullopt, which get_Version turns into kBadResponse.
    std::size_t start = 0;
    std::size_t length = 0;
    if (!FindReplyValue(block, &start, &length))
        return std::nullopt;
    // Long values are cut: a length of 40 yields the first 31 characters, a length of 5 yields all
    // 5.
    return block.substr(start, std::min(length, kMaxVersion));
}

// The camera is linked to one controller through m_pDevice and creates its four setting objects
// when they are first needed. Changing the controller goes through put_Device, which keeps the
// camera, the existing setting objects and the scan and cooling parameters in step; setting
// m_pDevice by another route would leave them behind. m_lock covers the device list, the setting
// slots and the last status block.
class CC1Camera : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CC1Camera, &CLSID_C1Camera>,
                  public ISupportErrorInfoImpl<&IID_IC1Camera>,
                  public IDeviceClientImpl<CC1Camera, IC1Camera, CamBinding>,
                  public IPersistPropertyBag {
public:
    // With the threading model "Both" the object lives in its creator's apartment, which may be
    // multithreaded, so calls can arrive on several threads at once. The shared members need
    // m_lock for that reason.
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.C1Camera.1", "Corvo.TevokCam.C1Camera", "C1Camera Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CC1Camera)
    COM_INTERFACE_ENTRY(IC1Camera)
    COM_INTERFACE_ENTRY(ITevokCam)
    COM_INTERFACE_ENTRY(IDeviceClient)
    COM_INTERFACE_ENTRY(_IDeviceLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    CC1Camera()
        : m_Model(Owner(), tables::kCameraModel, tables::kModelItems),
          m_ScanMode(Owner(), tables::kCameraScanMode, tables::kScanModeItems),
          m_CoolingMode(Owner(), tables::kCameraCoolingMode, tables::kCoolingModeItems)
    { }

    // The setting objects are let go before the device list. A client that still holds one keeps
    // it alive, since only the camera's own reference is dropped.
    ~CC1Camera() override
    {
        win::LockGuard lock(m_lock);
        for (auto& setting : m_settings)
            setting.Release();
        m_devices.Release();
    }

    // ATL calls this once the object is fully built, and a failure returned here makes the whole
    // creation fail. A camera therefore does not come into being without a controller to bind to.
    HRESULT FinalConstruct()
    {
        if (!Devices()) {
            CComPtr<IC1Devices> devices;
            if (HRESULT hr = devices.CoCreateInstance(CLSID_C1Devices); FAILED(hr))
                return hr;
            // The list is created without the lock, which is held just for the assignment, so no
            // foreign code runs while other threads wait.
            win::LockGuard lock(m_lock);
            m_devices = devices;
        }
        // Comes before get_Device, because binding reads the head type to fill the scan mode list
        // and to decide on the cooling mode.
        SimulatedCameraState.headType = ReadSimulationValue("Model", kRm4Head);
        // Asking for the controller is what binds the camera. The local pointer only receives the
        // extra reference and gives it back on return; the link itself stays in m_pDevice.
        CComPtr<IC1Device> device;
        return get_Device(&device);
    }

    // Hook sends its codes through here with an empty text, so errors are reported under the
    // camera's own class and interface ids.
    HRESULT ReportError(HRESULT code, const std::string& text) override
    {
        return CamReportError(code, text, m_statusText, CLSID_C1Camera, IID_IC1Camera);
    }

    // The accessors for Model and ScanMode come from these lists, with FetchModel, FetchScanMode
    // and StoreScanMode below as their typed handlers. IC1CAMERA_PROPERTIES_2 is not expanded
    // because CoolingMode is written out by hand.
    ITEVOKCAM_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IC1CAMERA_PROPERTIES_1(DEVICE_PROPERTY_METHODS)

    // ---- Controller -----------------------------------------------------------------------------
    HRESULT get_Device(IC1Device** out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            *out = nullptr;
            // Binding happens on demand: with no controller linked, reading the property picks
            // one, so this getter can change the state of the camera and its setting objects.
            if (!m_pDevice) {
                CComPtr<IC1Devices> devices = Devices();
                // kNoDevices means there is no list at all, while kNoDevice below means the list
                // is there but has no entry.
                if (!devices)
                    return Hook(kNoDevices);
                LONG count = 0;
                if (HRESULT hr = devices->get_Count(&count); FAILED(hr))
                    return Hook(hr);
                if (count < 1)
                    return Hook(kNoDevice);
                // The first real controller, else the simulated one.
                CComPtr<IC1Device> device;
                // With count 1 this takes item 0, with count 3 it takes item 1. The choice relies
                // on the simulated controller being item 0.
                if (HRESULT hr = devices->get_Item(count > 1 ? 1 : 0, &device); FAILED(hr))
                    return Hook(hr);
                // Goes through put_Device and not put__Device, as only the former also prepares
                // the scan modes, the cooling mode and the setting objects.
                if (HRESULT hr = put_Device(device); FAILED(hr))
                    return hr;
            }
            // Still possible after a successful put_Device: if get_Item succeeded with a null
            // pointer, null equals the present link and put_Device returned S_OK at once.
            if (!m_pDevice)
                return Hook(kNoDevice);
            // QueryInterface adds the reference that the caller has to release.
            return Hook(m_pDevice->QueryInterface(IID_IC1Device, reinterpret_cast<void**>(out)));
        });
    }

    // The order matters: first the camera's own link, then the existing setting objects, then the
    // parameters that depend on the head, and last the stream's lists.
    HRESULT put_Device(IC1Device* controller) override
    {
        return Fence([&] {
            // Converted to the base type first, so that the comparison is between two IDevice
            // pointers. Setting the same controller again ends here, without rebuilding lists or
            // notifying the stream.
            IDevice* device = controller;
            if (device == m_pDevice)
                return S_OK;
            // Must precede the ReadField call below, which talks to whatever controller m_pDevice
            // points to.
            if (HRESULT hr = put__Device(device); FAILED(hr))
                return hr;
            // Existing does not create anything. A slot that is still empty needs no update,
            // because Setting links a new object to the controller current at that time.
            for (SettingSlot slot : {SlotExposure, SlotImageStream, SlotLevels, SlotEffects})
                if (CComPtr<_IDeviceLink> setting = Existing(slot))
                    setting->put__Device(device);
            // Closed first and reopened only when the head is known to be the cooled one, so after
            // a change from a cooled to another head, or after a failed read, the mode is not left
            // writable.
            m_CoolingMode.SetReadOnlyQuietly(true);
            LONG head = 0;
            // An unreadable head is not an error for the caller: the controller stays linked, the
            // former scan list remains and the cooling mode stays read-only.
            if (SUCCEEDED(ReadField(33, head))) {
                // A new list is filled and swapped in as a whole, so no modes of the previous head
                // remain in it.
                CComPtr<IZelItemList> list;
                if (HRESULT hr = list.CoCreateInstance(CLSID_ZelItemList); FAILED(hr))
                    return Hook(hr);
                // Present for each head, so that the value FetchScanMode gives for an unreadable
                // scan code has an entry in the list.
                AddItem(list, ScanUnknown, "Scan Unknown");
                for (const tables::ScanEntry& entry : tables::ScanModesForHead(head))
                    AddItem(list, entry.scan, entry.label);
                if (head == kRm4Head)
                    m_CoolingMode.SetReadOnlyQuietly(false);
                m_ScanMode.putref_Items(list);
            }
            // Runs even if the head could not be read, and only after the stream has been given
            // the new controller in the loop above.
            if (CComPtr<_IDeviceLink> setting = Existing(SlotImageStream))
                CComQIPtr<IImageStream>(setting)->_OnDeviceChanged();
            return S_OK;
        });
    }

    HRESULT get_Devices(IC1Devices** out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            // A counted copy of the member; Detach then passes that same reference to the caller
            // without another AddRef.
            CComPtr<IC1Devices> devices = Devices();
            if (!devices)
                return Hook(kNoDevice);
            *out = devices.Detach();
            return S_OK;
        });
    }

    // ---- Setting objects ------------------------------------------------------------------------
    HRESULT get_Exposure(IExposure** out) override { return GetSetting(SlotExposure, out); }
    // Passing null empties the slot, and the next request creates and links a new object. The same
    // holds for the other three setters.
    HRESULT put_Exposure(IExposure* setting) override { return SetSetting(SlotExposure, setting); }
    HRESULT get_Levels(ILevels** out) override { return GetSetting(SlotLevels, out); }
    HRESULT put_Levels(ILevels* setting) override { return SetSetting(SlotLevels, setting); }
    HRESULT get_Effects(IEffects** out) override { return GetSetting(SlotEffects, out); }
    HRESULT put_Effects(IEffects* setting) override { return SetSetting(SlotEffects, setting); }
    HRESULT get_ImageStream(IImageStream** out) override { return GetSetting(SlotImageStream, out); }
    HRESULT put_ImageStream(IImageStream* setting) override { return SetSetting(SlotImageStream, setting); }

    // ---- Identity -------------------------------------------------------------------------------
    HRESULT get_ControllerName(BSTR* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            std::string reply;
            if (HRESULT hr = Query("Uname", reply); FAILED(hr))
                return Hook(hr);
            // The search runs from the end, so a name that itself contains the marker stays whole.
            // "Cam: Ver=1.2" gives "Cam"; a reply without the marker gives an empty name and no
            // error.
            const std::size_t version = reply.rfind(": Ver=");
            return Hook(CopyToBstr(version == std::string::npos ? std::string() : reply.substr(0, version), out));
        });
    }
    HRESULT put_ControllerName(BSTR name) override
    {
        return Fence([&] {
            // A 35-byte name is sent as its first 30 bytes, and the call reports no error for the
            // cut.
            std::string text = ToAnsi(name);
            if (text.size() > kMaxControllerName)
                text.resize(kMaxControllerName);
            return Hook(Send("w_HNAME " + text));
        });
    }
    HRESULT get_Version(BSTR* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            std::string block;
            // Reads the whole status block and not a single field, because the version is text in
            // its first row.
            if (HRESULT hr = Linked() ? DeviceReadStatus(Device(), block) : kNoDevice; FAILED(hr))
                return Hook(hr);
            const std::optional<std::string> version = StatusVersion(block);
            if (!version)
                return Hook(kBadResponse);
            return Hook(CopyToBstr(*version, out));
        });
    }
    HRESULT get_CameraName(BSTR* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            LONG head = 0;
            if (HRESULT hr = ReadField(33, head); FAILED(hr))
                return Hook(hr);
            // A head code without a name still fills *out with "Unknown Head", but the call
            // returns kBadResponse. A caller that looks only at the result has a string to free
            // all the same.
            const std::optional<std::string> name = tables::HeadName(head);
            CopyToBstr(name.value_or("Unknown Head"), out);
            return Hook(name ? S_OK : kBadResponse);
        });
    }

    // ---- Raw commands ---------------------------------------------------------------------------
    HRESULT SendData(BSTR command) override
    {
        return Fence([&] { return Hook(Send(ToAnsi(command))); });
    }
    HRESULT GetData(BSTR command, BSTR* out) override
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            std::string reply;
            const HRESULT hr = Query(ToAnsi(command), reply);
            // *out is written only after a successful query, so a failure leaves it as the caller
            // passed it.
            if (SUCCEEDED(hr))
                CopyToBstr(reply, out);
            return Hook(hr);
        });
    }
    // Identical to GetData and kept because IC1Camera has a separate slot and dispatch id for it.
    HRESULT GetData2(BSTR command, BSTR* out) override { return GetData(command, out); }

    // ---- Cooling mode ---------------------------------------------------------------------------
    HRESULT get_CoolingMode(VARIANT* parameter) override
    {
        return Fence([&] {
            if (!parameter)
                return Hook(E_POINTER);
            return ::framework::detail::HandOutParameter(m_CoolingMode, parameter);
        });
    }
    HRESULT put_CoolingMode(VARIANT value) override
    {
        return Fence([&] { return m_CoolingMode.put_Value(value); });
    }
    // Only the cooled head has a cooling target; elsewhere the setting answers S_FALSE untouched.
    HRESULT get__CoolingMode(LONG* value) override
    {
        return Fence([&] {
            if (!value)
                return Hook(E_POINTER);
            // The read-only flag stands for "not the cooled head" and is maintained by put_Device,
            // so no extra query for the head type is needed here.
            if (m_CoolingMode.IsReadOnly())
                return S_FALSE;
            LONG degrees = 0;
            if (HRESULT hr = ReadField(57, degrees); FAILED(hr))
                return Hook(hr);
            if (degrees == 5)
                *value = Rm4_TargetTemperature_5;
            else if (degrees == 10)
                *value = Rm4_TargetTemperature_10;
            m_CoolingMode.Hold(*value);
            return S_OK;
        });
    }
    HRESULT put__CoolingMode(LONG value) override
    {
        return Fence([&] {
            if (m_CoolingMode.IsReadOnly())
                return S_FALSE;
            // Other values are accepted without effect: nothing is sent, the held value stays and
            // no change is announced.
            if (value != Rm4_TargetTemperature_5 && value != Rm4_TargetTemperature_10)
                return S_OK;
            // Sent before the value is held, so that after a failed command the parameter still
            // shows the former target.
            if (HRESULT hr = Send(value == Rm4_TargetTemperature_5 ? "s_PTMP5" : "s_PTMP10"); FAILED(hr))
                return Hook(hr);
            // Held before the change is announced, so that a listener reading the parameter in
            // response finds the new value.
            m_CoolingMode.Hold(value);
            ::framework::detail::ValueChangedByTypedPut(m_CoolingMode);
            return S_OK;
        });
    }

    // ---- Status relay ---------------------------------------------------------------------------
    HRESULT _OnStatusChanged(BSTR status) override
    {
        // Two kinds of text are handled, told apart by how they begin: a full status block and an
        // autofocus message. Anything else is ignored with S_OK.
        return Fence([&] {
            const std::string text = ToAnsi(status);
            HRESULT result = S_OK;
            if (text.rfind("r_INFS", 0) == 0) {
                {
                    // The lock covers only the comparison and is released before events fire and
                    // setting objects are called. A block equal to the last one is dropped here,
                    // which spares the objects repeated work.
                    win::LockGuard lock(m_lock);
                    if (text == m_lastBlock)
                        return S_OK;
                }
                // A block too short for its last field is not read at all.
                if (!IsStatusBlock(text))
                    return S_OK;
                // Fields are read only after the length check above, since a shortened block would
                // not contain them.
                const LONG head = GetStatusField(text, 33);
                // The scan code is interpreted together with the head, as the set of scan modes
                // depends on it.
                const LONG scan = tables::ScanFromStatus(head, GetStatusField(text, 1));
                // Compares in steps of five: 5 degrees gives 1 and matches a held 0, 10 degrees
                // gives 2 and matches a held 1. The division drops the remainder, so 7 counts like
                // 5. Changing the values of the temperature enumeration would break this match.
                if (head == kRm4Head && GetStatusField(text, 57) / 5 != m_CoolingMode.Held() + 1)
                    m_CoolingMode.FireValueChanged();
                if (scan != m_ScanMode.Held())
                    m_ScanMode.FireValueChanged();
                // Setting and not Existing is used, so the first status block also creates the
                // objects nobody has asked for yet.
                for (SettingSlot slot : {SlotExposure, SlotLevels, SlotEffects, SlotImageStream}) {
                    CComPtr<_IDeviceLink> setting;
                    // A setting object that cannot be created is passed over, and the others still
                    // receive the block.
                    if (FAILED(Setting(slot, setting)))
                        continue;
                    const HRESULT hr = setting->_OnStatusChanged(status);
                    // Only the stream's answer becomes the result; what the other three return is
                    // dropped.
                    if (slot == SlotImageStream)
                        result = hr;
                }
                // Remembered only once the relay is done. If the work above is cut short, the same
                // block is not taken for a duplicate next time.
                win::LockGuard lock(m_lock);
                m_lastBlock = text;
            } else if (text.rfind("AutoFocusMode:", 0) == 0) {
                // Meant for the stream alone. m_lastBlock is neither checked nor changed, so
                // repeated autofocus messages are each passed on.
                CComPtr<_IDeviceLink> stream;
                if (SUCCEEDED(Setting(SlotImageStream, stream)))
                    result = stream->_OnStatusChanged(status);
            }
            return result;
        });
    }

    // ---- Persistence ----------------------------------------------------------------------------
    HRESULT GetClassID(CLSID* clsid) override
    {
        return Fence([&] {
            if (!clsid)
                return Hook(E_POINTER);
            *clsid = CLSID_C1Camera;
            return S_OK;
        });
    }
    HRESULT InitNew() override { return S_OK; }

    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override
    {
        return Fence([&] {
            // Checked before the bag, so a camera without a controller saves nothing and succeeds
            // even with a null bag.
            if (!Linked())
                return S_OK;
            if (!bag)
                return Hook(E_POINTER);
            // All four objects are fetched before the first write, so a failure to create one
            // leaves the bag untouched.
            std::array<CComPtr<_IDeviceLink>, SlotCount> settings;
            for (SettingSlot slot : {SlotExposure, SlotEffects, SlotLevels, SlotImageStream})
                if (FAILED(Setting(slot, settings[slot])))
                    return Hook(E_FAIL);
            // Needed only for the caption, which depends on the image size as well as the scan
            // mode.
            LONG resolution = SizeUnknown;
            if (HRESULT hr = CComQIPtr<IImageStream>(settings[SlotImageStream])->get__Resolution(&resolution);
                FAILED(hr))
                return Hook(hr);
            CComBSTR address;
            Device()->get_Address(&address);
            // This variant merely borrows the string owned by address, which frees it at the end.
            // Clearing the variant too would free it twice.
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_BSTR;
            value.bstrVal = address;
            // Load looks for exactly this key and gives up quietly without it, so the spelling
            // must be the same in both places.
            BagWrite(bag, "DeviceAdress", value);
            // The held value is stored, without asking the controller again.
            BagWriteLong(bag, "ScanMode", m_ScanMode.Held(), VT_UI4);
            // Unlike the variant above, this one owns its newly allocated string and has to be
            // cleared after the write. The caption is for display; Load does not read it back.
            VARIANT caption;
            VariantInit(&caption);
            caption.vt = VT_BSTR;
            caption.bstrVal = com::AllocBstr(tables::ScanModeCaption(m_ScanMode.Held(), resolution));
            BagWrite(bag, "ScanModeCaption", caption);
            VariantClear(&caption);
            HRESULT result = S_OK;
            for (SettingSlot slot : {SlotExposure, SlotEffects, SlotLevels, SlotImageStream}) {
                CComQIPtr<IPersistPropertyBag> persist(settings[slot]);
                if (!persist)
                    return Hook(E_FAIL);
                // The remaining objects are saved even if one fails. The bitwise or keeps the
                // failure bit, so FAILED works on the total, but two different errors blend into a
                // code that matches neither.
                result |= persist->Save(bag, clearDirty, saveAll);
            }
            return Hook(result);
        });
    }

    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override
    {
        return Fence([&] {
            if (!bag)
                return Hook(E_POINTER);
            VARIANT stored;
            VariantInit(&stored);
            stored.vt = VT_BSTR;
            // A bag without an address counts as having nothing to restore, which is no error.
            if (FAILED(BagRead(bag, "DeviceAdress", stored)))
                return S_OK;
            const std::string address = stored.vt == VT_BSTR ? ToAnsi(stored.bstrVal) : std::string();
            // Frees the string and empties the variant, which is used again for the scan mode
            // below.
            VariantClear(&stored);
            // If no controller in the list has the stored address, nothing is restored and the
            // present link stays.
            CComPtr<IC1Device> found = DeviceAt(address);
            if (!found)
                return S_OK;
            // Has to come before the setting objects are loaded, so that they are already linked
            // to the stored controller and the scan list fits its head.
            if (HRESULT hr = put_Device(found); FAILED(hr))
                return hr;
            for (SettingSlot slot : {SlotExposure, SlotEffects, SlotLevels, SlotImageStream}) {
                CComPtr<_IDeviceLink> setting;
                if (FAILED(Setting(slot, setting)))
                    return Hook(E_FAIL);
                CComQIPtr<IPersistPropertyBag> persist(setting);
                if (!persist)
                    return Hook(E_FAIL);
                // The result is not looked at, so one object that fails to load does not keep the
                // others or the scan mode from being restored.
                persist->Load(bag, log);
            }
            const HRESULT read = BagRead(bag, "ScanMode", stored);
            if (FAILED(read))
                return Hook(read);
            LONG scan = 0;
            // A stored value that cannot be turned into a number is skipped without an error, and
            // the current scan mode remains.
            const bool usable = BagValueAsLong(stored, scan);
            VariantClear(&stored);
            if (usable) {
                put__ScanMode(scan);
                m_ScanMode.FireValueChanged();
            }
            return Hook(read);
        });
    }

private:
    // The cast passes through IC1Camera to name one definite IDispatch base of the class. The
    // three parameter objects receive this pointer as their owner.
    IDispatch* Owner() { return static_cast<IDispatch*>(static_cast<IC1Camera*>(this)); }
    IDevice* Device() const { return m_pDevice; }
    bool Linked() const { return m_pDevice != nullptr; }
    HRESULT Hook(HRESULT code) { return ReportError(code, std::string()); }
    template <class F> HRESULT Fence(F&& f) { return com::Fenced(CLSID_C1Camera, IID_IC1Camera, std::forward<F>(f)); }

    // The link check comes before Device() is used, so without a controller the call returns
    // kNoDevice. Query and ReadField follow the same pattern.
    HRESULT Send(const std::string& command) { return Linked() ? DeviceSend(Device(), command) : kNoDevice; }
    HRESULT Query(const std::string& command, std::string& reply)
    {
        return Linked() ? DeviceQuery(Device(), command, reply) : kNoDevice;
    }
    HRESULT ReadField(int field, LONG& value) { return Linked() ? DeviceReadField(Device(), field, value) : kNoDevice; }

    static void AddItem(IZelItemList* list, LONG value, const char* label)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR text(label);
        list->Add(v, text);
    }

    // Returns a counted copy taken under the lock, so the caller can go on using the list after
    // the lock is released.
    CComPtr<IC1Devices> Devices()
    {
        win::LockGuard lock(m_lock);
        return m_devices;
    }
    CComPtr<IC1Device> DeviceAt(const std::string& address)
    {
        CComPtr<IC1Devices> devices = Devices();
        LONG count = 0;
        if (!devices || FAILED(devices->get_Count(&count)))
            return nullptr;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IC1Device> device;
            // An entry that cannot be fetched is skipped so the search goes on. The comparison is
            // exact, case included, and the first match wins; item 0 is searched as well.
            if (FAILED(devices->get_Item(i, &device)) || !device)
                continue;
            CComBSTR text;
            if (SUCCEEDED(device->get_Address(&text)) && ToAnsi(text) == address)
                return device;
        }
        return nullptr;
    }

    CComPtr<_IDeviceLink> Existing(SettingSlot slot)
    {
        win::LockGuard lock(m_lock);
        return m_settings[slot];
    }
    // The setting object of the slot, created and linked to the controller on first use.
    HRESULT Setting(SettingSlot slot, CComPtr<_IDeviceLink>& out)
    {
        // The quick path takes the lock only inside Existing. Creation below runs without it,
        // since it calls into other objects.
        if (CComPtr<_IDeviceLink> existing = Existing(slot)) {
            out = static_cast<_IDeviceLink*>(existing);
            return S_OK;
        }
        CComPtr<_IDeviceLink> created;
        if (HRESULT hr = created.CoCreateInstance(*kSettings[slot].clsid); FAILED(hr))
            return hr;
        // Linked before it is placed in the slot, so other threads do not see an object without
        // its controller. If linking fails, the new object is released and the slot stays empty.
        if (HRESULT hr = created->put__Device(Device()); FAILED(hr))
            return hr;
        // Only after linking, as the stream builds its size and format lists for the head of the
        // bound controller.
        if (slot == SlotImageStream)
            CComQIPtr<IImageStream>(created)->_OnDeviceChanged();
        {
            win::LockGuard lock(m_lock);
            // Two threads may both have created an object. The first one stored stays, the second
            // is released on return, and both callers receive the stored one.
            if (!m_settings[slot])
                m_settings[slot] = created;
            out = m_settings[slot];
        }
        return S_OK;
    }
    template <class Itf> HRESULT GetSetting(SettingSlot slot, Itf** out)
    {
        return Fence([&] {
            if (!out)
                return Hook(E_POINTER);
            *out = nullptr;
            CComPtr<_IDeviceLink> setting;
            if (HRESULT hr = Setting(slot, setting); FAILED(hr))
                return Hook(hr);
            // The cast is valid only because the table's interface id belongs to the same slot as
            // Itf; the getters above pair the two.
            return Hook(setting->QueryInterface(*kSettings[slot].iid, reinterpret_cast<void**>(out)));
        });
    }
    template <class Itf> HRESULT SetSetting(SettingSlot slot, Itf* setting)
    {
        return Fence([&] {
            win::LockGuard lock(m_lock);
            m_settings[slot] = setting;
            return S_OK;
        });
    }

    // ---- Typed handlers -------------------------------------------------------------------------
    HRESULT FetchModel(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // Both fields are taken from one block, so the model is worked out from values of the same
        // moment, with a single request.
        std::string block;
        if (HRESULT hr = DeviceReadStatus(Device(), block); FAILED(hr))
            return hr;
        if (!IsStatusBlock(block))
            return kBadResponse;
        *value = tables::ModelOf(GetStatusField(block, 43), GetStatusField(block, 33));
        return S_OK;
    }
    HRESULT FetchScanMode(LONG* value)
    {
        LONG code = 0;
        // This result is judged only after the head has been read: a failed head read is an error,
        // while a failed code read still succeeds and yields ScanUnknown.
        const HRESULT codeRead = ReadField(1, code);
        LONG head = 0;
        if (HRESULT hr = ReadField(33, head); FAILED(hr))
            return hr;
        *value = SUCCEEDED(codeRead) ? tables::ScanFromStatus(head, code) : ScanUnknown;
        return S_OK;
    }
    HRESULT StoreScanMode(LONG value)
    {
        LONG head = 0;
        if (HRESULT hr = ReadField(33, head); FAILED(hr))
            return hr;
        // Only modes in the table of the current head are sent. For any other value, ScanUnknown
        // included unless the table lists it, the loop ends without a command and the call returns
        // S_OK.
        for (const tables::ScanEntry& entry : tables::ScanModesForHead(head)) {
            if (entry.scan != value)
                continue;
            // The simulated state is set before the command goes out and for real controllers as
            // well.
            SimulatedCameraState.scanCode = entry.code;
            return Send(entry.command);
        }
        return S_OK;
    }

    CEnumMember m_Model;
    CEnumMember m_ScanMode;
    // Its read-only flag is more than a display hint: the typed getter and setter use it to decide
    // whether to contact the controller.
    CEnumMember m_CoolingMode;

    // Status blocks may be relayed from a controller thread while a client calls.
    win::RecursiveMutex m_lock;
    CComPtr<IC1Devices> m_devices TEVOK_GUARDED_BY(m_lock);
    // Indexed by SettingSlot; a null entry means not created yet or cleared by a setter. Code
    // outside the lock works on copies from Existing or Setting.
    std::array<CComPtr<_IDeviceLink>, SlotCount> m_settings TEVOK_GUARDED_BY(m_lock);
    // Stays empty until the first complete status block has been relayed, so that block is not
    // mistaken for a repeat.
    std::string m_lastBlock TEVOK_GUARDED_BY(m_lock);
};

} // namespace tevokcam

using tevokcam::CC1Camera;
// In ATL this macro adds the class to the module's object map and builds identifiers from the
// class name, which is why the using declaration above supplies an unqualified one.
OBJECT_ENTRY_AUTO(CLSID_C1Camera, CC1Camera)
