// Media-graph types: time units, media-type records, video headers, pin and filter records,
// filter states, result codes, event codes and the GUIDs of types, formats, categories and classes.
#pragma once

#include "com/ComBase.h"
#include "com/OleAuto.h"
#include "win/GdiRecords.h"

#include <cstddef>

#if defined(PLATFORM_DSHOW_BUILD)
// Applies only while the library itself is built. Consumers get the empty definition, so a
// declaration can carry the macro in both cases. The attribute syntax is that of GCC and Clang.
#define DSHOW_EXPORT __attribute__((visibility("default")))
#else
#define DSHOW_EXPORT
#endif

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// 100-nanosecond units.
using REFERENCE_TIME = LONGLONG;
// One second in REFERENCE_TIME units. A whole number of seconds is multiplied by this, so 3 s is
// 30000000.
constexpr REFERENCE_TIME UNITS = 10000000;
// One millisecond in the same units, so 40 ms is 400000. Dividing a REFERENCE_TIME by it truncates
// to whole milliseconds.
constexpr REFERENCE_TIME MILLISECONDS = 10000;

using OAFilterState = long;
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// Counted in 16-bit WCHAR units with room for the terminator, so a name holds at most 127 units
// and fills 256 bytes. A character outside the basic plane takes two units.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

// Forward declarations suffice because the records below hold only pointers. Code that calls
// through those pointers needs the full interface definitions.
struct IBaseFilter;
struct IFilterGraph;

// The media-type record. The format block is task memory owned by the record's holder; pUnk is
// unused (kept for layout).
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    // Selects how pbFormat is read. Check it, and that cbFormat is large enough, before casting: a
    // FORMAT_VideoInfo block must hold at least the 88 bytes of VIDEOINFOHEADER.
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    // Plain assignment of the record copies this pointer and not the block, leaving two records
    // that refer to one allocation. An independent copy needs its own task-memory block of
    // cbFormat bytes, or the block would be freed twice.
    BYTE* pbFormat;
};

struct PIN_INFO {
    // The record has no destructor, so whoever receives it must release this reference or the
    // filter stays alive.
    IBaseFilter* pFilter; // counted reference
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    // Test for null before releasing; as with PIN_INFO, nothing in the record does the release
    // itself.
    IFilterGraph* pGraph; // counted reference, or null
};

struct ALLOCATOR_PROPERTIES {
    long cBuffers;
    long cbBuffer;
    long cbAlign;
    // Bytes reserved ahead of each buffer's data. They are not included in cbBuffer.
    long cbPrefix;
};

// Video format blocks (layouts as the platform defines them).
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // Frame duration in 100-nanosecond units: 400000 means 25 frames per second, from UNITS /
    // 400000. Test for zero before dividing to get a rate.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
// Two 16-byte rectangles, two 4-byte rates, an 8-byte time and a 40-byte bitmap header make 88.
// The block is exchanged as raw bytes, so a changed field width must stop the build.
static_assert(sizeof(VIDEOINFOHEADER) == 88);
// 16 + 16 + 4 + 4 + 8 = 48, which shows that no padding slips in before the bitmap header.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// The masks come first and the palette follows them, so here the colours start 12 bytes in.
struct TRUECOLORINFO {
    DWORD dwBitMasks[3];
    RGBQUAD bmiColors[256];
};

struct VIDEOINFO {
    // The fields up to bmiHeader repeat VIDEOINFOHEADER in the same order and must stay in step
    // with it, since the same format block may be read through either type.
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    // All three members start at offset 88, directly after the header. A palette alone therefore
    // begins at 88, while the palette inside TrueColorInfo begins at 100, after three 4-byte
    // masks.
    union {
        RGBQUAD bmiColors[256];
        DWORD dwBitMasks[3];
        TRUECOLORINFO TrueColorInfo;
    };
};
// 88 bytes of header plus the largest union member, 12 + 1024 = 1036, give 1124. The 8-byte
// alignment of AvgTimePerFrame rounds this up to 1128.
static_assert(sizeof(VIDEOINFO) == 1128);

struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    // Step between valid cropping widths, counted from the minimum: with a minimum of 160 and a
    // step of 16, the widths are 160, 176, 192 and so on.
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // The shortest interval is the highest frame rate, so minimum and maximum swap when converted
    // to rates. Four bytes of padding precede this field, because the fields above end at offset
    // 100 and it needs 8-byte alignment.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    // A 32-bit LONG stops at 2147483647. Uncompressed 1920 x 1080 at 24 bits and 60 frames per
    // second needs 2985984000, so compute rates in a wider type before storing them.
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// Sample property flags (IMediaSample2 and allocator GetBuffer).
constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
// The sample flags are single bits that combine: a sample with both start and stop times carries
// 0x10 | 0x100 = 0x110.
constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
// The AM_GBF flags are a separate set for GetBuffer requests. Their values overlap the sample
// flags, with 4 meaning no-wait here and data discontinuity there, so the two sets must not be
// mixed.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;

// File sink modes.
constexpr DWORD AM_FILE_OVERWRITE = 0x1;

// Filter-graph configuration flags (IGraphConfig).
constexpr DWORD AM_FILTER_FLAGS_REMOVABLE = 0x1;
constexpr DWORD REMFILTERF_LEAVECONNECTED = 0x1;

// Merits.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
// Higher merits are tried first, and automatic graph building passes over filters at or below this
// value. Both compressor merits lie beneath it, so compressors have to be added explicitly.
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

// Property-set support (IKsPropertySet::QuerySupported).
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;
// The pin-category property of AMPROPSETID_Pin.
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
// Property identifiers are plain numbers and not bits, unlike the KSPROPERTY_SUPPORT flags, where
// 1 | 2 = 3 means readable and writable.
constexpr DWORD AMPROPERTY_PIN_MEDIUM = 1;

// Video processing amplifier properties and flags (IAMVideoProcAmp).
enum VideoProcAmpProperty {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9,
};
// These are bits, so a capability mask of 0x3 says that a property supports both automatic and
// manual control.
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 };

// Device-enumerator flags.
constexpr DWORD CDEF_DEVMON_FILTER = 0x4;

