/*
 * Runs CIcsImageFile on real files in the sandbox and checks header, samples and return values,
 * partly through libics as an independent reader. A test usually builds a document with BuildDoc,
 * fills the channel buffers and writes planes through WriteAll, then reads the .ics header and
 * .ids data back at the path SetPath gives. MakeFrame can recompute any frame, so expected samples
 * need no stored copy. The document supplies sizes, names, times and crop rectangles, so it must
 * be set up before the call that uses it. Rounds, planes and channels count from 1 in the calls
 * but from 0 in the document's lists.
 */
#include "ExperimentDoc.h"
#include "IcsImageFile.h"

#include "NameTables.h"
#include "TestSandbox.h"

#include "win/AtomicFile.h"
#include "win/Files.h"

#include <gtest/gtest.h>
#include <libics.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;

namespace {

// One plane of both channels takes 8 * 4 * 2 samples of 2 bytes, 128 bytes in all. The file
// offsets and cut points below build on that.
constexpr int kWidth = 8;
constexpr int kHeight = 4;

// A document of `rounds` rounds of one point, objective 1, channels Ph and Fl1 of 8 x 4 pixels
// with the given Z stack, in its own folder under the sandbox.
void BuildDoc(CExperimentDoc& doc, const std::string& name, int rounds, std::vector<int> zs, int interval = 5)
{
    // The document file lies in the outer folder and the image set in a folder of the same name
    // inside it; both are created here because the set is written straight into the inner one.
    const std::string folder = SandboxDir() + "/" + name + "/";
    std::filesystem::create_directories(folder + name);
    doc.info.filePath = folder + name + ".cex";
    doc.info.experimenter = "Ann";
    doc.info.experiment = name;
    doc.info.cell = "HeLa";
    // A fixed start makes the photo times in the header predictable: they are written relative to
    // it.
    doc.timeTimelapseStart = 1700000000;
    auto lists = doc.Lists();
    CTimeLapseSetting block;
    block.rounds = rounds;
    block.interval = interval;
    lists->timeLapseSettings.Add(block);
    CPointInfo info;
    lists->points.Add(info);
    for (int r = 0; r < rounds; ++r) {
        CRoundInfo round;
        CRoundPoint rp;
        for (int ch = 1; ch <= 2; ++ch) {
            CRoundImage image;
            image.condition.objective = 1;
            image.condition.filter = ch;
            image.condition.width = kWidth;
            image.condition.height = kHeight;
            for (int z : zs)
                image.condition.zStack.Add(CZStackEntry(z));
            // The middle plane is the reference for Z: index 1 of three planes, index 0 of one.
            // With 100, 110 and 120 the header therefore holds -10, 0 and 10.
            image.condition.zstack_registration = static_cast<int>(zs.size()) / 2;
            // Both channels store the same name and so share one set. The name is relative to the
            // experiment folder and uses a backslash, which SetPath spells as a slash.
            image.filename = name + "\\" + name + "_1_20";
            image.time = doc.timeTimelapseStart + r * interval;
            rp.images.Add(image);
        }
        round.points.Add(rp);
        lists->rounds.Add(round);
    }
}

std::string SetPath(const std::string& name, const char* ext)
{
    return SandboxDir() + "/" + name + "/" + name + "/" + name + "_1_20" + ext;
}

// A frame whose samples tell channel, plane, round and position apart in their upper 12 bits, with
// low bits set that the file must drop.
CIcsImageFile::Frame MakeFrame(int channel, int plane, int round)
{
    // For channel 2, plane 3, round 2 and i = 0 the upper bits hold 2000 + 300 + 80 = 2380 and the
    // sample is 2380 * 16 + 7 = 38087. The file stores 2380, and the reader returns 38080. Since i
    // stays below 40, it cannot run into the next round's values.
    CIcsImageFile::Frame f(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
        f[i] = static_cast<std::uint16_t>(((channel * 1000 + plane * 100 + round * 40 + i) << 4) | 0x7);
    return f;
}

// Both buffers are refilled before each plane. A failed ASSERT leaves only this helper, so the
// calling test runs on after it. Callers open the header right afterwards, so WriteRound has to
// leave both files readable.
void WriteAll(CIcsImageFile& ics, int rounds, int planes)
{
    for (int r = 1; r <= rounds; ++r)
        for (int z = 1; z <= planes; ++z) {
            ics.GetBufferSlot(1, 1) = MakeFrame(1, z, r);
            ics.GetBufferSlot(1, 2) = MakeFrame(2, z, r);
            ASSERT_EQ(ics.WriteRound(r, 1, z, 0), 1) << "round " << r << " plane " << z;
        }
}

// A final line break adds no empty entry, so back() is the last line with content.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(IcsImageFile, SetsAreReadBackByTheLibraryAndByOurReader)
{
    CExperimentDoc doc;
    BuildDoc(doc, "stack", 2, {100, 110, 120});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 2, 3);

    ICS* ip = nullptr;
    ASSERT_EQ(IcsOpen(&ip, SetPath("stack", ".ics").c_str(), "r"), IcsErr_Ok);
    Ics_DataType type;
    int ndims = 0;
    std::size_t dims[ICS_MAXDIM];
    ASSERT_EQ(IcsGetLayout(ip, &type, &ndims, dims), IcsErr_Ok);
    EXPECT_EQ(type, Ics_uint16);
    ASSERT_EQ(ndims, 5);
    // Sizes run from the fastest axis to the slowest: the two channels alternate sample by sample,
    // and rounds come last.
    const std::size_t sizes[] = {2, kWidth, kHeight, 3, 2};
    const char* orders[] = {"ch", "x", "y", "z", "t"};
    for (int d = 0; d < 5; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(dims[d], sizes[d]);
        char order[ICS_STRLEN_TOKEN] = "";
        char label[ICS_STRLEN_TOKEN] = "";
        ASSERT_EQ(IcsGetOrder(ip, d, order, label), IcsErr_Ok);
        EXPECT_STREQ(order, orders[d]);
    }
    std::size_t bits = 0;
    IcsGetSignificantBits(ip, &bits);
    EXPECT_EQ(bits, 12u);
    int historyCount = 0;
    ASSERT_EQ(IcsGetNumHistoryStrings(ip, &historyCount), IcsErr_Ok);
    std::vector<std::string> history;
    Ics_HistoryIterator it;
    IcsNewHistoryIterator(ip, &it, nullptr);
    char key[ICS_STRLEN_TOKEN];
    char value[ICS_LINE_LENGTH];
    // Collects all history entries first, so the check below depends on their presence and not on
    // their order.
    for (int i = 0; i < historyCount; ++i) {
        ASSERT_EQ(IcsGetHistoryKeyValueI(ip, &it, key, value), IcsErr_Ok);
        history.push_back(std::string(key) + "=" + value);
    }
    // The Z values are offsets from the registration plane. The time setting reads as segment 1,
    // rounds 1 to 2, interval 5, and round 2 was taken 5 after the start.
    const std::vector<std::string> expected = {"zstack-Settings=1\t-10", "zstack-Settings=2\t0",
                                               "zstack-Settings=3\t10",  "time-laps-setting=1\t1\t2\t5",
                                               "photo-Time=1\t0\t0",     "photo-Time=2\t5\t5"};
    for (const auto& line : expected)
        EXPECT_NE(std::find(history.begin(), history.end(), line), history.end()) << line;
    // The data through the library: the stored values are the samples shifted right by 4.
    std::vector<std::uint16_t> data(IcsGetImelSize(ip) ? IcsGetDataSize(ip) / 2 : 0);
    ASSERT_EQ(IcsGetData(ip, data.data(), data.size() * 2), IcsErr_Ok);
    IcsClose(ip);
    // Counted in samples, not bytes: 64 to a plane. Round 2, plane 3 starts at (1 * 3 + 2) * 64 =
    // 320.
    const std::size_t block = 2 * kWidth * kHeight;
    for (int r = 1; r <= 2; ++r)
        for (int z = 1; z <= 3; ++z)
            for (int ch = 1; ch <= 2; ++ch) {
                const auto frame = MakeFrame(ch, z, r);
                const std::size_t base = ((r - 1) * 3 + (z - 1)) * block;
                // A step of 7 in rows of 8 visits i = 0, 7, 14, 21 and 28, so the check moves
                // across columns as well as rows.
                for (int i = 0; i < kWidth * kHeight; i += 7)
                    ASSERT_EQ(data[base + i * 2 + (ch - 1)], frame[i] >> 4) << r << " " << z << " " << ch;
            }

    // Our reader: samples come back with the low four bits cleared; the mean is of stored values.
    CIcsImageFile reader(&doc);
    // Picks the last plane of the last round, where a wrong block offset would show most clearly.
    ASSERT_EQ(reader.ReadBlock(2, 1, 3, 1, false), 1);
    for (int ch = 1; ch <= 2; ++ch) {
        const auto frame = MakeFrame(ch, 3, 2);
        const auto& read = reader.GetBufferSlot(1, ch);
        ASSERT_EQ(read.size(), frame.size());
        // The mean is a whole-number division. For channel 1 the stored values are 1380 to 1411,
        // their average is 1395.5, and 1395 is expected.
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            EXPECT_EQ(read[i], frame[i] & 0xFFF0);
            sum += frame[i] >> 4;
        }
        EXPECT_EQ(reader.GetMean(1, ch), sum / frame.size());
    }
}

