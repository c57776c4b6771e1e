// The controller's identity, connection counting, first set-up and the text command transport.
#include "C1Device.h"

#include "win/Clock.h"

#include <cstring>
#include <cwchar>
#include <strings.h>
#include <vector>

namespace {

// ---- Display-transform members --------------------------------------------------------------------
constexpr DWORD kViaOwner = 0x18000;
// As kViaOwner plus a bit without behaviour that the display-transform numbers carry.
constexpr DWORD kTransformNumber = 0x118000;

constexpr ZelParamDescriptor Member(const char* name, LONG dispid, DWORD flags)
{
    return ZelParamDescriptor{name, nullptr, 0.0, 1.0, nullptr, dispid, flags, ""};
}
// The last entry is marked by its null name, not by its code: 0 is also the code of "Disabled".
// Entries added later belong before it.
constexpr ZelItemTableEntry kSwitchItems[] = {{-1, "Status Unknown"}, {0, "Disabled"}, {1, "Enabled"}, {0, nullptr}};
using LongRange = ZelRangeDescriptor<LONG>;
// The default comes first, then the lowest and the highest value. Colours span 24 bits, so the
// defaults used below, 255 and 0xFF0000, both lie inside.
constexpr LongRange kColourRange(LONG defaultValue) { return {defaultValue, 0, 0xFFFFFF, 1}; }
constexpr LongRange kLevelRange(LONG defaultValue) { return {defaultValue, 0, 255, 1}; }
constexpr LongRange kBoxRange{0, 0, 9999, 1};

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches any text, so callers that cut a word out of a command check first
    // that the word is not empty.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Where the echo of a command ends in its reply, or npos when the reply does not echo it. The
// controller echoes a command sent with its value in one text ("s_CANG 5") either whole or by its
// word alone.
std::size_t EchoEnd(const std::string& reply, const std::string& command)
{
    // The whole text is tried first because it also begins with its own word. For "s_CANG 5" the
    // reply "s_CANG 5 200" gives 8, while "s_CANG 200" falls through to the word and gives 6.
    if (BeginsWith(reply, command))
        return command.size();
    // A command without a blank has no shorter form, so only the whole text counts for it. A blank
    // at position 0 would leave an empty word that matches any reply.
    const std::size_t blank = command.find(' ');
    if (blank != std::string::npos && blank > 0 && BeginsWith(reply, command.substr(0, blank)))
        return blank;
    return std::string::npos;
}

// An acknowledgement: the echo (the whole text or its word alone), any one character, then "200".
// Both echoes are tried: "s_CANG 2" answered "s_CANG 200" begins with the whole text too.
bool Acknowledges(const std::string& reply, const std::string& command)
{
    // Four characters must follow the echo: the separator and the three digits. The size test also
    // keeps the start position inside the reply, since compare throws when it lies past the end.
    // Text after the digits is not looked at.
    auto codeAfter = [&](std::size_t echoEnd) {
        return reply.size() >= echoEnd + 4 && reply.compare(echoEnd + 1, 3, "200") == 0;
    };
    // With "s_CANG 2" answered by "s_CANG 200", the whole text matches with length 8, but 12
    // characters would be needed and the reply has 10. The test therefore must not stop at the
    // first matching echo: the word ends at 6, and "200" is found at 7.
    if (BeginsWith(reply, command) && codeAfter(command.size()))
        return true;
    const std::size_t blank = command.find(' ');
    return blank != std::string::npos && blank > 0 && BeginsWith(reply, command.substr(0, blank)) && codeAfter(blank);
}

bool SameLetters(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The leading decimal number of a text, 0 when there is none.
LONG LeadingNumber(const std::string& text)
{
    // Digits keep their value when each character is widened on its own. wcstol skips leading
    // white space, accepts a sign and stops at the first other character, so "12 ab" gives 12.
    const std::wstring wide(text.begin(), text.end());
    return static_cast<LONG>(std::wcstol(wide.c_str(), nullptr, 10));
}

// The identity tone table: a 32-byte head (bytes 16-19 the table's size 8192, 20-23 the value 17)
// and 4096 16-bit entries 0..4095, little-endian.
std::vector<std::uint8_t> IdentityToneTable()
{
    // 8224 is the 32-byte head plus 4096 entries of 2 bytes. Head bytes that are not written below
    // stay zero.
    std::vector<std::uint8_t> block(8224, 0);
    // Writes the low byte first whatever the byte order of the host: 8192 (0x2000) becomes 00 20
    // 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(16, 8192);
    put32(20, 17);
    for (std::uint32_t i = 0; i < 4096; ++i) {
        // Entry i holds i itself. Entry 300 (0x012C) lies at offsets 632 and 633 as 2C 01.
        block[32 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        block[33 + 2 * i] = static_cast<std::uint8_t>(i >> 8);
    }
    return block;
}

} // namespace

// The initialisers run in the order of declaration in the class, whatever the order here. The
// device passed as owner is still being built: the capture manager, the locks and the other
// private fields are declared later and do not exist yet, so a parameter member must not reach
// them through the pointer in its constructor. Low and Min levels start at 0 and High and Max
// levels at 255, so each pair begins with the full span.
CC1Device::CC1Device()
    : m_Saturation(this, Member("Saturation", 0xF7, kViaOwner), kSwitchItems),
      m_Screening(this, Member("Screening", 0xF9, kViaOwner), kSwitchItems),
      m_Histogram(this, Member("Histogram", 0xFB, kViaOwner), kSwitchItems),
      m_SaturationColor(this, Member("SaturationColor", 0xFD, kTransformNumber), kColourRange(255)),
      m_ScreeningColor(this, Member("ScreeningColor", 0xFF, kTransformNumber), kColourRange(0xFF0000)),
      m_SaturationThreshold(this, Member("SaturationThreshold", 0x101, kTransformNumber), kLevelRange(255)),
      m_ScreeningLow(this, Member("ScreeningLow", 0x103, kTransformNumber), kLevelRange(0)),
      m_ScreeningHigh(this, Member("ScreeningHigh", 0x105, kTransformNumber), kLevelRange(255)),
      m_HistogramLow(this, Member("HistogramLow", 0x107, kTransformNumber), kLevelRange(0)),
      m_HistogramHigh(this, Member("HistogramHigh", 0x109, kTransformNumber), kLevelRange(255)),
      m_DrawBox(this, Member("DrawBox", 0x111, kViaOwner), kSwitchItems),
      m_BoxLeft(this, Member("BoxLeft", 0x113, kTransformNumber), kBoxRange),
      m_BoxTop(this, Member("BoxTop", 0x115, kTransformNumber), kBoxRange),
      m_BoxRight(this, Member("BoxRight", 0x117, kTransformNumber), kBoxRange),
      m_BoxBottom(this, Member("BoxBottom", 0x119, kTransformNumber), kBoxRange),
      m_HistogramMin(this, Member("HistogramMin", 0x11F, kTransformNumber), kLevelRange(0)),
      m_HistogramMax(this, Member("HistogramMax", 0x121, kTransformNumber), kLevelRange(255)),
      m_Pseudo(this, Member("Pseudo", 0x493, kViaOwner), kSwitchItems),
      m_PseudoColor(this, Member("PseudoColor", 0x495, kTransformNumber), kColourRange(0xFF0000))
{ }

CC1Device::~CC1Device()
{
    // The polling thread was given a pointer to this object, so it has to end before any member is
    // destroyed.
    StopPolling();
    std::unique_ptr<CDSEventManager> events;
    {
        // The thread object is moved out under the lock and stopped after its release. Stopping it
        // with m_eventThreadLock held could block for good if the thread needed that lock to
        // finish its last event.
        win::LockGuard lock(m_eventThreadLock);
        events = std::move(m_eventThread);
    }
    if (events)
        events->Stop();
}

HRESULT CC1Device::FinalConstruct()
{
    // This has to run on the thread that is to own the controller. Until then m_ownerCall is null,
    // CallOnOwner runs its work on the calling thread and IsOwnerThread answers true.
    m_ownerCall = std::make_unique<com::OwnerThreadCall>();
    return S_OK;
}

void CC1Device::SetDeviceIndex(LONG index)
{
    // IsSimulated is derived from this number alone. The number starts at 0, so a controller that
    // has not been given an index counts as simulated.
    m_deviceNumber.store(index);
    win::LockGuard lock(m_stateLock);
    m_address = index == 0 ? std::string("C2 DEMO") : Format("C1 #%d", static_cast<int>(index));
}

void CC1Device::BindFilter(IBaseFilter* filter)
{
    {
        win::LockGuard lock(m_stateLock);
        m_filter = filter;
    }
    m_dsManager.SetSourceFilter(filter);
    m_dsManager.SetOwner(this);
}

CComPtr<IBaseFilter> CC1Device::Filter() const
{
    win::LockGuard lock(m_stateLock);
    // The returned pointer holds its own reference, so the filter outlives the caller's use of it
    // even if another one is bound meanwhile.
    return m_filter;
}

HRESULT CC1Device::CallOnOwner(const std::function<HRESULT()>& work) const
{
    if (!m_ownerCall)
        return work();
    return m_ownerCall->Call(work);
}

bool CC1Device::IsOwnerThread() const { return !m_ownerCall || m_ownerCall->IsOwnerThread(); }

void CC1Device::Log(const std::string& label, const std::string& text, int level) const
{
    CamLog().WriteLine(label, text, level);
}

HRESULT CC1Device::ReportError(HRESULT code, const std::string& text)
{
    // m_messageLock covers the shared status text. Methods come here with success codes as well as
    // failures, often from several threads.
    win::LockGuard lock(m_messageLock);
    return CamReportError(code, text, m_statusText, CLSID_C1Device, IID_IC1Device);
}

// ---- IPort --------------------------------------------------------------------------------------------

HRESULT CC1Device::get_Address(BSTR* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        std::string address;
        {
            win::LockGuard lock(m_stateLock);
            address = m_address;
        }
        return ReportError(CopyToBstr(address, pVal), std::string());
    });
}

