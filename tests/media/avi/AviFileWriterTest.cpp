// The AVI file writer: the file layout, the frame counts in the headers, OpenDML segments and
// indexes past the RIFF size limit, and write failures.
#include "AviFileWriter.h"
#include "Ffprobe.h"
#include "FileSizeLimit.h"
#include "RiffReader.h"
#include "TestMovie.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <string>

using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;

namespace {

std::string MoviePath(const std::string& name) { return SandboxDir() + "/" + name; }

// Widens each char to one UTF-16 unit, which is right for ASCII names and titles.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The three frame counts of a movie. They agree for a single RIFF; in a longer movie avih counts
// the first RIFF alone, while dmlh and strh count the whole movie.
struct Counts {
    std::uint32_t avih, dmlh, strh;
};

// avih total frames, dmlh total frames and strh length of a written movie.
Counts HeaderCounts(const RiffReader& r)
{
    // The main headers are in the first RIFF; the AVIX segments that may follow have none.
    const RiffChunk riff = r.Segments().at(0);
    RiffChunk avih, strh, dmlh;
    EXPECT_TRUE(r.Find(riff, "avih", &avih));
    EXPECT_TRUE(r.Find(riff, "strh", &strh));
    EXPECT_TRUE(r.Find(riff, "dmlh", &dmlh));
    return {r.U32(RiffReader::Data(avih) + 16), r.U32(RiffReader::Data(dmlh)), r.U32(RiffReader::Data(strh) + 32)};
}

// Opens, writes and closes one movie. Written and planned frames are separate so that a test can
// stop early or write nothing. A failed frame returns at once, without Close.
HRESULT WriteMovie(CAviFileWriter& w, const std::string& path, const TestMovie& m, int frames, DWORD planned,
                   DWORD rate = 10, DWORD scale = 1, const std::string& title = "Cell movie")
{
    HRESULT hr =
        w.Open(0, scale, rate, planned, static_cast<DWORD>(m.format.size()), Wide(path), Wide(title), m.format.data());
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < frames; ++i) {
        const auto f = m.Frame(i);
        // WriteFrame returns the number of bytes on success, so its result is compared with E_FAIL
        // and not treated as an ordinary HRESULT.
        if (w.WriteFrame(f.data(), static_cast<DWORD>(f.size())) == E_FAIL)
            return E_FAIL;
    }
    return w.Close();
}

} // namespace