// Compares the header line by line from the top, so the order of the lines and the number of
// decimals are fixed as well as the values.
TEST(IcsImageFile, HeaderLinesOfOnePlaneSet)
{
    CExperimentDoc doc;
    BuildDoc(doc, "flat", 1, {0});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    char start[32];
    // The header gives the start in local time, so the expected text is made with localtime_r and
    // holds in whatever zone the test runs.
    std::time_t t = doc.timeTimelapseStart;
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(start, sizeof start, "%Y%m%d%H%M%S", &tm);
    const int magnification = GetObjectiveMagnification(1, 0);
    double fieldWidth = 0, fieldHeight = 0;
    GetFieldOfViewScaled(doc.ccdModel, magnification, fieldWidth, fieldHeight);
    char pixel[32];
    // The same text serves for x and y below, so both pixel sizes must agree to six decimals.
    std::snprintf(pixel, sizeof pixel, "%f", fieldWidth / kWidth);
    auto extent = [&](const char* key) {
        char line[160];
        std::snprintf(line, sizeof line, "parameter\t%s\t1.000000\t1.000000\t%f\t%f\t1.000000", key, fieldWidth,
                      fieldHeight);
        return std::string(line);
    };
    // The joined channel names are cut after 23 characters, tab included, and the expected line
    // has to be cut in the same way.
    const std::string names = (doc.filterSettings.GetName(1) + "\t" + doc.filterSettings.GetName(2)).substr(0, 23);
    // With a single plane the z axis is left out, so five parameters remain: bits, ch, x, y and t.
    // The last scale value is the interval of 5 times 1000.
    const std::vector<std::string> expected = {
        "\t",
        "ics_version\t1.0",
        "filename\tflat_1_20",
        "layout\tparameters\t5",
        "layout\torder\tbits\tch\tx\ty\tt",
        "layout\tsizes\t16\t2\t8\t4\t1",
        "layout\tcoordinates\tvideo",
        "layout\tsignificant_bits\t12",
        "layout\treal_significant_bits\t12",
        "representation\tformat\tinteger",
        "representation\tsign\tunsigned",
        "representation\tcompression\tuncompressed",
        "representation\tbyte_order\t1\t2",
        "parameter\torigin\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000",
        std::string("parameter\tscale\t1.000000\t1.000000\t") + pixel + "\t" + pixel + "\t5000.000000",
        extent("sample_width"),
        extent("range"),
        "parameter\tunits\trelative\tundefined\tum\tum\trelative",
        "parameter\tch\t" + names,
        "parameter\tlabels\tintensity\tch\tx\ty\tt",
        std::string("history\texperiment-start\t") + start,
        "history\texperimenter-name\tAnn",
        "history\texperiment-name\tflat",
        "history\tcell-name\tHeLa",
        "history\tcommon-Settings\t1\t" + std::to_string(magnification) + "\t" + std::to_string(doc.ccdModel),
        "history\tz-origin\t0.000000",
        "history\ttime-laps-setting\t1\t1\t1\t5",
        "history\tob-Settings\t1\tPh\t1\t" + GetExposureName(19) + "\t1.00\t800-600",
        "history\tob-Settings\t1\tFl1\t1\t" + GetExposureName(19) + "\t1.00\t800-600",
        "history\tphoto-Time\t1\t0\t0",
        "sensor\ts_params\tchannels\t2",
        "sensor\ts_params\tpinholeradius\t-1.000000\t-1.000000",
    };
    const auto lines = Lines(ReadFileText(SetPath("flat", ".ics")));
    // The header may be longer than the list. Lines after the list are not compared, apart from
    // the very last one.
    ASSERT_GE(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adding 1 turns the index into the line number within the header.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_EQ(lines.back(), "sensor\ts_params\trefrinxlensmedium\t1.000000");
}

// Only the first of three planes is written beforehand, so plane 2 has to extend the data file and
// meets the limit.
TEST(IcsImageFile, FullDiskFailsThePlaneAndTheHeaderAndKeepsWhatWasWritten)
{
    CExperimentDoc doc;
    BuildDoc(doc, "full", 1, {0, 10, 20});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    const std::string header = ReadFileText(SetPath("full", ".ics"));
    ASSERT_FALSE(header.empty());
    // 128 bytes, the size of one plane with both channels. Plane 2 covers bytes 128 to 255, and
    // the limit of 192 falls in its middle.
    const off_t block = 2 * kWidth * kHeight * 2;

    // In a child: files may grow to one and a half blocks, so plane 2 is cut short and no header fits.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write fails with an
        // error that the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit goes down too, and an ordinary process cannot raise it again, which is
        // why this happens in a forked child.
        rlimit limit{static_cast<rlim_t>(block + block / 2), static_cast<rlim_t>(block + block / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        CIcsImageFile writer(&doc);
        writer.GetBufferSlot(1, 1) = MakeFrame(1, 2, 1);
        writer.GetBufferSlot(1, 2) = MakeFrame(2, 2, 1);
        const int plane2 = writer.WriteData(1, 1, 2, 1);
        const int headers = writer.WriteHeaders(1, 1, 1);
        // _exit skips the exit handlers and buffered output inherited from the test process. The
        // code is 0 if both calls failed, 2 if only the plane was written, 3 if only the headers
        // were and 4 if both were.
        _exit(plane2 == 0 && headers == 0 ? 0 : 1 + plane2 + 2 * headers);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 + plane written + 2 x headers written";

    // A header that could not be written in full must leave the earlier one byte for byte, and
    // plane 1 must still read back.
    EXPECT_EQ(ReadFileText(SetPath("full", ".ics")), header);
    ICS* ip = nullptr;
    ASSERT_EQ(IcsOpen(&ip, SetPath("full", ".ics").c_str(), "r"), IcsErr_Ok);
    IcsClose(ip);
    CIcsImageFile reader(&doc);
    ASSERT_EQ(reader.ReadBlock(1, 1, 1, 1, false), 1);
    const auto frame = MakeFrame(1, 1, 1);
    for (std::size_t i = 0; i < frame.size(); ++i)
        ASSERT_EQ(reader.GetBufferSlot(1, 1)[i], frame[i] & 0xFFF0);
}

// The ratio series reads round after round with one reader: nothing of an earlier round may show
// in a later one, whether the later round was skipped, cut short or read cropped.
TEST(IcsImageFile, OneReaderCarriesNothingFromRoundToRound)
{
    CExperimentDoc doc;
    BuildDoc(doc, "series", 3, {0});
    {
        CIcsImageFile writer(&doc);
        WriteAll(writer, 3, 1);
    }
    // Round 3 starts at byte 256 and the file ends at 320. A row takes 8 * 2 * 2 = 32 bytes, so
    // two rows of each channel remain.
    const auto block = static_cast<std::uintmax_t>(2 * kWidth * kHeight * 2);
    // Round 3's block ends after its first two rows.
    std::filesystem::resize_file(SetPath("series", ".ids"), 2 * block + block / 2);
    {
        auto lists = doc.Lists();
        // Index 1 is round 2, marked as not executed although its data lies in the file.
        lists->rounds[1].points[0].pointExec = 0;
        // The crop is set from the start but applies only to the last read, which passes true; the
        // earlier reads must return whole frames.
        lists->points[0].clip[0] = 1;
        CObROI& clip = lists->points[0].clipRect[0];
        clip.left = 2, clip.top = 1, clip.right = 5, clip.bottom = 3;
    }

    CIcsImageFile reader(&doc);
    ASSERT_EQ(reader.ReadBlock(1, 1, 1, 1, false), 1);
    ASSERT_EQ(reader.GetBufferSlot(1, 2).size(), static_cast<std::size_t>(kWidth * kHeight));

    reader.ReleaseFrames();
    // A skipped round counts as a successful read. The buffers must come back empty and the mean
    // and sizes as 0, not as round 1 left them.
    ASSERT_EQ(reader.ReadBlock(2, 1, 1, 1, false), 1);
    for (int ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_TRUE(reader.GetBufferSlot(1, ch).empty());
        EXPECT_EQ(reader.GetMean(1, ch), 0);
        EXPECT_EQ(reader.GetFrameWidth(1, ch), 0);
        EXPECT_EQ(reader.GetFrameHeight(1, ch), 0);
    }

    reader.ReleaseFrames();
    // A block that is cut short also reads successfully: the frame keeps its full size, and the 16
    // samples of each channel that are missing are 0.
    ASSERT_EQ(reader.ReadBlock(3, 1, 1, 1, false), 1);
    for (int ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE(ch);
        const auto frame = MakeFrame(ch, 1, 3);
        const auto& read = reader.GetBufferSlot(1, ch);
        ASSERT_EQ(read.size(), frame.size());
        for (int i = 0; i < kWidth * kHeight; ++i)
            ASSERT_EQ(read[i], i < kWidth * kHeight / 2 ? frame[i] & 0xFFF0 : 0) << i;
    }

    reader.ReleaseFrames();
    ASSERT_EQ(reader.ReadBlock(1, 1, 1, 1, true), 1);
    const auto frame = MakeFrame(2, 1, 1);
    const auto& read = reader.GetBufferSlot(1, 2);
    // Right and bottom are exclusive, so columns 2 to 4 and rows 1 to 2 give 3 x 2 samples. The
    // first one is frame[1 * 8 + 2] = frame[10].
    ASSERT_EQ(read.size(), 3u * 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(read[y * 3 + x], frame[(y + 1) * kWidth + x + 2] & 0xFFF0) << x << "," << y;
}

TEST(IcsImageFile, AHeaderThatCannotBeReplacedFailsAndTheOldOneStays)
{
    CExperimentDoc doc;
    BuildDoc(doc, "hdr", 2, {0});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    const std::string header = ReadFileText(SetPath("hdr", ".ics"));
    // Makes the final replacement of the old file fail after the new header has been made. The
    // hook applies to every AtomicFile, so it is cleared before the results are checked or another
    // file is written.
    win::AtomicFile::SetCommitHookForTest([](const std::string&) { return false; });
    const int result = ics.WriteHeaders(2, 1, 1);
    win::AtomicFile::SetCommitHookForTest(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileText(SetPath("hdr", ".ics")), header);

    // A folder that does not exist: the header cannot be written at all.
    std::filesystem::remove_all(SandboxDir() + "/hdr/hdr");
    EXPECT_EQ(ics.WriteHeaders(1, 1, 1), 0);
}

TEST(IcsImageFile, UnderACompositeLocaleSetsAreWrittenAndTheLocaleStays)
{
    // The toolkit sets locale categories apart, which gives a composite name; the library saves the
    // pointer to that name and restores it after a setlocale of its own has freed it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Giving one category a different locale makes the name for LC_ALL composite. If the locale is
    // not installed the test stops here, before anything has changed.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.utf8"), nullptr);
    // Copied into a string, because a later setlocale may overwrite or free the text behind the
    // returned pointer.
    const std::string composite = std::setlocale(LC_ALL, nullptr);
    CExperimentDoc doc;
    BuildDoc(doc, "locale", 2, {0});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 2, 1);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), composite);
    CExperimentDoc imported;
    CIcsImageFile reader(&imported);
    EXPECT_EQ(reader.ImportExperiment(SetPath("locale", ".ics")), 1);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), composite);
    // The locale belongs to the whole process. The checks above use EXPECT, so a failed one still
    // reaches this line.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(IcsImageFile, APlaneOutsideTheStackIsNotWritten)
{
    CExperimentDoc doc;
    BuildDoc(doc, "range", 1, {0, 10, 20});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 3);
    const std::string data = ReadFileText(SetPath("range", ".ids"));
    // Valid planes are 1 to 3. Plane 0 or -1 would lie before the round's first block, and plane 4
    // would start where a following round begins.
    for (int plane : {0, 4, -1}) {
        SCOPED_TRACE(plane);
        // These samples differ from all those in the file, so even a partial write would change
        // the compared text.
        ics.GetBufferSlot(1, 1) = MakeFrame(3, 9, 9);
        EXPECT_EQ(ics.WriteData(1, 1, plane, 1), 0);
        EXPECT_EQ(ReadFileText(SetPath("range", ".ids")), data);
    }
}

