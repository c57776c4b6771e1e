// Small pieces of the stream that look only at the bytes given: the MJPG frame check and the
// names of the notification events.
#pragma once

#include "kernel/KernelTypes.h"

namespace kscam {

// The size an MJPG frame's SOF0 header names (height x width x 3), looking only at the `bytes`
// received; 0 when the frame is not a JPEG (SOI first, EOI last, SOF0 found in two-byte steps from
// offset 2, so a marker at an odd offset is not found).
ULONG MjpegFrameSize(const UCHAR* frame, ULONG bytes);

// Room for any 32-bit device number: ten digits, and ten digits after the longest name prefix.
constexpr USHORT kNumberTextBytes = 24;
constexpr USHORT kEventNameBytes = 200;

// The decimal device number into `text` (its buffer of kNumberTextBytes).
NTSTATUS MakeNumberText(ULONG number, UNICODE_STRING& text);
// "\BaseNamedObjects\CORVO_USB_CAM_<KIND>_EVENT" + the number into `name` (its buffer of
// kEventNameBytes); kinds in the internal order CHANGE, STOP, LARGE, SMALL, FORMATERR.
NTSTATUS MakeEventName(ULONG kind, const UNICODE_STRING& number, UNICODE_STRING& name);

} // namespace kscam
