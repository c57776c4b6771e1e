// The camera's exposure: control mode, metering, compensation, time (menu index and
// milliseconds), analog gain (step and factor), lock and freeze, presets, elapsed time and
// exposure status, and a one-push automatic exposure that steps time and gain until the
// picture's brightness meets the camera's target.
#include "Exposure.h"

#include "CameraTables.h"

#include "win/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tevokcam {

namespace {

// The head code in status field 33 that makes the detailed time writable; put__Device compares
// against it.
constexpr LONG kRm4Head = 21;
constexpr LONG kManual = ExposureManual;
constexpr LONG kStatusLoaded = 82; // metering area "R": the user's own area
constexpr int kMaxPresetsPerGroup = 100;
// Gain codes are hundredths of the gain factor, so the range is 1.00 to 46.00.
constexpr LONG kGainCodeMin = 100;
constexpr LONG kGainCodeMax = 4600;

// Indexed by the mode value 0 to 3, so the order must match the mode enumeration.
const char* const kModeCodes[4] = {"PR", "SA", "MN", "FA"};

// A label ending in "s" is whole seconds, other labels are denominators: "2s" gives 2, "50" gives
// 0.02. Text without a positive number gives 0.
double SecondsOf(const char* label)
{
    const std::string text(label);
    const double number = std::atof(text.c_str());
    if (!text.empty() && text.back() == 's')
        return number;
    return number > 0.0 ? 1.0 / number : 0.0;
}

// The index whose time is nearest to `ms`; a tie goes to the shorter time.
LONG NearestTimeIndex(LONG ms)
{
    LONG best = 0;
    LONG bestDistance = 600000;
    // Counting down with a strict comparison keeps the higher index on equal distance, which is
    // how the tie is settled.
    for (LONG i = 39; i >= 0; --i) {
        const LONG distance = std::abs(tables::kExposureTimes[i].milliseconds - ms);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Indexes past the table count as 1 ms. A negative index is not caught here; StoreTime rejects it
// before calling.
LONG TimeMilliseconds(LONG index) { return index > 39 ? 1 : tables::kExposureTimes[index].milliseconds; }

LONG GainCode(double gain)
{
    // The small addend keeps truncation from losing a step: 1.15 * 100 is slightly below 115 in
    // binary and would otherwise become 114.
    const double code = gain * 100.0 + 0.001;
    // Written as a negated comparison so that a NaN also ends at the minimum instead of reaching
    // the cast.
    if (!(code > kGainCodeMin))
        return kGainCodeMin;
    if (code >= kGainCodeMax)
        return kGainCodeMax;
    return static_cast<LONG>(code);
}

} // namespace

std::string ExposureTimeText(LONG code)
{
    // Only the low 16 bits count. With the top bit set the rest is tenths of a second, otherwise
    // the value is ten times the denominator: 0x8014 gives "2s", 600 gives "1/60" and 605 gives
    // "1/60.5".
    const unsigned t = static_cast<unsigned>(code) & 0xFFFFu;
    char text[32];
    if (t >= 0x8000u)
        std::snprintf(text, sizeof text, "%ds", static_cast<int>((t - 0x8000u) / 10));
    else if (t % 10 != 0)
        std::snprintf(text, sizeof text, "1/%d.%d", static_cast<int>(t / 10), static_cast<int>(t % 10));
    else
        std::snprintf(text, sizeof text, "1/%d", static_cast<int>(t / 10));
    return text;
}

// Splits the reply at commas, takes the two group counts from the first two tokens and reads
// value/label entries from the rest. "E2,B1,3/x,5/y,7/z" puts 3 and 5 into e and 7 into b; with
// the B count first, the b entries are read first.
PresetList ParsePresetList(const std::string& reply)
{
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // The comparison includes the end, so an empty reply still yields one empty token and
    // tokens[0] exists.
    while (start <= reply.size()) {
        const std::size_t comma = reply.find(',', start);
        const std::size_t end = comma == std::string::npos ? reply.size() : comma;
        tokens.push_back(reply.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    auto countAfter = [](const std::string& token, char letter, int& count) {
        const std::size_t at = token.find(letter);
        if (at == std::string::npos)
            return false;
        count = std::max(0, std::atoi(token.c_str() + at + 1));
        return true;
    };

    PresetList list;
    int eCount = 0;
    int bCount = 0;
    if (!countAfter(tokens[0], 'E', eCount))
        countAfter(tokens[0], 'B', bCount);
    bool bFirst = false;
    if (tokens.size() > 1) {
        if (countAfter(tokens[1], 'E', eCount))
            bFirst = true;
        else
            countAfter(tokens[1], 'B', bCount);
    }
    // These are the announced counts; the vectors can hold fewer entries.
    list.eCount = eCount;
    list.bCount = bCount;

    // Entries follow the two count tokens; the reply may hold fewer than it announces.
    std::size_t next = 2;
    // Both calls advance the same next. An entry that is over the limit or has no slash is skipped
    // but still consumed, so the second group starts at its proper token.
    auto readGroup = [&](int count, std::vector<PresetEntry>& entries) {
        for (int i = 0; i < count && next < tokens.size(); ++i, ++next) {
            if (i >= kMaxPresetsPerGroup)
                continue;
            const std::string& token = tokens[next];
            const std::size_t slash = token.find('/');
            if (slash == std::string::npos)
                continue;
            entries.push_back({std::atoi(token.substr(0, slash).c_str()), token.substr(slash + 1)});
        }
    };
    if (bFirst) {
        readGroup(bCount, list.b);
        readGroup(eCount, list.e);
    } else {
        readGroup(eCount, list.e);
        readGroup(bCount, list.b);
    }
    return list;
}

LONG ExposureStatusOf(LONG brightness, LONG target)
{
    if (target == 0)
        return ExposureStatusUnknown;
    // Widened before multiplying so that the percentage cannot overflow. The division truncates:
    // with target 200, brightness 190 gives 95 and 209 gives 104, both correct, while 210 gives
    // 105 and counts as over.
    const long long ratio = static_cast<long long>(brightness) * 100 / target;
    if (ratio < 95)
        return ExposureStatusUnder;
    if (ratio >= 105)
        return ExposureStatusOver;
    return ExposureStatusCorrect;
}

// The item lists for time and preset are only the starting ones; binding a device installs the
// lists made by BuildTimeMenu and BuildPresetList.
CExposure::CExposure()
    : m_Mode(Owner(), tables::kExposureMode, tables::kExposureModeItems),
      m_MeteringMode(Owner(), tables::kExposureMeteringMode, tables::kMeteringModeItems),
      m_Bias(Owner(), tables::kExposureBias, tables::kBiasRange),
      m_Time(Owner(), tables::kExposureTime, tables::kExposureTimeItems),
      m_Gain(Owner(), tables::kExposureGain, tables::kExposureGainRange),
      m_IsLocked(Owner(), tables::kExposureIsLocked, tables::kLockedItems),
      m_Preset(Owner(), tables::kExposurePreset, tables::kPresetItems),
      m_MeteringArea(Owner(), tables::kExposureMeteringArea, tables::kMeteringAreaItems),
      m_IsSuspended(Owner(), tables::kExposureIsSuspended, tables::kLockedItems),
      m_LapseOfTime(Owner(), tables::kExposureLapseOfTime, tables::kLapseOfTimeRange),
      m_Status(Owner(), tables::kExposureStatus, tables::kExposureStatusItems),
      m_DetailedGain(Owner(), tables::kExposureDetailedGain, tables::kDetailedGainRange),
      m_DetailedTime(Owner(), tables::kExposureDetailedTime, tables::kDetailedTimeRange)
{ }

CExposure::~CExposure() = default;

// ---- Binding ------------------------------------------------------------------------------------------

HRESULT CExposure::put__Device(IDevice* device)
{
    return Fence([&] {
        if (device == this->m_pDevice)
            return S_OK;
        // Binding comes first because the queries and field reads below go through the bound
        // device.
        this->Bind(device);
        if (!device)
            return S_OK;
        BuildPresetList();
        // A failed read keeps the scan mode already stored; later status blocks refresh it.
        LONG scan = -1;
        if (SUCCEEDED(ReadField(1, scan)))
            m_scanMode = scan;
        BuildTimeMenu();
        // A failed read leaves 0, which is not the expected head, so the detailed time becomes
        // read-only and its typed accessors answer S_FALSE.
        LONG head = 0;
        ReadField(33, head);
        m_DetailedTime.SetReadOnly(head != kRm4Head);
        return S_OK;
    });
}

HRESULT CExposure::BuildTimeMenu()
{
    CComPtr<IZelItemList> list;
    if (HRESULT hr = list.CoCreateInstance(CLSID_ZelItemList); FAILED(hr))
        return hr;
    m_timeMenuCount = tables::kExposureTimeCount;
    // Items are added from the last table index down to 0, which reverses the display order, but
    // each item's value is still its table index, as StoreTime needs.
    for (LONG i = tables::kExposureTimeCount - 1; i >= 0; --i) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = i;
        CComBSTR label(tables::kExposureTimes[i].label);
        list->Add(value, label);
    }
    return m_Time.putref_Items(list);
}

HRESULT CExposure::BuildPresetList()
{
    std::string reply;
    const HRESULT read = Query("r_mcs", reply);
    if (FAILED(read))
        return read;
    if (reply.empty())
        return E_FAIL;
    const PresetList presets = ParsePresetList(reply);
    // With no presets announced the present item list stays in place, and the successful read is
    // still reported as success.
    if (presets.eCount <= 0 && presets.bCount <= 0)
        return read;
    CComPtr<IZelItemList> list;
    if (HRESULT hr = list.CoCreateInstance(CLSID_ZelItemList); FAILED(hr))
        return hr;
    // The E group comes first in the menu, whichever group came first in the reply.
    for (const auto* group : {&presets.e, &presets.b}) {
        for (const PresetEntry& entry : *group) {
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_I4;
            value.lVal = entry.value;
            CComBSTR label(entry.label.c_str());
            list->Add(value, label);
        }
    }
    m_Preset.putref_Items(list);
    m_Preset.FireAttributesChanged();
    return read;
}

// ---- Status relay -------------------------------------------------------------------------------------

HRESULT CExposure::_OnStatusChanged(BSTR status)
{
    // Compares a pushed status block with what the settings last knew and fires change events for
    // the differences. Apart from the scan mode and the time field it stores nothing itself; the
    // fetch methods bring in the new values.
    return Fence([&] {
        const std::string block = ToAnsi(status);
        if (!IsStatusBlock(block))
            return S_OK;
        FireWhenDiffers(m_Mode, GetStatusField(block, 2));
        FireWhenDiffers(m_MeteringMode, GetStatusField(block, 3));
        FireWhenDiffers(m_Bias, GetStatusField(block, 5));
        FireWhenDiffers(m_Gain, GetStatusField(block, 7));
        FireWhenDiffers(m_IsLocked, GetStatusField(block, 8));
        FireWhenDiffers(m_Preset, GetStatusField(block, 9));
        FireWhenDiffers(m_MeteringArea, GetStatusField(block, 4));
        FireWhenDiffers(m_IsSuspended, GetStatusField(block, 35));
        FireWhenDiffers(m_LapseOfTime, GetStatusField(block, 36));
        m_scanMode = GetStatusField(block, 1);
        const LONG timeField = GetStatusField(block, 32);
        // exchange stores the new field and returns the old one in one step, so a change is
        // announced once and not again with the next equal block.
        if (timeField != m_lastTimeField.exchange(timeField))
            m_Time.FireValueChanged();
        // Compared with the pair that FetchStatus last recorded, since the status value is derived
        // from both.
        if (GetStatusField(block, 41) != m_lastBrightness || GetStatusField(block, 42) != m_lastTarget)
            m_Status.FireValueChanged();
        // Turns the held factor back into its code: code 250 is held as 2.501, and 250.1 + 0.5
        // truncates to 250, so an unchanged gain fires nothing.
        if (GetStatusField(block, 45) != static_cast<LONG>(m_DetailedGain.HeldDouble() * 100.0 + 0.5))
            m_DetailedGain.FireValueChanged();
        if (CombinedDetailedTime(block) != m_DetailedTime.Held())
            m_DetailedTime.FireValueChanged();
        return S_OK;
    });
}

LONG CExposure::DetailedTimeOf(LONG high, LONG low)
{
    // The low half is masked because a sign-extended value would overwrite the high half, and the
    // shift is done unsigned. High 1 and low 34464 give 100000.
    return static_cast<LONG>((static_cast<std::uint32_t>(high) << 16) | (static_cast<std::uint32_t>(low) & 0xFFFFu));
}

// ---- Time text ----------------------------------------------------------------------------------------

HRESULT CExposure::_TimeAsString(BSTR* text)
{
    return Fence([&] {
        if (!text)
            return Hook(E_POINTER);
        // Held while the string is copied, because FetchTime may replace it on another thread. The
        // result is null while no text has been stored.
        win::LockGuard lock(m_textLock);
        *text = m_timeText ? com::AllocBstr(*m_timeText) : nullptr;
        return S_OK;
    });
}

// ---- Mode ---------------------------------------------------------------------------------------------

void CExposure::ApplyModePattern(LONG mode, bool announce)
{
    // Manual opens time and both gains and closes the compensation; shutter automatic opens time
    // and compensation; the other modes leave only the compensation open. The flags are all set
    // quietly before the first event, so a listener that looks at another setting sees the
    // finished pattern.
    const bool manual = mode == kManual;
    const bool shutterAuto = mode == ExposureShutterAuto;
    m_Time.SetReadOnlyQuietly(!(manual || shutterAuto));
    m_Bias.SetReadOnlyQuietly(manual);
    m_Gain.SetReadOnlyQuietly(!manual);
    m_DetailedGain.SetReadOnlyQuietly(!manual);
    if (announce) {
        m_Time.FireAttributesChanged();
        m_Bias.FireAttributesChanged();
        m_Gain.FireAttributesChanged();
        m_DetailedGain.FireAttributesChanged();
    }
}

HRESULT CExposure::FetchMode(LONG* value)
{
    LONG read = 0;
    if (HRESULT hr = ReadField(2, read); FAILED(hr))
        return hr;
    // The controller's own manual variant.
    if (read == 4) {
        // Status 4 is reported as plain manual, and the pattern is applied without events.
        m_Mode.Hold(kManual);
        ApplyModePattern(kManual, false);
        *value = kManual;
        return S_OK;
    }
    // The pattern depends on the mode alone, so an unchanged mode needs no new flags and fires
    // nothing.
    if (read != m_Mode.Held()) {
        m_Mode.Hold(read);
        if (read < 0 || read > 3)
            return kInvalidArg;
        ApplyModePattern(read, true);
    }
    *value = read;
    return S_OK;
}

HRESULT CExposure::StoreMode(LONG value)
{
    if (!Linked())
        return kNoDevice;
    if (value < 0 || value > 3)
        return kInvalidArg;
    // The top bit of the time code marks seconds. The time is moved to index 21 before the mode
    // command, and before ApplyModePattern can make it read-only.
    if (value != kManual && m_Mode.Held() == kManual) {
        // A time given in seconds has no automatic counterpart.
        LONG code = 0;
        if (SUCCEEDED(ReadField(31, code)) && (static_cast<unsigned>(code) & 0xFFFFu) >= 0x8000u)
            put__Time(21);
    }
    // The range check above also protects this table lookup.
    const HRESULT hr = Send(std::string("s_AEMD ") + kModeCodes[value]);
    if (FAILED(hr))
        return hr;
    if (value != m_Mode.Held())
        ApplyModePattern(value, true);
    return S_OK;
}

// ---- Metering, bias, gain, lock, preset, area, freeze -------------------------------------------------

HRESULT CExposure::StoreMeteringMode(LONG value)
{
    if (!Linked())
        return kNoDevice;
    if (value == MeteringModeAverage)
        return Send("s_AMSAV");
    if (value == MeteringModePeak)
        return Send("s_AMSPK");
    return kInvalidArg;
}

HRESULT CExposure::StoreGain(LONG value)
{
    // The simulated state is updated whether or not the command succeeds, so the simulation
    // follows the requested gain.
    SimulatedCameraState.gain = value;
    return SendNumber("s_CANG", value);
}

HRESULT CExposure::StoreIsLocked(LONG value)
{
    if (!Linked())
        return kNoDevice;
    if (value == StatusFalse)
        return Send("s_AELOFF");
    if (value == StatusTrue)
        return Send("s_AELON");
    return kInvalidArg;
}

HRESULT CExposure::FetchMeteringArea(LONG* value) { return FetchField(4, value, kStatusLoaded, MeteringArea1); }

HRESULT CExposure::StoreMeteringArea(LONG value)
{
    static const char* const kCommands[4] = {"s_AARSS", "s_AARMM", "s_AARLL", "s_AAR R"};
    if (!Linked())
        return kNoDevice;
    if (value < 0 || value > 3)
        return kInvalidArg;
    return Send(kCommands[value]);
}

HRESULT CExposure::StoreIsSuspended(LONG value)
{
    // The read-out mode first: full frames for the progressive and centre scans.
    const LONG scan = m_scanMode;
    // If this command fails, the freeze command is not sent and the freeze state stays as it was.
    if (HRESULT hr = Send(scan == 1 || scan == 3 ? "t_SRFUL" : "t_SRHLF"); FAILED(hr))
        return hr;
    if (value == StatusFalse)
        return Send("s_FZOFF");
    if (value == StatusTrue)
        return Send("s_FZON");
    return S_OK;
}

// ---- Time ---------------------------------------------------------------------------------------------

HRESULT CExposure::FetchTime(LONG* value)
{
    LONG index = 0;
    if (HRESULT hr = ReadField(32, index); FAILED(hr))
        return hr;
    // The index is held before the second read; if that read fails, the text and the caller's
    // value stay unchanged.
    m_Time.Hold(index);
    LONG code = 0;
    if (HRESULT hr = ReadField(31, code); FAILED(hr))
        return hr;
    {
        // Taken only for the assignment, not across the camera reads, so _TimeAsString does not
        // wait for the device.
        win::LockGuard lock(m_textLock);
        m_timeText = ExposureTimeText(code);
    }
    *value = index;
    return S_OK;
}

HRESULT CExposure::StoreTime(LONG index)
{
    if (!Linked())
        return kNoDevice;
    // An index outside the menu is ignored and reported as success, and nothing is sent.
    if (index < 0 || index >= m_timeMenuCount)
        return S_OK;
    // Index and milliseconds are set together so that the simulated camera shows the same time
    // through both settings.
    SimulatedCameraState.timeIndex = index;
    SimulatedCameraState.detailedTime = TimeMilliseconds(index);
    return Send(tables::kExposureTimes[index].command);
}

// ---- Status -------------------------------------------------------------------------------------------

HRESULT CExposure::FetchStatus(LONG* value)
{
    *value = ExposureStatusUnknown;
    // The caller's value is already Unknown here, so a failure of either read leaves that answer.
    LONG brightness = 0;
    if (HRESULT hr = ReadField(41, brightness); FAILED(hr))
        return hr;
    m_lastBrightness = brightness;
    LONG target = 0;
    if (HRESULT hr = ReadField(42, target); FAILED(hr))
        return hr;
    m_lastTarget = target;
    *value = ExposureStatusOf(brightness, target);
    return S_OK;
}

// ---- Detailed gain and time ---------------------------------------------------------------------------

HRESULT CExposure::FetchDetailedGain(double* value)
{
    // Code 250 becomes 2.501. The addend keeps the factor just above its step, so GainCode turns
    // it back into 250.
    LONG code = 0;
    if (HRESULT hr = ReadField(45, code); FAILED(hr))
        return hr;
    *value = code / 100.0 + 0.001;
    return S_OK;
}

HRESULT CExposure::StoreDetailedGain(double value)
{
    if (!Linked())
        return kNoDevice;
    // Out-of-range factors are clamped, not refused: 0.5 is sent as 100 and 50 as 4600.
    const LONG code = GainCode(value);
    SimulatedCameraState.detailedGain = code;
    return SendNumber("s_CAGS", code);
}

HRESULT CExposure::get_DetailedTime(VARIANT* parameter)
{
    return Fence([&] {
        if (!parameter)
            return Hook(E_POINTER);
        return ::framework::detail::HandOutParameter(m_DetailedTime, parameter);
    });
}

HRESULT CExposure::put_DetailedTime(VARIANT value)
{
    return Fence([&] { return m_DetailedTime.put_Value(value); });
}

// Only the cooled head reports a detailed time; elsewhere the setting answers S_FALSE untouched.
HRESULT CExposure::get__DetailedTime(LONG* value)
{
    return Fence([&] {
        if (!value)
            return Hook(E_POINTER);
        if (m_DetailedTime.IsReadOnly())
            return S_FALSE;
        // The time arrives as two 16-bit halves in separate fields; the caller's value is written
        // only when both reads succeed.
        LONG low = 0;
        LONG high = 0;
        if (HRESULT hr = ReadField(54, low); FAILED(hr))
            return Hook(hr);
        if (HRESULT hr = ReadField(55, high); FAILED(hr))
            return Hook(hr);
        *value = DetailedTimeOf(high, low);
        m_DetailedTime.Hold(*value);
        return S_OK;
    });
}

HRESULT CExposure::put__DetailedTime(LONG value)
{
    return Fence([&] {
        if (m_DetailedTime.IsReadOnly())
            return S_FALSE;
        if (!Linked())
            return Hook(kNoDevice);
        const HRESULT hr = SendNumber("s_CMSP", value);
        SimulatedCameraState.detailedTime = value;
        // Keeps the simulated menu index in step with a free millisecond value by choosing the
        // closest table entry.
        SimulatedCameraState.timeIndex = NearestTimeIndex(value);
        if (FAILED(hr))
            return Hook(hr);
        // Held and announced only after the camera took the command, while the simulated state
        // above changes even on failure.
        m_DetailedTime.Hold(value);
        ::framework::detail::ValueChangedByTypedPut(m_DetailedTime);
        return S_OK;
    });
}

// ---- One-push automatic exposure ----------------------------------------------------------------------

HRESULT CExposure::OnePushWhiteBalance()
{
    return Fence([&] { return Hook(Send("s_WB")); });
}

HRESULT CExposure::OnePushAutoExposure()
{
    return Fence([&] {
        if (!Linked())
            return Hook(kNoDevice);
        // The simulation pauses for a second and then takes a fixed result: index 35, 4 ms and
        // gain code 200, a factor of 2.00.
        if (CaptureSimulationActive) {
            ::Sleep(1000);
            SimulatedCameraState.timeIndex = 35;
            SimulatedCameraState.detailedTime = 4;
            SimulatedCameraState.detailedGain = 200;
        } else {
            RunAutoExposure();
        }
        // The search sends raw commands instead of using the typed setters, so the changed
        // settings are announced here.
        m_Time.FireValueChanged();
        m_DetailedTime.FireValueChanged();
        m_Gain.FireValueChanged();
        m_DetailedGain.FireValueChanged();
        return S_OK;
    });
}

// Sets manual mode and a known start, then repeats up to ten rounds: read brightness and target,
// choose the next time h and gain g, send them and wait. Times up to one second are preferred to
// gain, and gain is raised when the longest of them is not enough. It blocks the caller: the
// pauses alone can add up to 15.5 seconds.
void CExposure::RunAutoExposure()
{
    constexpr int kCount = tables::kExposureTimeCount;
    constexpr int kLast = kCount - 1;
    const char* const kStartTime = "s_CSPD 19";

    if (m_Mode.Held() != kManual)
        Send("s_AEMD MN");
    Send("s_CANG 0");
    Send(kStartTime);

    // Times in seconds, used to predict brightness in proportion to time. The search relies on the
    // table running from the longest time to the shortest, so a higher index means less light.
    double seconds[kCount];
    int longest = kCount;
    LONG started = kCount;
    for (int i = 0; i < kCount; ++i) {
        seconds[i] = SecondsOf(tables::kExposureTimes[i].label);
        if (seconds[i] <= 1.0 && longest == kCount)
            longest = i;
        // The start time's index is found by its command text, so it stays right if the table is
        // reordered.
        if (std::string(tables::kExposureTimes[i].command) == kStartTime)
            started = i;
    }
    const int L = longest; // the longest time not above one second

    ::Sleep(500);
    // An index the table does not have is taken as the time just set.
    LONG cur = m_Time.Held();
    LONG read = 0;
    if (SUCCEEDED(ReadField(32, read)))
        cur = read;
    if (cur < 0 || cur > kLast)
        cur = started;
    // u is the gain factor in effect and g the one to send next; 1.0 is assumed when the gain
    // cannot be read.
    double u = 1.0;
    if (SUCCEEDED(ReadField(45, read)))
        u = read / 100.0 + 0.001;
    double g = u;

    for (int round = 0; round < 10; ++round) {
        // Reset each round, so a failed read counts as 0 and not as the last round's value; a
        // missing target then ends the search.
        LONG M = 0;
        LONG O = 0;
        ReadField(41, M);
        ReadField(42, O);
        // Without a target there is nothing to meet.
        if (O <= 0)
            break;
        LONG h = cur;
        if (M <= 0) {
            // A black picture: a longer time, while there is one.
            if (cur == 0)
                break;
            // One step longer per round, with the gain left as it is, because a brightness of 0
            // gives no ratio to scale by.
            h = cur - 1;
        } else {
            const double t = static_cast<double>(M) / O;
            const bool onTarget = t >= 0.95 && t <= 1.05;
            // On target is enough at L. At a shorter time it is enough only with low gain; with
            // higher gain the search goes on, since a longer time can replace the gain.
            if (onTarget && (cur == L || (cur > L && u < 1.2)))
                break;
            // Times above one second are given up for L at gain 1, even when the picture is on
            // target.
            if (cur < L) {
                g = 1.0;
                h = L;
            } else if (cur > L && u > 1.2) {
                // Gain goes back to 1 at the same time, so the next round measures brightness
                // without it and can scale the time alone.
                g = 1.0;
                h = cur;
            } else if (cur > L) {
                if (t > 1.05) {
                    // Too bright: takes the first shorter time whose predicted brightness does not
                    // exceed the target, or the shortest if none fits. With M 200, O 100 and now
                    // 1/50 s, 1/60 predicts 167 and is passed over, 1/100 predicts 100 and is
                    // taken.
                    h = kLast;
                    for (int i = cur + 1; i <= kLast; ++i)
                        if (M * seconds[i] / seconds[cur] <= O) {
                            h = i;
                            break;
                        }
                    if (cur == kLast)
                        h = cur;
                } else if (t < 0.95 && static_cast<double>(O) / M < 1.2) {
                    // A small shortfall is met with gain while the time stays: M 90 against O 100
                    // gives 1.11.
                    g = static_cast<double>(O) / M;
                    h = cur;
                } else if (t < 0.95) {
                    // A larger shortfall takes the nearest longer time predicted to reach the
                    // target. If even L falls short, L - 1 remains, and the next round's cur < L
                    // case returns to L at gain 1, where gain can take over.
                    h = L - 1;
                    for (int i = cur - 1; i >= L; --i)
                        if (M * seconds[i] / seconds[cur] >= O) {
                            h = i;
                            break;
                        }
                }
            } else {
                // At L the time and gain stay as they are unless a case below changes them.
                h = L;
                g = u;
                if (t > 1.05 && std::fabs(u - 1.0) > 0.01) {
                    // Too bright with gain applied: the gain is lowered in proportion before the
                    // time is shortened. u 2, M 150 and O 100 give about 1.34.
                    g = u * O / M + 0.01;
                } else if (t > 1.05) {
                    // Too bright with no gain left to remove: a rough jump to the first time that
                    // passes the test, which for M 200 and O 100 means at most 1/12 s. Later
                    // rounds refine it through the cur > L cases.
                    h = kLast;
                    for (int i = L + 1; i <= kLast; ++i)
                        if (6.0 * M * seconds[i] <= O) {
                            h = i;
                            break;
                        }
                } else if (t < 0.95) {
                    // Too dark at L: gain makes up the difference, so M 40 against O 100 gives
                    // 2.51. From 46, the top of the gain range, it cannot rise further and is
                    // kept.
                    g = u < 46.0 ? static_cast<double>(O) / M + 0.01 : u;
                }
            }
        }
        if (h > kLast)
            h = kLast;
        // The time command is sent only on a change; the gain is sent every round, limited to the
        // valid codes by GainCode.
        if (h != cur)
            Send(tables::kExposureTimes[h].command);
        SendNumber("s_CAGS", GainCode(g));
        u = g;
        // Waits for the new exposure plus 500 ms so that the next reading reflects the new
        // settings: 0.5 s waits 1000 ms. Times above one second also wait 1000 ms in all.
        double wait = std::trunc(seconds[h] * 1000.0);
        if (wait > 1000.0 || wait < 0.0)
            wait = 500.0;
        ::Sleep(static_cast<DWORD>(wait) + 500);
        cur = h;
    }
}

// ---- Persistence --------------------------------------------------------------------------------------

std::vector<CExposure::PersistKey> CExposure::PersistKeys(bool forLoad)
{
    // The load order matters: the mode decides which settings are writable, and StoreMode may set
    // the time itself, so Mode stands before Time and Gain, and Preset before them all.
    if (forLoad)
        return {{"Preset", &m_Preset, &CExposure::put__Preset},
                {"Mode", &m_Mode, &CExposure::put__Mode},
                {"MeteringMode", &m_MeteringMode, &CExposure::put__MeteringMode},
                {"Bias", &m_Bias, &CExposure::put__Bias},
                {"Time", &m_Time, &CExposure::put__Time},
                {"Gain", &m_Gain, &CExposure::put__Gain},
                {"IsLocked", &m_IsLocked, &CExposure::put__IsLocked},
                {"MeteringArea", &m_MeteringArea, &CExposure::put__MeteringArea},
                {"IsSuspended", &m_IsSuspended, &CExposure::put__IsSuspended}};
    // Saving needs no setters, hence the null pointers. The two caption keys refer to the same
    // parameters as Mode and Time and appear only here, so they are not loaded back.
    return {{"Mode", &m_Mode, nullptr},
            {"MeteringMode", &m_MeteringMode, nullptr},
            {"Bias", &m_Bias, nullptr},
            {"Time", &m_Time, nullptr},
            {"Gain", &m_Gain, nullptr},
            {"IsLocked", &m_IsLocked, nullptr},
            {"Preset", &m_Preset, nullptr},
            {"MeteringArea", &m_MeteringArea, nullptr},
            {"IsSuspended", &m_IsSuspended, nullptr},
            {"ModeCaption", &m_Mode, nullptr},
            {"TimeCaption", &m_Time, nullptr}};
}

} // namespace tevokcam

using tevokcam::CExposure;
// Enters the class in the ATL object map under its CLSID, so the class factory can create it.
OBJECT_ENTRY_AUTO(CLSID_Exposure, CExposure)