TEST(IcsImageFile, CropRectanglesMustLieInsideTheFrameAndHoldAPixel)
{
    CExperimentDoc doc;
    BuildDoc(doc, "crop", 1, {0});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    struct Case {
        int left, top, right, bottom;
        bool ok;
    };
    // A rectangle is accepted when 0 <= left < right <= 8 and 0 <= top < bottom <= 4. The refused
    // ones step over each edge by one, are empty, or have left beyond right.
    const Case cases[] = {
        {1, 1, 5, 3, true},  {0, 0, kWidth, kHeight, true}, {-1, 0, 4, 2, false}, {0, -1, 4, 2, false},
        {0, 0, 9, 2, false}, {0, 0, 4, 5, false},           {3, 0, 3, 2, false},  {0, 2, 4, 2, false},
        {5, 0, 2, 2, false}, {kWidth, 0, kWidth, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        {
            // The handle is released at the end of this block, before the reader needs the
            // document.
            auto lists = doc.Lists();
            lists->points[0].clip[0] = 1;
            lists->points[0].clipRect[0].left = c.left;
            lists->points[0].clipRect[0].top = c.top;
            lists->points[0].clipRect[0].right = c.right;
            lists->points[0].clipRect[0].bottom = c.bottom;
        }
        CIcsImageFile reader(&doc);
        // A marker that no read would produce: a refused crop must leave the buffer as it was, and
        // an accepted one must replace it.
        reader.GetBufferSlot(1, 1) = {42};
        ASSERT_EQ(reader.ReadBlock(1, 1, 1, 1, true), c.ok ? 1 : 0);
        const auto& frame = reader.GetBufferSlot(1, 1);
        if (!c.ok) {
            EXPECT_EQ(frame, CIcsImageFile::Frame{42});
            continue;
        }
        // For 1,1,5,3 this is 4, which gives 4 * 2 = 8 samples starting at source[1 * 8 + 1] =
        // source[9].
        const int w = c.right - c.left;
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(w * (c.bottom - c.top)));
        const auto source = MakeFrame(1, 1, 1);
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                ASSERT_EQ(frame[(y - c.top) * w + (x - c.left)], source[y * kWidth + x] & 0xFFF0);
    }
}