TEST(AviFileWriter, OneFrameMovieHasTheDocumentedLayout)
{
    const std::string path = MoviePath("one.avi");
    const TestMovie m = TestMovie::Make(4, 2, 24);
    CAviFileWriter w;
    ASSERT_EQ(WriteMovie(w, path, m, 1, 1, 25, 2), S_OK);

    const RiffReader r(ReadFileText(path));
    ASSERT_EQ(r.Segments().size(), 1u);
    EXPECT_EQ(r.Text(0, 4), "RIFF");
    EXPECT_EQ(r.U32(4), r.Size() - 8);
    EXPECT_EQ(r.Text(8, 4), "AVI ");
    // The "+ 40" in these offsets and sizes is the length of the stream format, which pushes back
    // what follows it. The header list starts at 12, so its end is 12 + 8 + 4588 = 4608, where the
    // padding chunk begins.
    EXPECT_EQ(r.U32(16), 4548u + 40u) << "hdrl size";
    // Scale 2 over rate 25 is 0.08 seconds, or 80000 microseconds a frame.
    EXPECT_EQ(r.U32(32), 2u * 1000000u / 25u) << "microseconds per frame";
    // 0x10 says that the file has an index and 0x100 that it is interleaved.
    EXPECT_EQ(r.U32(44), 0x110u) << "avih flags";
    EXPECT_EQ(r.U32(64), 4u) << "width";
    EXPECT_EQ(r.U32(68), 2u) << "height";
    EXPECT_EQ(r.Text(108, 8), "vidsDIB ");
    EXPECT_EQ(r.U32(92), 4204u + 40u) << "strl size";
    EXPECT_EQ(r.Text(172 + 40, 4), "JUNK") << "super index reserve";
    // 4120 bytes are room for an OpenDML super index: a header of 24 bytes and 256 entries of 16.
    EXPECT_EQ(r.U32(176 + 40), 4120u);
    // The length is passed because the literal contains zero bytes, which would end it early. The
    // size bytes are little-endian: 0x104, or 260.
    EXPECT_EQ(r.Text(4300 + 40, 12), std::string("LIST\x04\x01\x00\x00odml", 12));

    // The padding carries the title and ends where the frames begin, at 8192.
    EXPECT_EQ(r.Text(4568 + 40, 4), "JUNK");
    // The padding fills the gap exactly: 4608 + 8 + 3576 = 8192.
    EXPECT_EQ(r.U32(4572 + 40), 3576u);
    EXPECT_EQ(r.Text(4576 + 40, 11), std::string("Cell movie\0", 11));
    EXPECT_EQ(r.Text(8192, 4), "LIST");
    EXPECT_EQ(r.Text(8200, 4), "movi");
    EXPECT_EQ(r.Text(8204, 4), "00db");
    EXPECT_EQ(r.U32(8208), m.frameSize);

    RiffChunk idx1;
    ASSERT_TRUE(r.Find(r.Segments()[0], "idx1", &idx1));
    EXPECT_EQ(idx1.size, 16u);
    EXPECT_EQ(r.Text(RiffReader::Data(idx1), 4), "00db");
    EXPECT_EQ(r.U32(RiffReader::Data(idx1) + 4), 0x10u);
    // The offset counts from the 'movi' list type, whose 4 bytes come right before the first
    // chunk.
    EXPECT_EQ(r.U32(RiffReader::Data(idx1) + 8), 4u);
    EXPECT_EQ(r.U32(RiffReader::Data(idx1) + 12), m.frameSize);
    EXPECT_EQ(idx1.offset + 8 + idx1.size, r.Size()) << "the file ends with idx1";
}

// The headers hold the frames actually written, also when fewer came than planned.
TEST(AviFileWriter, HeadersCountTheFramesWritten)
{
    // In each row the planned count differs from the frames written or equals them, so the
    // cancelled row, 4 of 10, is the one that shows the headers do not simply repeat the plan.
    struct Case {
        const char* name;
        WORD bits;
        int frames;
        DWORD planned;
    };
    const Case cases[] = {
        {"grey complete", 8, 6, 6},
        {"colour complete", 24, 5, 5},
        {"cancelled", 24, 4, 10},
        {"single", 8, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MoviePath(std::string(c.name) + ".avi");
        const TestMovie m = TestMovie::Make(16, 8, c.bits);
        CAviFileWriter w;
        ASSERT_EQ(WriteMovie(w, path, m, c.frames, c.planned), S_OK);
        const RiffReader r(ReadFileText(path));
        const Counts n = HeaderCounts(r);
        EXPECT_EQ(n.avih, static_cast<std::uint32_t>(c.frames));
        EXPECT_EQ(n.dmlh, static_cast<std::uint32_t>(c.frames));
        EXPECT_EQ(n.strh, static_cast<std::uint32_t>(c.frames));
        const auto probe = FfprobeVideo(path);
        EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(c.frames)) << probe.at("exit");
        // At 10 frames a second the duration has one decimal. For 6 frames, "0.6" and five zeros
        // give the six decimals that ffprobe prints.
        EXPECT_EQ(probe.at("duration"), std::to_string(c.frames / 10.0).substr(0, 3) + "00000");
    }
}

