// The line protocol of a controller port.
#include "Orlan2sDevice.h"

#include "win/Clock.h"
#include "win/Messages.h"
#include "win/Sync.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null until a handler is set, in which case UpdateFirmware answers E_NOTIMPL. It is atomic
// because it may be set on one thread while a client calls on another.
std::atomic<FirmwareUpdateHandler> g_firmwareUpdate{nullptr};

// The result is cut at 1023 characters; vsnprintf always leaves room for the terminator, so a long
// reply in a log text cannot run past the buffer.
std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string TrimLeft(const std::string& s)
{
    std::size_t i = 0;
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // have.
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

// Shortens the text in place, so a line of nothing but white space or line ends becomes empty and
// counts as no reply in the callers.
void TrimRight(char* buffer)
{
    std::size_t n = std::strlen(buffer);
    while (n > 0 && std::isspace(static_cast<unsigned char>(buffer[n - 1])))
        buffer[--n] = 0;
}

// The command and the reply name the same operation (characters 2 to 4).
bool IsSameOperation(const std::string& command, const std::string& reply)
{
    // The first character tells the kind of line and differs between the two, so it is left out:
    // "rPNM0" and "aPNM0:X" match on "PNM". A line shorter than four characters matches nothing.
    const std::string a = TrimLeft(command);
    const std::string b = TrimLeft(reply);
    return a.size() > 3 && b.size() > 3 && a.compare(1, 3, b, 1, 3) == 0;
}

// The three letters behind the kind character, "RDM" for "cRDM2", or an empty string when the line
// is too short to hold them.
std::string OperationOf(const std::string& line) { return line.size() >= 4 ? line.substr(1, 3) : std::string(); }

bool SameTextNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// The last handler set wins, and a null pointer takes the handler away again.
void SetFirmwareUpdateHandler(FirmwareUpdateHandler handler) { g_firmwareUpdate = handler; }

COrlan2sDevice::COrlan2sDevice() = default;

COrlan2sDevice::~COrlan2sDevice()
{
    {
        // ClosePort changes the handles the command methods use, so it runs inside an exchange.
        // The block ends the exchange before the window is destroyed.
        CCommandExchange exchange(m_commandLock);
        ClosePort();
    }
    if (m_hwnd) {
        // The window's pointer is cleared first, so that messages sent during DestroyWindow no
        // longer find this object through it.
        SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}

// Number 0 selects the simulated port; other numbers give names such as "COM3".
void COrlan2sDevice::SetPortNumber(LONG number)
{
    m_portNumber = number;
    SetPortName(number == 0 ? std::string("TevokMic DEMO") : Format("COM%d", static_cast<int>(number)));
}

void COrlan2sDevice::SetDeviceIndex(LONG index)
{
    m_deviceIndex = index;
    CCommandExchange exchange(m_commandLock);
    // The handle opened here leaves m_open unset, so the first command still goes through
    // OpenPort, which keeps the handle and starts the status thread. If a handle is open already,
    // it is kept and only the index changes.
    if (m_command == INVALID_HANDLE_VALUE)
        OpenDriverHandles(index);
    if (m_command != INVALID_HANDLE_VALUE) {
        LONG number = -1;
        DWORD returned = 0;
        if (!micusb::DeviceIoControl(m_command, micusb::IOCTL_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                     &returned, nullptr))
            number = -1;
        m_deviceNumber = number;
    }
}

void COrlan2sDevice::SetPortName(const std::string& name)
{
    // The name has its own lock, so it can be read while a long exchange holds the command lock.
    win::LockGuard lock(m_nameLock);
    m_portName = name;
}

std::string COrlan2sDevice::PortName() const
{
    win::LockGuard lock(m_nameLock);
    return m_portName;
}

void COrlan2sDevice::Log(const std::string& label, const std::string& text, int level)
{
    MicLog().WriteLine(label, text, level);
}

void COrlan2sDevice::FireStatus(const std::string& line)
{
    // The string belongs to this function and is freed once the event has been fired.
    BSTR text = com::AllocBstr(line);
    Fire_OnStatusChanged(text);
    SysFreeString(text);
}

// Turns the controller's own error number into one of the server's codes before raising it. The
// reply "nRDM3" arrives here as TEVOKMIC_ERROR_DEVICE with the text "3", becomes
// TEVOKMIC_ERROR_PORTTIMEOUT, and its message starts with "Device Error #3: ". Other codes pass
// through with their text unchanged.
HRESULT COrlan2sDevice::ReportError(HRESULT code, const std::string& text)
{
    std::string detail = text;
    if (code == MicError(TEVOKMIC_ERROR_DEVICE)) {
        if (text.empty()) {
            detail = "An error indicator with no error code was received from the microscope controller.";
        } else {
            // Numbers outside 1 to 7, and text that is no number, keep the general device error
            // code.
            switch (std::atoi(text.c_str())) {
            case 1: code = MicError(TEVOKMIC_ERROR_INVALIDCMD); break;
            case 2: code = MicError(TEVOKMIC_ERROR_INVALIDARG); break;
            case 3: code = MicError(TEVOKMIC_ERROR_PORTTIMEOUT); break;
            case 4: code = MicError(TEVOKMIC_ERROR_OVERFLOW); break;
            case 5: code = MicError(TEVOKMIC_ERROR_NOACCESSORY); break;
            case 6: code = MicError(TEVOKMIC_ERROR_SENDOVERFLOW); break;
            case 7: code = MicError(TEVOKMIC_ERROR_UNSAFE); break;
            default: break;
            }
            // The controller's number first, then what the code means.
            std::string meaning;
            FormatDeviceErrorText(code, std::string(), meaning, kMicroscopeServerProfile.facility);
            detail = "Device Error #" + text + ": " + meaning;
        }
    }
    // Guards m_message, which MicReportError fills. The text is put together before the lock is
    // taken.
    win::LockGuard lock(m_messageLock);
    return MicReportError(code, detail, m_message, CLSID_Orlan2sDevice, IID_IOrlan2sDevice);
}

// ---- Driver handles -----------------------------------------------------------------------------

bool COrlan2sDevice::OpenDriverHandles(LONG index)
{
    // Chooses the set of handles by driver version. Below 2010 there is one plain handle and no
    // event; from 2010 to 3012 one overlapped handle serves commands and status reads; from 3013
    // on each has its own handle.
    m_statusErrorLogged = false;
    const std::string interfaceClass = CurrentInterfaceClass();
    HANDLE h = micusb::OpenDeviceInterface(interfaceClass, index, false);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BYTE v[4] = {};
    DWORD returned = 0;
    // Stands when the driver does not answer the version query with exactly four bytes, and leads
    // to the single plain handle below.
    DWORD version = 1000;
    if (micusb::DeviceIoControl(h, micusb::IOCTL_DRIVER_VERSION, nullptr, 0, v, sizeof v, &returned, nullptr) &&
        returned == sizeof v)
        version = v[0] * 1000u + v[1] * 100u + v[2] * 10u + v[3];
    // The four bytes are decimal digits of the version: 3, 0, 1, 3 gives 3013.
    m_driverVersion = version;
    if (version < 2010) {
        m_command = h;
        return true;
    }
    if (version >= 3013) {
        m_command = h;
        m_overlappedHandle = micusb::OpenDeviceInterface(interfaceClass, index, true);
    } else {
        // These drivers get a single handle, so the plain one is closed before the overlapped one
        // is opened. ClosePort recognises the shared handle by comparing the two members.
        micusb::CloseDevice(h);
        m_overlappedHandle = micusb::OpenDeviceInterface(interfaceClass, index, true);
        m_command = m_overlappedHandle;
    }
    // The overlapped reads' event is the process's own, not a named object others could set.
    m_statusEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_ov = {};
    // The event resets itself and starts unsignalled, so one completed read releases one wait.
    m_ov.hEvent = m_statusEvent;
    std::memset(m_ovBuffer, 0, sizeof m_ovBuffer);
    // False is possible here only in the shared case, when the second open failed. From 3013 on
    // the port works for commands even without an overlapped handle.
    return m_command != INVALID_HANDLE_VALUE;
}

// May be called on a port that is open: the handle stays, and the device number is read again.
// Port number 0 never touches the driver and always succeeds. The callers hold the command lock.
bool COrlan2sDevice::OpenPort()
{
    const LONG number = m_portNumber;
    if (number != 0) {
        if (m_command == INVALID_HANDLE_VALUE)
            OpenDriverHandles(m_deviceIndex);
        if (m_command == INVALID_HANDLE_VALUE) {
            m_open = false;
            return false;
        }
        LONG deviceNumber = -1;
        DWORD returned = 0;
        if (!micusb::DeviceIoControl(m_command, micusb::IOCTL_DEVICE_NUMBER, nullptr, 0, &deviceNumber,
                                     sizeof deviceNumber, &returned, nullptr))
            deviceNumber = -1;
        m_deviceNumber = deviceNumber;
        StartStatusThread();
        // Still false on the first opening and after ClosePort, so the line is logged once per
        // opening and not at every Connect.
        if (!m_open)
            Log(Format("OpenPort[%d]", static_cast<int>(number)),
                Format("DriverVersion=%04u, DeviceNumber=%d, DeviceIndex=%d, Port=%lx, Overlapped=%lx",
                       static_cast<unsigned>(m_driverVersion.load()), static_cast<int>(deviceNumber),
                       static_cast<int>(m_deviceIndex.load()), reinterpret_cast<unsigned long>(m_command),
                       reinterpret_cast<unsigned long>(m_overlappedHandle)),
                0);
    }
    m_open = true;
    // Written even if the port was open before, so a repeated Connect switches the process-wide
    // flag to this port's kind.
    SimulationActive = (number == 0);
    return true;
}

// Asks for a driver handle, not for m_open. The simulated port is open in the sense of m_open
// without having a handle.
bool COrlan2sDevice::IsPortOpen() const { return m_command != INVALID_HANDLE_VALUE; }

bool COrlan2sDevice::EnsurePortOpen()
{
    if (!m_open)
        OpenPort();
    return m_open;
}

void COrlan2sDevice::ClosePort()
{
    // The status thread has to stop first, because it works with the event and the overlapped
    // handle that are closed next.
    StopStatusThread();
    if (m_statusEvent) {
        CloseHandle(m_statusEvent);
        m_statusEvent = nullptr;
    }
    if (m_overlappedHandle != INVALID_HANDLE_VALUE) {
        // With a shared handle the command member is cleared here, or the block below would close
        // the same handle a second time.
        if (m_overlappedHandle == m_command)
            m_command = INVALID_HANDLE_VALUE;
        micusb::CloseDevice(m_overlappedHandle);
        m_overlappedHandle = INVALID_HANDLE_VALUE;
    }
    if (m_command != INVALID_HANDLE_VALUE) {
        if (!micusb::CloseDevice(m_command))
            ReportError(MicError(TEVOKMIC_ERROR_DRIVER), "Unable to close the device port.");
        m_command = INVALID_HANDLE_VALUE;
    }
    m_open = false;
    // Replies to commands sent before the close are no longer waited for.
    m_outstanding = 0;
}

// Sends nothing again itself: WriteLine repeats its line afterwards, while DeviceReadLine only
// goes on reading. If reopening fails, m_open stays false and ReadReply then answers with an empty
// line.
void COrlan2sDevice::Reconnect()
{
    ClosePort();
    Sleep(400);
    OpenPort();
}

std::string COrlan2sDevice::TransferErrorText(DWORD error) const
{
    switch (error) {
    case micusb::ERROR_CRC: return "Failed : USB Transfer";
    case ERROR_INVALID_PARAMETER: return "Failed : Invalid Size";
    case ERROR_INSUFFICIENT_BUFFER: return "failed : Memory Size Small";
    case micusb::ERROR_PIPE_BUSY: return "Failed : PIPE Busy";
    case micusb::ERROR_NO_SYSTEM_RESOURCES: return "falied : Memory allocate error";
    default: return "Failed : Unknown";
    }
}

// ---- Lines ----------------------------------------------------------------------------------------

int COrlan2sDevice::ReadReply(char* buffer, int size)
{
    if (size <= 0)
        return -1;
    // Cleared first, so each early return leaves an empty string in the buffer.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    // Counts as a successful read of an empty line, not as an error, so that DeviceReadLine does
    // not go through its retries and reconnects.
    if (m_portNumber == 0 || !m_open || m_command == INVALID_HANDLE_VALUE)
        return 0;
    // One byte stays for the terminator: a reply that fills what was asked for is still a string.
    DWORD returned = 0;
    if (!micusb::DeviceIoControl(m_command, micusb::IOCTL_RECEIVE_FROM_DEVICE, nullptr, 0, buffer,
                                 static_cast<DWORD>(size - 1), &returned, nullptr)) {
        // Kept across the log call, which may change the thread's last error, and put back because
        // DeviceReadLine asks for it after the -1.
        const DWORD error = GetLastError();
        Log("ReceiveFromDevice", Format("Error code %dL(0x%X)", static_cast<int>(error), static_cast<unsigned>(error)),
            2);
        SetLastError(error);
        return -1;
    }
    // The smaller of the two keeps the terminator inside the buffer whatever count the driver
    // reports.
    buffer[std::min<DWORD>(returned, static_cast<DWORD>(size - 1))] = 0;
    return 0;
}

int COrlan2sDevice::DeviceReadLine(char* buffer, int size)
{
    constexpr int kReadsPerRound = 35;
    constexpr int kRounds = 3;
    int reads = 0;
    bool received = false;
    DWORD lastError = 0;
    // Up to 3 rounds of 35 reads, 105 in all, with a reconnect after each round that failed. A
    // read that succeeds but brings an empty line also ends the loop.
    for (int round = 0; round < kRounds && !received; ++round) {
        reads = 0;
        while (reads < kReadsPerRound) {
            ++reads;
            if (ReadReply(buffer, size) == 0) {
                received = true;
                break;
            }
            lastError = GetLastError();
        }
        if (!received)
            Reconnect();
    }
    // The log tells how the last round went.
    const int device = static_cast<int>(m_deviceIndex.load());
    if (!received) {
        Log("DeviceReadLine", Format("TimeOut Error[%s](device %d)", TransferErrorText(lastError).c_str(), device), 2);
        // The result 0 ends the callers' reply loops, which then report a failed transmission. An
        // empty line gives the same result.
        buffer[0] = 0;
        return 0;
    }
    // Stored before trimming, so LastResponse shows the line as it came in, line end included.
    m_lastResponse = buffer;
    TrimRight(buffer);
    if (reads >= 2)
        Log("DeviceReadLine", Format("ReadCount:%d(device %d)", reads, device), 1);
    return static_cast<int>(std::strlen(buffer));
}

int COrlan2sDevice::WriteLine(const std::string& line)
{
    // The 0 also stands for a simulated port; the callers tell it from a failure by looking at
    // m_portNumber.
    if (m_portNumber == 0 || !m_open)
        return 0;
    // Three attempts, each failed one followed by a reconnect, which also sets the count of
    // outstanding commands to zero. The callers therefore add their own command only after a
    // successful write.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD returned = 0;
        if (m_command != INVALID_HANDLE_VALUE &&
            micusb::DeviceIoControl(m_command, micusb::IOCTL_SEND_TO_DEVICE, line.data(),
                                    static_cast<DWORD>(line.size()), nullptr, 0, &returned, nullptr))
            return 1;
        const DWORD error = GetLastError();
        Log("SendToDevice", Format("Error code %dL(0x%X)", static_cast<int>(error), static_cast<unsigned>(error)), 2);
        Log("WriteLine",
            Format("Error[%s](device %d)", TransferErrorText(error).c_str(), static_cast<int>(m_deviceIndex.load())),
            2);
        Reconnect();
    }
    return 0;
}

HRESULT COrlan2sDevice::PollDevice()
{
    char buffer[kReplyBufferSize] = {};
    // A failed read is no error here; it just uses up one of the reads WaitForDevice allows.
    if (ReadReply(buffer, sizeof buffer) != 0)
        return S_OK;
    m_lastResponse = buffer;
    TrimRight(buffer);
    const std::string line = buffer;
    if (line.empty())
        return S_OK;
    switch (line[0]) {
    case 'a':
    case 'o':
        // One completion settles one command, whichever it was: operations are not compared here.
        if (m_outstanding > 0)
            --m_outstanding;
        Log("PollDevice", Format("RECEIVE[%s],Queue[%d]<End>", line.c_str(), static_cast<int>(m_outstanding)), 0);
        return S_OK;
    case 'n':
        if (m_outstanding > 0)
            --m_outstanding;
        // The error number starts behind the kind character and the three letters: "nRDM2" gives
        // "2".
        return ReportError(MicError(TEVOKMIC_ERROR_DEVICE), line.size() >= 5 ? line.substr(4) : std::string());
    // Neither kind completes a command, so the count stays as it is.
    case 'q':
    case 'x': return S_OK;
    case 's': FireStatus(line); return S_OK;
    default: return ReportError(MicError(TEVOKMIC_ERROR_BADRESPONSE), std::string());
    }
}

// ---- ITevokPort -----------------------------------------------------------------------------------

HRESULT COrlan2sDevice::get_Address(BSTR* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // The text in answer is the default. A simulated port leaves it as it is, so the address there
    // becomes "Olva Nis QX Simulation" once the two leading characters are dropped.
    BSTR answer = com::AllocBstr(std::string_view("0:Olva Nis QX Simulation"));
    BSTR command = com::AllocBstr(std::string_view("rPNM0"));
    GetStringData(nullptr, command, &answer);
    SysFreeString(command);
    const std::string text = ToUtf8(answer);
    SysFreeString(answer);
    if (text.size() > 2) {
        // The caller's old string is freed, so *pVal must be null or a valid BSTR on entry.
        SysFreeString(*pVal);
        *pVal = com::AllocBstr(text.substr(2));
    }
    return S_OK;
}

HRESULT COrlan2sDevice::Connect()
{
    // Counted before the port is opened and not taken back on failure, so each Connect needs its
    // own Disconnect.
    ++m_connections;
    return put_Connected(1);
}

HRESULT COrlan2sDevice::Disconnect()
{
    LONG n = m_connections;
    // Counts down but never below zero. When another thread changed the count in between, the
    // exchange fails, loads the new value into n and the test runs again.
    while (n > 0 && !m_connections.compare_exchange_weak(n, n - 1)) { }
    put_Connected(0);
    return S_OK;
}

HRESULT COrlan2sDevice::get_Connected(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    *pVal = m_connections != 0 ? 1 : 0;
    return S_OK;
}

HRESULT COrlan2sDevice::put_Connected(LONG newVal)
{
    // Zero does not close the port; the handles stay open for later commands. Disconnect relies on
    // this and ignores the S_FALSE.
    if (newVal == 0)
        return S_FALSE;
    bool open = false;
    {
        // The exchange covers the opening only and is over before an error is raised.
        CCommandExchange exchange(m_commandLock);
        open = OpenPort();
    }
    return open ? S_OK : ReportError(MicError(TEVOKMIC_ERROR_NOTCONNECTED), std::string());
}

HRESULT COrlan2sDevice::get_LastResponse(BSTR* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // The last response is rewritten during exchanges, so it is copied under the same lock.
    CCommandExchange exchange(m_commandLock);
    return CopyToBstr(m_lastResponse, pVal);
}

// ---- ITevokDevice ---------------------------------------------------------------------------------

HRESULT COrlan2sDevice::GetStringData(BSTR, BSTR strCommand, BSTR* pVal)
{
    if (!strCommand || !pVal)
        return ReportError(E_POINTER, std::string());
    const bool hasDefault = *pVal != nullptr;
    const std::string defaultAnswer = ToUtf8(*pVal);
    std::string command = ToUtf8(strCommand);
    // "PNM0" becomes "rPNM0", and an empty command becomes "r".
    if (command.empty() || (command[0] != 'r' && command[0] != 'c' && command[0] != 'f'))
        command = "r" + command;

    // Held until the answer is in, so that no other thread's command can take this one's replies.
    // Status events fired in the loop run under it as well.
    CCommandExchange exchange(m_commandLock);
    if (EnsurePortOpen()) {
        Log("GetStringData", "SEND[" + command + "]", 0);
        if (WriteLine(command)) {
            ++m_outstanding;
            char buffer[kReplyBufferSize];
            int busy = 0;
            while (DeviceReadLine(buffer, sizeof buffer) > 0) {
                const std::string line = buffer;
                // Too short for the kind character and three letters, which the code below takes
                // for granted.
                if (line.size() < 4) {
                    Log("GetStringData", "ReadSizeError[" + command + "]", 2);
                    return ReportError(MicError(TEVOKMIC_ERROR_BADRESPONSE), std::string());
                }
                const bool same = IsSameOperation(command, line);
                switch (line[0]) {
                case 'a':
                    if (m_outstanding > 0)
                        --m_outstanding;
                    if (same) {
                        // The default answer is released and replaced by the data behind the first
                        // four characters: "aPNM0:X" gives "0:X".
                        SysFreeString(*pVal);
                        *pVal = com::AllocBstr(line.substr(4));
                        Log("GetStringData", "RECEIVE[" + line + "]<End>", 0);
                        return S_OK;
                    }
                    // Such a line can be a late answer to an earlier command, so reading goes on
                    // until the right one comes.
                    Log("GetStringData", "RECEIVE[" + line + "] Not Same Operation(continue)", 1);
                    break;
                case 'n':
                    if (m_outstanding >= 0)
                        --m_outstanding;
                    if (same) {
                        Log("GetStringData", "RECEIVE[" + line + "] Error Response<End>", 2);
                        return ReportError(MicError(TEVOKMIC_ERROR_DEVICE), line.substr(4));
                    }
                    Log("GetStringData", "RECEIVE[" + line + "] Bad Response(continue)", 1);
                    // Raised as error information only; the result is dropped, since the error
                    // belongs to another operation and this command's answer is still due.
                    ReportError(MicError(TEVOKMIC_ERROR_DEVICE), line.substr(4));
                    break;
                case 'o':
                    if (m_outstanding > 0)
                        --m_outstanding;
                    [[fallthrough]];
                case 'q': Log("GetStringData", "RECEIVE[" + line + "] Bad Response(continue)", 1); break;
                case 's': FireStatus(line); break;
                case 'x':
                    // The eleventh busy reply gives up; the first ten just lead to another read.
                    if (++busy > 10)
                        return ReportError(MicError(TEVOKMIC_ERROR_PORTTIMEOUT), std::string());
                    break;
                default:
                    Log("GetStringData",
                        Format("Unknown Response[%s](%d)<End>", line.c_str(), static_cast<int>(line.size())), 2);
                    return ReportError(MicError(TEVOKMIC_ERROR_BADRESPONSE), std::string());
                }
            }
        }
        // A simulated port arrives here because WriteLine sent nothing. *pVal is left alone, so
        // the caller's default is the answer, and the last response is made up to match, "aPNM"
        // followed by the default.
        if (m_portNumber == 0) {
            m_lastResponse = (hasDefault && command.size() >= 4) ? "a" + OperationOf(command) + defaultAnswer : "";
            return S_OK;
        }
    }
    Log("GetStringData", "ZEL_ERROR_TRANSMITFAIL<End>", 2);
    return ReportError(MicError(TEVOKMIC_ERROR_TRANSMITFAIL), std::string());
}

HRESULT COrlan2sDevice::GetStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // Answered from the member without asking the controller, since the flag exists only on this
    // side.
    if (strCommand && ToUtf8(strCommand).find("OVERLAPPED") != std::string::npos) {
        *pVal = m_overlappedFlag ? StatusTrue : StatusFalse;
        return S_OK;
    }
    // Unknown goes in as 2, which a simulated port hands back unchanged; being neither 0 nor 1, it
    // becomes StatusUnknown again below.
    LONG value = *pVal == StatusUnknown ? 2 : (*pVal != StatusFalse ? 1 : 0);
    const HRESULT hr = GetLongData(LockCookie, strCommand, &value);
    *pVal = SUCCEEDED(hr) && (value == 0 || value == 1) ? static_cast<EnumStatus>(value) : StatusUnknown;
    return hr;
}