TEST(IcsImageFile, AnOpenSetRefusesASecondOpener)
{
    CExperimentDoc doc;
    BuildDoc(doc, "busy", 1, {0});
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    // The first holder shares nothing, the second allows reading and writing. Being refused in
    // both cases shows that the class itself asks for sole use of the file.
    for (DWORD share : {DWORD{0}, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        SCOPED_TRACE(share);
        HANDLE held = CreateFile(SetPath("busy", ".ids").c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ics.WriteData(1, 1, 1, 1), 0);
        CIcsImageFile reader(&doc);
        EXPECT_EQ(reader.ReadBlock(1, 1, 1, 1, false), 0);
        CloseHandle(held);
    }
    // Once the handle is closed the same write succeeds, so the refusals came from the open file
    // and not from the arguments.
    EXPECT_EQ(ics.WriteData(1, 1, 1, 1), 1);
}

TEST(IcsImageFile, StoredNamesLeadingOutsideTheExperimentFolderAreRefused)
{
    CExperimentDoc doc;
    BuildDoc(doc, "names", 1, {0});
    {
        auto lists = doc.Lists();
        // Seen from the experiment folder, the name points to "escaped" directly in the sandbox.
        // Both channels get it, so neither supplies a usable path.
        for (int i = 0; i < 2; ++i)
            lists->rounds[0].points[0].images[i].filename = "..\\escaped";
    }
    CIcsImageFile ics(&doc);
    ics.GetBufferSlot(1, 1) = MakeFrame(1, 1, 1);
    // Writing and reading each return 0, and the checks below make sure that no file was created
    // at the outer path before the refusal.
    EXPECT_EQ(ics.WriteRound(1, 1, 1, 1), 0);
    EXPECT_EQ(ics.WriteData(1, 1, 1, 1), 0);
    EXPECT_EQ(ics.ReadBlock(1, 1, 1, 1, false), 0);
    EXPECT_FALSE(tevok::test::FileExists(SandboxDir() + "/escaped.ids"));
    EXPECT_FALSE(tevok::test::FileExists(SandboxDir() + "/escaped.ics"));
}

namespace {

// Stands in for the window that runs an export: state is the answer the export gets when it asks
// whether to go on, and progress records the calls as "round/rounds".
class FakeOwner : public IIcsExportOwner {
public:
    int GetSaveState() const override { return state; }
    void ShowExportProgress(int round, int rounds, const std::string&) override
    {
        progress.push_back(std::to_string(round) + "/" + std::to_string(rounds));
    }
    int state = 0;
    std::vector<std::string> progress;
};

} // namespace

TEST(IcsImageFile, ExportCopiesSelectedChannelsAndRoundsCropped)
{
    CExperimentDoc doc;
    BuildDoc(doc, "export", 2, {0, 10, 20});
    {
        CIcsImageFile ics(&doc);
        WriteAll(ics, 2, 3);
    }
    {
        auto lists = doc.Lists();
        lists->points[0].clip[0] = 1;
        lists->points[0].clipRect[0] = CObROI();
        lists->points[0].clipRect[0].left = 1;
        lists->points[0].clipRect[0].top = 1;
        lists->points[0].clipRect[0].right = 5;
        lists->points[0].clipRect[0].bottom = 3;
    }
    const std::string target = SandboxDir() + "/export/copy.ics";
    // Mask and round list are indexed from 0, so these select channel 2 and round 2, as the frames
    // compared below confirm.
    const int mask[3] = {0, 1, 0};
    const std::vector<std::uint8_t> rounds = {0, 1};
    FakeOwner owner;
    CIcsImageFile ics(&doc);
    ics.owner = &owner;
    // Unlike the read and write calls, this one returns 0 for success, 1 if the target exists and
    // 2 if it was cancelled.
    ASSERT_EQ(ics.ExportPoint(2, 1, 1, mask, rounds, false, false, target), 0);
    // Progress is reported for the round that is left out as well, and the total counts all rounds
    // in the list.
    EXPECT_EQ(owner.progress, (std::vector<std::string>{"1/2", "2/2"}));

    ICS* ip = nullptr;
    ASSERT_EQ(IcsOpen(&ip, target.c_str(), "r"), IcsErr_Ok);
    Ics_DataType type;
    int ndims = 0;
    std::size_t dims[ICS_MAXDIM];
    ASSERT_EQ(IcsGetLayout(ip, &type, &ndims, dims), IcsErr_Ok);
    IcsClose(ip);
    ASSERT_EQ(ndims, 5);
    // The axes stay even where one entry is left: one channel, 4 x 2 pixels, three planes, one
    // round.
    EXPECT_EQ(std::vector<std::size_t>(dims, dims + 5), (std::vector<std::size_t>{1, 4, 2, 3, 1}));

    const std::string data = ReadFileText(SandboxDir() + "/export/copy.ids");
    ASSERT_EQ(data.size(), 3u * 4 * 2 * 2);
    // Runs through the file without gaps: with one channel and one round, samples follow each
    // other by plane, row and column.
    std::size_t at = 0;
    for (int z = 1; z <= 3; ++z) {
        const auto frame = MakeFrame(2, z, 2);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 5; ++x, at += 2) {
                // Samples are stored low byte first, and the bytes are made unsigned before
                // joining so that values from 128 up do not turn negative.
                const auto stored = static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                                               static_cast<unsigned char>(data[at + 1]) << 8);
                ASSERT_EQ(stored, frame[y * kWidth + x] >> 4) << z << " " << x << " " << y;
            }
    }

    // Cancelled by the owner before the first plane.
    owner.state = 2;
    // Uses a new name, because copy.ics exists by now and would be refused for that reason
    // instead.
    EXPECT_EQ(ics.ExportPoint(2, 1, 1, mask, rounds, false, false, SandboxDir() + "/export/cancel.ics"), 2);
}