// ---- Result codes -----------------------------------------------------------------------------
#define TEVOK_DSHR(v) static_cast<HRESULT>(v##u)
// The VFW_S codes have the top bit clear, so SUCCEEDED accepts them. Code that must tell them from
// S_OK has to compare the exact value.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
constexpr HRESULT VFW_S_CANT_CUE = 0x00040268;
// The macro appends the unsigned suffix and then casts, making the conversion to the signed
// HRESULT explicit. The set top bit turns the value negative, which is what FAILED tests.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = TEVOK_DSHR(0x80040200);
constexpr HRESULT VFW_E_INVALIDSUBTYPE = TEVOK_DSHR(0x80040201);
constexpr HRESULT VFW_E_NEED_OWNER = TEVOK_DSHR(0x80040202);
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = TEVOK_DSHR(0x80040203);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = TEVOK_DSHR(0x80040204);
constexpr HRESULT VFW_E_FILTER_ACTIVE = TEVOK_DSHR(0x80040205);
constexpr HRESULT VFW_E_NO_TYPES = TEVOK_DSHR(0x80040206);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = TEVOK_DSHR(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = TEVOK_DSHR(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = TEVOK_DSHR(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = TEVOK_DSHR(0x8004020A);
constexpr HRESULT VFW_E_RUNTIME_ERROR = TEVOK_DSHR(0x8004020B);
constexpr HRESULT VFW_E_BUFFER_NOTSET = TEVOK_DSHR(0x8004020C);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = TEVOK_DSHR(0x8004020D);
constexpr HRESULT VFW_E_BADALIGN = TEVOK_DSHR(0x8004020E);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = TEVOK_DSHR(0x8004020F);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = TEVOK_DSHR(0x80040210);
constexpr HRESULT VFW_E_NOT_COMMITTED = TEVOK_DSHR(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = TEVOK_DSHR(0x80040212);
constexpr HRESULT VFW_E_NO_CLOCK = TEVOK_DSHR(0x80040213);
constexpr HRESULT VFW_E_NO_SINK = TEVOK_DSHR(0x80040214);
constexpr HRESULT VFW_E_NO_INTERFACE = TEVOK_DSHR(0x80040215);
constexpr HRESULT VFW_E_NOT_FOUND = TEVOK_DSHR(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = TEVOK_DSHR(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = TEVOK_DSHR(0x80040218);
constexpr HRESULT VFW_E_CHANGING_FORMAT = TEVOK_DSHR(0x80040219);
constexpr HRESULT VFW_E_NOT_PAUSED = TEVOK_DSHR(0x80040223);
constexpr HRESULT VFW_E_NOT_STOPPED = TEVOK_DSHR(0x80040224);
constexpr HRESULT VFW_E_NOT_RUNNING = TEVOK_DSHR(0x80040225);
constexpr HRESULT VFW_E_WRONG_STATE = TEVOK_DSHR(0x80040227);
constexpr HRESULT VFW_E_START_TIME_AFTER_END = TEVOK_DSHR(0x80040228);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = TEVOK_DSHR(0x8004022A);
constexpr HRESULT VFW_E_TIMEOUT = TEVOK_DSHR(0x8004022E);
// The list is not strictly in numeric order and has gaps, so a new code must be checked against
// the whole list for a clash.
constexpr HRESULT VFW_E_SAMPLE_REJECTED = TEVOK_DSHR(0x8004022B);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = TEVOK_DSHR(0x80040249);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = TEVOK_DSHR(0x80040251);
constexpr HRESULT VFW_E_CIRCULAR_GRAPH = TEVOK_DSHR(0x80040256);
// The failing counterpart of VFW_S_DUPLICATE_NAME. The two differ in their low bits as well as in
// severity, so neither can be derived from the other.
constexpr HRESULT VFW_E_DUPLICATE_NAME = TEVOK_DSHR(0x8004025A);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = TEVOK_DSHR(0x8004025F);
#undef TEVOK_DSHR

// ---- Event codes (IMediaEvent) ----------------------------------------------------------------
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;
constexpr long EC_TIME = 0x04;
constexpr long EC_REPAINT = 0x05;
constexpr long EC_STREAM_ERROR_STOPPED = 0x06;
constexpr long EC_STREAM_ERROR_STILLPLAYING = 0x07;
constexpr long EC_ERROR_STILLPLAYING = 0x08;
constexpr long EC_PALETTE_CHANGED = 0x09;
constexpr long EC_VIDEO_SIZE_CHANGED = 0x0A;
constexpr long EC_QUALITY_CHANGE = 0x0B;
constexpr long EC_SHUTTING_DOWN = 0x0C;
constexpr long EC_CLOCK_CHANGED = 0x0D;
constexpr long EC_PAUSED = 0x0E;
// The values are not contiguous: 0x0F is skipped here and the list later jumps from 0x17 to 0x1F.
// Handle codes by name and let unknown ones fall through to a default.
constexpr long EC_OPENING_FILE = 0x10;
constexpr long EC_BUFFERING_DATA = 0x11;
constexpr long EC_FULLSCREEN_LOST = 0x12;
constexpr long EC_ACTIVATE = 0x13;
constexpr long EC_NEED_RESTART = 0x14;
constexpr long EC_WINDOW_DESTROYED = 0x15;
constexpr long EC_DISPLAY_CHANGED = 0x16;
constexpr long EC_STARVATION = 0x17;
constexpr long EC_DEVICE_LOST = 0x1F;

// ---- Media types, subtypes and formats --------------------------------------------------------
COM_DEFINE_GUID(MEDIATYPE_Video, "73646976-0000-0010-8000-00AA00389B71")
COM_DEFINE_GUID(MEDIATYPE_Audio, "73647561-0000-0010-8000-00AA00389B71")
COM_DEFINE_GUID(MEDIATYPE_Stream, "E436EB83-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIATYPE_Interleaved, "73766169-0000-0010-8000-00AA00389B71")

COM_DEFINE_GUID(MEDIASUBTYPE_None, "E436EB8E-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB1, "E436EB78-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB4, "E436EB79-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB8, "E436EB7A-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB565, "E436EB7B-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB555, "E436EB7C-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB24, "E436EB7D-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_RGB32, "E436EB7E-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_Avi, "E436EB88-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(MEDIASUBTYPE_YUY2, "32595559-0000-0010-8000-00AA00389B71")
COM_DEFINE_GUID(MEDIASUBTYPE_Y8, "20203859-0000-0010-8000-00AA00389B71") // "Y8  "
COM_DEFINE_GUID(MEDIASUBTYPE_Y800, "30303859-0000-0010-8000-00AA00389B71") // "Y800"
COM_DEFINE_GUID(MEDIASUBTYPE_Y160, "30363159-0000-0010-8000-00AA00389B71") // "Y160"
COM_DEFINE_GUID(MEDIASUBTYPE_MJPG, "47504A4D-0000-0010-8000-00AA00389B71") // "MJPG"
// The camera's two raw Bayer-pattern subtypes (format bits 2 and 4 of its stream capabilities).
COM_DEFINE_GUID(MEDIASUBTYPE_CameraRaw74, "74404100-0000-0010-8000-00AA00389B71")
COM_DEFINE_GUID(MEDIASUBTYPE_CameraRaw6C, "6C404100-0000-0010-8000-00AA00389B71")

COM_DEFINE_GUID(FORMAT_None, "0F6417D6-C318-11D0-A43F-00A0C9223196")
COM_DEFINE_GUID(FORMAT_VideoInfo, "05589F80-C356-11CE-BF01-00AA0055595A")
COM_DEFINE_GUID(FORMAT_VideoInfo2, "F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA")
COM_DEFINE_GUID(FORMAT_WaveFormatEx, "05589F81-C356-11CE-BF01-00AA0055595A")

// Pin categories and property sets.
COM_DEFINE_GUID(PIN_CATEGORY_CAPTURE, "FB6C4281-0353-11D1-905F-0000C0CC16BA")
COM_DEFINE_GUID(PIN_CATEGORY_PREVIEW, "FB6C4282-0353-11D1-905F-0000C0CC16BA")
COM_DEFINE_GUID(AMPROPSETID_Pin, "9B00F101-1567-11D1-B3F1-00AA003761C5")

// Filter categories of the device enumerator and the mapper.
COM_DEFINE_GUID(CLSID_VideoInputDeviceCategory, "860BB310-5D01-11D0-BD3B-00A0C911CE86")
COM_DEFINE_GUID(CLSID_LegacyAmFilterCategory, "083863F1-70DE-11D0-BD40-00A0C911CE86")

// ---- Classes ------------------------------------------------------------------------------------
COM_DEFINE_GUID(CLSID_FilterGraph, "E436EBB3-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(CLSID_CaptureGraphBuilder2, "BF87B6E1-8C27-11D0-B3F0-00AA003761C5")
COM_DEFINE_GUID(CLSID_SystemDeviceEnum, "62BE5D10-60EB-11D0-BD3B-00A0C911CE86")
COM_DEFINE_GUID(CLSID_FilterMapper2, "CDA42200-BD88-11D0-BD4E-00A0C911CE86")
COM_DEFINE_GUID(CLSID_SystemClock, "E436EBB1-524F-11CE-9F53-0020AF0BA770")
COM_DEFINE_GUID(CLSID_SmartTee, "CC58E280-8AA1-11D1-B3F1-00AA003761C5")
COM_DEFINE_GUID(CLSID_VideoRenderer, "70E102B0-5556-11CE-97C0-00AA0055595A")
COM_DEFINE_GUID(CLSID_AviDest, "E2510970-F137-11CE-8B67-00AA00A3F1A6")
COM_DEFINE_GUID(CLSID_FileWriter, "8596E5F0-0DA5-11D0-BD21-00A0C911CE86")
