/*
 * Fills the port list at construction and extends it on request. Construction initializes every
 * port in the array, picks the interface class that has devices, and binds driver member n to port
 * n + 1, while port 0 is never bound. A refresh walks the driver's members again and appends those
 * that no listed port holds, so ports already listed keep their numbers. The chosen interface
 * class is process-wide, and later lookups and opens read it back.
 */
#include "Orlan2sDevices.h"

HRESULT COrlan2sDevices::FinalConstruct()
{
    for (std::size_t i = 0; i < kPortCount; ++i) {
        CContainedItem<COrlan2sDevice>& port = m_data.items[i];
        port.SetContainer(GetUnknown());
        port.SetPortNumber(static_cast<LONG>(i));
        // The extra reference keeps a balanced AddRef and Release inside FinalConstruct from
        // taking the count to zero.
        port.InternalAddRef();
        const HRESULT hr = port.FinalConstruct();
        port.InternalRelease();
        if (FAILED(hr))
            return hr;
    }
    SetCurrentInterfaceClass(micusb::kControllerInterface);
    int present = micusb::CountDeviceInterfaces(micusb::kControllerInterface);
    if (present == 0) {
        SetCurrentInterfaceClass(micusb::kControllerInterfaceOld);
        present = micusb::CountDeviceInterfaces(micusb::kControllerInterfaceOld);
    }
    // One slot belongs to port 0, so at most 100 controllers fit. With 3 present, bound is 3,
    // count becomes 4, and ports 1 to 3 get members 0 to 2.
    const int bound = std::min(present, static_cast<int>(kPortCount) - 1);
    m_data.count = bound + 1;
    for (int member = 0; member < bound; ++member)
        Bind(member + 1, member);
    return S_OK;
}

void COrlan2sDevices::Bind(LONG port, LONG member)
{
    COrlan2sDevice& device = m_data.items[static_cast<std::size_t>(port)];
    std::string path;
    if (micusb::GetDeviceInterfacePath(CurrentInterfaceClass(), member, path))
        device.SetPortName(path);
    device.SetDeviceIndex(member);
}

bool COrlan2sDevices::IsListedDevice(LONG member)
{
    // A member that cannot be opened or will not give its number counts as listed, so Refresh
    // passes over it and a later call can try it again.
    HANDLE h = micusb::OpenDeviceInterface(CurrentInterfaceClass(), member, false);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    LONG number = -1;
    DWORD returned = 0;
    const BOOL read =
        micusb::DeviceIoControl(h, micusb::IOCTL_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned, nullptr);
    micusb::CloseDevice(h);
    if (!read)
        return true;
    for (LONG port = 1; port < m_data.count; ++port)
        if (m_data.items[static_cast<std::size_t>(port)].DeviceNumber() == number)
            return true;
    return false;
}

HRESULT COrlan2sDevices::Refresh()
{
    return com::Fenced(CLSID_Orlan2sDevices, IID_IOrlan2sDevices, [&] {
        const int present = micusb::CountDeviceInterfaces(CurrentInterfaceClass());
        LONG added = 0;
        // The count grows only after the loop, so IsListedDevice compares with the ports listed
        // before this call. With count 3 and two new members, they become ports 3 and 4 and the
        // count ends at 5.
        for (LONG member = 0; member < present && m_data.count + added < static_cast<LONG>(kPortCount); ++member) {
            if (IsListedDevice(member))
                continue;
            Bind(m_data.count + added, member);
            ++added;
        }
        m_data.count += added;
        return S_OK;
    });
}

HRESULT COrlan2sDevices::ReportError(HRESULT code, const std::string& text)
{
    return MicReportError(code, text, m_statusText, CLSID_Orlan2sDevices, IID_IOrlan2sDevices);
}