TEST(IcsImageFile, ExportToAnExistingTargetWritesNothing)
{
    CExperimentDoc doc;
    BuildDoc(doc, "taken", 1, {0});
    {
        CIcsImageFile ics(&doc);
        WriteAll(ics, 1, 1);
    }
    const std::string folder = SandboxDir() + "/taken/";
    for (const char* existing : {".ids", ".ics"}) {
        SCOPED_TRACE(existing);
        // The third character tells ".ids" from ".ics". Each case gets its own base name, so a
        // file from one cannot affect the other.
        const std::string base = folder + "target" + (existing[2] == 'd' ? "A" : "B");
        tevok::test::WriteFileText(base + existing, "mine");
        CIcsImageFile ics(&doc);
        EXPECT_EQ(ics.ExportPoint(1, 1, 1, nullptr, {}, false, false, base + ".ics"), 1);
        EXPECT_EQ(ReadFileText(base + existing), "mine");
        // The missing half of the pair must not appear either, so both names have to be checked
        // before anything is created.
        EXPECT_FALSE(tevok::test::FileExists(base + (existing[2] == 'd' ? ".ics" : ".ids")));
    }
}

TEST(IcsImageFile, ALoneHeaderRebuildsItsExperiment)
{
    CExperimentDoc source;
    BuildDoc(source, "lone", 2, {100, 110, 120});
    // Changed before writing, so that the values can reach the imported document only through the
    // header.
    source.filterSettings.name[1] = "GFP";
    source.filterSettings.ex[1] = 488;
    source.filterSettings.ba[1] = 510;
    {
        CIcsImageFile ics(&source);
        WriteAll(ics, 2, 3);
    }
    CExperimentDoc doc;
    CIcsImageFile importer(&doc);
    ASSERT_EQ(importer.ImportExperiment(SetPath("lone", ".ics")), 1);
    EXPECT_EQ(doc.info.experimenter, "Ann");
    EXPECT_EQ(doc.info.cell, "HeLa");
    // The new document is placed next to the header. That is why the image name below has no
    // folder part, although the source stored one.
    EXPECT_EQ(doc.info.filePath, SetPath("lone", ".cex"));
    EXPECT_EQ(doc.filterSettings.name[1], "GFP");
    EXPECT_EQ(doc.filterSettings.ex[1], 488);
    EXPECT_EQ(doc.filterSettings.ba[1], 510);
    auto lists = doc.Lists();
    ASSERT_EQ(lists->rounds.GetSize(), 2);
    ASSERT_EQ(lists->timeLapseSettings.GetSize(), 1);
    EXPECT_EQ(lists->timeLapseSettings[0].interval, 5);
    const auto& images = lists->rounds[1].points[0].images;
    ASSERT_EQ(images.GetSize(), 2);
    EXPECT_EQ(images[1].condition.filter, 2);
    EXPECT_EQ(images[1].condition.width, kWidth);
    EXPECT_EQ(images[1].filename, "lone_1_20");
    ASSERT_EQ(images[1].condition.zStack.GetSize(), 3);
    // The header keeps Z relative to the registration plane, so the spacing is compared and not
    // the original 100 to 120.
    EXPECT_EQ(images[1].condition.zStack[2].zstack - images[1].condition.zStack[0].zstack, 20);
    // The registration plane is the one at offset 0, the second of three.
    EXPECT_EQ(images[1].condition.zstack_registration, 1);
    EXPECT_EQ(lists->points.GetSize(), 1);
}