HRESULT CC1Device::Connect()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!IsSimulated()) {
            // Connections are counted and share one polling thread, created by the first of them.
            // Two calls to Connect need two calls to Disconnect before it stops. A simulated
            // controller is not counted, so get_Connected stays 0 for it.
            win::LockGuard lock(m_connectLock);
            ++m_connections;
            if (!m_polling)
                m_polling = std::make_unique<CPollingEventManager>(this, 1000);
        }
        // Set on each Connect for both kinds of controller, so it follows the kind of the one
        // connected last.
        CaptureSimulationActive.store(IsSimulated());
        return ReportError(S_OK, std::string());
    });
}

HRESULT CC1Device::Disconnect()
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        std::unique_ptr<CPollingEventManager> stopping;
        {
            win::LockGuard lock(m_connectLock);
            // A surplus Disconnect ends here and the count cannot go below zero. A simulated
            // controller, which Connect does not count, takes this path too.
            if (m_connections == 0)
                return S_OK;
            // Going from 2 to 1 leaves the thread running; only the step from 1 to 0 takes it out
            // for stopping.
            if (--m_connections == 0)
                stopping = std::move(m_polling);
        }
        // Outside the lock: the thread may be waiting for this thread to serve its poll.
        if (stopping)
            stopping->Stop();
        return S_OK;
    });
}

