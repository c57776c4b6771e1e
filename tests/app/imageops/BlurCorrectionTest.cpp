/*
 * Checks the drift correction of an image series on generated frames whose true movement is known.
 * A Series produces the raw input, Prepare writes it to disk with a settings file and fills in the
 * job, and the engine then handles round 1 in Initialize and one further round in each
 * ProcessNext. The shifts found are compared with the drift, and the output file is compared pixel
 * by pixel with the input crop they imply. The last part repeats the matching in a slow, direct
 * form and expects the same shifts, correlations and kept segments as the engine gives.
 */
#include "BlurCorrection.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using tevok::test::SandboxDir;

namespace {

// Works in unsigned arithmetic, where overflow wraps and negative coordinates convert in a defined
// way, so drifted positions left of or above the origin give repeatable values too.
std::uint32_t Hash(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Smoothed noise: sharp enough to match to the pixel, smooth enough to survive block means.
int Texture(int x, int y, std::uint32_t seed = 1)
{
    int s = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            s += int(Hash(x + dx, y + dy, seed) & 0xFFF);
    // The mean of four 12-bit values, so the texture lies between 0 and 4095. Neighbouring pixels
    // share two of the four hashes, which is what makes it smooth.
    return s / 4;
}

// The right and bottom edges are outside, so the default rectangle with no size contains no pixel.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A series whose content moves by drift[r] (content at (x, y) of round 1 is at (x + dx, y + dy));
// each channel and plane is offset so that a frame taken from the wrong place shows.
struct Series {
    int width = 96, height = 72, channels = 1, planes = 1;
    // Offsets from round 1, not steps from the round before; index 0 is round 1.
    std::vector<std::pair<int, int>> drift;
    bool flat = false;
    int hiddenRound = -1; // round whose `hidden` area shows unrelated content
    Rect hidden;

    int Rounds() const { return int(drift.size()); }
    std::uint16_t Sample(int round, int plane, int channel, int x, int y) const
    {
        // Channels and planes are equal here too, so no position matches better than another.
        if (flat)
            return 500;
        // Content that moved by (dx, dy) is found by looking back by the same amount. The hidden
        // area uses another seed, so it has nothing in common with the series.
        const int texture = round == hiddenRound && hidden.Contains(x, y)
            ? Texture(x, y, 99)
            : Texture(x - drift[round].first, y - drift[round].second);
        // Fits into 16 bits: with 3 channels and 5 planes the largest value is 4095 + 2 x 5000 + 4
        // x 700 = 16895.
        return std::uint16_t(texture + 5000 * channel + 700 * plane);
    }
    // The raw layout of the input: rounds, then planes, rows and columns, with the channels
    // interleaved at each pixel and the low byte first. ExpectCrops walks the output in the same
    // order.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> out;
        for (int r = 0; r < Rounds(); ++r)
            for (int z = 0; z < planes; ++z)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < channels; ++c) {
                            const std::uint16_t v = Sample(r, z, c, x, y);
                            out.push_back(std::uint8_t(v));
                            out.push_back(std::uint8_t(v >> 8));
                        }
        return out;
    }
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the engine opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, which then fails the size check in
// ExpectCrops.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class BlurCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named after the running test keeps the files of different tests apart.
        m_dir = SandboxDir() + "/blur/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }

    // Settings lines of section BLUR_CORRECTION, e.g. "MAX_W=8".
    void Prepare(BlurCorrection& engine, const Series& s, const std::vector<std::string>& settings,
                 int referencePlane = 0)
    {
        // Settings that are not listed keep the engine's own defaults.
        std::string ini = "[BLUR_CORRECTION]\n";
        for (const std::string& line : settings)
            ini += line + "\n";
        tevok::test::WriteFileText(m_dir + "/blur.ini", ini);
        WriteBytes(m_dir + "/in.ids", s.Bytes());
        // An output left by the previous case could otherwise be taken for this one's.
        std::filesystem::remove(m_dir + "/out.ids");
        // Fills in the job without calling Initialize, so a test can still change fields in
        // between.
        BlurCorrectionJob& job = engine.Job();
        job.settingsPath = m_dir + "/blur.ini";
        job.inputPath = m_dir + "/in.ids";
        job.outputPath = m_dir + "/out.ids";
        job.channels = s.channels;
        job.planes = s.planes;
        job.referencePlane = referencePlane;
        job.rounds = s.Rounds();
        job.width = s.width;
        job.height = s.height;
    }