HRESULT COrlan2sDevice::GetLongData(BSTR LockCookie, BSTR strCommand, LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // The current value travels as the default answer, so a simulated port returns it unchanged.
    // After a failure *pVal is not written, and an answer that is no number reads as 0.
    BSTR answer = com::AllocBstr(Format("%d", static_cast<int>(*pVal)));
    const HRESULT hr = GetStringData(LockCookie, strCommand, &answer);
    if (SUCCEEDED(hr))
        *pVal = static_cast<LONG>(std::strtol(ToUtf8(answer).c_str(), nullptr, 10));
    SysFreeString(answer);
    return hr;
}

HRESULT COrlan2sDevice::SendStringData(BSTR, BSTR strCommand, BSTR strArgument)
{
    // One of the two may be null, but not both.
    if (!strCommand && !strArgument)
        return ReportError(E_POINTER, std::string());
    CCommandExchange exchange(m_commandLock);
    return SendLine(ToUtf8(strCommand) + ToUtf8(strArgument));
}

// Expects the command lock to be held. It is separate from SendStringData so that it can call
// itself for a repeat without starting a second exchange.
HRESULT COrlan2sDevice::SendLine(const std::string& text)
{
    std::string line = text;
    if (EnsurePortOpen()) {
        // With Overlapped set "RDM2" goes out as "fRDM2", otherwise as "cRDM2". A command that
        // brings its own prefix ignores the flag.
        if (!line.empty() && line[0] != 'c' && line[0] != 'f' && line[0] != 'r' && line[0] != 's')
            line = (m_overlappedFlag ? "f" : "c") + line;
        Log("SendStringData", "SEND[" + line + "]", 0);
        if (WriteLine(line)) {
            const std::string op = OperationOf(line);
            // These four operations may answer busy 30 times, others 20 times, before the next
            // busy reply becomes a timeout.
            const int busyLimit = (op == "IGO" || op == "MGO" || op == "SMV" || op == "XYA") ? 30 : 20;
            ++m_outstanding;
            char buffer[kReplyBufferSize];
            int busy = 0;
            while (DeviceReadLine(buffer, sizeof buffer) > 0) {
                const std::string reply = buffer;
                if (reply.size() < 4) {
                    Log("SendStringData", "ReadSizeError[" + line + "]", 2);
                    return ReportError(MicError(TEVOKMIC_ERROR_BADRESPONSE), std::string());
                }
                const bool same = IsSameOperation(line, reply);
                switch (reply[0]) {
                case 'a':
                case 'o':
                    if (m_outstanding >= 0)
                        --m_outstanding;
                    if (same) {
                        Log("SendStringData", "RECEIVE[" + reply + "] Success<End>", 0);
                        return S_OK;
                    }
                    // The completion of an earlier no-wait command; it has been counted, and the
                    // wait for this command's own reply goes on.
                    Log("SendStringData", "RECEIVE[" + reply + "] Not Same Operation(continue)", 1);
                    break;
                case 'n':
                    if (m_outstanding >= 0)
                        --m_outstanding;
                    // "fRDM2" answered by "nRDM1" is sent again as "cRDM2". The prefix is then no
                    // longer "f", so a second refusal ends as an error and the repeat happens once
                    // at most.
                    if (reply.size() > 4 && reply[4] == '1' && line[0] == 'f') {
                        // The controller takes this command only in the waiting form.
                        line[0] = 'c';
                        Log("SendStringData", "RECEIVE[" + reply + "] Not Used Overlapped Response(next Func)<End>", 1);
                        return SendLine(line);
                    }
                    Log("SendStringData", "RECEIVE[" + reply + "] Bad Response<End>", 2);
                    return ReportError(MicError(TEVOKMIC_ERROR_DEVICE), reply.substr(4));
                case 'q':
                    // The controller has accepted a no-wait command. It stays in m_outstanding,
                    // and WaitForDevice later collects its completion.
                    if (same) {
                        Log("SendStringData", "RECEIVE[" + reply + "] F command Response<End>", 0);
                        return S_OK;
                    }
                    Log("SendStringData", "RECEIVE[" + reply + "] Bad Response(continue)", 1);
                    break;
                case 's': FireStatus(reply); break;
                case 'x':
                    if (++busy > busyLimit)
                        return ReportError(MicError(TEVOKMIC_ERROR_PORTTIMEOUT), std::string());
                    break;
                default:
                    Log("SendStringData",
                        Format("Unknown Response[%s](%d)<End>", reply.c_str(), static_cast<int>(reply.size())), 2);
                    return ReportError(MicError(TEVOKMIC_ERROR_BADRESPONSE), std::string());
                }
            }
        }
    }
    // For a real port, arriving here means that opening, writing or reading failed. The simulated
    // port goes on to the made-up reply.
    if (m_portNumber != 0) {
        Log("SendStringData", "ZEL_ERROR_TRANSMITFAIL<End>", 2);
        return ReportError(MicError(TEVOKMIC_ERROR_TRANSMITFAIL), std::string());
    }
    // Mimics a completion reply, "oRDM" for "cRDM2", and then fires the status lines such a
    // command causes.
    m_lastResponse = line.size() > 3 ? "o" + OperationOf(line) : "";
    SimulatedCompletion(line);
    return S_OK;
}

