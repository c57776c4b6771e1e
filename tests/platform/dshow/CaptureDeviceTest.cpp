// The capture device under the capture filter, over the KsCamUsb driver and the camera controller
// model: property requests and their results, the capture pin's formats, and frames streamed.
#include "CaptureTestSupport.h"
#include "KsCaptureDevice.h"

#include <cstring>
#include <string>

using dshow::KsCaptureDevice;
using dshow::test::CameraOnBus;
using dshow::test::FrameLog;

namespace {

// The first field holds the four-character code with its first letter in the lowest byte: 0x59,
// 0x38, 0x20, 0x20 spell "Y8" and two spaces. The other fields are those shared by subtypes made
// from such codes.
TEVOK_DEFINE_GUID(kSubtypeY8, 0x20203859, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(kSubtypeUyvy, 0x59565955, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
constexpr HRESULT kInvalidMediaType = static_cast<HRESULT>(0x80040200);
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x80040227);

// hr starts as a failure, so an Open that does not set it is noticed. The tests declare the camera
// before the device, so the device is destroyed first and its link stays valid for as long as it
// lives.
std::unique_ptr<KsCaptureDevice> OpenCamera(CameraOnBus& camera)
{
    HRESULT hr = E_FAIL;
    auto device = KsCaptureDevice::Open(camera.Link(), &hr);
    EXPECT_EQ(hr, S_OK);
    return device;
}

TEST(CaptureDevice, CommandAndReplyRoundTripThroughThePropertySet)
{
    CameraOnBus camera;
    auto device = OpenCamera(camera);
    ASSERT_TRUE(device);
    camera.Model().SetValue("r_UFRATE", "frame rate is 15");

    for (const std::string command : {"s_GAIN 12", "r_UFRATE"}) {
        SCOPED_TRACE(command);
        // A command is one exchange in two steps: this sends the text by length, without a
        // terminator, and the get below fetches the reply.
        ASSERT_EQ(device->SetProperty(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_COMMAND, command.data(),
                                      static_cast<ULONG>(command.size())),
                  S_OK);
        char reply[kscam::kMaxResponseBytes] = {};
        ULONG returned = 0;
        ASSERT_EQ(device->GetProperty(kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_COMMAND_RESPONSE, reply,
                                      sizeof(reply), &returned),
                  S_OK);
        // Without a space find gives npos, and substr then takes the whole command. A read is
        // answered with the value set in the model above, a set with its own word and 200.
        const std::string word = command.substr(0, command.find(' '));
        const std::string expected = word == "r_UFRATE" ? "r_UFRATE frame rate is 15" : "s_GAIN 200";
        // Only the start is compared, so bytes after the expected text do not matter.
        EXPECT_EQ(std::string(reply, returned).substr(0, expected.size()), expected);
    }
    const auto commands = camera.Model().Protocol().Commands();
    // Exactly two: fetching a reply must not send a command of its own.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "s_GAIN 12");
}

TEST(CaptureDevice, DriverStatusesReachTheCallerAsWin32Results)
{
    CameraOnBus camera;
    auto device = OpenCamera(camera);
    ASSERT_TRUE(device);
    struct Case {
        const char* what;
        GUID set;
        ULONG id;
        ULONG size; // 0: a size query with no buffer
        HRESULT hr;
        ULONG returned;
    };
    // The Win32 codes are 234 for more data available, 1168 for element not found and 31 for a
    // general failure. The size query counts as more data and still reports the needed size in
    // returned.
    const Case cases[] = {
        {"size query of the reply", kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_COMMAND_RESPONSE, 0,
         HRESULT_FROM_WIN32(234), kscam::kMaxResponseBytes},
        {"driver version", kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_DRIVER_VERSION, 4, S_OK, 4},
        {"get of a set-only id", kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_COMMAND, 4, HRESULT_FROM_WIN32(1168), 0},
        {"status id the set does not have", kscam::PROPSETID_CAMERA_STATUS, kscam::GET_DRIVER_VERSION, 4,
         HRESULT_FROM_WIN32(1168), 0},
        {"frame size with no pin open", kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_FRAME_SIZE, 4,
         HRESULT_FROM_WIN32(31), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE data[16] = {};
        ULONG returned = 0;
        EXPECT_EQ(device->GetProperty(c.set, c.id, c.size ? data : nullptr, c.size, &returned), c.hr);
        EXPECT_EQ(returned, c.returned);
    }
    BYTE version[4] = {};
    ULONG returned = 0;
    ASSERT_EQ(device->GetProperty(kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_DRIVER_VERSION, version, 4, &returned),
              S_OK);
    // Compared as four raw bytes, because the zeros among them would end a string comparison
    // early.
    EXPECT_EQ(std::memcmp(version, "\x05\x00\x00\x02", 4), 0);
}

TEST(CaptureDevice, FormatsAreTheDriversRangesAndOnlyTheirSizesAreAccepted)
{
    camera::CameraControllerModel::Options options;
    options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8;
    options.formats.sizes = {{1280, 1024}, {640, 480}};
    options.formats.rates = {15};
    CameraOnBus camera(options);
    auto device = OpenCamera(camera);
    ASSERT_TRUE(device);

    const auto& ranges = device->Ranges();
    // Two subtypes, two sizes and one rate make four ranges. The subtype changes slowest: 0 and 1
    // are RGB24 at 1280 and 640, 2 and 3 are Y8. The device starts out with the format of range 0.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0].DataRange.SubFormat, KSDATAFORMAT_SUBTYPE_RGB24);
    EXPECT_EQ(ranges[1].VideoInfoHeader.bmiHeader.biWidth, 640);
    EXPECT_EQ(ranges[2].DataRange.SubFormat, kSubtypeY8);
    const KS_DATAFORMAT_VIDEOINFOHEADER first = device->Format();
    EXPECT_EQ(first.DataFormat.FormatSize, sizeof(KS_DATAFORMAT_VIDEOINFOHEADER));
    EXPECT_EQ(first.VideoInfoHeader.bmiHeader.biWidth, 1280);

    struct Case {
        const char* what;
        GUID subtype;
        LONG width, height;
        LONGLONG frameTime;
        HRESULT hr;
    };
    // Only subtype and size must match a range. The second case is taken at 10 frames a second,
    // 1000000 units of 100 ns, although the camera lists 15 alone.
    const Case cases[] = {
        {"Y8 640 x 480 at its own time", kSubtypeY8, 640, 480, 0, S_OK},
        {"Y8 640 x 480 at 10 fps", kSubtypeY8, 640, 480, 1000000, S_OK},
        {"a size no range has", kSubtypeY8, 800, 600, 0, kInvalidMediaType},
        {"a subtype the camera does not send", kSubtypeUyvy, 640, 480, 0, kInvalidMediaType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KS_DATAFORMAT_VIDEOINFOHEADER before = device->Format();
        KS_VIDEOINFOHEADER header{};
        header.bmiHeader.biSize = 40;
        header.bmiHeader.biWidth = c.width;
        header.bmiHeader.biHeight = c.height;
        header.AvgTimePerFrame = c.frameTime;
        ASSERT_EQ(device->SetFormat(c.subtype, header), c.hr);
        const KS_DATAFORMAT_VIDEOINFOHEADER now = device->Format();
        // A refused format must leave the current one unchanged, byte for byte.
        if (c.hr != S_OK) {
            EXPECT_EQ(std::memcmp(&now, &before, sizeof(now)), 0);
            continue;
        }
        EXPECT_EQ(now.DataFormat.SubFormat, c.subtype);
        // Y8 has one byte per pixel, so 640 x 480 gives 307200 bytes.
        EXPECT_EQ(now.VideoInfoHeader.bmiHeader.biSizeImage, ULONG(c.width * c.height));
        // A frame time of zero asks for the range's own, 666666 at 15 frames a second.
        EXPECT_EQ(now.VideoInfoHeader.AvgTimePerFrame, c.frameTime ? c.frameTime : 666666);
    }
}

TEST(CaptureDevice, StreamsTheControllersFramesWithStreamTimesUntilStopped)
{
    CameraOnBus camera;
    auto device = OpenCamera(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->SetProperty(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_FRAME_TRANSFER_START, "r_DU", 4), S_OK);

    FrameLog log;
    // The callback notes the size, the stream time and the sequence number read out of the frame's
    // data, so that order and repeats can be judged after the stream has ended.
    ASSERT_EQ(device->Start([&](const dshow::KsFrame& frame) {
        log.Add({frame.size, camera::FrameGenerator::SequenceOf(frame.data), frame.timeValid, frame.time});
    }),
              S_OK);
    // While streaming the format is fixed and a second start is refused.
    EXPECT_EQ(device->Start([](const dshow::KsFrame&) {}), kWrongState);
    // This is the format already in use, so the refusal comes from the streaming state and not
    // from the format.
    EXPECT_EQ(device->SetFormat(KSDATAFORMAT_SUBTYPE_RGB24, device->Format().VideoInfoHeader), kWrongState);

    // Waits for three different sequence numbers, because repeats of one frame would not show that
    // the stream moves on.
    ASSERT_TRUE(log.WaitForDistinct(3));
    device->Stop();
    EXPECT_FALSE(device->IsStreaming());
    // Taken after Stop, so the list covers the whole run.
    const auto frames = log.Frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // RGB24 at 640 x 480 has three bytes per pixel, 921600 in all.
        EXPECT_EQ(frames[i].size, 640u * 480u * 3u);
        EXPECT_TRUE(frames[i].timeValid);
        // A read that comes before the next frame gets the newest one again: never an older one.
        if (i > 0) {
            EXPECT_GE(frames[i].sequence, frames[i - 1].sequence);
            EXPECT_GE(frames[i].time, frames[i - 1].time);
        }
    }
    // Stopped, the device takes a new format and starts again.
    EXPECT_EQ(device->SetFormat(KSDATAFORMAT_SUBTYPE_RGB24, device->Format().VideoInfoHeader), S_OK);
    EXPECT_EQ(device->Start([](const dshow::KsFrame&) {}), S_OK);
    device->Stop();
}

} // namespace
