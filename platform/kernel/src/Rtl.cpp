// Counted UTF-16 strings and memory helpers.
#include "kernel/KernelTypes.h"

#include <cstring>

namespace {

// Counts code units, not characters, and needs a terminated, non-null string.
SIZE_T Length16(PCWSTR s)
{
    SIZE_T n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Folds ASCII letters only; accented and other letters compare as they are.
WCHAR Fold(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - u'a' + u'A') : c; }

} // namespace

extern "C" {

// Nothing is copied: the result points into source, which has to outlive it. For "abc" Length is 6
// and MaximumLength 8, counting the terminator.
void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source)
{
    if (!source) {
        destination->Length = 0;
        destination->MaximumLength = 0;
        destination->Buffer = nullptr;
        return;
    }
    // Lengths are 16-bit byte counts: a longer source is cut to what they can hold.
    SIZE_T bytes = Length16(source) * sizeof(WCHAR);
    // 0xFFFC plus the terminator is 0xFFFE, which is even and still fits in 16 bits.
    if (bytes > 0xFFFC)
        bytes = 0xFFFC;
    destination->Length = USHORT(bytes);
    destination->MaximumLength = USHORT(bytes + sizeof(WCHAR));
    destination->Buffer = const_cast<PWSTR>(source);
}

// On failure the string is left untouched. Example: 26 in base 16 yields the digits A, 1, stored
// in reverse as "1A" with Length 4.
NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING string)
{
    if (base == 0)
        base = 10;
    if (base != 2 && base != 8 && base != 10 && base != 16)
        return STATUS_INVALID_PARAMETER;
    // Base 2 needs the most room, 32 digits for a 32-bit value.
    WCHAR digits[33];
    int n = 0;
    // The body runs at least once, so 0 becomes "0" and not an empty string.
    do {
        const ULONG d = value % base;
        digits[n++] = WCHAR(d < 10 ? u'0' + d : u'A' + d - 10);
        value /= base;
    } while (value != 0);
    const SIZE_T bytes = SIZE_T(n) * sizeof(WCHAR);
    if (bytes > string->MaximumLength || !string->Buffer)
        return STATUS_BUFFER_OVERFLOW;
    for (int i = 0; i < n; ++i)
        string->Buffer[i] = digits[n - 1 - i];
    string->Length = USHORT(bytes);
    // A terminator when there is room for one, as callers that print the buffer expect.
    if (bytes + sizeof(WCHAR) <= string->MaximumLength)
        string->Buffer[n] = 0;
    return STATUS_SUCCESS;
}

// Appends all or nothing: when the result does not fit, destination stays as it was.
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source)
{
    // Leaves early so that an empty source may have a null buffer.
    if (source->Length == 0)
        return STATUS_SUCCESS;
    // Summed in a wider type: 40000 + 40000 would wrap to 14464 in 16 bits and pass the test.
    const SIZE_T total = SIZE_T(destination->Length) + source->Length;
    if (total > destination->MaximumLength || !destination->Buffer)
        return STATUS_BUFFER_TOO_SMALL;
    // memmove allows source and destination to share a buffer, as when a string is appended to
    // itself.
    std::memmove(reinterpret_cast<char*>(destination->Buffer) + destination->Length, source->Buffer, source->Length);
    destination->Length = USHORT(total);
    if (total + sizeof(WCHAR) <= destination->MaximumLength)
        destination->Buffer[total / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

// A null source counts as empty and succeeds.
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source)
{
    UNICODE_STRING s;
    RtlInitUnicodeString(&s, source);
    return RtlAppendUnicodeStringToString(destination, &s);
}

// Unlike the append functions, this one cuts a source that is too long and reports nothing.
void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source)
{
    if (!source || !source->Buffer) {
        destination->Length = 0;
        return;
    }
    SIZE_T bytes = source->Length;
    // An odd capacity is rounded down so that no half character is copied: 8 bytes into a capacity
    // of 7 become 6, without a terminator.
    if (bytes > destination->MaximumLength)
        bytes = destination->MaximumLength & ~SIZE_T(1);
    std::memmove(destination->Buffer, source->Buffer, bytes);
    destination->Length = USHORT(bytes);
    if (bytes + sizeof(WCHAR) <= destination->MaximumLength)
        destination->Buffer[bytes / sizeof(WCHAR)] = 0;
}

// Compares by Length, so embedded zeros count and no terminator is needed.
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive)
{
    if (a->Length != b->Length)
        return FALSE;
    for (SIZE_T i = 0; i < a->Length / sizeof(WCHAR); ++i) {
        WCHAR x = a->Buffer[i], y = b->Buffer[i];
        if (caseInsensitive) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y)
            return FALSE;
    }
    return TRUE;
}

BOOLEAN RtlEqualMemory(const void* a, const void* b, SIZE_T length)
{
    return std::memcmp(a, b, length) == 0 ? TRUE : FALSE;
}

// Returns how many leading bytes match, which is length when the blocks are equal, and not a yes
// or no like RtlEqualMemory.
SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length)
{
    const auto* x = static_cast<const UCHAR*>(a);
    const auto* y = static_cast<const UCHAR*>(b);
    SIZE_T i = 0;
    while (i < length && x[i] == y[i])
        ++i;
    return i;
}

} // extern "C"