HRESULT COrlan2sDevice::SendStatusData(BSTR LockCookie, BSTR strCommand, EnumStatus newVal)
{
    // Unknown has no number to send. Other values than StatusFalse go out as 1.
    if (newVal == StatusUnknown)
        return ReportError(E_INVALIDARG, std::string());
    return SendLongData(LockCookie, strCommand, newVal != StatusFalse ? 1 : 0);
}

HRESULT COrlan2sDevice::SendLongData(BSTR LockCookie, BSTR strCommand, LONG newVal)
{
    // The number follows the command directly in decimal, so "RDM" with 2 is sent as the text
    // "RDM2".
    BSTR argument = com::AllocBstr(Format("%d", static_cast<int>(newVal)));
    const HRESULT hr = SendStringData(LockCookie, strCommand, argument);
    SysFreeString(argument);
    return hr;
}

// ---- IOrlan2sDevice -------------------------------------------------------------------------------

HRESULT COrlan2sDevice::get_Overlapped(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    *pVal = m_overlappedFlag;
    return S_OK;
}

HRESULT COrlan2sDevice::put_Overlapped(LONG newVal)
{
    // Applies to commands sent from now on; those already outstanding are not affected.
    m_overlappedFlag = newVal != 0 ? 1 : 0;
    return S_OK;
}

