// The movie writer server as the export creates it: by class id, properties, one frame buffer per
// frame, Terminate. Movies are checked with ffprobe and decoded with ffmpeg.
#include "avi/TevokAvi.h"

#include "ComRegistration.h"
#include "Ffprobe.h"
#include "FileSizeLimit.h"
#include "RiffReader.h"
#include "TestMovie.h"
#include "TestSandbox.h"

#include "win/Registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;

namespace {

using tevok::test::ReadClassesRoot;

// The properties of one movie, with defaults that make a valid movie of one frame once a file name
// is given. Tests change what they are about and pass the rest on through Set.
struct MovieSettings {
    std::string file;
    std::string title = "Olva time-lapse";
    ULONG rate = 10;
    // Frames per second are rate divided by scale, so rate 30 with scale 10 plays three frames a
    // second.
    ULONG scale = 1;
    ULONG count = 1;
    // Set explicitly, because the server itself starts with CompressCRAM and these tests compare
    // plain bitmap frames.
    ULONG compress = CompressNone;
};

class AviFactoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_module.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // As the export does: ask for IUnknown, then for the interface.
        IUnknown* unknown = nullptr;
        ASSERT_EQ(
            CoCreateInstance(CLSID_AviFactory, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
            S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IAviFactory, reinterpret_cast<void**>(&m_avi)), S_OK);
        // QueryInterface gave m_avi a reference of its own, so the first one is given back here.
        unknown->Release();
    }
    void TearDown() override
    {
        // Releases the server before COM is shut down; the member's destructor would run too late
        // for that.
        m_avi = nullptr;
        CoUninitialize();
    }

    static std::string Path(const std::string& name) { return SandboxDir() + "/" + name; }

    // Puts every property, including those left at their defaults, so that a loop reusing one
    // server carries no setting over from the previous case. The values take effect when the next
    // movie begins with its first frame.
    void Set(const MovieSettings& s, const TestMovie& m)
    {
        ASSERT_EQ(m_avi->put_FileName(CComBSTR(s.file.c_str())), S_OK);
        ASSERT_EQ(m_avi->put_AviTitle(CComBSTR(s.title.c_str())), S_OK);
        ASSERT_EQ(m_avi->put_FrameRate(s.rate), S_OK);
        ASSERT_EQ(m_avi->put_Scale(s.scale), S_OK);
        ASSERT_EQ(m_avi->put_FrameCount(s.count), S_OK);
        ASSERT_EQ(m_avi->put_Compress(s.compress), S_OK);
        std::vector<BYTE> format = m.format;
        // The vector dies when Set returns, yet the first frame comes later, so the server has to
        // keep its own copy of the format.
        ASSERT_EQ(m_avi->SetBitmapInfoHeader(static_cast<ULONG>(format.size()), format.data()), S_OK);
    }
    // Returns the result instead of checking it, because tests use it for frames that must be
    // accepted and for frames that must be refused.
    HRESULT Frame(const TestMovie& m, int n)
    {
        auto f = m.Frame(n);
        return m_avi->WriteFrameBuffer(static_cast<ULONG>(f.size()), f.data());
    }

    // Declared before the pointer, so the registration is undone after the pointer's destruction.
    tevok::test::ScopedModuleRegistration m_module{TEVOK_AVI_MODULE};
    IAviFactoryPtr m_avi;
};

} // namespace