    // Runs every round; the shifts found, or an empty list when a call did not return what it should.
    std::vector<std::pair<int, int>> Run(BlurCorrection& engine)
    {
        std::vector<std::pair<int, int>> shifts;
        if (engine.Initialize() != 0)
            return {};
        // Initialize already handles round 1, so its shift is read before the first ProcessNext.
        shifts.emplace_back(engine.Result().shiftX, engine.Result().shiftY);
        for (int r = 1; r < engine.Job().rounds; ++r) {
            // Expects 1 while rounds remain and 0 for the last one. For 3 rounds the two calls
            // give 1 and then 0; anything else returns the empty list, which matches no expected
            // result.
            if (engine.ProcessNext() != (r + 1 < engine.Job().rounds ? 1 : 0))
                return {};
            shifts.emplace_back(engine.Result().shiftX, engine.Result().shiftY);
        }
        return shifts;
    }

    // Every output frame equals its input frame cropped at MAX_W plus the round's shift.
    void ExpectCrops(const Series& s, int maxW, const std::vector<std::pair<int, int>>& shifts)
    {
        // The margin is cut from both sides: with 96 x 72 and a MAX_W of 20 the output is 56 x 32.
        const int ow = s.width - 2 * maxW, oh = s.height - 2 * maxW;
        const std::vector<std::uint8_t> out = ReadBytes(m_dir + "/out.ids");
        ASSERT_EQ(out.size(), std::size_t(s.Rounds()) * s.planes * ow * oh * s.channels * 2);
        std::size_t i = 0;
        for (int r = 0; r < s.Rounds(); ++r)
            for (int z = 0; z < s.planes; ++z)
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x)
                        for (int c = 0; c < s.channels; ++c, i += 2) {
                            // Output pixel (0, 0) comes from (maxW + shiftX, maxW + shiftY) of the
                            // input, so a shift of up to maxW in either direction stays inside the
                            // frame.
                            const std::uint16_t want =
                                s.Sample(r, z, c, x + maxW + shifts[r].first, y + maxW + shifts[r].second);
                            const std::uint16_t got = std::uint16_t(out[i] | (out[i + 1] << 8));
                            if (want != got) {
                                ADD_FAILURE() << "round " << r << " plane " << z << " channel " << c << " at (" << x
                                              << ", " << y << "): " << got << " instead of " << want;
                                // Stops at the first wrong pixel, since one wrong shift would
                                // otherwise report nearly the whole file.
                                return;
                            }
                        }
    }

    std::string m_dir;
};