HRESULT COrlan2sDevice::WaitForDevice(LONG lMaxTimeouts, LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    CCommandExchange exchange(m_commandLock);
    LONG polls = 0;
    // Each read counts, also one that brought a status line or nothing. With a limit of 0 nothing
    // is read, and outstanding commands give a timeout at once.
    while (m_outstanding > 0 && polls < lMaxTimeouts) {
        ++polls;
        const HRESULT hr = PollDevice();
        // An error reply ends the wait early; commands still outstanding stay counted for the next
        // call.
        if (FAILED(hr))
            return hr;
    }
    if (m_outstanding > 0)
        return ReportError(MicError(TEVOKMIC_ERROR_PORTTIMEOUT), std::string());
    // The reply loops can count down from zero to -1, which is levelled out here. On success the
    // caller therefore gets 0.
    if (m_outstanding < 0)
        m_outstanding = 0;
    *pVal = m_outstanding;
    return S_OK;
}

HRESULT COrlan2sDevice::_ResetWait()
{
    CCommandExchange exchange(m_commandLock);
    m_outstanding = 0;
    return S_OK;
}

HRESULT COrlan2sDevice::get_IsAvailable(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // The simulated stand is there without asking a driver.
    if (m_portNumber == 0) {
        *pVal = 1;
        return S_OK;
    }
    CCommandExchange exchange(m_commandLock);
    // Opens just a plain handle for the question below, without the status thread and without
    // setting m_open.
    if (m_command == INVALID_HANDLE_VALUE)
        m_command = micusb::OpenDeviceInterface(CurrentInterfaceClass(), m_deviceIndex, false);
    WORD words[4] = {};
    DWORD returned = 0;
    // All eight bytes must arrive, the low four bits of the first word must be 1, and the next two
    // words must match the expected ids.
    if (m_command != INVALID_HANDLE_VALUE &&
        micusb::DeviceIoControl(m_command, micusb::IOCTL_RECEIVE_PNP_DATA, nullptr, 0, words, sizeof words, &returned,
                                nullptr) &&
        returned == sizeof words && (words[0] & 0x0F) == 1 && words[1] == micusb::kControllerVendorId &&
        words[2] == 0x7321) {
        Log("ReceivePNPDataFromDevice", Format("%04x-%04x-%04x-%04x", words[0], words[1], words[2], words[3]), 0);
        *pVal = 1;
        return S_OK;
    }
    *pVal = 0;
    // A controller that did not answer as expected loses its handles, so the next command opens
    // the port afresh.
    ClosePort();
    return S_OK;
}

