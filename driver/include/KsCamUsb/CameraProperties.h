// What the camera driver publishes to its user-mode client: the two private property sets of the
// capture filter, their ids and per-id status codes, the names of the notification events and the
// codes of the event-log entries.
#pragma once

#include "kernel/KernelTypes.h"

namespace kscam {

TEVOK_DEFINE_GUID(PROPSETID_CAMERA_TRANSFER, 0xAC7FCCA1, 0x6862, 0x447B, 0x8B, 0x9D, 0x30, 0x39, 0x02, 0x14, 0x67,
                  0x7C);
TEVOK_DEFINE_GUID(PROPSETID_CAMERA_STATUS, 0x549A3C7A, 0x49AC, 0x4E69, 0x8A, 0xF2, 0x7B, 0xF8, 0xFF, 0x2C, 0x10, 0xB2);

enum CameraPropertyId : ULONG {
    GET_FRAME_DATA = 1,
    GET_COMMAND_RESPONSE = 2,
    GET_BULK_TRANS_STATUS = 3,
    GET_FRAME_SIZE = 4,
    GET_DEVICE_NUMBER = 5,
    GET_INITIALIZED = 6,
    GET_DRIVER_VERSION = 7,
    SET_COMMAND = 0x1001,
    SET_FRAME_TRANSFER_START = 0x1002,
    SET_FRAME_TRANSFER_STOP = 0x1003,
    SET_EVENT_HANDLES = 0x1004,
    SET_EVENT_HANDLES_RELEASE = 0x1005,
    SET_EVENT_MODE = 0x1006,
};

enum CameraStatus : ULONG {
    CAM_STATUS_OK = 0,
    CAM_STATUS_BUFFER_TOO_SMALL = 1,
    CAM_STATUS_NO_DATA = 2,
    CAM_STATUS_NOT_READY = 3,
    CAM_STATUS_TRANSFER_FAILED = 4,
    CAM_STATUS_BUSY = 5,
    CAM_STATUS_NO_FORMAT = 6,
    CAM_STATUS_FRAME_EXCEEDS_BUFFER = 7,
    CAM_STATUS_ALREADY_ON = 9,
};

// Sizes a GET answers a size query with.
constexpr ULONG kMaxFrameBytes = 0xE10000;
constexpr ULONG kMaxResponseBytes = 4096;

// Event modes of SET_EVENT_MODE.
constexpr ULONG kEventModeNamed = 1;
constexpr ULONG kEventModeRegistered = 2;

// Notification kinds, in the order of the internal events; the registered-handle slots of
// SET_EVENT_HANDLES are STOP, CHANGE, LARGE, SMALL, FORMATERR.
enum CameraNotification : ULONG {
    kNotifyChange = 0,
    kNotifyStop = 1,
    kNotifyLarge = 2,
    kNotifySmall = 3,
    kNotifyFormatError = 4
};

// Event names: the prefix followed by the decimal device number. User mode opens them as
// "Global\" + the name.
constexpr const char* kStopEventName = "CORVO_USB_CAM_STOP_EVENT";
constexpr const char* kChangeEventName = "CORVO_USB_CAM_CHANGE_EVENT";
constexpr const char* kLargeEventName = "CORVO_USB_CAM_LARGE_EVENT";
constexpr const char* kSmallEventName = "CORVO_USB_CAM_SMALL_EVENT";
constexpr const char* kFormatErrorEventName = "CORVO_USB_CAM_FORMATERR_EVENT";

// Event-log messages.
constexpr NTSTATUS MSG_PROPERTY_ERROR = static_cast<NTSTATUS>(0xC0070001u);
constexpr NTSTATUS MSG_FRAME_SIZE_LARGE = static_cast<NTSTATUS>(0x80070002u);
constexpr NTSTATUS MSG_FRAME_SIZE_SMALL = static_cast<NTSTATUS>(0x80070003u);
constexpr NTSTATUS MSG_MJPEG_FORMAT_ERROR = static_cast<NTSTATUS>(0x80070004u);

// Layout of the MSG_PROPERTY_ERROR dump (48 bytes).
constexpr ULONG kDumpSetOffset = 0;
constexpr ULONG kDumpIdOffset = 16;
constexpr ULONG kDumpStatusOffset = 40;
constexpr ULONG kPropertyDumpSize = 48;

} // namespace kscam
