// Movies through an installed compressor: the compressor is found by its short name, begun,
// fed every frame with key-frame control and ended; the file holds its output format and
// frames. Anything that keeps the compressor from working gives an uncompressed movie.
#include "avi/TevokAvi.h"

#include "AviCodec.h"
#include "ComRegistration.h"
#include "Ffprobe.h"
#include "RiffReader.h"
#include "TestCompressor.h"
#include "TestMovie.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <string>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;

namespace {

// The fixture holds a COM instance of the movie writer next to a scriptable compressor. A test
// installs that compressor or leaves it out, writes through the COM interface, then compares the
// compressor's journal and the finished file.
class AviCompressionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_module.Result(), S_OK);
        ASSERT_TRUE(m_compressor.Loaded());
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(m_avi.CreateInstance(CLSID_AviFactory), S_OK);
    }
    void TearDown() override
    {
        // The pointer must be released here. As a member it would otherwise live until the fixture
        // is destroyed, after CoUninitialize has shut COM down.
        m_avi = nullptr;
        CoUninitialize();
    }

    // Writes a movie of `frames` frames and reads the file back.
    std::string WriteMovie(const std::string& name, const TestMovie& m, ULONG compress, int frames)
    {
        const std::string path = SandboxDir() + "/" + name + ".avi";
        // The checks are EXPECT rather than ASSERT because an ASSERT returns without a value and
        // cannot be used in a function that returns the path.
        EXPECT_EQ(m_avi->put_FileName(CComBSTR(path.c_str())), S_OK);
        EXPECT_EQ(m_avi->put_AviTitle(CComBSTR("compressed")), S_OK);
        EXPECT_EQ(m_avi->put_FrameRate(10), S_OK);
        // The count equals the number of frames written below, so the last WriteFrameBuffer
        // finishes the movie and no Terminate is needed before the file is read.
        EXPECT_EQ(m_avi->put_FrameCount(static_cast<ULONG>(frames)), S_OK);
        EXPECT_EQ(m_avi->put_Compress(compress), S_OK);
        std::vector<BYTE> format = m.format;
        EXPECT_EQ(m_avi->SetBitmapInfoHeader(static_cast<ULONG>(format.size()), format.data()), S_OK);
        for (int i = 0; i < frames; ++i) {
            auto f = m.Frame(i);
            EXPECT_EQ(m_avi->WriteFrameBuffer(static_cast<ULONG>(f.size()), f.data()), S_OK) << i;
        }
        return path;
    }

    // Members are destroyed in reverse order, so the compressor outlives both the module
    // registration and the interface pointer.
    TestCompressor m_compressor{VFW_TEST_COMPRESSOR};
    tevok::test::ScopedModuleRegistration m_module{TEVOK_AVI_MODULE};
    IAviFactoryPtr m_avi;
};

// Looks in the first RIFF segment. A missing chunk is recorded as a failure under its id and a
// default chunk is returned, while a file without segments makes at(0) throw.
RiffChunk Child(const RiffReader& r, const char* id)
{
    RiffChunk c;
    EXPECT_TRUE(r.Find(r.Segments().at(0), id, &c)) << id;
    return c;
}

} // namespace

