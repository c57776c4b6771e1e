// Counted-string helpers; including every public header of the kernel host also checks that they
// compile together.
#include "kernel/KStreamKit.h"
#include "kernel/KernelHost.h"
#include "kernel/UsbBus.h"

#include <gtest/gtest.h>

namespace {

TEST(KernelRtl, DecimalTextOfADeviceNumberFitsItsBuffer)
{
    struct Case {
        ULONG value;
        USHORT maximumBytes;
        NTSTATUS status;
        std::u16string text;
    };
    // The limits are in bytes at two per character. 6 bytes hold "123" without room for a
    // terminator, while "1234" needs 8 and overflows.
    const Case cases[] = {
        {0, 24, STATUS_SUCCESS, u"0"},
        {4294967295u, 24, STATUS_SUCCESS, u"4294967295"},
        {123, 6, STATUS_SUCCESS, u"123"},
        {1234, 6, STATUS_BUFFER_OVERFLOW, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WCHAR buffer[16] = {};
        UNICODE_STRING s{0, c.maximumBytes, buffer};
        EXPECT_EQ(RtlIntegerToUnicodeString(c.value, 10, &s), c.status);
        // Length is in bytes, hence the division. After an overflow it is still 0, which gives the
        // empty text expected.
        EXPECT_EQ(std::u16string(s.Buffer, s.Length / 2), c.text);
    }
}

TEST(KernelRtl, AppendRefusesWhatDoesNotFitAndLeavesTheDestination)
{
    WCHAR buffer[8] = {};
    // 16 bytes in all. "ABCDEF" uses 12, "GHI" would make 18 and is refused whole, and "GH" then
    // fills the buffer to exactly 16.
    UNICODE_STRING d{0, sizeof(buffer), buffer};
    ASSERT_EQ(RtlAppendUnicodeToString(&d, u"ABCDEF"), STATUS_SUCCESS);
    EXPECT_EQ(RtlAppendUnicodeToString(&d, u"GHI"), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::u16string(d.Buffer, d.Length / 2), u"ABCDEF");
    EXPECT_EQ(RtlAppendUnicodeToString(&d, u"GH"), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(d.Buffer, d.Length / 2), u"ABCDEFGH");
}

} // namespace
