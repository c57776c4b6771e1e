// The stream-class port of the host as a minidriver sees it: registration, request blocks (SRBs)
// and their commands, stream objects and information, completions, the stream timer and the
// master-clock query.
//
// The port does not serialise requests (drivers register with TurnOffSynchronization) and does
// not time requests out: an SRB stays with the driver until the driver completes it.
#pragma once

#include "kernel/Io.h"
#include "kernel/Ks.h"

enum SRB_COMMAND : ULONG {
    // Stream commands
    SRB_READ_DATA = 1,
    SRB_WRITE_DATA = 2,
    SRB_GET_STREAM_STATE = 3,
    SRB_SET_STREAM_STATE = 4,
    SRB_SET_STREAM_PROPERTY = 5,
    SRB_GET_STREAM_PROPERTY = 6,
    SRB_OPEN_MASTER_CLOCK = 7,
    SRB_INDICATE_MASTER_CLOCK = 8,
    SRB_UNKNOWN_STREAM_COMMAND = 9,
    SRB_SET_STREAM_RATE = 10,
    SRB_PROPOSE_DATA_FORMAT = 11,
    SRB_CLOSE_MASTER_CLOCK = 12,
    SRB_PROPOSE_STREAM_RATE = 13,
    SRB_SET_DATA_FORMAT = 14,
    SRB_GET_DATA_FORMAT = 15,
    SRB_BEGIN_FLUSH = 16,
    SRB_END_FLUSH = 17,
    // Device commands
    SRB_GET_STREAM_INFO = 0x100,
    SRB_OPEN_STREAM = 0x101,
    SRB_CLOSE_STREAM = 0x102,
    SRB_OPEN_DEVICE_INSTANCE = 0x103,
    SRB_CLOSE_DEVICE_INSTANCE = 0x104,
    SRB_GET_DEVICE_PROPERTY = 0x105,
    SRB_SET_DEVICE_PROPERTY = 0x106,
    SRB_INITIALIZE_DEVICE = 0x107,
    SRB_CHANGE_POWER_STATE = 0x108,
    SRB_UNINITIALIZE_DEVICE = 0x109,
    SRB_UNKNOWN_DEVICE_COMMAND = 0x10A,
    SRB_PAGING_OUT_DRIVER = 0x10B,
    SRB_GET_DATA_INTERSECTION = 0x10C,
    SRB_INITIALIZATION_COMPLETE = 0x10D,
    SRB_SURPRISE_REMOVAL = 0x10E,
    SRB_DEVICE_METHOD = 0x10F,
    SRB_STREAM_METHOD = 0x110,
    SRB_NOTIFY_IDLE_STATE = 0x111,
};

enum DEVICE_POWER_STATE {
    PowerDeviceUnspecified = 0,
    PowerDeviceD0 = 1,
    PowerDeviceD1 = 2,
    PowerDeviceD2 = 3,
    PowerDeviceD3 = 4,
};

struct HW_STREAM_REQUEST_BLOCK;
using PHW_STREAM_REQUEST_BLOCK = HW_STREAM_REQUEST_BLOCK*;
struct HW_STREAM_OBJECT;
using PHW_STREAM_OBJECT = HW_STREAM_OBJECT*;

using PHW_RECEIVE_DEVICE_SRB = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_CANCEL_SRB = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_REQUEST_TIMEOUT_HANDLER = void (*)(PHW_STREAM_REQUEST_BLOCK srb);
using PHW_INTERRUPT = BOOLEAN (*)(PVOID deviceExtension);
using PHW_TIMER_ROUTINE = void (*)(PVOID context);

// Registration data (88 bytes on x64).
struct HW_INITIALIZATION_DATA {
    ULONG HwInitializationDataSize;
    PHW_INTERRUPT HwInterrupt;
    PHW_RECEIVE_DEVICE_SRB HwReceivePacket;
    PHW_CANCEL_SRB HwCancelPacket;
    PHW_REQUEST_TIMEOUT_HANDLER HwRequestTimeoutHandler;
    ULONG DeviceExtensionSize;
    ULONG PerRequestExtensionSize;
    ULONG PerStreamExtensionSize;
    ULONG FilterInstanceExtensionSize;
    BOOLEAN BusMasterDMA;
    BOOLEAN Dma24BitAddresses;
    ULONG BufferAlignment;
    BOOLEAN TurnOffSynchronization;
    ULONG DmaBufferSize;
    ULONG NumNameExtensions;
    PWCHAR* NameExtensionArray;
};
using PHW_INITIALIZATION_DATA = HW_INITIALIZATION_DATA*;
static_assert(sizeof(HW_INITIALIZATION_DATA) == 88);