TEST_F(AviCompressionTest, TheCompressorCompressesEveryFrameWithAKeyFrameFirst)
{
    ASSERT_TRUE(m_compressor.Install());
    const TestMovie m = TestMovie::Make(16, 8, 24);
    constexpr int kFrames = 5;
    const std::string path = WriteMovie("compressed", m, CompressCRAM, kFrames);

    // The journal fixes the order of calls. The rate of 10 over the default scale of 1 shows as
    // 10/1, and each of the five compress calls is followed by a decompress, the first pair being
    // the key frame.
    EXPECT_EQ(m_compressor.Journal(),
              "open;query;close;" // the lookup
              "open;query;format;getstate;setstate;" // open and negotiate
              "frames 5 10/1 q10000;begin;decompress begin;" // begin
              "compress key;decompress;compress;decompress;compress;decompress;compress;decompress;"
              "compress;decompress;"
              "decompress end;end;setstate;close;");

    const RiffReader r(ReadFileText(path));
    const RiffChunk strh = Child(r, "strh");
    EXPECT_EQ(r.Text(RiffReader::Data(strh) + 4, 4), "TCMP");
    EXPECT_EQ(r.U32(RiffReader::Data(strh) + 36), m.frameSize + TestCompressor::kFrameHeader) << "largest frame";
    EXPECT_EQ(r.U32(RiffReader::Data(strh) + 40), 10000u) << "quality";
    // The stream format is the compressor's whole output format, larger than the input format.
    const RiffChunk strf = Child(r, "strf");
    // 40 bytes of header and 16 of codec data make 56, so a writer that stored the header alone
    // would lose what a decoder needs.
    EXPECT_EQ(strf.size, 40u + TestCompressor::kFormatExtra);
    EXPECT_EQ(r.Text(RiffReader::Data(strf) + 40, TestCompressor::kFormatExtra), "TCMP-CODEC-DATA!");

    // Decoding the stored frames gives the frames handed over.
    const RiffChunk idx1 = Child(r, "idx1");
    const RiffChunk movi = Child(r, "movi");
    ASSERT_EQ(idx1.size, 16u * kFrames);
    // The picture is carried from frame to frame: the key frame replaces it, and each later
    // payload is XORed onto it.
    std::string picture(m.frameSize, '\0');
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const std::uint64_t e = RiffReader::Data(idx1) + 16 * i;
        EXPECT_EQ(r.Text(e, 4), "00dc");
        EXPECT_EQ(r.U32(e + 4), i == 0 ? 0x10u : 0u) << "key frame flag";
        // Index offsets count from the 'movi' list type, 8 bytes into the list, and the last 8
        // skip the frame's own chunk header. The first entry's offset of 4 therefore leads to
        // movi.offset + 20.
        const std::uint64_t data = movi.offset + 8 + r.U32(e + 8) + 8;
        // The compressor's own header opens with 1 for a key frame and 0 for a difference frame,
        // which must agree with the flag in the index.
        EXPECT_EQ(r.U32(data), i == 0 ? 1u : 0u);
        const std::string payload = r.Bytes(data + TestCompressor::kFrameHeader, m.frameSize);
        for (DWORD k = 0; k < m.frameSize; ++k)
            picture[k] = i == 0 ? payload[k] : static_cast<char>(picture[k] ^ payload[k]);
        const auto expected = m.Frame(i);
        EXPECT_EQ(picture, std::string(expected.begin(), expected.end()));
    }
    const auto probe = FfprobeVideo(path);
    EXPECT_EQ(probe.at("codec_tag_string"), "TCMP");
    EXPECT_EQ(probe.at("nb_read_packets"), std::to_string(kFrames));
}