TEST_F(BlurCorrectionTest, FindsTheDriftAndCropsEveryFrame)
{
    struct Case {
        const char* name;
        Series series;
        int referencePlane;
        std::vector<std::string> settings;
        std::vector<std::pair<int, int>> shifts;
    };
    Series moving;
    moving.drift = {{0, 0}, {3, -2}, {4, -1}};
    Series identical;
    identical.drift = {{0, 0}, {0, 0}};
    Series stacked = moving;
    stacked.channels = 3;
    stacked.planes = 5;
    // The last drift turns back past the start, which shows whether shifts are kept relative to
    // round 1 and not added up wrongly.
    stacked.drift = {{0, 0}, {3, -2}, {4, -1}, {-2, 5}};
    Series flat = identical;
    flat.flat = true;
    // For flat frames each position scores the same, and a later one replaces the best only if it
    // is higher. The first position searched, 0, therefore wins, which is a shift of 0 - 20 = -20
    // on both axes.
    const Case cases[] = {
        {"identical rounds", identical, 0, {}, {{0, 0}, {0, 0}}},
        {"drift accumulates", moving, 0, {}, {{0, 0}, {3, -2}, {4, -1}}},
        {"3 channels x 5 planes, last plane matched", stacked, 4, {"MAX_W=12"}, {{0, 0}, {3, -2}, {4, -1}, {-2, 5}}},
        {"3 channels x 5 planes, smoothed, 2 x 2 segments",
         stacked,
         2,
         {"MAX_W=12", "G_SIGMA=1.0", "SEGMENT_NUM=2"},
         {{0, 0}, {3, -2}, {4, -1}, {-2, 5}}},
        {"flat frames: first position", flat, 0, {}, {{0, 0}, {-20, -20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlurCorrection engine;
        Prepare(engine, c.series, c.settings, c.referencePlane);
        EXPECT_EQ(Run(engine), c.shifts);
        // Read from the engine after the run, so cases without a MAX_W line use the default that
        // was really applied.
        const int maxW = engine.Settings().maxW;
        EXPECT_EQ(engine.Job().outputWidth, c.series.width - 2 * maxW);
        EXPECT_EQ(engine.Job().outputHeight, c.series.height - 2 * maxW);
        ExpectCrops(c.series, maxW, c.shifts);
        if (c.series.flat) {
            // The fixed value that stands for areas without contrast, where a correlation cannot
            // be computed.
            EXPECT_EQ(engine.Result().correlation, 0.00001);
        } else {
            // The reference is smoothed once more than the current image.
            EXPECT_GT(engine.Result().correlation, 0.9);
        }
        EXPECT_EQ(engine.ProcessNext(), -1) << "after the last round";
    }
}

// One segment shows unrelated content in the last round. It has to drop out of the match while the
// other 15 still find the right shift.
TEST_F(BlurCorrectionTest, LeavesOutASegmentHiddenInOneRound)
{
    Series s;
    s.width = 160;
    s.height = 120;
    s.drift = {{0, 0}, {2, 1}, {5, -3}};
    // Segment (row 1, column 2) of 35 x 25 pixels where round 3 shows it: at its place plus the crop.
    s.hiddenRound = 2;
    // The crop leaves 140 x 100 pixels, so 4 x 4 segments are 35 x 25 each. Column 2 starts at 70
    // + 10 = 80 and has moved by 5 to 85; row 1 starts at 25 + 10 = 35 and has moved by -3 to 32.
    s.hidden = {2 * 35 + 10 + 5, 1 * 25 + 10 - 3, 35, 25};
    BlurCorrection engine;
    Prepare(engine, s, {"MAX_W=10", "SEGMENT_NUM=4"});
    ASSERT_EQ(engine.Initialize(), 0);
    ASSERT_EQ(engine.ProcessNext(), 1);
    EXPECT_EQ(engine.Result().keptSegments, 16);
    ASSERT_EQ(engine.ProcessNext(), 0);
    EXPECT_EQ(engine.Result().keptSegments, 15);
    // Segments are stored row by row, so row 1, column 2 is index 6, the one the loop below skips.
    // A segment that is left out stores 0.
    EXPECT_EQ(engine.Result().segmentCorrelation[1 * 4 + 2], 0.0);
    for (int k = 0; k < 16; ++k) {
        if (k != 6) {
            EXPECT_GT(engine.Result().segmentCorrelation[k], 0.9) << "segment " << k;
        }
    }
    EXPECT_EQ(engine.Result().shiftX, 5);
    EXPECT_EQ(engine.Result().shiftY, -3);
    EXPECT_GT(engine.Result().correlation, 0.99) << "the hidden area is masked out";
}

// Each case breaks one thing in a job that is otherwise valid, and Initialize has to refuse it.
// ProcessNext must fail as well after such a refusal and on an engine that was never initialized.
TEST_F(BlurCorrectionTest, RefusesBadJobsSettingsAndShortInput)
{
    Series s;
    s.drift = {{0, 0}, {1, 1}};
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        // A plain function pointer is enough, because these lambdas capture nothing.
        void (*change)(BlurCorrectionJob&);
    };
    const auto none = [](BlurCorrectionJob&) {};
    // The input holds two frames of 96 x 72, so asking for 3 rounds or a width of 97 needs more
    // bytes than there are. A MAX_W of 36 uses up the height of 72 and leaves no row. The three
    // factors of 0x7fffffff make a product near 2 to the power 93, which a size check must not let
    // wrap round to a small number.
    const Case cases[] = {
        {"no channel", {}, [](BlurCorrectionJob& j) { j.channels = 0; }},
        {"4 channels", {}, [](BlurCorrectionJob& j) { j.channels = 4; }},
        {"no plane", {}, [](BlurCorrectionJob& j) { j.planes = 0; }},
        {"reference plane past the planes", {}, [](BlurCorrectionJob& j) { j.referencePlane = 1; }},
        {"one round", {}, [](BlurCorrectionJob& j) { j.rounds = 1; }},
        {"no width", {}, [](BlurCorrectionJob& j) { j.width = 0; }},
        {"negative height", {}, [](BlurCorrectionJob& j) { j.height = -72; }},
        {"no output path", {}, [](BlurCorrectionJob& j) { j.outputPath.clear(); }},
        {"missing input", {}, [](BlurCorrectionJob& j) { j.inputPath += ".missing"; }},
        {"input one frame short", {}, [](BlurCorrectionJob& j) { j.rounds = 3; }},
        {"frames wider than the file holds", {}, [](BlurCorrectionJob& j) { j.width = 97; }},
        {"frame count past 64 bits", {}, [](BlurCorrectionJob& j) { j.rounds = j.planes = j.width = 0x7fffffff; }},
        {"FAST_RATE 0", {"FAST_RATE=0"}, none},
        {"SEGMENT_NUM 0", {"SEGMENT_NUM=0"}, none},
        {"SEGMENT_NUM 17", {"SEGMENT_NUM=17"}, none},
        {"MAX_W 0", {"MAX_W=0"}, none},
        {"2 x MAX_W equals the height", {"MAX_W=36"}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlurCorrection engine;
        Prepare(engine, s, c.settings);
        // Applied after Prepare, so the file on disk still fits the valid job and only the changed
        // field is wrong.
        c.change(engine.Job());
        EXPECT_EQ(engine.Initialize(), -1);
        EXPECT_EQ(engine.ProcessNext(), -1);
    }
    BlurCorrection fresh;
    EXPECT_EQ(fresh.ProcessNext(), -1) << "before Initialize";
}

// The input is cut after the start, when the size check of Initialize has already passed, so the
// failure has to be noticed while reading.
TEST_F(BlurCorrectionTest, InputEndingEarlyFailsWithoutWritingOldPixels)
{
    Series s;
    s.planes = 2;
    s.drift = {{0, 0}, {1, 1}, {2, 2}};
    BlurCorrection engine;
    Prepare(engine, s, {});
    ASSERT_EQ(engine.Initialize(), 0);
    ASSERT_EQ(engine.ProcessNext(), 1);
    // One input plane is 96 x 72 x 2 = 13824 bytes. Cutting at five and a half planes leaves
    // rounds 1 and 2 and the first plane of round 3 whole, and half of the last plane.
    const std::size_t frame = std::size_t(s.width) * s.height * 2;
    const std::size_t outFrame = std::size_t(s.width - 40) * (s.height - 40) * 2;
    // Round 3 loses its second plane after the start.
    std::filesystem::resize_file(m_dir + "/in.ids", 5 * frame + frame / 2);
    EXPECT_EQ(engine.ProcessNext(), -1);
    // Two rounds of two planes plus one plane of round 3 make 5 x 3584 = 17920 bytes.
    EXPECT_EQ(std::filesystem::file_size(m_dir + "/out.ids"), 4 * outFrame + outFrame)
        << "the plane before the gap is written, nothing after it";
    EXPECT_EQ(engine.ProcessNext(), -1) << "a failed series stays failed";
}

// ---- A slow reference, straight from the rules of the match ----

struct RefImage {
    // Values are kept as doubles but stay whole numbers, because shrinking and smoothing both cut
    // off the fraction.
    int w = 0, h = 0;
    std::vector<double> p;
    double At(int x, int y) const { return p[std::size_t(y) * w + x]; }
};

// Averages b x b blocks. Columns and rows that do not fill a block at the right and bottom are
// dropped.
RefImage RefShrink(const RefImage& in, int b)
{
    RefImage out{in.w / b, in.h / b, {}};
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            long long s = 0;
            for (int dy = 0; dy < b; ++dy)
                for (int dx = 0; dx < b; ++dx)
                    s += (long long)in.At(x * b + dx, y * b + dy);
            // Whole-number division on purpose: a rounded or fractional mean would shift the
            // coarse correlations and could pick another block.
            out.p.push_back(double(s / (b * b)));
        }
    return out;
}

// No bounds check, so the caller has to keep the rectangle inside the image; a shift of at most
// maxW to either side does that.
RefImage RefCut(const RefImage& in, int x0, int y0, int w, int h)
{
    RefImage out{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.p.push_back(in.At(x0 + x, y0 + y));
    return out;
}

void RefSmooth(RefImage& img, double s)
{
    // The radius is cut to a whole number: 1.2 gives 3 and 0.6 gives 1.
    const int r = int(3.0 * s);
    std::vector<double> w;
    double total = 0;
    for (int ky = -r; ky <= r; ++ky)
        for (int kx = -r; kx <= r; ++kx) {
            w.push_back(std::exp(-(kx * kx + ky * ky) / (2.0 * s * s)) / (2.0 * std::numbers::pi * s * s));
            total += w.back();
        }
    // Reads from a copy, so pixels already smoothed do not feed into their neighbours.
    const RefImage src = img;
    // A border as wide as the radius keeps its raw values, because the kernel would reach outside
    // the image there.
    for (int y = r; y < img.h - r; ++y)
        for (int x = r; x < img.w - r; ++x) {
            double sum = 0;
            std::size_t k = 0;
            for (int ky = -r; ky <= r; ++ky)
                for (int kx = -r; kx <= r; ++kx)
                    sum += w[k++] * src.At(x + kx, y + ky);
            // Divided by the sum of the weights, which is not exactly 1 for a cut-off kernel, and
            // then truncated to a whole number.
            img.p[std::size_t(y) * img.w + x] = double((unsigned)(sum / total));
        }
}

// The normalized correlation of the template t with the image area at (x0, y0), from running sums
// over the pixels that the mask lets through. The result is 0.00001 when no pixel is left or one
// side has practically no variance.
double RefCorr(const RefImage& img, const RefImage& t, const std::vector<int>* mask, int x0, int y0)
{
    double n = 0, si = 0, st = 0, sii = 0, stt = 0, sit = 0;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            if (mask && !(*mask)[std::size_t(y) * t.w + x])
                continue;
            const double i = img.At(x0 + x, y0 + y), v = t.At(x, y);
            n += 1;
            si += i;
            st += v;
            sii += i * i;
            stt += v * v;
            sit += i * v;
        }
    if (n == 0)
        return 0.00001;
    const double mi = si / n, mt = st / n;
    const double vi = sii / n - mi * mi, vt = stt / n - mt * mt;
    // Written as a negated comparison so that a NaN also takes this way out instead of reaching
    // the square root.
    if (!(vi * vt > 1e-7))
        return 0.00001;
    return (sit / n - mi * mt) / std::sqrt(vi * vt);
}

struct RefBest {
    double value;
    int x = -1, y = -1;
};

void RefScan(const RefImage& img, const RefImage& t, const std::vector<int>* mask, int x0, int x1, int y0, int y1,
             RefBest& best)
{
    // Row by row with exclusive ends. Because only a higher value replaces the best, the first of
    // several equal positions stays, and the value the caller puts into `best` is the bar to beat.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Positions where the template would stick out are skipped, so callers may pass
            // generous ranges.
            if (x < 0 || y < 0 || x + t.w > img.w || y + t.h > img.h)
                continue;
            const double r = RefCorr(img, t, mask, x, y);
            if (r > best.value)
                best = {r, x, y};
        }
}

// Coarse over the given range, then within one block of the coarse best at full resolution.
bool RefSearch(const RefImage& img, const RefImage& t, const std::vector<int>* mask, int b, int xs, int xe, int ys,
               int ye, double fineStart, RefBest& best)
{
    const RefImage si = RefShrink(img, b), st = RefShrink(t, b);
    // The mask is shrunk by taking the top left pixel of each block, not by averaging.
    std::vector<int> sm;
    if (mask)
        for (int y = 0; y < st.h; ++y)
            for (int x = 0; x < st.w; ++x)
                sm.push_back((*mask)[std::size_t(y * b) * t.w + x * b]);
    // Starting from 0, a coarse position needs a positive correlation; if none has one, the search
    // fails. The 0.00001 of a flat area is just enough.
    RefBest coarse{0.0};
    RefScan(si, st, mask ? &sm : nullptr, std::max(xs, 0), std::min(xe, si.w), std::max(ys, 0), std::min(ye, si.h),
            coarse);
    if (coarse.x < 0)
        return false;
    best = {fineStart};
    // Goes from one block before the coarse position up to, but not including, one block after it.
    // With b = 3 and a coarse x of 4 the full-resolution x runs from 9 to 14.
    RefScan(img, t, mask, std::max(b * coarse.x - b, 0), std::min(b * coarse.x + b, img.w),
            std::max(b * coarse.y - b, 0), std::min(b * coarse.y + b, img.h), best);
    return best.x >= 0;
}

struct RefState {
    BlurSettings s;
    int width = 0, height = 0;
    // Room for the 16 x 16 segments that are the most SEGMENT_NUM allows. The values carry over to
    // the next round, as the shift does, so one RefState has to follow a series from its start.
    double segment[256] = {};
    int shiftX = 0, shiftY = 0, kept = 0;
    double correlation = 0;

    // `ref` is a copy, but `cur` is smoothed in place and the caller sees the result. When it
    // becomes the next reference it is smoothed a second time.
    bool Match(RefImage ref, RefImage& cur)
    {
        if (s.gSigma > 0.1) {
            RefSmooth(ref, s.gSigma);
            RefSmooth(cur, s.gSigma);
        }
        const int n = s.segmentNum, b = s.fastRate, mw = s.maxW;
        // Sides are rounded down. For 5 segments and a MAX_W of 7 they are 82 / 5 = 16 and 58 / 5
        // = 11, so 2 columns and 3 rows stay outside the grid.
        const int d = (width - 2 * mw) / n, f = (height - 2 * mw) / n;
        std::vector<int> mask(std::size_t(n * d) * (n * f), 1);
        kept = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The template is taken where the content lay in the previous round, which is why
                // the shift found later counts from round 1.
                const RefImage t = RefCut(ref, j * d + shiftX + mw, i * f + shiftY + mw, d, f);
                RefBest best;
                if (!RefSearch(cur, t, nullptr, b, j * d / b, (j * d + 2 * mw) / b, i * f / b, (i * f + 2 * mw) / b,
                               -1.0, best))
                    return false;
                // A segment stays unless its correlation fell by the threshold or more since the
                // last round. One that is left out stores 0, so it is compared with 0 next time
                // and can come back easily.
                if (segment[i * n + j] - best.value < s.crrThreshold) {
                    segment[i * n + j] = best.value;
                    ++kept;
                } else {
                    segment[i * n + j] = 0;
                    for (int y = i * f; y < (i + 1) * f; ++y)
                        for (int x = j * d; x < (j + 1) * d; ++x)
                            mask[std::size_t(y) * n * d + x] = 0;
                }
            }
        // Too few matching segments make the round fail before the shift is touched.
        if (kept < s.areaNum)
            return false;
        // Second stage: all segments together are matched as one template, with the rejected ones
        // masked out, and this alone sets the shift.
        const RefImage grid = RefCut(ref, shiftX + mw, shiftY + mw, n * d, n * f);
        // Exclusive limits for the coarse search in blocks. With blocks of 3, a MAX_W of 9 and 3
        // segments they are 32 - 26 = 6 and 24 - 18 = 6, so positions 0 to 5 are tried.
        const int sw = width / b - n * d / b, sh = height / b - n * f / b;
        RefBest best;
        if (!RefSearch(cur, grid, &mask, b, 0, sw, 0, sh, 0.0, best))
            return false;
        // The position found equals the margin when nothing has moved, so the margin is taken off.
        shiftX = best.x - mw;
        shiftY = best.y - mw;
        correlation = best.value;
        return true;
    }
};

