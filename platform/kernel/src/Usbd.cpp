// The USBD helpers: finding interfaces in a configuration descriptor and building the
// SELECT_CONFIGURATION request.
#include "kernel/Usb.h"

#include <cstddef>
#include <cstring>

namespace {

// The descriptor at `p` when it lies whole inside the configuration, else nullptr.
const UCHAR* DescriptorAt(const UCHAR* begin, const UCHAR* end, const UCHAR* p)
{
    // The two-byte length and type head must fit before p[0] is read, which is why that test
    // precedes the others. A length below 2 is refused because the walk advances by it, and a zero
    // length would keep the caller on the same descriptor forever.
    if (p < begin || p + 2 > end || p[0] < 2 || p + p[0] > end)
        return nullptr;
    return p;
}

// Counts at least one pipe entry, so an interface with no endpoints takes as much room as one with
// a single endpoint, while three endpoints take three entries. Both passes of
// USBD_CreateConfigurationRequestEx rely on this one formula.
ULONG InterfaceInformationSize(ULONG pipes)
{
    const ULONG n = pipes == 0 ? 1 : pipes;
    return ULONG(offsetof(USBD_INTERFACE_INFORMATION, Pipes) + n * sizeof(USBD_PIPE_INFORMATION));
}

} // namespace

extern "C" {

// Walks the descriptors from startPosition, or from the top when it is null, and answers the first
// interface that meets every criterion; -1 matches any value. To find a further match, pass a
// position beyond the previous one, since a match at startPosition itself is returned again. A
// start outside the block or a malformed length ends the search with nullptr.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                                              PVOID startPosition, LONG interfaceNumber,
                                                              LONG alternateSetting, LONG interfaceClass,
                                                              LONG interfaceSubClass, LONG interfaceProtocol)
{
    if (!configuration)
        return nullptr;
    const auto* begin = reinterpret_cast<const UCHAR*>(configuration);
    const UCHAR* end = begin + configuration->wTotalLength;
    const UCHAR* p = startPosition ? static_cast<const UCHAR*>(startPosition) : begin;
    while ((p = DescriptorAt(begin, end, p)) != nullptr) {
        // The length is checked as well as the type, so that a truncated interface descriptor is
        // stepped over instead of being read past its end.
        if (p[1] == USB_INTERFACE_DESCRIPTOR_TYPE && p[0] >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
            const auto* d = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(p);
            if ((interfaceNumber == -1 || d->bInterfaceNumber == interfaceNumber) &&
                (alternateSetting == -1 || d->bAlternateSetting == alternateSetting) &&
                (interfaceClass == -1 || d->bInterfaceClass == interfaceClass) &&
                (interfaceSubClass == -1 || d->bInterfaceSubClass == interfaceSubClass) &&
                (interfaceProtocol == -1 || d->bInterfaceProtocol == interfaceProtocol))
                return const_cast<PUSB_INTERFACE_DESCRIPTOR>(d);
        }
        p += p[0];
    }
    return nullptr;
}

// Works in two passes over a list that ends at the entry with a null InterfaceDescriptor: the
// first adds up the size, the second fills the records. The request keeps the configuration
// pointer rather than a copy, so the descriptor must outlive it. The caller receives the pool
// block.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                                       PUSBD_INTERFACE_LIST_ENTRY interfaceList)
{
    if (!configuration || !interfaceList)
        return nullptr;
    ULONG size = ULONG(offsetof(_URB_SELECT_CONFIGURATION, Interface));
    int count = 0;
    for (PUSBD_INTERFACE_LIST_ENTRY e = interfaceList; e->InterfaceDescriptor; ++e, ++count)
        size += InterfaceInformationSize(e->InterfaceDescriptor->bNumEndpoints);
    if (count == 0)
        return nullptr;
    auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, size, MakePoolTag('U', 's', 'b', 'd')));
    if (!urb)
        return nullptr;
    std::memset(urb, 0, size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->UrbHeader.Length = USHORT(size);
    urb->UrbSelectConfiguration.ConfigurationDescriptor = configuration;
    auto* info = &urb->UrbSelectConfiguration.Interface;
    for (PUSBD_INTERFACE_LIST_ENTRY e = interfaceList; e->InterfaceDescriptor; ++e) {
        const USB_INTERFACE_DESCRIPTOR* d = e->InterfaceDescriptor;
        info->Length = USHORT(InterfaceInformationSize(d->bNumEndpoints));
        info->InterfaceNumber = d->bInterfaceNumber;
        info->AlternateSetting = d->bAlternateSetting;
        info->Class = d->bInterfaceClass;
        info->SubClass = d->bInterfaceSubClass;
        info->Protocol = d->bInterfaceProtocol;
        info->NumberOfPipes = d->bNumEndpoints;
        for (ULONG i = 0; i < info->NumberOfPipes; ++i)
            info->Pipes[i].MaximumTransferSize = 4096;
        // Points into the request itself, so the list entry's Interface is valid only as long as
        // the request is.
        e->Interface = info;
        // Records vary in size, so the step is the byte length just stored and not pointer
        // arithmetic on the type.
        info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<UCHAR*>(info) + info->Length);
    }
    return urb;
}

} // extern "C"
