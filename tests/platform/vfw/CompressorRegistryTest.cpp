// The compressor registry: enumeration by type and index, opening, the information block and a
// whole compress/decompress cycle through an installed compressor.
#include "TestCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the low byte of each character, which is enough for the ASCII names and paths compared
// here. The text must end in a zero.
std::string Narrow(const WCHAR* s)
{
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

// Describes an uncompressed frame. The size comes last because DibImageSize reads the fields set
// before it: with DIB rows padded to 4 bytes, 6x4 at 24 bits is 18 bytes per row, padded to 20,
// times 4 rows, so 80.
BITMAPINFOHEADER Format(LONG width, LONG height, WORD bits)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biPlanes = 1;
    bi.biBitCount = bits;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = DibImageSize(bi);
    return bi;
}

} // namespace

TEST(CompressorRegistry, NothingInstalledIsTheNormalCase)
{
    ICINFO info{};
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, 0, &info));
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS), nullptr);
    EXPECT_EQ(ICSendMessage(nullptr, ICM_COMPRESS_END, 0, 0), ICERR_BADHANDLE);
}

TEST(CompressorRegistry, EnumeratesInstalledCompressorsOfTheTypeByIndex)
{
    TestCompressor compressor(VFW_TEST_COMPRESSOR);
    ASSERT_TRUE(compressor.Loaded());
    ASSERT_TRUE(compressor.Install());
    const DWORD audio = MakeFourCC('m', 's', 'a', 'c');
    // Installing succeeds although no such file exists, so a registration does not depend on the
    // module. This audio entry sits between the two video entries to show that indexes count
    // within one type.
    ASSERT_TRUE(ICInstall(audio, MakeFourCC('a', 'u', 'd', '1'), reinterpret_cast<LPARAM>("/nowhere/audio.so"), nullptr,
                          ICINSTALL_DRIVER));
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, MakeFourCC('g', 'o', 'n', 'e'), reinterpret_cast<LPARAM>("/nowhere/gone.so"),
                          nullptr, ICINSTALL_DRIVER));

    std::vector<DWORD> handlers;
    ICINFO info{};
    // The index runs until ICInfo returns false. Video has indexes 0 and 1 here; the audio entry
    // takes none of them.
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
        handlers.push_back(info.fccHandler);
        if (info.fccHandler == TestCompressor::kHandler) {
            EXPECT_EQ(Narrow(info.szDriver), VFW_TEST_COMPRESSOR);
        }
    }
    EXPECT_EQ(handlers.size(), 2u);
    // Looks the handler up by value, so the test does not depend on the order of the listing.
    EXPECT_NE(std::find(handlers.begin(), handlers.end(), TestCompressor::kHandler), handlers.end());
    EXPECT_TRUE(ICInfo(audio, 0, &info));
    EXPECT_FALSE(ICInfo(audio, 1, &info));

    // A module that cannot be loaded is listed but does not open.
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, MakeFourCC('g', 'o', 'n', 'e'), ICMODE_COMPRESS), nullptr);

    HIC hic = ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS);
    ASSERT_NE(hic, nullptr);
    ICINFO block{};
    EXPECT_EQ(ICGetInfo(hic, &block, sizeof block), static_cast<LRESULT>(sizeof(ICINFO)));
    EXPECT_EQ(Narrow(block.szName), "MS-CRAM");
    EXPECT_EQ(Narrow(block.szDescription), "Cinepak Codec");
    EXPECT_EQ(block.dwFlags, VIDCF_TEMPORAL | VIDCF_QUALITY);
    EXPECT_EQ(block.fccType, ICTYPE_VIDEO);
    EXPECT_EQ(ICClose(hic), ICERR_OK);
    EXPECT_EQ(ICClose(hic), ICERR_BADHANDLE);
    // The listing above left no trace: had ICInfo opened the driver to answer, there would be more
    // than one "open;". The driver does not journal ICM_GETINFO, so ICGetInfo does not show
    // either.
    EXPECT_EQ(compressor.Journal(), "open;close;");

    EXPECT_TRUE(ICRemove(ICTYPE_VIDEO, TestCompressor::kHandler, 0));
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS), nullptr);
}