TEST(AviFileWriter, OddFramesArePaddedAndIndexedWithoutThePad)
{
    const std::string path = MoviePath("odd.avi");
    const TestMovie m = TestMovie::Make(4, 2, 24);
    CAviFileWriter w;
    ASSERT_EQ(w.Open(0, 1, 5, 2, static_cast<DWORD>(m.format.size()), Wide(path), u"t", m.format.data()), S_OK);
    // Five bytes do not match the 24 of the format's picture. The writer takes them all the same;
    // it is the movie server above it that refuses frames of another size.
    const BYTE odd[5] = {1, 2, 3, 4, 5};
    // The result is the number of bytes handed over, without the pad byte.
    EXPECT_EQ(w.WriteFrame(odd, 5), 5);
    EXPECT_EQ(w.WriteFrame(odd, 5), 5);
    ASSERT_EQ(w.Close(), S_OK);

    const RiffReader r(ReadFileText(path));
    EXPECT_EQ(r.U32(8208), 5u);
    EXPECT_EQ(r.Text(8212 + 5, 1), std::string(1, '\0')) << "pad byte";
    // The first chunk starts at 8204 and takes 8 + 5 + 1 = 14 bytes, so the second starts at 8218.
    EXPECT_EQ(r.Text(8218, 4), "00db") << "next chunk after the pad";
    RiffChunk idx1;
    ASSERT_TRUE(r.Find(r.Segments()[0], "idx1", &idx1));
    EXPECT_EQ(r.U32(RiffReader::Data(idx1) + 12), 5u);
    // The second entry's offset includes the pad byte, 4 + 14 = 18, although the size in the first
    // entry leaves it out.
    EXPECT_EQ(r.U32(RiffReader::Data(idx1) + 16 + 8), 4u + 14u);
}

// Closing without a frame is a success and not an error, and it gives a readable file in which the
// planned count of 5 appears nowhere in the three counts.
TEST(AviFileWriter, EmptyMovieClosesWithZeroCounts)
{
    const std::string path = MoviePath("empty.avi");
    const TestMovie m = TestMovie::Make(4, 2, 24);
    CAviFileWriter w;
    ASSERT_EQ(WriteMovie(w, path, m, 0, 5), S_OK);
    const RiffReader r(ReadFileText(path));
    const Counts n = HeaderCounts(r);
    EXPECT_EQ(n.avih, 0u);
    EXPECT_EQ(n.dmlh, 0u);
    EXPECT_EQ(n.strh, 0u);
    EXPECT_EQ(r.U32(36), 0u) << "max bytes per second";
}

TEST(AviFileWriter, RefusesARateOfZeroAndReportsAFileThatCannotBeCreated)
{
    const TestMovie m = TestMovie::Make(4, 2, 24);
    struct Case {
        const char* name;
        DWORD rate, scale;
    };
    // Both values are needed for the frame rate, and the refusal comes before the file is created,
    // so nothing is left on disk.
    for (const Case& c : {Case{"zero-rate", 0, 1}, Case{"zero-scale", 5, 0}}) {
        SCOPED_TRACE(c.name);
        CAviFileWriter w;
        const std::string path = MoviePath(std::string(c.name) + ".avi");
        EXPECT_EQ(w.Open(0, c.scale, c.rate, 5, static_cast<DWORD>(m.format.size()), Wide(path), u"t", m.format.data()),
                  E_INVALIDARG);
        EXPECT_FALSE(FileExists(path));
    }
    // The folder does not exist, so creation fails. That is E_FAIL and differs from E_INVALIDARG
    // for bad arguments.
    CAviFileWriter w2;
    EXPECT_EQ(w2.Open(0, 1, 5, 5, static_cast<DWORD>(m.format.size()), Wide(MoviePath("no/such/folder.avi")), u"t",
                      m.format.data()),
              E_FAIL);
}