// Given with SRB_INITIALIZE_DEVICE.
struct PORT_CONFIGURATION_INFORMATION {
    ULONG SizeOfThisPacket;
    PVOID HwDeviceExtension;
    PDEVICE_OBJECT ClassDeviceObject;
    PDEVICE_OBJECT PhysicalDeviceObject;
    ULONG SystemIoBusNumber;
    ULONG NumberOfAccessRanges;
    ULONG BusInterruptLevel;
    ULONG BusInterruptVector;
    // Set by the driver: the bytes of the HW_STREAM_HEADER and its HW_STREAM_INFORMATION array
    // that SRB_GET_STREAM_INFO will be given.
    ULONG StreamDescriptorSize;
    PDEVICE_OBJECT RealPhysicalDeviceObject;
};
using PPORT_CONFIGURATION_INFORMATION = PORT_CONFIGURATION_INFORMATION*;

struct HW_STREAM_INFORMATION {
    ULONG NumberOfPossibleInstances;
    KSPIN_DATAFLOW DataFlow;
    BOOLEAN DataAccessible;
    ULONG NumberOfFormatArrayEntries;
    PKSDATAFORMAT* StreamFormatsArray;
    PVOID ClassReserved[4];
    ULONG NumStreamPropArrayEntries;
    PKSPROPERTY_SET StreamPropertiesArray;
    ULONG NumStreamEventArrayEntries;
    PKSEVENT_SET StreamEventsArray;
    const GUID* Category;
    const GUID* Name;
    ULONG MediumsCount;
    const KSPIN_MEDIUM* Mediums;
    BOOLEAN BridgeStream;
    ULONG Reserved[2];
};
using PHW_STREAM_INFORMATION = HW_STREAM_INFORMATION*;

// Answer to SRB_GET_STREAM_INFO: the header, then NumberOfStreams HW_STREAM_INFORMATION.
struct HW_STREAM_HEADER {
    ULONG NumberOfStreams;
    ULONG SizeOfHwStreamInformation;
    ULONG NumDevPropArrayEntries;
    PKSPROPERTY_SET DevicePropertiesArray;
    ULONG NumDevEventArrayEntries;
    PKSEVENT_SET DeviceEventsArray;
    PKSTOPOLOGY Topology;
    PVOID DeviceEventRoutine;
    LONG NumDevMethodArrayEntries;
    PKSMETHOD_SET DeviceMethodsArray;
};
using PHW_STREAM_HEADER = HW_STREAM_HEADER*;

// The buffer of SRB_GET_STREAM_INFO: the header and the first of NumberOfStreams informations.
struct HW_STREAM_DESCRIPTOR {
    HW_STREAM_HEADER StreamHeader;
    HW_STREAM_INFORMATION StreamInfo;
};
using PHW_STREAM_DESCRIPTOR = HW_STREAM_DESCRIPTOR*;

struct STREAM_PROPERTY_DESCRIPTOR {
    PKSPROPERTY Property;
    ULONG PropertySetID; // index of the set in the array the driver declared
    PVOID PropertyInfo; // the data buffer (nullptr for a size query)
    ULONG PropertyInputSize;
    ULONG PropertyOutputSize; // the data buffer's size
};
using PSTREAM_PROPERTY_DESCRIPTOR = STREAM_PROPERTY_DESCRIPTOR*;

struct STREAM_DATA_INTERSECT_INFO {
    ULONG StreamNumber;
    PKSDATARANGE DataRange;
    PVOID DataFormatBuffer;
    ULONG SizeOfDataFormatBuffer;
};
using PSTREAM_DATA_INTERSECT_INFO = STREAM_DATA_INTERSECT_INFO*;

struct HW_CLOCK_OBJECT {
    PVOID HwClockFunction;
    ULONG ClockSupportFlags;
    ULONG Reserved[2];
};

struct HW_STREAM_OBJECT {
    ULONG SizeOfThisPacket;
    ULONG StreamNumber;
    PVOID HwStreamExtension; // PerStreamExtensionSize bytes, zeroed
    PHW_RECEIVE_DEVICE_SRB ReceiveDataPacket;
    PHW_RECEIVE_DEVICE_SRB ReceiveControlPacket;
    HW_CLOCK_OBJECT HwClockObject;
    BOOLEAN Dma;
    BOOLEAN Pio;
    PVOID HwDeviceExtension;
    ULONG StreamHeaderMediaSpecific;
    ULONG StreamHeaderWorkspace;
    BOOLEAN Allocator;
    PVOID HwEventRoutine;
    ULONG Reserved[2];
};

constexpr ULONG SRB_HW_FLAGS_STREAM_REQUEST = 0x1;
constexpr ULONG SRB_HW_FLAGS_DATA_TRANSFER = 0x2;

