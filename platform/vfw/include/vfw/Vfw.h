// The video-compressor registry: installed compressors ("drivers") of a type such as "vidc",
// enumerated by index, opened by type and handler code and driven through messages.
// A compressor is a shared module exporting
//   extern "C" LRESULT DriverProc(DWORD_PTR driverId, HANDLE driver, UINT msg, LPARAM p1, LPARAM p2);
// installed with ICInstall under HKEY_LOCAL_MACHINE\Software\Tevok\Drivers32 as the value
// "<type>.<handler>" = module path. No compressor installed is the normal case.
#pragma once

#include "win/GdiRecords.h"
#include "win/WinTypes.h"

#if defined(PLATFORM_VFW_BUILD)
#define VFWAPI_EXPORT __attribute__((visibility("default")))
#else
#define VFWAPI_EXPORT
#endif

using WCHAR = char16_t;

constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
        (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

struct HIC__;
using HIC = HIC__*;

constexpr DWORD ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');

constexpr UINT ICMODE_COMPRESS = 1;
constexpr UINT ICMODE_DECOMPRESS = 2;
constexpr UINT ICMODE_QUERY = 4;

// Compressor information block (568 bytes).
struct ICINFO {
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags; // VIDCF_*
    DWORD dwVersion;
    DWORD dwVersionICM;
    WCHAR szName[16];
    WCHAR szDescription[128];
    WCHAR szDriver[128];
};
static_assert(sizeof(ICINFO) == 568);

constexpr DWORD VIDCF_QUALITY = 0x0001;
constexpr DWORD VIDCF_CRUNCH = 0x0002;
constexpr DWORD VIDCF_TEMPORAL = 0x0004;
constexpr DWORD VIDCF_COMPRESSFRAMES = 0x0008;
constexpr DWORD VIDCF_DRAW = 0x0010;
constexpr DWORD VIDCF_FASTTEMPORALC = 0x0020;
constexpr DWORD VIDCF_FASTTEMPORALD = 0x0080;

constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;
constexpr DWORD ICDECOMPRESS_NOTKEYFRAME = 0x08000000;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
constexpr DWORD ICQUALITY_HIGH = 10000;

constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_INTERNAL = -4;
constexpr LRESULT ICERR_BADFLAGS = -5;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_ERROR = -100;

// Driver messages.
constexpr UINT DRV_OPEN = 0x0003;
constexpr UINT DRV_CLOSE = 0x0004;
constexpr UINT DRV_USER = 0x4000;
constexpr UINT ICM_USER = DRV_USER;
constexpr UINT ICM_RESERVED = DRV_USER + 0x1000;
constexpr UINT ICM_GETSTATE = ICM_RESERVED + 0;
constexpr UINT ICM_SETSTATE = ICM_RESERVED + 1;
constexpr UINT ICM_GETINFO = ICM_RESERVED + 2;
constexpr UINT ICM_COMPRESS_GET_FORMAT = ICM_USER + 4;
constexpr UINT ICM_COMPRESS_GET_SIZE = ICM_USER + 5;
constexpr UINT ICM_COMPRESS_QUERY = ICM_USER + 6;
constexpr UINT ICM_COMPRESS_BEGIN = ICM_USER + 7;
constexpr UINT ICM_COMPRESS = ICM_USER + 8;
constexpr UINT ICM_COMPRESS_END = ICM_USER + 9;
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
constexpr UINT ICM_DECOMPRESS = ICM_USER + 13;
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;
constexpr UINT ICM_COMPRESS_FRAMES_INFO = ICM_USER + 70;

// DRV_OPEN's second parameter; the driver answers a non-zero driver id or 0 to refuse.
struct ICOPEN {
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwVersion;
    DWORD dwFlags; // ICMODE_*
    LRESULT dwError;
};

// ICM_COMPRESS's first parameter.
struct ICCOMPRESS {
    DWORD dwFlags; // ICCOMPRESS_KEYFRAME requests a key frame
    BITMAPINFOHEADER* lpbiOutput; // biSizeImage receives the compressed size
    LPVOID lpOutput;
    BITMAPINFOHEADER* lpbiInput;
    LPVOID lpInput;
    DWORD* lpckid;
    DWORD* lpdwFlags; // receives AVIIF_KEYFRAME for a key frame
    LONG lFrameNum;
    DWORD dwFrameSize; // size limit, 0 for none
    DWORD dwQuality;
    BITMAPINFOHEADER* lpbiPrev; // null for a key frame
    LPVOID lpPrev;
};

// ICM_DECOMPRESS's first parameter.
struct ICDECOMPRESS {
    DWORD dwFlags;
    BITMAPINFOHEADER* lpbiInput;
    LPVOID lpInput;
    BITMAPINFOHEADER* lpbiOutput;
    LPVOID lpOutput;
    DWORD ckid;
};

// ICM_COMPRESS_FRAMES_INFO's first parameter.
struct ICCOMPRESSFRAMES {
    DWORD dwFlags;
    BITMAPINFOHEADER* lpbiOutput;
    LPARAM lOutput;
    BITMAPINFOHEADER* lpbiInput;
    LPARAM lInput;
    LONG lStartFrame;
    LONG lFrameCount;
    LONG lQuality;
    LONG lDataRate;
    LONG lKeyRate;
    DWORD dwRate;
    DWORD dwScale;
};

using DRIVERPROC = LRESULT (*)(DWORD_PTR driverId, HANDLE driver, UINT msg, LPARAM p1, LPARAM p2);

constexpr UINT ICINSTALL_DRIVER = 0x0002;

// Installs a compressor module (ICINSTALL_DRIVER: `param` is the module path); FALSE on failure.
VFWAPI_EXPORT BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM param, LPSTR description, UINT flags);
VFWAPI_EXPORT BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT flags);
// The index-th installed compressor of the type: fills fccType, fccHandler and szDriver. FALSE
// past the last one.
VFWAPI_EXPORT BOOL ICInfo(DWORD fccType, DWORD index, ICINFO* info);
// Null when the compressor is not installed, its module cannot be loaded or it refuses the open.
VFWAPI_EXPORT HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
VFWAPI_EXPORT LRESULT ICClose(HIC hic);
// Bytes copied into `info` (0 on failure).
VFWAPI_EXPORT LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size);
VFWAPI_EXPORT LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR p1, DWORD_PTR p2);