HRESULT COrlan2sDevice::UpdateFirmware(BSTR strFileName)
{
    // Copied once, so the test and the call use the same handler even if it is replaced in
    // between.
    const FirmwareUpdateHandler handler = g_firmwareUpdate;
    if (!handler)
        return ReportError(E_NOTIMPL, std::string());
    return handler(*this, ToUtf8(strFileName));
}

// ---- The simulated controller -----------------------------------------------------------------------

void COrlan2sDevice::SimulatedCompletion(const std::string& line)
{
    // Just four operations cause status lines here: MCC and the nosepiece moves RDM, RCW and RCC.
    const std::string op = OperationOf(line);
    const bool mcc = SameTextNoCase(op, "MCC");
    const bool nosepieceMove = SameTextNoCase(op, "RDM") || SameTextNoCase(op, "RCW") || SameTextNoCase(op, "RCC");
    if (!mcc && !nosepieceMove)
        return;
    // A copy taken under the lock, so all lines below describe the same moment and the lock is
    // free again before the clients' sinks are called.
    const SimulatedStand s = [] {
        const win::LockGuard lock(SimulatedStandLock);
        return SimulatedStandState;
    }();
    const int mode = s.ObservationMode;
    // Position 1 to 3 becomes index 0 to 2; the clamp keeps a value outside that range within the
    // arrays.
    const int objective = std::clamp(s.Nosepiece, 1, 3) - 1;
    FireStatus(Format("DEVICE VALUE: LAMP ISON %d", mode == 1 ? 1 : 0));
    // After MCC the voltage is always sent, as 000 outside mode 1. After a nosepiece move it is
    // sent in mode 1 only, since it depends on the objective there.
    if (mcc || mode == 1)
        FireStatus(Format("DEVICE VALUE: LAMP VOLTAGE %03d", mode == 1 ? s.LampVoltage[objective] : 0));
    FireStatus(Format("DEVICE VALUE: FIBERILLUMINATIONS ISINTERNALOPENED %d", mode != 1 ? 1 : 0));
    // Modes 2 and 3 pick row 0 and 1. The line counts positions the other way round from the
    // record: the initial 6 is sent as 7 - 6 = 1, and a 1 as 6.
    if (mode == 2 || mode == 3)
        FireStatus(Format("DEVICE VALUE: FIBERILLUMINATIONS POSITION %d", 7 - s.NdPosition[mode - 2][objective]));
}
