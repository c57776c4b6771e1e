// The AVI file of the mux, read back by ffprobe.
#include "AviMuxFile.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

using dshow::AviMuxFile;

namespace {

// Runs the command through the shell and gathers its standard output in pieces of up to 255
// characters. If the pipe cannot be opened the result is empty, and the searches in it then fail.
std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// Times are in units of 100 ns, so 666666 is about 15 frames a second. The image size has no row
// padding, which suits these widths: 64 pixels make rows of 192 or 64 bytes, both multiples of
// four. At 24 bits a 64 x 48 frame takes 9216 bytes.
KS_VIDEOINFOHEADER Video(LONG width, LONG height, WORD bits, DWORD compression)
{
    KS_VIDEOINFOHEADER h{};
    h.AvgTimePerFrame = 666666;
    h.bmiHeader.biSize = 40;
    h.bmiHeader.biWidth = width;
    h.bmiHeader.biHeight = height;
    h.bmiHeader.biPlanes = 1;
    h.bmiHeader.biBitCount = bits;
    h.bmiHeader.biCompression = compression;
    h.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bits / 8);
    return h;
}

TEST(AviMuxFile, FfprobeReadsEveryFrameOfTheStream)
{
    ASSERT_TRUE(tevok::test::NeedTool("ffprobe"));
    struct Case {
        const char* name;
        KS_VIDEOINFOHEADER format;
        const char* pixels;
    };
    // RGB24 stores blue first, hence ffprobe's name bgr24.
    const Case cases[] = {
        {"rgb24", Video(64, 48, 24, KS_BI_RGB), "bgr24"},
        {"y8", Video(64, 48, 8, KsFourCC('Y', '8', ' ', ' ')), "gray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tevok::test::SandboxDir() + "/" + c.name + ".avi";
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        ASSERT_GE(fd, 0);
        // Each write carries its own file offset, so the muxer can go back to an earlier place
        // without a shared file position. A short write counts as failure.
        AviMuxFile file(c.format, [fd](std::uint64_t offset, const void* data, std::size_t size) {
            return ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
        });
        ASSERT_TRUE(file.Begin());
        std::vector<std::uint8_t> frame(c.format.bmiHeader.biSizeImage);
        for (int i = 0; i < 5; ++i) {
            std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(40 * i));
            ASSERT_TRUE(file.AddFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), true));
        }
        ASSERT_TRUE(file.Finish());
        ::close(fd);

        // With -count_frames ffprobe reads the stream through, so nb_read_frames is the number of
        // frames found, not a figure taken from the header.
        const std::string probe =
            Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                   "stream=codec_name,width,height,pix_fmt,nb_read_frames,r_frame_rate -of default=nw=1 '" +
                   path + "' 2>&1");
        EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=64\nheight=48"), std::string::npos) << probe;
        EXPECT_NE(probe.find(std::string("pix_fmt=") + c.pixels), std::string::npos) << probe;
        // 10000000 / 666666, reduced by two.
        EXPECT_NE(probe.find("r_frame_rate=5000000/333333"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=5"), std::string::npos) << probe;
    }
}

TEST(AviMuxFile, AFrameThatWouldOutgrowTheFormIsLeftOutUnwritten)
{
    std::uint64_t furthest = 0;
    // The callback stores nothing and reports success, so a refusal can only come from the muxer's
    // own size check. It notes the highest offset reached, which must stay where Begin left it.
    AviMuxFile file(Video(64, 48, 24, KS_BI_RGB), [&](std::uint64_t offset, const void*, std::size_t size) {
        furthest = std::max<std::uint64_t>(furthest, offset + size);
        return true;
    });
    ASSERT_TRUE(file.Begin());
    const std::uint64_t header = furthest;
    // No bytes are read or written for a refused frame, so no buffer is needed.
    EXPECT_FALSE(file.AddFrame(nullptr, 0xFFFFFF00u, true));
    EXPECT_EQ(file.Frames(), 0u);
    EXPECT_EQ(furthest, header);
}

} // namespace
