// Kernel-streaming structures of the host: properties and their tables, data formats and ranges,
// stream states and headers, and the video-capture structures. Layouts are the x64 ones that
// drivers and their clients exchange (sizes checked below).
#pragma once

#include "kernel/KernelTypes.h"
#include "win/GdiRecords.h"

// ---- Properties ---------------------------------------------------------------------------
struct KSIDENTIFIER {
    // Set and Id together name one property, method or event, since the same struct serves all
    // three. Ids are only unique within their set, so compare both.
    GUID Set;
    ULONG Id;
    // For a property request this holds the KSPROPERTY_TYPE_ bits below, so test it with a mask
    // rather than for equality.
    ULONG Flags;
};
using KSPROPERTY = KSIDENTIFIER;
using KSMETHOD = KSIDENTIFIER;
using KSEVENT = KSIDENTIFIER;
using PKSPROPERTY = KSPROPERTY*;
static_assert(sizeof(KSPROPERTY) == 24);

constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;
constexpr ULONG KSPROPERTY_TYPE_BASICSUPPORT = 0x00000200;

// One property of a set as a driver declares it to the stream-class port. GetSupported and
// SetSupported say which directions the port lets through; requests whose property or data are
// shorter than MinProperty / MinData are refused by the port.
struct KSPROPERTY_ITEM {
    ULONG PropertyId;
    BOOLEAN GetSupported;
    // Counts the whole property structure, including its leading KSPROPERTY, so a property with
    // extra input fields needs more than 24 here.
    ULONG MinProperty;
    ULONG MinData;
    BOOLEAN SetSupported;
    const void* Values;
    // Number of entries behind Relations; keep the two in step.
    ULONG RelationsCount;
    const KSPROPERTY* Relations;
    const void* SupportHandler;
    ULONG SerializedSize;
};
using PKSPROPERTY_ITEM = KSPROPERTY_ITEM*;

struct KSPROPERTY_SET {
    // The set holds pointers only, so the GUID and the item array must outlive every use of the
    // set.
    const GUID* Set;
    ULONG PropertiesCount;
    const KSPROPERTY_ITEM* PropertyItem;
    ULONG FastIoCount;
    const void* FastIoTable;
};
using PKSPROPERTY_SET = KSPROPERTY_SET*;

struct KSEVENT_SET {
    const GUID* Set;
    ULONG EventsCount;
    const void* EventItem;
};
using PKSEVENT_SET = KSEVENT_SET*;

struct KSMETHOD_SET {
    const GUID* Set;
    ULONG MethodsCount;
    const void* MethodItem;
    ULONG FastIoCount;
    const void* FastIoTable;
};
using PKSMETHOD_SET = KSMETHOD_SET*;

// ---- Data formats and ranges --------------------------------------------------------------
struct KSDATAFORMAT {
    // Total bytes of the format including whatever block follows this struct: 64 with nothing
    // after it, 152 for KS_DATAFORMAT_VIDEOINFOHEADER, 296 for KS_DATARANGE_VIDEO.
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    // Tells which block follows the 64 bytes; check it together with FormatSize before casting to
    // a larger struct.
    GUID Specifier;
};
using KSDATARANGE = KSDATAFORMAT;
using PKSDATAFORMAT = KSDATAFORMAT*;
using PKSDATARANGE = KSDATARANGE*;
static_assert(sizeof(KSDATAFORMAT) == 64);

enum KSSTATE { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };
using PKSSTATE = KSSTATE*;

// Values start at 1, so a zeroed field names neither direction.
enum KSPIN_DATAFLOW { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };

struct KSPIN_MEDIUM {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};

struct KSTOPOLOGY_CONNECTION {
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};

struct KSTOPOLOGY {
    ULONG CategoriesCount;
    const GUID* Categories;
    ULONG TopologyNodesCount;
    const GUID* TopologyNodes;
    ULONG TopologyConnectionsCount;
    const KSTOPOLOGY_CONNECTION* TopologyConnections;
    // Has no count of its own: it runs parallel to TopologyNodes and shares TopologyNodesCount.
    const GUID* TopologyNodesNames;
    ULONG Reserved;
};
using PKSTOPOLOGY = KSTOPOLOGY*;