TEST_F(AviFactoryTest, IsRegisteredForTheApartmentModelWithItsProgIdsAndDefaults)
{
    // The registration tool, end to end, over what the fixture registered in process.
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(TEVOK_AVI_MODULE, true), S_OK);
    ASSERT_EQ(tevok::test::RunRegistrationTool({TEVOK_AVI_MODULE}), 0);
    const std::string key = "CLSID\\{D690860D-DA9A-4503-96F6-454DC7FE0732}";
    char real[PATH_MAX];
    // The registry is expected to hold the resolved path, so links and relative parts in the
    // configured path are resolved before comparing.
    ASSERT_NE(::realpath(TEVOK_AVI_MODULE, real), nullptr);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), real);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ReadClassesRoot(key), "AviFactory Class");
    EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), "TevokAvi.AviFactory.1");
    EXPECT_EQ(ReadClassesRoot(key + "\\VersionIndependentProgID"), "TevokAvi.AviFactory");
    EXPECT_EQ(ReadClassesRoot("TevokAvi.AviFactory\\CurVer"), "TevokAvi.AviFactory.1");
    EXPECT_EQ(ReadClassesRoot(key + "\\TypeLib"), "{9C332A8B-CBFC-4252-9358-301851973301}");
    // Just the presence of this key matters, so any answer other than the marker for a missing one
    // will do.
    EXPECT_NE(ReadClassesRoot(key + "\\Programmable"), "<missing>");

    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(m_avi->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAviFactory), S_OK);
    // Rich error information is promised for the server's own interface; for another one the
    // answer is S_FALSE, which is a success code and has to be compared exactly.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();

    ULONG v = 0;
    EXPECT_EQ(m_avi->get_FrameRate(&v), S_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(m_avi->get_Scale(&v), S_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(m_avi->get_FrameCount(&v), S_OK);
    // A frame count of 0 is refused when the first frame arrives, so a client has to set this
    // property before it can write.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(m_avi->get_Compress(&v), S_OK);
    EXPECT_EQ(v, static_cast<ULONG>(CompressCRAM));
    BSTR name = nullptr;
    // A null name is accepted and reads back with length 0. SysStringLen also gives 0 for a null
    // BSTR, so both forms of an empty name pass.
    EXPECT_EQ(m_avi->put_FileName(nullptr), S_OK);
    EXPECT_EQ(m_avi->get_FileName(&name), S_OK);
    EXPECT_EQ(SysStringLen(name), 0u);
    // A BSTR returned through an out parameter belongs to the caller.
    SysFreeString(name);
}

TEST_F(AviFactoryTest, MembersAreReachableByDispatchId)
{
    struct Case {
        const char* name;
        DISPID id;
    };
    // Late-bound clients may store these numbers, so renumbering a member would break them even
    // when its name stays the same.
    const Case cases[] = {{"FileName", 1},         {"AviTitle", 2},
                          {"FrameRate", 3},        {"Scale", 4},
                          {"FrameCount", 5},       {"SetBitmapInfoHeader", 6},
                          {"WriteFrameBuffer", 7}, {"Compress", 8},
                          {"Terminate", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Widens character by character, which is right for these ASCII names. The string is not
        // const because LPOLESTR points to writable characters.
        std::u16string name(c.name, c.name + std::strlen(c.name));
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        EXPECT_EQ(m_avi->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
    // Sets the rate through IDispatch with a signed long and reads it back through the interface,
    // which shows that both ways reach the same property and that the argument is converted.
    EXPECT_EQ(com::InvokeDispatch(m_avi, 3, DISPATCH_PROPERTYPUT, nullptr, 25L), S_OK);
    ULONG rate = 0;
    EXPECT_EQ(m_avi->get_FrameRate(&rate), S_OK);
    EXPECT_EQ(rate, 25u);
    _variant_t title;
    EXPECT_EQ(m_avi->put_AviTitle(CComBSTR("movie")), S_OK);
    EXPECT_EQ(com::InvokeDispatch(m_avi, 2, DISPATCH_PROPERTYGET, &title), S_OK);
    EXPECT_EQ(static_cast<_bstr_t>(title).str(), "movie");
    // Terminate succeeds with no movie open, so clients may call it without tracking whether a
    // frame was written.
    EXPECT_EQ(com::InvokeDispatch(m_avi, 9, DISPATCH_METHOD, nullptr), S_OK);
}

TEST_F(AviFactoryTest, MoviesAreReadByFfprobeWithTheirSizeRateAndDuration)
{
    struct Case {
        const char* name;
        WORD bits;
        LONG width, height;
        ULONG rate, scale;
        int frames;
        const char* pixFmt;
        const char* frameRate;
        const char* duration;
    };
    // The expected strings follow from the settings: 30/10 is 3/1 and 30 frames last 10 seconds,
    // 12 frames at 60 last 0.2 and 3 at 5 last 0.6. At the odd width a row of 13 pixels takes 39
    // bytes, padded to 40 in a bitmap, so wrong row padding would shear the picture.
    const Case cases[] = {
        // 30 rounds shown in 10 seconds: rate 30, scale 10.
        {"grey total time", 8, 64, 48, 30, 10, 30, "pal8", "3/1", "10.000000"},
        {"colour 60 per second", 24, 40, 30, 60, 1, 12, "bgr24", "60/1", "0.200000"},
        {"odd width", 24, 13, 7, 5, 1, 3, "bgr24", "5/1", "0.600000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestMovie m = TestMovie::Make(c.width, c.height, c.bits);
        MovieSettings s;
        s.file = Path(std::string(c.name) + ".avi");
        s.rate = c.rate;
        s.scale = c.scale;
        s.count = static_cast<ULONG>(c.frames);
        Set(s, m);
        for (int i = 0; i < c.frames; ++i)
            ASSERT_EQ(Frame(m, i), S_OK) << i;
        EXPECT_EQ(m_avi->Terminate(), S_OK) << "the movie was finished with its last frame";

        const auto probe = FfprobeVideo(s.file);
        // The error text is looked up only when ffprobe gave one, since at() throws for a missing
        // key.
        EXPECT_EQ(probe.at("exit"), "0") << (probe.count("error") ? probe.at("error") : "");
        EXPECT_EQ(probe.at("codec_name"), "rawvideo");
        EXPECT_EQ(probe.at("pix_fmt"), c.pixFmt);
        EXPECT_EQ(probe.at("width"), std::to_string(c.width));
        EXPECT_EQ(probe.at("height"), std::to_string(c.height));
        EXPECT_EQ(probe.at("r_frame_rate"), c.frameRate);
        EXPECT_EQ(probe.at("nb_frames"), std::to_string(c.frames));
        EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(c.frames));
        EXPECT_EQ(probe.at("duration"), c.duration);

        // The decoder's output is compared with Picture rather than with Frame, the buffer that
        // was handed to the server.
        const auto decoded = DecodedFrames(s.file, c.width, c.height);
        // This has to stop the test on a mismatch, because the loop below indexes the decoded
        // frames by number.
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(c.frames));
        for (int i = 0; i < c.frames; ++i)
            EXPECT_TRUE(decoded[i] == m.Picture(i)) << "frame " << i << " decoded";
    }
}

TEST_F(AviFactoryTest, ACancelledMovieIsAsLongAsTheFramesWritten)
{
    const TestMovie m = TestMovie::Make(32, 16, 24);
    MovieSettings s;
    s.file = Path("cancelled.avi");
    // Ten frames are announced and four written, so the headers must end up with the real count.
    // At 10 frames a second that gives 0.4 seconds instead of 1.
    s.count = 10;
    Set(s, m);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Frame(m, i), S_OK);
    ASSERT_EQ(m_avi->Terminate(), S_OK);
    const auto probe = FfprobeVideo(s.file);
    EXPECT_EQ(probe.at("nb_frames"), "4");
    EXPECT_EQ(probe.at("nb_read_frames"), "4");
    EXPECT_EQ(probe.at("duration"), "0.400000");
}

// Each FrameCount frames make a movie; the next frame starts the next movie over the same file.
TEST_F(AviFactoryTest, FrameCountSplitsTheFramesIntoMovies)
{
    const TestMovie m = TestMovie::Make(8, 4, 24);
    MovieSettings s;
    s.file = Path("split.avi");
    s.count = 3;
    Set(s, m);
    // Frames 0 to 2 make the first movie and frames 3 to 5 the second, which replaces it in the
    // same file.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Frame(m, i), S_OK);
    // Read before Terminate, which proves that the sixth frame alone finished the second movie.
    const std::string second = ReadFileText(s.file);
    EXPECT_EQ(m_avi->Terminate(), S_OK);
    EXPECT_EQ(ReadFileText(s.file), second) << "Terminate after a finished movie changes nothing";

    // Opens a third movie over the file, and Terminate below ends it after this single frame.
    ASSERT_EQ(Frame(m, 6), S_OK);
    // A new name applies to the next movie only.
    ASSERT_EQ(m_avi->put_FileName(CComBSTR(Path("other.avi").c_str())), S_OK);
    ASSERT_EQ(m_avi->Terminate(), S_OK);
    EXPECT_FALSE(FileExists(Path("other.avi")));

    const RiffReader r(ReadFileText(s.file));
    // The frame list starts at 8192 and its first chunk at 8204, so the chunk's size stands at
    // 8208 and its data at 8212.
    EXPECT_EQ(r.U32(8208), m.frameSize);
    const auto seventh = m.Frame(6);
    EXPECT_EQ(r.Bytes(8212, m.frameSize), std::string(seventh.begin(), seventh.end()));
    EXPECT_EQ(FfprobeVideo(s.file).at("nb_read_frames"), "1");
    // Before it was replaced, the file held frames 4 to 6.
    const RiffReader before(second);
    RiffChunk strh;
    ASSERT_TRUE(before.Find(before.Segments().at(0), "strh", &strh));
    EXPECT_EQ(before.U32(RiffReader::Data(strh) + 32), 3u);
    // Frame numbers are 0-based, so the first frame of the second movie is number 3.
    const auto fourth = m.Frame(3);
    EXPECT_EQ(before.Bytes(8212, m.frameSize), std::string(fourth.begin(), fourth.end()));
}

TEST_F(AviFactoryTest, RefusesAFirstFrameThatCannotMakeAMovie)
{
    // Each row spoils one thing in settings that would otherwise be accepted, so the refusal can
    // be traced to it.
    struct Case {
        const char* name;
        // A plain function pointer is enough, since lambdas without captures convert to it.
        void (*spoil)(MovieSettings&);
        int formatBytes; // -1: the whole format
        int frameDelta;
    };
    // The 20 bytes of the truncated row are less than the 40 of a BITMAPINFOHEADER. In the last
    // row a delta of -1 announces 95 bytes for a picture of 8 x 3 x 4 = 96.
    const Case cases[] = {
        {"empty file name", [](MovieSettings& s) { s.file.clear(); }, -1, 0},
        {"empty title", [](MovieSettings& s) { s.title.clear(); }, -1, 0},
        {"frame count 0", [](MovieSettings& s) { s.count = 0; }, -1, 0},
        {"frame rate 0", [](MovieSettings& s) { s.rate = 0; }, -1, 0},
        {"scale 0", [](MovieSettings& s) { s.scale = 0; }, -1, 0},
        {"no format", [](MovieSettings&) {}, 0, 0},
        {"truncated format", [](MovieSettings&) {}, 20, 0},
        {"frame of another size", [](MovieSettings&) {}, -1, -1},
    };
    const TestMovie m = TestMovie::Make(8, 4, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSettings s;
        s.file = Path(std::string("refused ") + c.name + ".avi");
        s.count = 5;
        c.spoil(s);
        Set(s, m);
        std::vector<BYTE> format = m.format;
        if (c.formatBytes >= 0) {
            // Replaces the whole format that Set has just put. The setter accepts even a short or
            // empty one; the judgement falls when the first frame arrives.
            ASSERT_EQ(m_avi->SetBitmapInfoHeader(static_cast<ULONG>(c.formatBytes), format.data()), S_OK);
        }
        auto f = m.Frame(0);
        // A refusal is E_INVALIDARG and leaves no movie behind, so Terminate below has no failure
        // to report. A failed movie gives E_FAIL instead.
        EXPECT_EQ(m_avi->WriteFrameBuffer(static_cast<ULONG>(f.size() + c.frameDelta), f.data()), E_INVALIDARG);
        EXPECT_FALSE(FileExists(s.file));
        EXPECT_EQ(m_avi->Terminate(), S_OK);
    }
}

TEST_F(AviFactoryTest, AFrameOfAnotherSizeMidMovieIsRefusedAndTheMovieGoesOn)
{
    const TestMovie m = TestMovie::Make(8, 4, 24);
    MovieSettings s;
    s.file = Path("mid.avi");
    s.count = 3;
    Set(s, m);
    ASSERT_EQ(Frame(m, 0), S_OK);
    // The open movie keeps the format it began with.
    const TestMovie bigger = TestMovie::Make(16, 4, 24);
    std::vector<BYTE> format = bigger.format;
    ASSERT_EQ(m_avi->SetBitmapInfoHeader(static_cast<ULONG>(format.size()), format.data()), S_OK);
    EXPECT_EQ(Frame(bigger, 1), E_INVALIDARG);
    ASSERT_EQ(Frame(m, 1), S_OK);
    // The third accepted frame completes the movie; the refused one did not count towards the
    // three.
    ASSERT_EQ(Frame(m, 2), S_OK);
    EXPECT_EQ(FfprobeVideo(s.file).at("nb_read_frames"), "3");
}

// A failed movie stays failed until the client ends it: later frames fail without touching its
// file, Terminate reports the failure, and the file is a finished movie of the frames it holds.
TEST_F(AviFactoryTest, AFullDiskEndsInFailureNotSuccess)
{
    // Header 8204 bytes, frames 392 bytes each, idx1 of n frames 8 + 16 n bytes.
    struct Case {
        const char* name;
        rlim_t limit;
        int failingCall; // the WriteFrameBuffer call (0-based) that reports the failure
        int framesHeld;
        bool indexFits;
    };
    // Four frames end at 8204 + 4 x 392 = 9772, and a fifth would end at 10164, past both smaller
    // limits. The index of four, 72 bytes, ends at 9844: inside 10000 but past 9800. Ten frames
    // end at 12124 and fit 12200, but their 168-byte index would end at 12292, so the tenth call
    // fails although its frame is held.
    const Case cases[] = {
        {"while writing frames", 10000, 4, 4, true},
        {"while writing frames, no room for the index", 9800, 4, 4, false},
        {"while finishing the movie", 12200, 9, 10, false},
    };
    const TestMovie m = TestMovie::Make(16, 8, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSettings s;
        s.file = Path(std::string("full ") + c.name + ".avi");
        s.count = 10;
        Set(s, m);
        // The limit lasts until the end of the loop body, so it also covers the new movie at the
        // bottom. That one needs 8204 + 392 + 24 = 8620 bytes, which fits every row.
        FileSizeLimit limit(c.limit);
        for (int i = 0; i < c.failingCall; ++i)
            ASSERT_EQ(Frame(m, i), S_OK) << i;
        EXPECT_EQ(Frame(m, c.failingCall), E_FAIL);
        // Taken straight after the failure, before Terminate: the file must already be a finished
        // movie, and neither a further frame nor Terminate may alter it.
        const std::string failed = ReadFileText(s.file);
        EXPECT_EQ(Frame(m, c.failingCall + 1), E_FAIL) << "no new movie over the failed one";
        EXPECT_TRUE(ReadFileText(s.file) == failed);
        EXPECT_EQ(m_avi->Terminate(), E_FAIL);
        EXPECT_TRUE(ReadFileText(s.file) == failed);

        const RiffReader r(failed);
        ASSERT_EQ(r.Segments().size(), 1u);
        EXPECT_EQ(r.U32(4), r.Size() - 8) << "RIFF size";
        const std::uint32_t held = static_cast<std::uint32_t>(c.framesHeld);
        RiffChunk movi, strh, dmlh, idx1;
        ASSERT_TRUE(r.Find(r.Segments()[0], "movi", &movi));
        ASSERT_TRUE(r.Find(r.Segments()[0], "strh", &strh));
        ASSERT_TRUE(r.Find(r.Segments()[0], "dmlh", &dmlh));
        // The list size counts its 4-byte type and, for each frame, an 8-byte chunk header with
        // the data. Four frames give 4 + 4 x 392 = 1572.
        EXPECT_EQ(movi.size, 4u + held * (8u + m.frameSize));
        // The avih data starts at 32, after 12 bytes of RIFF header, 12 of list header and 8 of
        // chunk header.
        EXPECT_EQ(r.U32(32 + 16), held) << "avih frames";
        EXPECT_EQ(r.U32(RiffReader::Data(dmlh)), held);
        EXPECT_EQ(r.U32(RiffReader::Data(strh) + 32), held);
        EXPECT_EQ(r.Find(r.Segments()[0], "idx1", &idx1), c.indexFits);
        // The flags stand 12 bytes into avih. The has-index bit must be cleared when no idx1 was
        // stored, or readers would look for one that is not there.
        EXPECT_EQ(r.U32(44) & 0x10u, c.indexFits ? 0x10u : 0u) << "has-index flag";
        if (c.indexFits) {
            EXPECT_EQ(idx1.size, 16u * held);
        }

        const auto probe = FfprobeVideo(s.file);
        EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(held));
        const auto decoded = DecodedFrames(s.file, 16, 8);
        ASSERT_EQ(decoded.size(), held);
        for (int i = 0; i < c.framesHeld; ++i)
            EXPECT_TRUE(decoded[i] == m.Picture(i)) << "frame " << i << " decoded";

        // Once the client has ended it, the next frame begins a new movie.
        EXPECT_EQ(m_avi->Terminate(), S_OK);
        EXPECT_EQ(Frame(m, 0), S_OK);
        EXPECT_EQ(m_avi->Terminate(), S_OK);
    }
}