inline LRESULT ICCompressQuery(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    return ICSendMessage(hic, ICM_COMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
}
// With a null `out`: the size of the output format.
inline LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out)
{
    return ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, reinterpret_cast<DWORD_PTR>(in),
                         reinterpret_cast<DWORD_PTR>(out));
}
inline LRESULT ICCompressGetFormatSize(HIC hic, const BITMAPINFOHEADER* in)
{
    return ICCompressGetFormat(hic, in, nullptr);
}
// The largest compressed frame.
inline LRESULT ICCompressGetSize(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    return ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
}
inline LRESULT ICCompressBegin(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    return ICSendMessage(hic, ICM_COMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
}
inline LRESULT ICCompressEnd(HIC hic) { return ICSendMessage(hic, ICM_COMPRESS_END, 0, 0); }
VFWAPI_EXPORT LRESULT ICCompress(HIC hic, DWORD flags, BITMAPINFOHEADER* outFormat, LPVOID outData,
                                 BITMAPINFOHEADER* inFormat, LPVOID inData, DWORD* ckid, DWORD* outFlags, LONG frameNum,
                                 DWORD frameSize, DWORD quality, BITMAPINFOHEADER* prevFormat, LPVOID prevData);
inline LRESULT ICDecompressBegin(HIC hic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    return ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
}
VFWAPI_EXPORT LRESULT ICDecompress(HIC hic, DWORD flags, BITMAPINFOHEADER* inFormat, LPVOID inData,
                                   BITMAPINFOHEADER* outFormat, LPVOID outData);
inline LRESULT ICDecompressEnd(HIC hic) { return ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0); }
// With a null `state`: the size of the compressor's state.
inline LRESULT ICGetState(HIC hic, LPVOID state, DWORD size)
{
    return ICSendMessage(hic, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(state), size);
}
inline LRESULT ICGetStateSize(HIC hic) { return ICGetState(hic, nullptr, 0); }
// Bytes taken, 0 on failure.
inline LRESULT ICSetState(HIC hic, LPCVOID state, DWORD size)
{
    return ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(state), size);
}
inline LRESULT ICSendFramesInfo(HIC hic, ICCOMPRESSFRAMES* info)
{
    return ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, reinterpret_cast<DWORD_PTR>(info), sizeof(ICCOMPRESSFRAMES));
}