struct HW_STREAM_REQUEST_BLOCK {
    ULONG SizeOfThisPacket;
    SRB_COMMAND Command;
    NTSTATUS Status;
    PHW_STREAM_OBJECT StreamObject;
    PVOID HwDeviceExtension;
    PVOID SRBExtension; // PerRequestExtensionSize bytes, zeroed
    union {
        PKSSTREAM_HEADER DataBufferArray;
        PHW_STREAM_DESCRIPTOR StreamBuffer; // SRB_GET_STREAM_INFO (StreamDescriptorSize bytes)
        KSSTATE StreamState;
        PSTREAM_PROPERTY_DESCRIPTOR PropertyInfo;
        PKSDATAFORMAT OpenFormat;
        PPORT_CONFIGURATION_INFORMATION ConfigInfo;
        HANDLE MasterClockHandle;
        DEVICE_POWER_STATE DeviceState;
        PSTREAM_DATA_INTERSECT_INFO IntersectInfo;
        PVOID MethodInfo;
        LONG FilterTypeIndex;
        BOOLEAN Idle;
    } CommandData;
    ULONG NumberOfBuffers;
    ULONG TimeoutCounter;
    ULONG TimeoutOriginal;
    PHW_STREAM_REQUEST_BLOCK NextSRB;
    PIRP Irp;
    ULONG Flags;
    PVOID HwInstanceExtension;
    ULONG NumberOfBytesToTransfer;
    ULONG ActualBytesTransferred;
    PVOID ScatterGatherBuffer;
    ULONG NumberOfPhysicalPages;
    ULONG NumberOfScatterGatherElements;
    ULONG Reserved[1];
};

enum STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE {
    ReadyForNextDeviceRequest = 0,
    DeviceRequestComplete = 1,
    SignalMultipleDeviceEvents = 2,
    SignalDeviceEvent = 3,
    DeleteDeviceEvent = 4,
    SignalMultipleDeviceInstanceEvents = 5,
};

enum STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE {
    ReadyForNextStreamDataRequest = 0,
    ReadyForNextStreamControlRequest = 1,
    HardwareStarved = 2,
    StreamRequestComplete = 3,
    SignalMultipleStreamEvents = 4,
    SignalStreamEvent = 5,
    DeleteStreamEvent = 6,
    StreamNotificationMaximum = 7,
};

// Master clock query (StreamClassQueryMasterClockSync).
enum TIME_FUNCTION { TIME_GET_STREAM_TIME = 0, TIME_READ_ONBOARD_CLOCK = 1, TIME_SET_ONBOARD_CLOCK = 2 };
struct HW_TIME_CONTEXT {
    PVOID HwDeviceExtension;
    PHW_STREAM_OBJECT HwStreamObject;
    TIME_FUNCTION Function;
    ULONGLONG Time; // stream time, 100 ns
    ULONGLONG SystemTime; // system time, 100 ns
};
using PHW_TIME_CONTEXT = HW_TIME_CONTEXT*;

extern "C" {
// Called from DriverEntry: records the registration; the host then creates one device (and one
// SRB_INITIALIZE_DEVICE) for each bound controller. STATUS_INVALID_PARAMETER for a bad size.
KERNELAPI_EXPORT NTSTATUS StreamClassRegisterAdapter(PVOID argument1, PVOID argument2,
                                                     PHW_INITIALIZATION_DATA hwInitializationData);
// DeviceRequestComplete: (type, HwDeviceExtension, PHW_STREAM_REQUEST_BLOCK). Other types accepted
// and ignored. A request completes once; a second completion is reported and ignored.
KERNELAPI_EXPORT void StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE type,
                                                    PVOID hwDeviceExtension, ...);
// StreamRequestComplete: (type, StreamObject, PHW_STREAM_REQUEST_BLOCK). Other types accepted.
KERNELAPI_EXPORT void StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE type,
                                                    PHW_STREAM_OBJECT streamObject, ...);
// One timer per stream: schedules the routine once after the interval (microseconds) in the DPC
// context; a new call replaces a pending one, an interval of 0 cancels it.
KERNELAPI_EXPORT void StreamClassScheduleTimer(PHW_STREAM_OBJECT streamObject, PVOID hwDeviceExtension,
                                               ULONG numberOfMicroseconds, PHW_TIMER_ROUTINE timerRoutine,
                                               PVOID context);
// Fills Time (the master clock's stream time: 100 ns since the clock's pin went to RUN, 0 before)
// and SystemTime. The clock handle is the one given with SRB_INDICATE_MASTER_CLOCK.
KERNELAPI_EXPORT void StreamClassQueryMasterClockSync(HANDLE masterClockHandle, PHW_TIME_CONTEXT timeContext);
// The stream object whose pin provides the clock (nullptr for none or a foreign clock).
KERNELAPI_EXPORT PHW_STREAM_OBJECT StreamClassGetMasterClockStream(HANDLE masterClockHandle);
}
