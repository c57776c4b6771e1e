// The MJPG frame check and the notification event names.
#include "FrameChecks.h"

#include "camera/FrameGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kscam;

// Checks two helpers that work on plain buffers, without a device. MjpegFrameSize looks for the
// SOF0 marker within the given length and returns the size of the decoded picture, or 0 when it
// finds no usable one. The names are built in two steps: MakeNumberText formats the device number
// once, and MakeEventName joins that text to each event kind.
TEST(FrameChecksTest, MjpegSizeComesFromTheReceivedFrameOnly)
{
    camera::FrameSettings settings{camera::FrameFormat::Mjpg, 640, 480};
    const camera::Bytes good = camera::FrameGenerator::Make(settings, 1);
    EXPECT_EQ(MjpegFrameSize(good.data(), good.size()), 640u * 480 * 3);

    settings.mjpegFault = camera::MjpegFault::OddSofOffset;
    const camera::Bytes odd = camera::FrameGenerator::Make(settings, 1);
    EXPECT_EQ(MjpegFrameSize(odd.data(), odd.size()), 0u);

    // A frame cut before its SOF0 fields: the bytes after it (a previous, longer frame in the same
    // slot) are not read.
    camera::Bytes slot = good;
    // SOI, the start of SOF0 and EOI, 7 bytes in all, with no room for height and width. The
    // intact frame still follows in the slot, so reading past the given length would yield a
    // plausible size.
    const camera::Bytes cut = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0xFF, 0xD9};
    std::copy(cut.begin(), cut.end(), slot.begin());
    EXPECT_EQ(MjpegFrameSize(slot.data(), cut.size()), 0u);
    EXPECT_EQ(MjpegFrameSize(slot.data(), 3), 0u);
}

TEST(FrameChecksTest, EventNamesHoldAnyDeviceNumber)
{
    const char* const kinds[] = {"CHANGE", "STOP", "LARGE", "SMALL", "FORMATERR"};
    // The last number is the largest ULONG, whose ten digits need the most buffer space.
    const ULONG numbers[] = {0, 7, 1000, 4294967295u};
    for (ULONG number : numbers) {
        SCOPED_TRACE(number);
        std::vector<WCHAR> numberBuffer(kNumberTextBytes / sizeof(WCHAR));
        UNICODE_STRING text{0, kNumberTextBytes, numberBuffer.data()};
        ASSERT_EQ(MakeNumberText(number, text), STATUS_SUCCESS);
        for (ULONG kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(kinds[kind]);
            std::vector<WCHAR> nameBuffer(kEventNameBytes / sizeof(WCHAR));
            UNICODE_STRING name{0, kEventNameBytes, nameBuffer.data()};
            ASSERT_EQ(MakeEventName(kind, text, name), STATUS_SUCCESS);
            const std::string expected =
                std::string("\\BaseNamedObjects\\CORVO_USB_CAM_") + kinds[kind] + "_EVENT" + std::to_string(number);
            // Length counts bytes, not characters, hence the division.
            EXPECT_EQ(std::string(name.Buffer, name.Buffer + name.Length / sizeof(WCHAR)), expected);
        }
    }
}