TEST_F(BlurCorrectionTest, MatchesTheSlowReference)
{
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        std::vector<std::pair<int, int>> drift;
        // Counts from 0, so 2 hides the area in the third round; -1 hides nothing.
        int hiddenRound;
        Rect hidden;
    };
    const Case cases[] = {
        {"defaults", {}, {{0, 0}, {3, -2}, {4, -1}, {-6, 7}}, -1, {}},
        {"smoothed, 3 x 3 segments, blocks of 3, one hidden",
         {"MAX_W=9", "FAST_RATE=3", "SEGMENT_NUM=3", "G_SIGMA=1.2"},
         {{0, 0}, {2, 2}, {-1, 4}, {3, 3}},
         2,
         {40, 30, 26, 18}},
        {"no coarse blocks, 2 x 2 segments",
         {"MAX_W=6", "FAST_RATE=1", "SEGMENT_NUM=2", "CRR_THRESHOLD=0.05"},
         {{0, 0}, {-3, 1}, {-2, -4}},
         -1,
         {}},
        {"5 x 5 segments of uneven sides",
         {"MAX_W=7", "SEGMENT_NUM=5", "G_SIGMA=0.6", "AREA_NUM=20"},
         {{0, 0}, {1, -1}, {2, 0}},
         1,
         {10, 10, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Series s;
        s.drift = c.drift;
        s.hiddenRound = c.hiddenRound;
        s.hidden = c.hidden;
        BlurCorrection engine;
        Prepare(engine, s, c.settings);
        ASSERT_EQ(engine.Initialize(), 0);

        RefState ref;
        // Taken after Initialize, so both sides work with the same values, defaults included.
        ref.s = engine.Settings();
        ref.width = s.width;
        ref.height = s.height;
        // Plane 0 and channel 0 are enough, as these series have one of each.
        const auto frame = [&](int round) {
            RefImage img{s.width, s.height, {}};
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    img.p.push_back(s.Sample(round, 0, 0, x, y));
            return img;
        };
        RefImage kept = frame(0);
        for (int r = 1; r < s.Rounds(); ++r) {
            SCOPED_TRACE("round " + std::to_string(r + 1));
            RefImage cur = frame(r);
            const bool ok = ref.Match(kept, cur);
            // `cur` comes back smoothed from Match and is kept that way, matching the double
            // smoothing of the reference.
            kept = cur;
            const int got = engine.ProcessNext();
            // When the slow version finds no match, the engine must fail in the same round. The
            // series ends there, since neither side has a valid shift to go on from.
            if (!ok) {
                EXPECT_EQ(got, -1);
                break;
            }
            ASSERT_NE(got, -1);
            const BlurResult& res = engine.Result();
            EXPECT_EQ(res.shiftX, ref.shiftX);
            EXPECT_EQ(res.shiftY, ref.shiftY);
            // Allows just a few units in the last place, so the engine has to use the same sums
            // and rounding, not merely find the same shift.
            EXPECT_DOUBLE_EQ(res.correlation, ref.correlation);
            EXPECT_EQ(res.keptSegments, ref.kept);
            for (int k = 0; k < ref.s.segmentNum * ref.s.segmentNum; ++k)
                EXPECT_DOUBLE_EQ(res.segmentCorrelation[k], ref.segment[k]) << "segment " << k;
        }
    }
}

} // namespace