TEST(CompressorRegistry, DrivesACompressorThroughCompressionAndDecompression)
{
    TestCompressor compressor(VFW_TEST_COMPRESSOR);
    ASSERT_TRUE(compressor.Install());
    HIC hic = ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS);
    ASSERT_NE(hic, nullptr);

    BITMAPINFOHEADER in = Format(6, 4, 24);
    BITMAPINFOHEADER grey = Format(6, 4, 8);
    EXPECT_EQ(ICCompressQuery(hic, &in, nullptr), ICERR_OK);
    EXPECT_EQ(ICCompressQuery(hic, &grey, nullptr), ICERR_BADFORMAT);

    const LRESULT formatSize = ICCompressGetFormatSize(hic, &in);
    // The codec puts 16 bytes of its own behind the 40-byte header, so the format takes 56 bytes.
    // A plain BITMAPINFOHEADER would be too small for ICCompressGetFormat to fill.
    ASSERT_EQ(formatSize, static_cast<LRESULT>(sizeof(BITMAPINFOHEADER) + TestCompressor::kFormatExtra));
    std::vector<BYTE> outFormat(static_cast<std::size_t>(formatSize));
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data());
    ASSERT_EQ(ICCompressGetFormat(hic, &in, out), ICERR_OK);
    EXPECT_EQ(out->biCompression, TestCompressor::kHandler);
    const LRESULT maxSize = ICCompressGetSize(hic, &in, out);
    // The largest output is the raw frame plus the 8-byte frame header: 80 + 8 = 88 for this
    // format.
    EXPECT_EQ(maxSize, static_cast<LRESULT>(in.biSizeImage + TestCompressor::kFrameHeader));

    const LRESULT stateSize = ICGetStateSize(hic);
    ASSERT_GT(stateSize, 0);
    std::vector<BYTE> state(static_cast<std::size_t>(stateSize));
    EXPECT_EQ(ICGetState(hic, state.data(), static_cast<DWORD>(state.size())), stateSize);
    EXPECT_EQ(ICSetState(hic, state.data(), static_cast<DWORD>(state.size())), stateSize);

    ASSERT_EQ(ICCompressBegin(hic, &in, out), ICERR_OK);
    ASSERT_EQ(ICDecompressBegin(hic, out, &in), ICERR_OK);
    // `prev` plays two parts: it receives each decompressed frame, and it is the reference for the
    // next compression. That works only while every round trip is exact, which the comparison at
    // the end of the loop checks.
    std::vector<BYTE> prev(in.biSizeImage), compressed(static_cast<std::size_t>(maxSize));
    for (LONG n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<BYTE> frame(in.biSizeImage);
        // The pattern shifts by 13 from frame to frame, so each byte differs from the one before
        // it in time. Byte 10 of frame 2 is 70 + 26 = 96.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<BYTE>(i * 7 + n * 13);
        DWORD flags = 0, ckid = 0;
        // Only frame 0 stands alone. Later frames pass the previous format and data, which the
        // driver needs for its XOR.
        const bool key = n == 0;
        ASSERT_EQ(ICCompress(hic, key ? ICCOMPRESS_KEYFRAME : 0, out, compressed.data(), &in, frame.data(), &ckid,
                             &flags, n, 0, ICQUALITY_HIGH, key ? nullptr : &in, key ? nullptr : prev.data()),
                  ICERR_OK);
        EXPECT_EQ(flags, key ? AVIIF_KEYFRAME : 0u);
        EXPECT_EQ(out->biSizeImage, in.biSizeImage + TestCompressor::kFrameHeader);
        // Decompresses in place: for a later frame the driver XORs into what `prev` already holds.
        // Byte 0 is 0, 13, 26 over the three frames; frame 2 is stored as 26 ^ 13 = 23, and 13 ^
        // 23 gives 26 again.
        ASSERT_EQ(ICDecompress(hic, key ? 0 : ICDECOMPRESS_NOTKEYFRAME, out, compressed.data(), &in, prev.data()),
                  ICERR_OK);
        EXPECT_EQ(prev, frame) << "the decompressed frame is the one compressed";
    }
    EXPECT_EQ(ICDecompressEnd(hic), ICERR_OK);
    EXPECT_EQ(ICCompressEnd(hic), ICERR_OK);
    EXPECT_EQ(ICClose(hic), ICERR_OK);

    // The driver answers DRV_OPEN with 0 from here on, and ICOpen has to turn that into a null
    // handle.
    compressor.FailOn(DRV_OPEN);
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS), nullptr) << "a refused open";
}