// ---- Stream headers -----------------------------------------------------------------------
struct KSTIME {
    // Time is in units of Numerator/Denominator, each unit counted in 100 ns. With Time 3,
    // Numerator 10000000 and Denominator 30 the result is 3 * 10000000 / 30 = 1000000, or 100 ms.
    // Multiply before dividing to keep precision, and a Denominator of 0 has no meaning.
    LONGLONG Time;
    ULONG Numerator;
    ULONG Denominator;
};

// One buffer of a read; an extended header (KS_FRAME_INFO for video) follows it in memory when
// Size is larger than sizeof(KSSTREAM_HEADER).
struct KSSTREAM_HEADER {
    // Covers this header plus its extension: 56 alone, 56 + 64 = 120 with KS_FRAME_INFO. Step
    // through an array of headers by this value, not by sizeof.
    ULONG Size;
    ULONG TypeSpecificFlags;
    KSTIME PresentationTime;
    LONGLONG Duration;
    // FrameExtent is the capacity of Data and DataUsed the valid bytes in it, so DataUsed must not
    // exceed FrameExtent.
    ULONG FrameExtent;
    ULONG DataUsed;
    PVOID Data;
    ULONG OptionsFlags;
    ULONG Reserved;
};
using PKSSTREAM_HEADER = KSSTREAM_HEADER*;
static_assert(sizeof(KSSTREAM_HEADER) == 56);

// Independent bits for OptionsFlags, combined with OR. PresentationTime and Duration count only
// when their TIMEVALID and DURATIONVALID bits are set.
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT = 0x00000001;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_PREROLL = 0x00000002;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY = 0x00000004;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_TYPECHANGED = 0x00000008;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_TIMEVALID = 0x00000010;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_TIMEDISCONTINUITY = 0x00000040;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_FLUSHONPAUSE = 0x00000080;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_DURATIONVALID = 0x00000100;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM = 0x00000200;

// ---- Allocator framing and dropped frames -------------------------------------------------
struct KSALLOCATOR_FRAMING {
    ULONG OptionsFlags;
    ULONG PoolType;
    ULONG Frames;
    ULONG FrameSize;
    ULONG FileAlignment;
    ULONG Reserved;
};
static_assert(sizeof(KSALLOCATOR_FRAMING) == 24);
constexpr ULONG KSALLOCATOR_REQUIREMENTF_INPLACE_MODIFIER = 0x00000001;
constexpr ULONG KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY = 0x00000002;
constexpr ULONG KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY = 0x80000000;
// Property id within the KSPROPSETID_Connection set; its data is a KSALLOCATOR_FRAMING.
constexpr ULONG KSPROPERTY_CONNECTION_ALLOCATORFRAMING = 3;

struct KSPROPERTY_DROPPEDFRAMES_CURRENT_S {
    // Must stay first, so that a pointer to the request is also a valid KSPROPERTY pointer.
    KSPROPERTY Property;
    LONGLONG PictureNumber;
    LONGLONG DropCount;
    ULONG AverageFrameSize;
};
// The fields end at 24 + 8 + 8 + 4 = 44; the 8-byte alignment of LONGLONG adds 4 bytes of tail
// padding.
static_assert(sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S) == 48);
constexpr ULONG KSPROPERTY_DROPPEDFRAMES_CURRENT = 0;

// ---- Video --------------------------------------------------------------------------------
struct KS_BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // For RGB, a positive height means the bottom row comes first in memory and a negative one
    // means top-down, so take the absolute value when computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // RGB rows are padded to 4 bytes: a 24-bit row of 321 pixels is 963 bytes and takes 964.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(KS_BITMAPINFOHEADER) == 40);