// Whatever keeps the named compressor from working, the movie is written uncompressed.
TEST_F(AviCompressionTest, WithoutAWorkingCompressorTheMovieIsUncompressed)
{
    struct Case {
        const char* name;
        bool install;
        ULONG compress;
        WORD bits;
        UINT failing; // a message the compressor refuses, 0 for none
        bool compressed;
    };
    // The last row is the control: the same settings with nothing refused must give a compressed
    // movie, so the rows before it cannot pass merely because compression never happens.
    const Case cases[] = {
        {"none asked", true, CompressNone, 24, 0, false},
        {"not installed", false, CompressCRAM, 24, 0, false},
        {"another name", true, CompressIR45, 24, 0, false},
        {"name only in the description", true, CompressCinepak, 24, 0, false},
        {"no such choice", true, 7, 24, 0, false},
        {"format not accepted", true, CompressCRAM, 8, 0, false},
        {"output format refused", true, CompressCRAM, 24, ICM_COMPRESS_GET_FORMAT, false},
        {"begin refused", true, CompressCRAM, 24, ICM_COMPRESS_BEGIN, false},
        {"decompress begin refused", true, CompressCRAM, 24, ICM_DECOMPRESS_BEGIN, false},
        {"working", true, CompressCRAM, 24, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal set by one row must not reach the next, or the working row would fail after
        // the three refusing ones.
        m_compressor.Reset();
        if (c.install) {
            ASSERT_TRUE(m_compressor.Install());
        } else {
            // The row before has installed the compressor, so it has to be taken out of the
            // installed list again.
            ICRemove(ICTYPE_VIDEO, TestCompressor::kHandler, 0);
        }
        if (c.failing)
            m_compressor.FailOn(c.failing);
        const TestMovie m = TestMovie::Make(16, 8, c.bits);
        const std::string path = WriteMovie(c.name, m, c.compress, 3);
        const RiffReader r(ReadFileText(path));
        EXPECT_EQ(r.Text(RiffReader::Data(Child(r, "strh")) + 4, 4), c.compressed ? "TCMP" : "DIB ");
        // Data of the movi list starts with its list type, so the first frame's chunk id stands 4
        // bytes further on: 00dc for compressed data, 00db for a plain bitmap.
        EXPECT_EQ(r.Text(RiffReader::Data(Child(r, "movi")) + 4, 4), c.compressed ? "00dc" : "00db");
        EXPECT_EQ(Child(r, "strf").size, c.compressed ? 56u : m.format.size());
        const auto probe = FfprobeVideo(path);
        EXPECT_EQ(probe.at("nb_read_packets"), "3");
        // Packets are counted without decoding, so that check suits both kinds of movie. Decoded
        // frames are compared for the uncompressed ones.
        if (!c.compressed) {
            EXPECT_EQ(probe.at("nb_read_frames"), "3");
        }
    }
}

// A frame the compressor refuses fails the movie: it is finished with the frames before, and
// stays failed, its file untouched, until Terminate reports the failure.
TEST_F(AviCompressionTest, AFrameTheCompressorRefusesFailsTheMovieUntilTerminate)
{
    ASSERT_TRUE(m_compressor.Install());
    const TestMovie m = TestMovie::Make(16, 8, 24);
    const std::string path = WriteMovie("refused frame", m, CompressCRAM, 2);
    // With room for five frames the movie is still open after three, so the refusal hits it in the
    // middle.
    ASSERT_EQ(m_avi->put_FrameCount(5), S_OK);
    auto frame = [&](int n) {
        auto f = m.Frame(n);
        return m_avi->WriteFrameBuffer(static_cast<ULONG>(f.size()), f.data());
    };
    // WriteMovie's two frames finished a movie; this one holds three before the refusal.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(frame(i), S_OK) << i;
    m_compressor.FailOn(ICM_COMPRESS);
    EXPECT_EQ(frame(3), E_FAIL);
    // The refusal is lifted and the journal emptied, so the next failure can come only from the
    // failed state of the movie and not from the compressor.
    m_compressor.Reset();
    const std::string failed = ReadFileText(path);
    EXPECT_EQ(frame(4), E_FAIL) << "no new movie over the failed one";
    EXPECT_EQ(m_compressor.Journal(), "") << "nothing reached the compressor";
    EXPECT_EQ(m_avi->Terminate(), E_FAIL);
    // Comparing inside EXPECT_TRUE keeps the binary contents of the file out of the failure
    // message.
    EXPECT_TRUE(ReadFileText(path) == failed);

    const RiffReader r(ReadFileText(path));
    EXPECT_EQ(r.U32(RiffReader::Data(Child(r, "strh")) + 32), 3u);
    EXPECT_EQ(Child(r, "idx1").size, 3u * 16u);
    EXPECT_EQ(r.U32(4), r.Size() - 8) << "RIFF size";
    EXPECT_EQ(FfprobeVideo(path).at("nb_read_packets"), "3");
    EXPECT_EQ(m_avi->Terminate(), S_OK) << "the failure is reported once";
}

// A rate becomes a numerator and denominator of 32 bits each: 2.5 gives 5/2, and the inexact
// double for one third still gives 1/3. Rates too large are held at 0xFFFFFFFF over 1, and one too
// small to express becomes 0/1.
TEST(AviCodec, FrameRatesBecomeFractionsOf32BitTerms)
{
    struct Case {
        double rate;
        DWORD num, den;
    };
    const Case cases[] = {
        {30.0, 30, 1},
        {1.0, 1, 1},
        {2.5, 5, 2},
        {0.5, 1, 2},
        {1.0 / 3.0, 1, 3},
        {0.0, 0, 1},
        {1e10, 0xFFFFFFFFu, 1},
        {1e-10, 0, 1},
        {4294967295.0, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The preset 99 matches no expected term, so an output left unwritten shows up.
        DWORD num = 99, den = 99;
        RateToFraction(c.rate, &num, &den);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
}