void CC1Device::StopPolling()
{
    std::unique_ptr<CPollingEventManager> stopping;
    {
        win::LockGuard lock(m_connectLock);
        // Drops all connections at once, however many are open. A Disconnect that comes later
        // finds 0 and does nothing.
        m_connections = 0;
        stopping = std::move(m_polling);
    }
    if (stopping)
        stopping->Stop();
}

HRESULT CC1Device::get_Connected(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        win::LockGuard lock(m_connectLock);
        *pVal = m_connections != 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT CC1Device::put_Connected(LONG newVal)
{
    // This is a counted request, not a plain switch: setting a non-zero value twice on a real
    // controller adds two connections, and each needs its own 0.
    const HRESULT hr = newVal ? Connect() : Disconnect();
    return ReportError(hr, std::string());
}

// The text comes from the status query: QueryLocked stores the full reply to "r_INFS" here, echo
// included, and leaves it alone for other commands.
HRESULT CC1Device::get_LastResponse(BSTR* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        std::string text;
        {
            win::LockGuard lock(m_stateLock);
            text = m_lastResponse;
        }
        return ReportError(CopyToBstr(text, pVal), std::string());
    });
}

// ---- Wire ---------------------------------------------------------------------------------------------

HRESULT CC1Device::WriteCommand(const std::string& text)
{
    // The size passed leaves out the terminating zero, so the driver is told the exact length of
    // the text.
    return SetFilterProperty(Filter(), camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::SET_COMMAND, text.data(),
                             static_cast<DWORD>(text.size()));
}