TEST(IcsImageFile, ImportRefusesSizesTheDataCannotHold)
{
    CExperimentDoc source;
    BuildDoc(source, "sizes", 2, {100, 110, 120});
    {
        CIcsImageFile ics(&source);
        WriteAll(ics, 2, 3);
    }
    const std::string header = ReadFileText(SetPath("sizes", ".ics"));
    // The fields are bits, channels, x, y, z and rounds. They call for 2 * 8 * 4 * 3 * 2 samples
    // of 2 bytes, 768 bytes, which is what the data file holds.
    const std::string sizes = "layout\tsizes\t16\t2\t8\t4\t3\t2\n";
    // The replacement below needs a valid position; with npos it would throw.
    ASSERT_NE(header.find(sizes), std::string::npos);
    const char* cases[] = {
        "layout\tsizes\t16\t4\t8\t4\t3\t2\n", // four channels
        "layout\tsizes\t16\t2\t8\t4\t3\t4\n", // two rounds more than the data holds (one may be cut short)
        "layout\tsizes\t16\t2\t8\t4\t3\t2000000000\n", // rounds beyond any run
        "layout\tsizes\t16\t3\t16384\t16384\t1000\t1000000\n", // a product beyond 32 bits
        "layout\tsizes\t16\t2\t0\t4\t3\t2\n", // no pixel
    };
    for (const char* lie : cases) {
        SCOPED_TRACE(lie);
        // Each case starts from the original header, so only one sizes line is wrong at a time.
        std::string text = header;
        text.replace(text.find(sizes), sizes.size(), lie);
        tevok::test::WriteFileText(SetPath("sizes", ".ics"), text);
        CExperimentDoc doc;
        CIcsImageFile importer(&doc);
        EXPECT_EQ(importer.ImportExperiment(SetPath("sizes", ".ics")), 0);
        auto lists = doc.Lists();
        // A refused import must leave nothing half built in the lists.
        EXPECT_TRUE(lists->rounds.IsEmpty());
        EXPECT_TRUE(lists->points.IsEmpty());
    }
}