struct KS_VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    LONGLONG AvgTimePerFrame; // 100-ns units
    // Starts at offset 48, the constant in KS_SIZE_VIDEOHEADER, and stays last so that a biSize
    // above 40 can extend past the struct.
    KS_BITMAPINFOHEADER bmiHeader;
};
using PKS_VIDEOINFOHEADER = KS_VIDEOINFOHEADER*;
static_assert(sizeof(KS_VIDEOINFOHEADER) == 88);
// Bytes of a video info header whose bitmap header has biSize bytes.
constexpr ULONG KS_SIZE_VIDEOHEADER(const KS_VIDEOINFOHEADER& h) { return 48 + h.bmiHeader.biSize; }

struct KS_SIZE_STRUCT {
    LONG cx;
    LONG cy;
};

struct KS_VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    KS_SIZE_STRUCT InputSize;
    KS_SIZE_STRUCT MinCroppingSize;
    KS_SIZE_STRUCT MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    KS_SIZE_STRUCT MinOutputSize;
    KS_SIZE_STRUCT MaxOutputSize;
    // Step between allowed widths from MinOutputSize: a minimum of 320, a maximum of 640 and a
    // step of 160 allow 320, 480 and 640.
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // In 100 ns units, so the shortest interval is the highest frame rate: 333333 is about 30
    // frames per second.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
// Includes 4 bytes of padding: the int fields end at offset 100 and MinFrameInterval needs 8-byte
// alignment, so it starts at 104.
static_assert(sizeof(KS_VIDEO_STREAM_CONFIG_CAPS) == 128);

struct KS_DATARANGE_VIDEO {
    KSDATARANGE DataRange;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG StreamDescriptionFlags;
    ULONG MemoryAllocationFlags;
    KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
using PKS_DATARANGE_VIDEO = KS_DATARANGE_VIDEO*;
// 64 for the range, 16 for the four flags, 128 for the caps and 88 for the video header.
static_assert(sizeof(KS_DATARANGE_VIDEO) == 296);

struct KS_DATAFORMAT_VIDEOINFOHEADER {
    KSDATAFORMAT DataFormat;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == 152);

constexpr ULONG KS_VIDEOSTREAM_PREVIEW = 0x0001;
constexpr ULONG KS_VIDEOSTREAM_CAPTURE = 0x0002;

// The extended header of a video read.
struct KS_FRAME_INFO {
    ULONG ExtendedHeaderSize;
    DWORD dwFrameFlags;
    LONGLONG PictureNumber;
    LONGLONG DropCount;
    HANDLE hDirectDraw;
    HANDLE hSurfaceHandle;
    RECT DirectDrawRect;
    DWORD Reserved1;
    DWORD Reserved2;
};
using PKS_FRAME_INFO = KS_FRAME_INFO*;

constexpr ULONG KS_VIDEO_FLAG_FRAME = 0x0000;

// Four-character codes as biCompression values.
constexpr DWORD KsFourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, so the code reads in order in little-endian
    // memory: 'v','i','d','s' gives 0x73646976, the first field of KSDATAFORMAT_TYPE_VIDEO. Going
    // through BYTE stops a negative char from sign-extending over the other bytes.
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
constexpr DWORD KS_BI_RGB = 0;

// ---- Well-known GUIDs ---------------------------------------------------------------------
TEVOK_DEFINE_GUID(KSDATAFORMAT_TYPE_VIDEO, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(KSDATAFORMAT_SPECIFIER_VIDEOINFO, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55,
                  0x59, 0x5A);
TEVOK_DEFINE_GUID(KSDATAFORMAT_SPECIFIER_NONE, 0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31,
                  0x96);
// Goes with a biBitCount of 24 and a biCompression of KS_BI_RGB.
TEVOK_DEFINE_GUID(KSDATAFORMAT_SUBTYPE_RGB24, 0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
                  0x70);
TEVOK_DEFINE_GUID(KSPROPSETID_Connection, 0x1D58C920, 0xAC9B, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
TEVOK_DEFINE_GUID(PROPSETID_VIDCAP_DROPPEDFRAMES, 0xC6E13344, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89,
                  0x56);
TEVOK_DEFINE_GUID(KSCATEGORY_VIDEO, 0x6994AD05, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
TEVOK_DEFINE_GUID(KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
TEVOK_DEFINE_GUID(PINNAME_VIDEO_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