HRESULT CC1Device::ReadReply(std::string& reply)
{
    char buffer[camxfer::kResponseBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    DWORD returned = 0;
    const HRESULT hr = GetFilterProperty(Filter(), camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_COMMAND_RESPONSE,
                                         buffer, sizeof buffer, &returned);
    // The caller's string is left as it was when the read fails.
    if (FAILED(hr))
        return hr;
    // A reply that fills the buffer has no terminator: the count returned bounds it.
    const std::size_t count = returned < sizeof buffer ? returned : sizeof buffer;
    // The text ends at its first zero byte or, if there is none, at the count.
    reply.assign(buffer, strnlen(buffer, count));
    return S_OK;
}

HRESULT CC1Device::SendCommandLocked(const std::string& command, const std::string& argument)
{
    // The number of times the reply is read, not the number of times the command is sent. The
    // trigger mode and the information line are noted before sending, so they show the last
    // setting asked for, whatever the outcome of the exchange.
    int attempts = 1;
    if (SameLetters(command, "s_TRGOF"))
        m_triggerMode.store(0);
    else if (SameLetters(command, "s_TRGPS"))
        m_triggerMode.store(1);
    else if (SameLetters(command, "s_TRGLV"))
        m_triggerMode.store(2);
    else if (SameLetters(command, "s_UIMHON"))
        m_infoLine.store(1);
    else if (SameLetters(command, "s_UIMHOF"))
        m_infoLine.store(0);
    else if (SameLetters(command, "s_FZON"))
        attempts = 3;

    const std::string text = BuildTextCommand(command, argument);
    Log("SendStringData", "Send[" + text + "]", 0);
    if (FAILED(WriteCommand(text))) {
        Log("SendStringData", "Send Error[" + command + "]", 2);
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    }
    // The exchange with 0 makes the value serve one command only. A failed write returns earlier
    // and leaves it for the next command. The wait is a full sleep, 5 giving 5000 ms, and the
    // command lock is held throughout.
    const int pending = m_pendingTimeoutSec.exchange(0);
    if (pending > 0)
        Sleep(static_cast<DWORD>(pending) * 1000);

    HRESULT result = CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    // The command was written once above; each round only reads again. With three attempts the
    // first two failures are logged with " Retry..." and the third without. Each round overwrites
    // the result, so the last failure is the one returned.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string retry = attempt + 1 < attempts ? " Retry..." : "";
        std::string reply;
        const HRESULT read = ReadReply(reply);
        Sleep(50);
        if (FAILED(read)) {
            Log("SendStringData", "Recv Error[" + command + "]" + retry, 2);
            result = CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
            continue;
        }
        Log("SendStringData", "Recv[" + reply + "]", 0);
        // The test uses the command, not the text sent, so a value passed as a separate argument
        // is not expected in the echo. A value written into the command itself may be echoed or
        // left out.
        if (Acknowledges(reply, command))
            return S_OK;
        // The echo decides only the wording of the log: present, the controller knew the command
        // but did not answer "200"; absent, the reply belongs to something else. Both cases give
        // the same error code.
        const std::size_t echoEnd = EchoEnd(reply, command);
        if (echoEnd != std::string::npos)
            Log("SendStringData", "Recv Error(Error code)[" + command + "]" + retry, 2);
        else
            Log("SendStringData", "Recv Error(Bad Response)[" + command + "]" + retry, 2);
        result = CamError(TEVOKCAM_ERROR_BADRESPONSE);
    }
    return result;
}

bool CC1Device::StatusCacheFresh()
{
    const std::uint64_t now = GetTickCount64();
    // With a stamp of 1000, a call at 1025 is served from the cache and one at 1026 reads again.
    // The flag is needed because a stamp of 0 alone could pass for a recent read shortly after the
    // system starts.
    if (m_statusStamped && now - m_statusStampMs <= 25)
        return true;
    // The time is taken when the read is decided, before the exchange, so the 25 ms include the
    // time the reply takes.
    m_statusStamped = true;
    m_statusStampMs = now;
    return false;
}