TEST(IcsImageFile, AZeroIntervalLeavesOutTheScaleLinesAndKeepsTheOrigins)
{
    CExperimentDoc doc;
    BuildDoc(doc, "still", 1, {0}, 0);
    {
        auto lists = doc.Lists();
        lists->rounds[0].points[0].pointX = 1000;
    }
    CIcsImageFile ics(&doc);
    WriteAll(ics, 1, 1);
    const std::string header = ReadFileText(SetPath("still", ".ics"));
    // The scale and units lines are expected to disappear together when the interval is 0.
    EXPECT_EQ(header.find("parameter\tscale"), std::string::npos);
    EXPECT_EQ(header.find("parameter\tunits"), std::string::npos);
    char origin[64];
    // The first two zeros are bits and channel, and the third value is the point's x converted to
    // microns. The header must contain it although the scale is gone.
    std::snprintf(origin, sizeof origin, "parameter\torigin\t0.000000\t0.000000\t%f\t", PulsesToMicronsXY(1000));
    EXPECT_NE(header.find(origin), std::string::npos) << header;
}

namespace {

std::vector<std::string> HistoryValues(const std::string& text, const std::string& key)
{
    std::vector<std::string> values;
    // The closing tab makes the key match as a whole, so a longer key that begins with the same
    // letters is not taken.
    const std::string prefix = "history\t" + key + "\t";
    for (const auto& line : Lines(text))
        if (line.rfind(prefix, 0) == 0)
            values.push_back(line.substr(prefix.size()));
    // Values keep their inner tabs and the order they have in the file.
    return values;
}

} // namespace

