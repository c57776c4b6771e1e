// The port's status side: the status thread that reads status blocks (or waits for the driver's
// notifications), the hidden window that brings each block to the thread that created the port,
// the decoding into status lines, and the block readers.
#include "Orlan2sDevice.h"

#include "win/Clock.h"
#include "win/Messages.h"
#include "win/Sync.h"

#include <cstring>

namespace {

constexpr char kPortWindowClass[] = "TevokMicPortWindow";
constexpr DWORD kPopupStyle = 0x80000000u; // WS_POPUP: never shown
// After a failed status read the thread pauses this long before the next one, so a driver
// that fails at once is not asked again in a tight loop.
constexpr DWORD kFailedReadPauseMs = 100;

bool RegisterPortWindowClass()
{
    // The class procedure is the layer's default one, never code of this module: the class
    // outlives an unloaded module. Each port sets its own procedure after creation.
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = kPortWindowClass;
    // Every port registers the same class, so from the second one on the call fails with "already
    // exists", which is as good as success.
    return RegisterClass(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HRESULT COrlan2sDevice::FinalConstruct()
{
    if (!RegisterPortWindowClass())
        return HRESULT_FROM_WIN32(GetLastError());
    // A message-only window gets its posted messages on the thread that created it, so that thread
    // has to pump messages for any status to arrive.
    m_hwnd = CreateWindowEx(0, kPortWindowClass, "MyAtlWindow", kPopupStyle, 0, 0, 100, 100, HWND_MESSAGE, nullptr,
                            nullptr, nullptr);
    if (!m_hwnd)
        return HRESULT_FROM_WIN32(GetLastError());
    // The object pointer is stored before the procedure is swapped in, so WindowProc can find its
    // port from the first message it handles.
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtr(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&COrlan2sDevice::WindowProc));
    return S_OK;
}

LRESULT COrlan2sDevice::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<COrlan2sDevice*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self && (msg == WM_TEVOK_PORT_STATUS || msg == WM_TEVOK_PORT_CONNECTED || msg == WM_TEVOK_PORT_DISCONNECTED))
        return self->OnWindowMessage(msg);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT COrlan2sDevice::OnWindowMessage(UINT msg)
{
    switch (msg) {
    case WM_TEVOK_PORT_STATUS: OnStatusBlockReady(); break;
    case WM_TEVOK_PORT_CONNECTED: FireStatus("DEVICE STATUS CHANGED : CONNECT"); break;
    case WM_TEVOK_PORT_DISCONNECTED: FireStatus("DEVICE STATUS CHANGED : DISCONNECT"); break;
    default: break;
    }
    return 0;
}

// Fetches the block that one status message stands for. From driver version 2010 on it takes the
// oldest queued block, one per message, so blocks are decoded in the order they were read. Below
// 2010 the message carries only a notification, and the block is requested from the driver here.
// False means there is nothing to decode.
bool COrlan2sDevice::ReadStatusBlock(MicStatusBlock& block)
{
    if (m_driverVersion >= 2010) {
        // The block the thread copied before it posted this message.
        win::LockGuard lock(m_queueLock);
        if (m_statusQueue.empty())
            return false;
        block = m_statusQueue.front();
        m_statusQueue.pop_front();
        return true;
    }
    CCommandExchange exchange(m_commandLock);
    DWORD returned = 0;
    if (m_command == INVALID_HANDLE_VALUE ||
        !micusb::DeviceIoControl(m_command, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block.data(),
                                 static_cast<DWORD>(block.size()), &returned, nullptr) ||
        returned != block.size()) {
        const DWORD error = GetLastError();
        Log("StatusFromDevice", "Error code " + std::to_string(error) + "L", 2);
        return false;
    }
    return true;
}

void COrlan2sDevice::OnStatusBlockReady()
{
    MicStatusBlock block{};
    if (!ReadStatusBlock(block))
        return;
    std::vector<StatusEntry> entries;
    {
        // The comparison and the store share one lock, so the getters that read m_lastBlock never
        // see it half written. The exchange reads and clears the flag in one step: a single block
        // gets the full decode, and later ones are compared with their predecessor.
        win::LockGuard lock(m_blockLock);
        entries = FirstStatusPending.exchange(false) ? DecodeFirstStatus(block) : DecodeNextStatus(m_lastBlock, block);
        m_lastBlock = block;
    }
    // Lines are fired from a local list after m_blockLock is released, so client handlers do not
    // run while it is held.
    for (const StatusEntry& e : entries) {
        if (e.isLine)
            FireStatus(e.text);
        else
            Log(e.label, e.text, 0);
    }
}

// ---- Status thread ----------------------------------------------------------------------------------

void COrlan2sDevice::StartStatusThread()
{
    if (m_statusThread)
        return;
    m_stopStatus = false;
    // A manual-reset event stays signalled once set, so a stop request is noticed whether the
    // thread is waiting already or gets to its wait later.
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (m_driverVersion < 2010) {
        // Opened before the thread runs, so no notification raised from here on is missed. Private
        // events raised by the driver layer, never named objects another process could set.
        const LONG number = m_deviceNumber;
        m_notifications[0] = micusb::OpenNotification(number, micusb::Notification::Connected);
        m_notifications[1] = micusb::OpenNotification(number, micusb::Notification::Disconnected);
        m_notifications[2] = micusb::OpenNotification(number, micusb::Notification::GetStatus);
    }
    m_statusThread = CreateThread(nullptr, 0, &COrlan2sDevice::StatusThreadProc, this, 0, nullptr);
}

// Ends the status thread and releases what it used; without a running thread it does nothing. It
// waits for the thread without a time limit, so it must not be called from the status thread
// itself.
void COrlan2sDevice::StopStatusThread()
{
    if (!m_statusThread)
        return;
    {
        // The reader checks m_stopStatus and issues its request under this same lock. Either it
        // sees the flag and issues nothing, or the request is already out and CancelIoEx reaches
        // it. Without the lock, a request issued between the two steps would escape the cancel and
        // the wait below could hang.
        win::LockGuard lock(m_statusIoLock);
        m_stopStatus = true;
        if (m_stopEvent)
            SetEvent(m_stopEvent);
        if (m_overlappedHandle != INVALID_HANDLE_VALUE)
            micusb::CancelIoEx(m_overlappedHandle, &m_ov);
    }
    WaitForSingleObject(m_statusThread, INFINITE);
    // The handles are closed only once the thread has ended, since it waits on them until then.
    CloseHandle(m_statusThread);
    m_statusThread = nullptr;
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    for (HANDLE& event : m_notifications) {
        if (event)
            micusb::CloseNotification(event);
        event = nullptr;
    }
}

DWORD COrlan2sDevice::StatusThreadProc(LPVOID param)
{
    auto* self = static_cast<COrlan2sDevice*>(param);
    if (self->m_driverVersion >= 2010)
        self->ReadStatusOverlapped();
    else
        self->WaitStatusNotifications();
    return 0;
}

// Keeps one status request outstanding at a time, reusing m_ov and m_ovBuffer, so a request must
// be finished before the next is issued. Each block is queued for the window's thread and
// announced with one message. The loop ends on a stop request, or after a failed read once the
// port is no longer open.
void COrlan2sDevice::ReadStatusOverlapped()
{
    for (;;) {
        BOOL done = FALSE;
        DWORD returned = 0;
        {
            win::LockGuard lock(m_statusIoLock);
            if (m_stopStatus)
                return;
            done = micusb::DeviceIoControl(m_overlappedHandle, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, m_ovBuffer,
                                           sizeof m_ovBuffer, &returned, &m_ov);
        }
        bool ok = done != FALSE;
        if (!done) {
            const DWORD error = GetLastError();
            if (error == micusb::ERROR_IO_PENDING) {
                // The wait happens outside m_statusIoLock; otherwise StopStatusThread could not
                // get the lock to cancel the request. A cancelled request comes back as a failure,
                // which is not logged when a stop was asked for.
                ok = micusb::GetOverlappedResult(m_overlappedHandle, &m_ov, &returned, TRUE) != FALSE;
                if (!ok && !m_stopStatus && !m_statusErrorLogged) {
                    Log("GetOverlappedResult", "Error code " + std::to_string(GetLastError()) + "L", 2);
                    m_statusErrorLogged = true;
                }
            } else if (!m_statusErrorLogged) {
                Log("StatusFromDeviceEx", "Error code " + std::to_string(error) + "L", 2);
                m_statusErrorLogged = true;
            }
        }
        if (m_stopStatus)
            return;
        if (ok) {
            MicStatusBlock block{};
            std::memcpy(block.data(), m_ovBuffer, block.size());
            {
                // The block is kept twice. The queue feeds the decoder one block per message,
                // while m_freshBlock holds the newest for _ReadStatusValue even after the queue is
                // drained. After blocks A and B, the queue holds A then B, and the fresh block is
                // B.
                win::LockGuard lock(m_queueLock);
                m_statusQueue.push_back(block);
                m_freshBlock = block;
                m_haveFreshBlock = true;
            }
            PostMessage(m_hwnd, WM_TEVOK_PORT_STATUS, 0, 0);
            continue;
        }
        if (!m_open)
            return;
        // Pausing on the stop event instead of sleeping lets a stop request cut the pause short.
        WaitForSingleObject(m_stopEvent, kFailedReadPauseMs);
    }
}

void COrlan2sDevice::WaitStatusNotifications()
{
    // The stop event comes first because WaitForMultipleObjects reports the lowest signalled
    // index, so a stop wins over notifications pending at the same time. Index 1 is connected, 2
    // disconnected and 3 a status block to fetch.
    HANDLE events[4] = {m_stopEvent, m_notifications[0], m_notifications[1], m_notifications[2]};
    while (!m_stopStatus) {
        const DWORD r = WaitForMultipleObjects(4, events, FALSE, INFINITE);
        if (m_stopStatus || r == WAIT_OBJECT_0)
            break;
        if (r == WAIT_OBJECT_0 + 1)
            PostMessage(m_hwnd, WM_TEVOK_PORT_CONNECTED, 0, 0);
        else if (r == WAIT_OBJECT_0 + 2)
            PostMessage(m_hwnd, WM_TEVOK_PORT_DISCONNECTED, 0, 0);
        else if (r == WAIT_OBJECT_0 + 3)
            PostMessage(m_hwnd, WM_TEVOK_PORT_STATUS, 0, 0);
        else
            WaitForSingleObject(m_stopEvent, kFailedReadPauseMs);
    }
}

// ---- Block readers ----------------------------------------------------------------------------------

HRESULT COrlan2sDevice::_ReadStatusValue(LONG offset, LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    // The simulated port is answered before the offset check, so it gives 0 for any offset.
    if (m_portNumber == 0) {
        *pVal = 0;
        return S_OK;
    }
    if (offset < 0 || offset >= static_cast<LONG>(micusb::kStatusBlockSize))
        return ReportError(MicError(TEVOKMIC_ERROR_INVALIDARG), std::string());
    MicStatusBlock block{};
    if (m_driverVersion >= 2010) {
        win::LockGuard lock(m_queueLock);
        if (!m_haveFreshBlock)
            return S_OK;
        block = m_freshBlock;
    } else {
        CCommandExchange exchange(m_commandLock);
        DWORD returned = 0;
        if (m_command == INVALID_HANDLE_VALUE ||
            !micusb::DeviceIoControl(m_command, micusb::IOCTL_STATUS_FROM_DEVICE, nullptr, 0, block.data(),
                                     static_cast<DWORD>(block.size()), &returned, nullptr))
            return S_OK;
    }
    *pVal = block[static_cast<std::size_t>(offset)];
    return S_OK;
}

// Hands out the block last decoded, not the newest one read. The BSTR holds raw bytes rather than
// text, so its length has to be taken in bytes; the caller frees it.
HRESULT COrlan2sDevice::GetEventData(LONG* pSize, BSTR* pData)
{
    if (!pSize || !pData)
        return ReportError(E_POINTER, std::string());
    win::LockGuard lock(m_blockLock);
    *pSize = static_cast<LONG>(m_lastBlock.size());
    *pData =
        SysAllocStringByteLen(reinterpret_cast<const char*>(m_lastBlock.data()), static_cast<UINT>(m_lastBlock.size()));
    return S_OK;
}

// Answers from the block last decoded, without asking the driver.
HRESULT COrlan2sDevice::get_InitErrorStatus(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    win::LockGuard lock(m_blockLock);
    *pVal = m_lastBlock[55];
    return S_OK;
}

// Gives the whole byte, whereas the ERRORINFO line looks only at its low five bits.
HRESULT COrlan2sDevice::get_RunErrorStatus(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    win::LockGuard lock(m_blockLock);
    *pVal = m_lastBlock[56];
    return S_OK;
}

// The byte is returned unmasked; its bits 0x01, 0x02 and 0x20 are the ones that lead to ERRORINFO
// numbers 3, 1 and 5.
HRESULT COrlan2sDevice::get_ErrorStatus(LONG* pVal)
{
    if (!pVal)
        return ReportError(E_POINTER, std::string());
    win::LockGuard lock(m_blockLock);
    *pVal = m_lastBlock[1];
    return S_OK;
}