HRESULT CC1Device::QueryLocked(const std::string& command, const std::string& inText, std::string& value)
{
    if (IsSimulated()) {
        // The simulated controller hands a non-empty input back as the answer. GetLongData always
        // passes its number as text, so a caller that comes in with 7 gets 7 back.
        if (!inText.empty()) {
            value = inText;
            return S_OK;
        }
        // A command without a simulated reply gives an empty value and still succeeds.
        value = SimulatedReply(command, SimulatedCameraState).value_or(std::string());
        return S_OK;
    }
    const bool status = command == "r_INFS";
    // The order of the two tests matters: StatusCacheFresh renews the time stamp, so it must run
    // only for the status command.
    if (status && StatusCacheFresh()) {
        win::LockGuard lock(m_stateLock);
        value = m_lastResponse;
        return S_OK;
    }
    if (FAILED(WriteCommand(command))) {
        Log("GetStringData", "Send Error[" + command + "]", 2);
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    }
    std::string reply;
    if (FAILED(ReadReply(reply))) {
        Log("GetStringData", "Recv Error[" + command + "]", 2);
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    }
    // Unlike a sent command, a query needs only the echo; no "200" is looked for.
    const std::size_t echoEnd = EchoEnd(reply, command);
    if (echoEnd == std::string::npos) {
        Log("GetStringData", "Recv Error(Bad Response)[" + reply + "]", 2);
        return CamError(TEVOKCAM_ERROR_BADRESPONSE);
    }
    // The status block is kept whole, echo included, because the cached copy must give the same
    // text as a fresh read.
    if (status) {
        win::LockGuard lock(m_stateLock);
        m_lastResponse = reply;
        value = reply;
    } else {
        // Skips the echo and one separator: for "Uname" answered "Uname AB" the echo ends at 5 and
        // the value starts at 6. A reply with nothing after the separator gives an empty value.
        value = reply.size() > echoEnd + 1 ? reply.substr(echoEnd + 1) : std::string();
    }
    return S_OK;
}

// ---- IDevice ------------------------------------------------------------------------------------------

HRESULT CC1Device::GetStringData(BSTR, BSTR strCommand, BSTR* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        const std::string command = ToAnsi(strCommand);
        std::string value;
        HRESULT hr;
        {
            CCommandExchange lock(m_commandLock);
            // The string behind pVal is input as well as output, so it must be initialised by the
            // caller. It is replaced only when the query succeeds.
            hr = QueryLocked(command, ToAnsi(*pVal), value);
        }
        if (SUCCEEDED(hr))
            hr = ReplaceBstr(value, pVal);
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        // The incoming number travels as text for the simulated controller to return. The same
        // string then receives the reply and is freed below on success and failure alike.
        BSTR text = com::AllocBstr(Format("%d", static_cast<int>(*pVal)));
        const HRESULT hr = GetStringData(LockCookie, strCommand, &text);
        *pVal = -1;
        // A failed query leaves -1, while a reply that does not start with a number gives 0.
        if (SUCCEEDED(hr))
            *pVal = LeadingNumber(ToAnsi(text));
        SysFreeString(text);
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        // Unknown is sent in as 2, which the check below does not accept. A simulated controller
        // that returns its input therefore turns unknown into unknown again, and true and false
        // into themselves.
        LONG value = *pVal == StatusUnknown ? 2 : (*pVal != StatusFalse ? 1 : 0);
        const HRESULT hr = GetLongData(LockCookie, strCommand, &value);
        *pVal = StatusUnknown;
        // A number other than 0 or 1 leaves the status unknown, yet the call still reports
        // success.
        if (SUCCEEDED(hr) && (value == 0 || value == 1))
            *pVal = value == 0 ? StatusFalse : StatusTrue;
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::SendStringData(BSTR, BSTR strCommand, BSTR strArgument)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        // Returning here skips SendCommandLocked, so a simulated controller keeps its trigger mode
        // and information line, and a pending time-out is not used up.
        if (IsSimulated())
            return ReportError(S_OK, std::string());
        HRESULT hr;
        {
            CCommandExchange lock(m_commandLock);
            hr = SendCommandLocked(ToAnsi(strCommand), ToAnsi(strArgument));
        }
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        BSTR argument = com::AllocBstr(Format("%d", static_cast<int>(newVal)));
        const HRESULT hr = SendStringData(LockCookie, strCommand, argument);
        SysFreeString(argument);
        return ReportError(hr, std::string());
    });
}

HRESULT CC1Device::SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        // Unknown has no number to send; the two others go out as 0 and 1.
        if (newVal == StatusUnknown)
            return ReportError(E_INVALIDARG, std::string());
        return ReportError(SendLongData(LockCookie, strCommand, newVal != StatusFalse ? 1 : 0), std::string());
    });
}

// ---- Availability and first set-up --------------------------------------------------------------------

HRESULT CC1Device::ReadDeviceNumber(LONG* number)
{
    const CComPtr<IBaseFilter> filter = Filter();
    LONG value = 0;
    DWORD returned = 0;
    const HRESULT hr = GetFilterProperty(filter, camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_DEVICE_NUMBER, &value,
                                         sizeof value, &returned);
    // The number is optional: get_IsAvailable passes null and only asks whether the driver
    // answers. On failure the caller's value stays, which is why Initialize starts with -1.
    if (SUCCEEDED(hr) && number)
        *number = value;
    return hr;
}