TEST(IcsImageFile, SegmentsFollowTheSettingBlocksAndConditionChanges)
{
    struct Case {
        const char* name;
        int changeFrom; // first round with a longer exposure; 0: none
        std::vector<std::string> segments;
    };
    // A segment reads number, first round, last round, interval. In the second case the exposure
    // changes at round 6 and splits the first block, while round 11 starts a new segment because
    // its block does.
    const Case cases[] = {
        {"blocks", 0, {"1\t1\t10\t5", "2\t11\t15\t7"}},
        {"change", 6, {"1\t1\t5\t5", "2\t6\t10\t5", "3\t11\t15\t7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        BuildDoc(doc, c.name, 15, {0}, 5);
        {
            auto lists = doc.Lists();
            // BuildDoc made a single block of 15 rounds. It is cut to 10 and a block of 5 is
            // added, so the blocks still cover the 15 rounds.
            lists->timeLapseSettings[0].rounds = 10;
            CTimeLapseSetting second;
            second.rounds = 5;
            second.interval = 7;
            lists->timeLapseSettings.Add(second);
            // With changeFrom at 0 the loop does not run. Otherwise r is a round number, hence the
            // index r - 1.
            for (int r = c.changeFrom; c.changeFrom && r <= 15; ++r)
                for (int i = 0; i < 2; ++i)
                    lists->rounds[r - 1].points[0].images[i].condition.expTime = 20;
        }
        CIcsImageFile ics(&doc);
        // Headers are written from the document alone; no plane has been stored in this test.
        ASSERT_EQ(ics.WriteHeaders(15, 1, 1), 1);
        const std::string text = ReadFileText(SetPath(c.name, ".ics"));
        EXPECT_EQ(HistoryValues(text, "time-laps-setting"), c.segments);
        // Each segment has one settings line per channel, so the second case expects 2 * 3 = 6.
        EXPECT_EQ(HistoryValues(text, "ob-Settings").size(), 2 * c.segments.size());
    }
}

TEST(IcsImageFile, ARoundSelectionNumbersTheWrittenRoundsFromOne)
{
    CExperimentDoc doc;
    BuildDoc(doc, "select", 4, {0}, 5);
    {
        auto lists = doc.Lists();
        CMarkInfo mark;
        mark.round = 3;
        lists->marks.Add(mark);
        mark.round = 4;
        lists->marks.Add(mark);
    }
    CIcsImageFile ics(&doc);
    // WriteHeader takes neither the round nor the point as an argument, so both are set on the
    // object first.
    ics.round = 4;
    ics.point = 1;
    const std::string target = SandboxDir() + "/select/picked.ics";
    // The list selects rounds 2 and 4, so the header announces two rounds. Without a mask both
    // channels are kept.
    ASSERT_EQ(ics.WriteHeader(1, nullptr, {0, 1, 0, 1}, false, false, target), 1);
    const std::string text = ReadFileText(target);
    EXPECT_NE(text.find("layout\tsizes\t16\t2\t8\t4\t2\n"), std::string::npos) << text;
    // Round 2 becomes number 1 at time 5 and round 4 becomes number 2 at time 15: the numbers
    // change, the times do not.
    EXPECT_EQ(HistoryValues(text, "photo-Time"), (std::vector<std::string>{"1\t5\t5", "2\t15\t15"}));
    // The mark on round 3 goes with its round, and the one on round 4 moves to the new number 2.
    EXPECT_EQ(HistoryValues(text, "round-Mark"), (std::vector<std::string>{"2"}));
}