TEST(CompressorRegistry, ClosingWhileAMessageRunsClosesOnceItReturns)
{
    TestCompressor compressor(VFW_TEST_COMPRESSOR);
    ASSERT_TRUE(compressor.Loaded());
    ASSERT_TRUE(compressor.Install());
    HIC hic = ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS);
    ASSERT_NE(hic, nullptr);
    // Reset drops the "open;" entry, so the journal starts empty. It has to come before Hold,
    // because it also disarms a hold.
    compressor.Reset();
    compressor.Hold(ICM_GETINFO);
    ICINFO block{};
    LRESULT answered = 0;
    std::thread sender([&] { answered = ICGetInfo(hic, &block, sizeof block); });
    // Returns once the sender is waiting inside the driver, so the close below surely meets a
    // running message.
    compressor.WaitHeld();
    EXPECT_EQ(ICClose(hic), ICERR_OK);
    // The handle is dead for new messages at once, even though the driver behind it is still open.
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_END, 0, 0), ICERR_BADHANDLE);
    EXPECT_EQ(compressor.Journal(), ""); // the driver is not closed under the running message
    // Must come before the join, since the sender cannot return from the driver until it is
    // released.
    compressor.Release();
    sender.join();
    // The handle's own fields are read after the message returned.
    EXPECT_EQ(answered, static_cast<LRESULT>(sizeof(ICINFO)));
    // The driver's answer to ICM_GETINFO sets neither fccType nor szDriver and the block started
    // as zeros, so the registry must have filled in both.
    EXPECT_EQ(block.fccType, ICTYPE_VIDEO);
    EXPECT_EQ(Narrow(block.szDriver), VFW_TEST_COMPRESSOR);
    EXPECT_EQ(compressor.Journal(), "held;close;");
}

// As component modules: a registered path that is not absolute is never loaded, however it would
// resolve from the working folder or the library search path.
TEST(CompressorRegistry, LoadsOnlyFromAnAbsoluteRegisteredPath)
{
    TestCompressor compressor(VFW_TEST_COMPRESSOR);
    ASSERT_TRUE(compressor.Loaded());
    const std::string relative = std::filesystem::relative(VFW_TEST_COMPRESSOR).string();
    ASSERT_NE(relative.front(), '/');
    const std::string name = std::filesystem::path(VFW_TEST_COMPRESSOR).filename().string();
    // Three forms: relative to the working folder, the same with a leading "./", and a bare file
    // name, which dlopen would look up on the library search path.
    for (const std::string& path : {relative, "./" + relative, name}) {
        SCOPED_TRACE(path);
        compressor.Reset();
        // The registration itself is accepted; the refusal comes at ICOpen, and the empty journal
        // shows that the driver never got DRV_OPEN.
        ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, TestCompressor::kHandler, reinterpret_cast<LPARAM>(path.c_str()), nullptr,
                              ICINSTALL_DRIVER));
        EXPECT_EQ(ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS), nullptr);
        EXPECT_EQ(compressor.Journal(), "");
    }
    // The same module under its absolute path opens, so the path was the only reason for the
    // refusals above.
    ASSERT_TRUE(compressor.Install());
    HIC hic = ICOpen(ICTYPE_VIDEO, TestCompressor::kHandler, ICMODE_COMPRESS);
    EXPECT_NE(hic, nullptr);
    EXPECT_EQ(ICClose(hic), ICERR_OK);
}
