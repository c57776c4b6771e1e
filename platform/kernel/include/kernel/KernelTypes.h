// Basic types of the kernel host: NTSTATUS codes, counted UTF-16 strings, modes and levels.
// The numeric values are the ones drivers and their clients compare against.
#pragma once

#include "win/Guid.h"
#include "win/WinTypes.h"

#include <cstddef>
#include <cstdint>

#if defined(PLATFORM_KERNEL_BUILD)
#define KERNELAPI_EXPORT __attribute__((visibility("default")))
#else
#define KERNELAPI_EXPORT
#endif

using NTSTATUS = LONG;
using UCHAR = std::uint8_t;
using CHAR = char;
using CCHAR = char;
using CSHORT = std::int16_t;
using BOOLEAN = std::uint8_t;
using WCHAR = char16_t;
using PWCHAR = WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using PVOID = void*;
using PUCHAR = UCHAR*;
using PULONG = ULONG*;
using PUSHORT = USHORT*;
using PLONG = LONG*;
using PHANDLE = HANDLE*;
using PBOOLEAN = BOOLEAN*;
using SIZE_T = std::size_t;
using ACCESS_MASK = ULONG;
using KIRQL = UCHAR;
using PKIRQL = KIRQL*;
using KPRIORITY = LONG;
using PLARGE_INTEGER = LARGE_INTEGER*;

constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }

#define TEVOK_NT(v) static_cast<NTSTATUS>(static_cast<ULONG>(v))
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_WAIT_0 = 0;
constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
constexpr NTSTATUS STATUS_PENDING = 0x103;
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = TEVOK_NT(0x80000005);
constexpr NTSTATUS STATUS_NO_DATA_DETECTED = TEVOK_NT(0x80000022);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = TEVOK_NT(0xC0000001);
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = TEVOK_NT(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_HANDLE = TEVOK_NT(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = TEVOK_NT(0xC000000D);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = TEVOK_NT(0xC0000010);
constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = TEVOK_NT(0xC0000016);
constexpr NTSTATUS STATUS_NO_MEMORY = TEVOK_NT(0xC0000017);
constexpr NTSTATUS STATUS_ACCESS_DENIED = TEVOK_NT(0xC0000022);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = TEVOK_NT(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = TEVOK_NT(0xC0000024);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = TEVOK_NT(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = TEVOK_NT(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = TEVOK_NT(0xC0000035);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = TEVOK_NT(0xC000003A);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = TEVOK_NT(0xC000009A);
constexpr NTSTATUS STATUS_DEVICE_DATA_ERROR = TEVOK_NT(0xC000009C);
constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = TEVOK_NT(0xC000009D);
constexpr NTSTATUS STATUS_PIPE_BUSY = TEVOK_NT(0xC00000AE);
constexpr NTSTATUS STATUS_ADAPTER_HARDWARE_ERROR = TEVOK_NT(0xC00000C2);
constexpr NTSTATUS STATUS_CANCELLED = TEVOK_NT(0xC0000120);
constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = TEVOK_NT(0xC0000185);
constexpr NTSTATUS STATUS_NOT_FOUND = TEVOK_NT(0xC0000225);
constexpr NTSTATUS STATUS_NO_MATCH = TEVOK_NT(0xC0000272);
constexpr NTSTATUS STATUS_DEVICE_REMOVED = TEVOK_NT(0xC00002B6);
#undef TEVOK_NT

// Counted UTF-16 string; Length and MaximumLength are in bytes, no terminator required.
struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

struct IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

enum KPROCESSOR_MODE : CCHAR { KernelMode = 0, UserMode = 1 };

constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;

// Builds a GUID constant from its parts.
#define TEVOK_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name                                             \
    {                                                                      \
        l, w1, w2, { b1, b2, b3, b4, b5, b6, b7, b8 }                      \
    }

// Counted-string helpers (the Rtl routines drivers use).
extern "C" {
// Points the string at a NUL-terminated source (nullptr gives an empty string).
KERNELAPI_EXPORT void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
// Writes the decimal (base 10, 16, 8 or 2; 0 means 10) text of value into the string's buffer;
// STATUS_BUFFER_OVERFLOW when it does not fit in MaximumLength.
KERNELAPI_EXPORT NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING string);
// Appends; STATUS_BUFFER_TOO_SMALL (destination unchanged) when the result does not fit.
KERNELAPI_EXPORT NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source);
KERNELAPI_EXPORT NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source);
// Copies as much as fits into the destination's buffer.
KERNELAPI_EXPORT void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);
KERNELAPI_EXPORT BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
KERNELAPI_EXPORT BOOLEAN RtlEqualMemory(const void* a, const void* b, SIZE_T length);
KERNELAPI_EXPORT SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length);
}

inline void RtlZeroMemory(void* d, SIZE_T n) { __builtin_memset(d, 0, n); }
inline void RtlCopyMemory(void* d, const void* s, SIZE_T n) { __builtin_memcpy(d, s, n); }
inline void RtlMoveMemory(void* d, const void* s, SIZE_T n) { __builtin_memmove(d, s, n); }
inline void RtlFillMemory(void* d, SIZE_T n, UCHAR v) { __builtin_memset(d, v, n); }