// Beyond the RIFF size limit the movie continues in AVIX segments with standard indexes and a
// super index; ffprobe reads every frame.
TEST(AviFileWriter, LongMovieSpansSeveralRiffsWithOpenDmlIndexes)
{
    const std::string path = MoviePath("long.avi");
    const TestMovie m = TestMovie::Make(16, 8, 24); // 384-byte frames
    constexpr int kFrames = 40;
    // The small limit replaces the real one so that a few frames fill a RIFF: ten chunks of 392
    // bytes take 3920, while eleven would take 4312, more than 4096.
    CAviFileWriter w(4096);
    ASSERT_EQ(WriteMovie(w, path, m, kFrames, kFrames), S_OK);

    const RiffReader r(ReadFileText(path));
    const auto segments = r.Segments();
    ASSERT_GE(segments.size(), 4u);
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segments[i].id, "RIFF");
        EXPECT_EQ(segments[i].kind, i == 0 ? "AVI " : "AVIX");
        EXPECT_EQ(segments[i].offset, end) << "segments follow one another";
        // A chunk's size leaves out its 8-byte header, so the next segment must begin at offset +
        // 8 + size.
        end = segments[i].offset + 8 + segments[i].size;
        RiffChunk movi;
        ASSERT_TRUE(r.Find(segments[i], "movi", &movi));
        // The first RIFF's frames are followed by its idx1; an AVIX holds nothing but its movi.
        RiffChunk idx1;
        const bool first = i == 0;
        EXPECT_EQ(r.Find(segments[i], "idx1", &idx1), first);
        // The movi list must reach exactly to what follows it, which is idx1 in the first RIFF and
        // the end of the segment in the others.
        EXPECT_EQ(movi.offset + 8 + movi.size, first ? idx1.offset : end) << "movi size";
        if (first) {
            EXPECT_EQ(idx1.offset + 8 + idx1.size, end) << "idx1 ends the first RIFF";
        }
    }
    EXPECT_EQ(end, r.Size());

    // Frames in the first RIFF, as legacy readers see them; the whole movie in dmlh and strh.
    RiffChunk idx1;
    ASSERT_TRUE(r.Find(segments[0], "idx1", &idx1));
    const Counts n = HeaderCounts(r);
    // An idx1 entry has 16 bytes, so this is the number of frames in the first RIFF.
    EXPECT_EQ(n.avih, idx1.size / 16);
    EXPECT_LT(n.avih, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(n.dmlh, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(n.strh, static_cast<std::uint32_t>(kFrames));

    // Every frame is reachable through the super index and its standard index chunks.
    RiffChunk indx;
    ASSERT_TRUE(r.Find(segments[0], "indx", &indx));
    const std::uint64_t d = RiffReader::Data(indx);
    // The entry size is given in 32-bit words: 4 words are the 16 bytes by which the loop below
    // steps.
    EXPECT_EQ(r.U16(d), 4u);
    EXPECT_EQ(r.Text(d + 8, 4), "00db");
    const std::uint32_t chunks = r.U32(d + 4);
    ASSERT_GE(chunks, 1u);
    std::uint32_t frames = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        // The super index entries start after a 24-byte header. Each holds the 64-bit file
        // position of an index chunk, its size and the number of frames it covers.
        const std::uint64_t e = d + 24 + 16 * c;
        const std::uint64_t ix = r.U64(e);
        EXPECT_EQ(r.Text(ix, 4), "ix00");
        // The super index counts the chunk with its 8-byte header, while the chunk's own size
        // field leaves it out.
        EXPECT_EQ(r.U32(e + 8), r.U32(ix + 4) + 8) << "whole size of the chunk";
        const std::uint32_t entries = r.U32(ix + 12);
        EXPECT_EQ(r.U32(e + 12), entries) << "duration";
        const std::uint64_t base = r.U64(ix + 20);
        for (std::uint32_t k = 0; k < entries; ++k) {
            // A standard index entry gives the offset of the frame's data from a 64-bit base, not
            // of its chunk, so the chunk id is found 8 bytes before it.
            const std::uint64_t data = base + r.U32(ix + 32 + 8 * k);
            EXPECT_EQ(r.Text(data - 8, 4), "00db");
            // In a standard index the top bit of the size marks a frame that is not a key frame.
            // Equality with the plain size shows that the bit is clear.
            EXPECT_EQ(r.U32(ix + 36 + 8 * k), m.frameSize);
            EXPECT_EQ(
                r.Bytes(data, m.frameSize),
                std::string(reinterpret_cast<const char*>(m.Frame(static_cast<int>(frames)).data()), m.frameSize));
            // Counts across index chunks, so the frames must come back in the order they were
            // written, without a gap or a repeat.
            ++frames;
        }
    }
    EXPECT_EQ(frames, static_cast<std::uint32_t>(kFrames));

    const auto probe = FfprobeVideo(path);
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(kFrames));
    EXPECT_EQ(probe.at("duration"), "4.000000");
    const auto decoded = DecodedFrames(path, 16, 8);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(decoded[i] == m.Picture(i)) << "frame " << i << " decoded";
}