HRESULT CC1Device::get_IsAvailable(LONG* pVal)
{
    return com::Fenced(CLSID_C1Device, IID_IC1Device, [&] {
        if (!pVal)
            return ReportError(E_POINTER, std::string());
        *pVal = IsSimulated() || SUCCEEDED(ReadDeviceNumber(nullptr)) ? 1 : 0;
        return S_OK;
    });
}

HRESULT CC1Device::Initialize()
{
    // A provisional address, shown while the set-up runs and kept if a later step fails. The name
    // read at the end replaces it. The filter must be bound before, as the steps below go straight
    // to the driver without asking whether the controller is simulated.
    std::string address = Format("Camera%d", static_cast<int>(DeviceNumber()));
    {
        win::LockGuard lock(m_stateLock);
        m_address = address;
    }
    // The first failure ends the set-up. The lock is taken anew for each command, so another
    // thread's exchange may come between two of them.
    for (const char* command : {"s_ACMDOF", "s_CSLGON", "t_SRFUL"}) {
        CCommandExchange lock(m_commandLock);
        const HRESULT hr = SendCommandLocked(command, std::string());
        if (FAILED(hr))
            return hr;
    }
    // Called without the command lock, which PresetTone takes for itself.
    HRESULT hr = PresetTone();
    if (FAILED(hr))
        return hr;
    LONG number = -1;
    if (FAILED(ReadDeviceNumber(&number)))
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    m_usbNumber.store(number);
    std::string name;
    {
        CCommandExchange lock(m_commandLock);
        // The result of this query is also the result of Initialize, so a controller that does not
        // give its name fails the set-up although the steps before it have succeeded.
        hr = QueryLocked("Uname", std::string(), name);
    }
    if (SUCCEEDED(hr))
        address = name;
    {
        win::LockGuard lock(m_stateLock);
        m_address = address;
    }
    return hr;
}

// One exchange of the tone upload: the command, its reply after a 50 ms pause, checked for the
// echo and "200".
HRESULT CC1Device::ToneExchange(const std::string& command, const char* failureLabel)
{
    Log("SendStringData", "Send[" + command + "]", 0);
    // The caller holds the command lock. In contrast to SendCommandLocked, there is one read only,
    // and a pending reply time-out is neither waited for nor cleared.
    if (FAILED(WriteCommand(command)))
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    std::string reply;
    const HRESULT read = ReadReply(reply);
    Sleep(50);
    if (FAILED(read)) {
        // A null label keeps a failed read out of the log; the error code is returned either way.
        if (failureLabel)
            Log(failureLabel, "Recv Error[" + reply + "]", 2);
        return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    }
    Log("SendStringData", "Recv[" + reply + "]", 0);
    return Acknowledges(reply, command) ? S_OK : CamError(TEVOKCAM_ERROR_BADRESPONSE);
}

HRESULT CC1Device::PresetTone()
{
    LONG tone = 0;
    // A failed read of the status field is not an error here: the table is then loaded as if none
    // were present. The read is done before the command lock is taken.
    if (SUCCEEDED(ReadStatusField(this, 20, &tone)) && tone == 82)
        return S_OK;

    // Held until the last command is answered. The table goes through the same property as command
    // texts, so a command from another thread between two pieces would end up among the table's
    // bytes.
    CCommandExchange lock(m_commandLock);
    HRESULT hr = ToneExchange("k_TNRW", nullptr);
    if (FAILED(hr))
        return hr;
    const std::vector<std::uint8_t> table = IdentityToneTable();
    // The last piece takes what is left: with pieces of 1000 bytes there would be eight full ones
    // and one of 224. No reply is read between pieces; the exchange after the loop is the first to
    // check one.
    for (std::size_t at = 0; at < table.size(); at += camxfer::kCommandPieceSize) {
        const std::size_t size = std::min(camxfer::kCommandPieceSize, table.size() - at);
        if (FAILED(SetFilterProperty(Filter(), camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::SET_COMMAND,
                                     table.data() + at, static_cast<DWORD>(size))))
            return CamError(TEVOKCAM_ERROR_TRANSMITFAIL);
    }
    Sleep(50);
    hr = ToneExchange("u_TNRW", "PresetTone");
    if (FAILED(hr))
        return hr;
    // The value is part of the command text, so both "s_TONE R 200" and "s_TONE 200" are accepted.
    // The locked form is called directly because this thread already holds the command lock.
    return SendCommandLocked("s_TONE R", std::string());
}
