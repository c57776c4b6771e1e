/*
 * Reads the picture size out of an MJPG frame and builds counted strings for event names, working
 * only on the buffers the caller passes in.
 */
#include "FrameChecks.h"

#include <iterator>

namespace kscam {

namespace {

const char16_t* const kEventPrefixes[] = {
    u"\\BaseNamedObjects\\CORVO_USB_CAM_CHANGE_EVENT",    u"\\BaseNamedObjects\\CORVO_USB_CAM_STOP_EVENT",
    u"\\BaseNamedObjects\\CORVO_USB_CAM_LARGE_EVENT",     u"\\BaseNamedObjects\\CORVO_USB_CAM_SMALL_EVENT",
    u"\\BaseNamedObjects\\CORVO_USB_CAM_FORMATERR_EVENT",
};

} // namespace

ULONG MjpegFrameSize(const UCHAR* frame, ULONG bytes)
{
    if (bytes < 4 || frame[0] != 0xFF || frame[1] != 0xD8 || frame[bytes - 2] != 0xFF || frame[bytes - 1] != 0xD9)
        return 0;
    // The bound keeps the low width byte, at + 8, inside the frame. Height bytes 01 E0 and width
    // bytes 02 80 give 480 x 640 x 3 = 921600.
    for (ULONG at = 2; at + 8 < bytes; at += 2) {
        if (frame[at] == 0xFF && frame[at + 1] == 0xC0) {
            const ULONG height = (frame[at + 5] << 8) | frame[at + 6];
            const ULONG width = (frame[at + 7] << 8) | frame[at + 8];
            return height * width * 3;
        }
    }
    return 0;
}

NTSTATUS MakeNumberText(ULONG number, UNICODE_STRING& text)
{
    text.Length = 0;
    return RtlIntegerToUnicodeString(number, 10, &text);
}

NTSTATUS MakeEventName(ULONG kind, const UNICODE_STRING& number, UNICODE_STRING& name)
{
    if (kind >= std::size(kEventPrefixes))
        return STATUS_INVALID_PARAMETER;
    // Appending starts at Length, so this drops an earlier name; a buffer too small for prefix or
    // number yields a failure status.
    name.Length = 0;
    const NTSTATUS status = RtlAppendUnicodeToString(&name, reinterpret_cast<PCWSTR>(kEventPrefixes[kind]));
    return NT_SUCCESS(status) ? RtlAppendUnicodeStringToString(&name, &number) : status;
}

} // namespace kscam