// More standard index chunks than the super index holds: the movie is finished with the legacy
// index of its first RIFF, and the reserve stays a JUNK chunk of its size.
TEST(AviFileWriter, TooManyIndexChunksLeaveTheLegacyIndexOnly)
{
    const std::string path = MoviePath("many-chunks.avi");
    const TestMovie m = TestMovie::Make(4, 2, 24); // 24-byte frames
    constexpr int kFrames = 300;
    // The super index has room for 256 entries, so 300 chunks of one frame each cannot be listed.
    CAviFileWriter w(4096, 1); // one entry per standard index chunk: 300 chunks
    ASSERT_EQ(WriteMovie(w, path, m, kFrames, kFrames), S_OK);

    const RiffReader r(ReadFileText(path));
    const auto segments = r.Segments();
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(segments.back().offset + 8 + segments.back().size, r.Size());
    RiffChunk idx1, indx;
    ASSERT_TRUE(r.Find(segments[0], "idx1", &idx1));
    // An index that listed just some of the frames would mislead readers, so there must be no
    // super index at all.
    EXPECT_FALSE(r.Find(segments[0], "indx", &indx));
    const Counts n = HeaderCounts(r);
    EXPECT_EQ(n.avih, idx1.size / 16);
    EXPECT_EQ(n.dmlh, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(n.strh, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(r.Text(172 + 40, 4), "JUNK");
    EXPECT_EQ(r.U32(176 + 40), 4120u);
    // The unused reserve must be entirely zero, with no leftovers of a super index begun and given
    // up.
    EXPECT_TRUE(r.Bytes(180 + 40, 4120) == std::string(4120, '\0'));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        RiffChunk movi;
        ASSERT_TRUE(r.Find(segments[i], "movi", &movi));
        EXPECT_EQ(movi.offset + 8 + movi.size, segments[i].offset + 8 + segments[i].size) << "no ix00 after the frames";
    }
    // Readers find the frames of the first RIFF through its index and the rest by scanning.
    const auto decoded = DecodedFrames(path, 4, 2);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(decoded[i] == m.Picture(i)) << "frame " << i << " decoded";
}

TEST(AviFileWriter, AFullDiskIsReported)
{
    // Header 8204 bytes, frames 392 bytes each, idx1 of ten frames 168 bytes.
    struct Case {
        const char* name;
        rlim_t limit;
        HRESULT open;
        int firstFailingFrame; // -1: all frames written
    };
    // A limit of 4000 is below the header's 8204 bytes, so Open fails. Under 10000 four frames end
    // at 9772 and the fifth would end at 10164. Under 12200 all ten fit, ending at 12124, but the
    // index would reach 12292.
    const Case cases[] = {
        {"header", 4000, E_FAIL, -1},
        {"frames", 10000, S_OK, 4},
        {"index at close", 12200, S_OK, -1},
    };
    const TestMovie m = TestMovie::Make(16, 8, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MoviePath(std::string("full-") + c.name + ".avi");
        CAviFileWriter w;
        FileSizeLimit limit(c.limit);
        ASSERT_EQ(w.Open(0, 1, 10, 10, static_cast<DWORD>(m.format.size()), Wide(path), u"t", m.format.data()), c.open);
        // Nothing was opened, so there are no frames to write and nothing to close.
        if (FAILED(c.open))
            continue;
        for (int i = 0; i < 10; ++i) {
            const auto f = m.Frame(i);
            const LONG rc = w.WriteFrame(f.data(), static_cast<DWORD>(f.size()));
            // With -1 each frame is expected to fit; otherwise the frames from the given one on
            // must all fail, not just the first of them.
            const bool fits = c.firstFailingFrame < 0 || i < c.firstFailingFrame;
            EXPECT_EQ(rc, fits ? static_cast<LONG>(m.frameSize) : E_FAIL) << i;
        }
        // In the middle row an index of four frames would still fit, 9772 + 72 = 9844, yet Close
        // must fail: it reports the earlier write error and not merely its own.
        EXPECT_EQ(w.Close(), E_FAIL);
    }
}

// A full disk in a movie of several RIFFs: the movie ends with the frames written whole, its
// segments and headers describe them, and the OpenDML index is there when it fits.
TEST(AviFileWriter, AFullDiskInALongMovieKeepsTheFramesWrittenWhole)
{
    // Ten 392-byte frames per RIFF; the first RIFF ends at 12292 with its idx1, the second at
    // 16236, the third holds four frames up to 17828; a standard index of 24 entries is 224 bytes.
    struct Case {
        const char* name;
        rlim_t limit;
        bool indexFits;
    };
    // A 25th frame would end at 17828 + 392 = 18220, past both limits. The index would end at
    // 17828 + 224 = 18052, which lies between them, so the rows differ in that alone.
    const Case cases[] = {{"index fits", 18100, true}, {"no room for the index", 18000, false}};
    const TestMovie m = TestMovie::Make(16, 8, 24);
    // Ten frames in the first RIFF, ten in the second and four in the third.
    constexpr int kHeld = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MoviePath(std::string("full long ") + c.name + ".avi");
        CAviFileWriter w(4096);
        {
            // The inner block ends the limit once the writer is closed and before the file is
            // examined.
            FileSizeLimit limit(c.limit);
            ASSERT_EQ(w.Open(0, 1, 10, 40, static_cast<DWORD>(m.format.size()), Wide(path), u"t", m.format.data()),
                      S_OK);
            for (int i = 0; i < kHeld; ++i) {
                const auto f = m.Frame(i);
                ASSERT_EQ(w.WriteFrame(f.data(), static_cast<DWORD>(f.size())), static_cast<LONG>(m.frameSize)) << i;
            }
            const auto f = m.Frame(kHeld);
            // The refused frame must leave no trace: the checks below expect the segments to end
            // exactly with the file.
            EXPECT_EQ(w.WriteFrame(f.data(), static_cast<DWORD>(f.size())), E_FAIL);
            EXPECT_EQ(w.Close(), E_FAIL);
        }
        const RiffReader r(ReadFileText(path));
        const auto segments = r.Segments();
        ASSERT_EQ(segments.size(), 3u);
        std::uint64_t end = 0;
        for (const RiffChunk& s : segments) {
            EXPECT_EQ(s.offset, end);
            end = s.offset + 8 + s.size;
        }
        EXPECT_EQ(end, r.Size());
        const Counts n = HeaderCounts(r);
        // The first RIFF was complete before the disk filled up, so its count stays at ten while
        // the other two counts cover all 24 frames.
        EXPECT_EQ(n.avih, 10u);
        EXPECT_EQ(n.dmlh, static_cast<std::uint32_t>(kHeld));
        EXPECT_EQ(n.strh, static_cast<std::uint32_t>(kHeld));
        RiffChunk indx;
        EXPECT_EQ(r.Find(segments[0], "indx", &indx), c.indexFits);
        if (c.indexFits) {
            // One standard index chunk covers the 24 frames, although they lie in three segments.
            EXPECT_EQ(r.U32(RiffReader::Data(indx) + 4), 1u) << "standard index chunks";
        } else {
            // The size bytes 18 10 00 00 are little-endian for 0x1018, or 4120. The explicit
            // length of 8 keeps the zero bytes in the expected string.
            EXPECT_EQ(r.Text(172 + 40, 8), std::string("JUNK\x18\x10\0\0", 8)) << "the reserve stays";
        }
        // Holds for both rows: without an OpenDML index the frames past the first RIFF must still
        // be found and decoded.
        const auto decoded = DecodedFrames(path, 16, 8);
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kHeld));
        for (int i = 0; i < kHeld; ++i)
            EXPECT_TRUE(decoded[i] == m.Picture(i)) << "frame " << i << " decoded";
    }
}
