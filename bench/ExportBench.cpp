// The export of a whole experiment, run by hand (build/bin/ExportBench): 99 points x 100 rounds of
// Ph frames (frame size a parameter, reported) exported with ExportImage to 8-bit TIFF and to PNG,
// and as one movie per point. Reported: files per second and bytes per second, and the export's
// bytes per second as a ratio to a raw write of the same bytes into as many files of the same sizes.
// The experiment is built once per frame size in a private sandbox, removed at the end.
#include "ImageWriters.h"
#include "MovieWriters.h"

#include "ComRegistration.h"
#include "RecordingServices.h"
#include "TestSandbox.h"

#include "com/Com.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The trailing count of the whole bench: 99 points times 100 rounds give 9900 images, or 99 movies
// of 100 frames. Code that indexes the document's lists counts from 0, while the calls that write
// or export a round count points and rounds from 1.
constexpr int kPoints = 99;
constexpr int kRounds = 100;

// Ends in a slash, since callers append file and folder names directly; 64 by 48 gives
// ".../export-bench/64x48/". One folder per frame size keeps the sets of different sizes apart.
std::string BenchFolder(int width, int height)
{
    return tevok::test::SandboxDir() + "/export-bench/" + std::to_string(width) + "x" + std::to_string(height) + "/";
}

// 99 points of Ph on objective 1, 100 rounds of frames in real image sets.
class BenchExperiment {
public:
    // Builds the document's lists first and then writes the pixels through them, so every image
    // file the lists name gets its planes. A failed write does not throw: it clears m_ok, which
    // ends both loops, and the benchmarks must ask Ok() before they export.
    BenchExperiment(int width, int height) : m_width(width), m_height(height)
    {
        const std::string folder = BenchFolder(width, height);
        // Clears leftovers of an earlier run, then makes the two folders: "set" takes the image
        // sets that the rounds name, "out" the exported files.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "set");
        std::filesystem::create_directories(folder + "out");
        doc.info.filePath = folder + "set.cex";
        {
            // The handle to the lists lives only in this block, so it is gone before the image
            // file object below starts working on the same document.
            auto lists = doc.Lists();
            for (int p = 0; p < kPoints; ++p) {
                CPointInfo info;
                // Each point has one condition with one Z entry and one tone, so a round of a
                // point is exactly one plane. The tone's window of 10 to 200 gives the exports a
                // real tone mapping to work through.
                info.selected = 1;
                CObCondition c;
                c.objective = 1;
                c.filter = 1;
                c.width = width;
                c.height = height;
                c.zStack.Add(CZStackEntry(0));
                info.conditions.Add(c);
                TransformParam tone;
                tone.Histogram = 1;
                tone.HistogramLow = 10;
                tone.HistogramHigh = 200;
                info.tones.Add(tone);
                info.mixTones.Add(TransformParam());
                lists->points.Add(info);
            }
            for (int r = 0; r < kRounds; ++r) {
                CRoundInfo round;
                round.roundStartTime = r * 60;
                for (int p = 0; p < kPoints; ++p) {
                    CRoundImage image;
                    image.condition = lists->points[p].conditions[0];
                    // One file name per point, the same in all rounds: p = 0 gives "set\set_1_20",
                    // and its 100 rounds share that set.
                    image.filename = "set\\set_" + std::to_string(p + 1) + "_20";
                    CRoundPoint rp;
                    rp.images.Add(image);
                    round.points.Add(rp);
                }
                lists->rounds.Add(round);
            }
        }
        CIcsImageFile ics(&doc);
        CIcsImageFile::Frame frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Point by point within each round, with both numbers from 1 to match WriteRound, which
        // reports success as 1.
        for (int r = 1; r <= kRounds && m_ok; ++r)
            for (int p = 1; p <= kPoints && m_ok; ++p) {
                // A 12-bit ramp moved to the top of a 16-bit word. For i = 0, r = 1, p = 1 it is
                // (101 + 1) << 4 = 1632, and the largest value is 4095 << 4 = 65520. The round and
                // point shift the ramp, so neighbouring frames differ. Because 37 is odd, the 3072
                // pixels of a 64 by 48 frame all have different values.
                for (std::size_t i = 0; i < frame.size(); ++i)
                    frame[i] =
                        static_cast<std::uint16_t>(((i * 37 + static_cast<std::size_t>(r * 101 + p)) & 0xFFF) << 4);
                // The slot takes a copy, so the one frame buffer can be refilled for the next
                // plane.
                ics.GetBufferSlot(1, 1) = frame;
                m_ok = ics.WriteRound(r, p, 1, 0) == 1;
            }
    }

    bool Ok() const { return m_ok; }
    std::string Out() const { return BenchFolder(m_width, m_height) + "out/"; }

    // The benchmarks hand out the address of this document through their services, so the
    // experiment must outlive them; the map in Experiment() sees to that.
    CExperimentDoc doc;

private:
    int m_width;
    int m_height;
    bool m_ok = true;
};

// Builds the experiment of a frame size on first use and returns the same one afterwards, so TIFF,
// PNG and movies of one size share one costly build. A build that failed is kept too, and each
// later benchmark of that size skips on Ok().
BenchExperiment& Experiment(int width, int height)
{
    static std::map<std::pair<int, int>, std::unique_ptr<BenchExperiment>> sets;
    auto& set = sets[{width, height}];
    if (!set)
        set = std::make_unique<BenchExperiment>(width, height);
    return *set;
}

// Seconds to write files of these sizes, each opened, written and closed, into a folder.
double RawWriteSeconds(const std::string& folder, const std::vector<std::uintmax_t>& sizes)
{
    // One buffer as long as the largest file serves all writes, each taking the first sizes[i]
    // bytes of it, so no allocation falls into the timed part.
    std::uintmax_t largest = 0;
    for (const std::uintmax_t s : sizes)
        largest = std::max(largest, s);
    const std::vector<char> bytes(static_cast<std::size_t>(largest), '\x5a');
    std::filesystem::create_directories(folder);
    // The clock starts after the folder is made and stops before it is removed, leaving only open,
    // write and close per file.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = folder + std::to_string(i) + ".raw";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return 0;
        // A file goes out in a single write, and a short one counts as failure. Failure returns 0
        // seconds, which Report shows as 0 in both raw counters.
        const bool whole =
            ::write(fd, bytes.data(), static_cast<std::size_t>(sizes[i])) == static_cast<ssize_t>(sizes[i]);
        ::close(fd);
        if (!whole)
            return 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove_all(folder);
    return seconds;
}

// Must run while the output folder still exists: the raw files go into a subfolder of it, and so
// onto the same disk as the export.
void Report(benchmark::State& state, const std::vector<std::uintmax_t>& sizes, double exportSeconds,
            const std::string& folder)
{
    std::uintmax_t bytes = 0;
    for (const std::uintmax_t s : sizes)
        bytes += s;
    const double raw = RawWriteSeconds(folder + "raw/", sizes);
    state.counters["width"] = static_cast<double>(state.range(0));
    state.counters["height"] = static_cast<double>(state.range(1));
    state.counters["files"] = static_cast<double>(sizes.size());
    state.counters["files_per_s"] = exportSeconds > 0 ? static_cast<double>(sizes.size()) / exportSeconds : 0;
    state.counters["bytes_per_s"] = exportSeconds > 0 ? static_cast<double>(bytes) / exportSeconds : 0;
    state.counters["raw_bytes_per_s"] = raw > 0 ? static_cast<double>(bytes) / raw : 0;
    // The export's bytes per second over the raw write's: 1 would mean exporting costs no more than
    // writing the bytes.
    state.counters["vs_raw_write"] = exportSeconds > 0 ? raw / exportSeconds : 0;
}

// range(0) x range(1): frame size; range(2): the image kit's format.
void BM_ExportImages(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    BenchExperiment& set = Experiment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!set.Ok()) {
        state.SkipWithError("the experiment could not be built");
        return;
    }
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &set.doc;
    ImageWriters writers(services);
    const int format = static_cast<int>(state.range(2));
    // Anything but PNG is named as TIFF, so a further format in the arguments needs its own
    // extension here.
    const std::string extension = format == CXIMAGE_FORMAT_PNG ? ".png" : ".tif";
    std::vector<std::uintmax_t> sizes;
    double seconds = 0;
    for (auto _ : state) {
        // Sizes and seconds are replaced in each pass, so the report describes the last one.
        sizes.clear();
        services.Clear();
        const auto start = Clock::now();
        for (int p = 1; p <= kPoints; ++p)
            for (int r = 1; r <= kRounds; ++r) {
                const std::string path = set.Out() + std::to_string(p) + "_" + std::to_string(r) + extension;
                // The round comes before the point in this call, unlike in the file name, and 0
                // means success.
                if (writers.ExportImage(path, format, 8, r, p, 0, 1, 1, true, false, false, false) != 0) {
                    state.SkipWithError("an export failed");
                    return;
                }
            }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Sizes are read after the clock has stopped, so looking up 9900 files does not count as
        // export time.
        for (int p = 1; p <= kPoints; ++p)
            for (int r = 1; r <= kRounds; ++r)
                sizes.push_back(
                    std::filesystem::file_size(set.Out() + std::to_string(p) + "_" + std::to_string(r) + extension));
    }
    Report(state, sizes, seconds, set.Out());
    // The experiment stays cached for the next format, so its output folder is emptied but put
    // back.
    std::filesystem::remove_all(set.Out());
    std::filesystem::create_directories(set.Out());
}

void BM_ExportMovies(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    BenchExperiment& set = Experiment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!set.Ok()) {
        state.SkipWithError("the experiment could not be built");
        return;
    }
    tevok::test::ScopedModuleRegistration module(TEVOK_AVI_MODULE);
    // CoInitialize is tried only after the registration succeeded, so the early return never
    // leaves COM initialised.
    if (module.Result() != S_OK || FAILED(CoInitialize(nullptr))) {
        state.SkipWithError("the movie writer could not be registered");
        return;
    }
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &set.doc;
    MovieWriters movies(services);
    std::vector<std::uintmax_t> sizes;
    double seconds = 0;
    for (auto _ : state) {
        sizes.clear();
        services.Clear();
        const auto start = Clock::now();
        for (int p = 1; p <= kPoints; ++p) {
            AviExportRequest r;
            r.path = set.Out() + std::to_string(p) + ".avi";
            r.point = p;
            // One flag per round, all set, so each movie takes in all 100 rounds.
            r.flags.assign(kRounds, 1);
            r.applyTone = true;
            r.pointName = std::to_string(p);
            if (movies.ExportAvi(r) != 0) {
                state.SkipWithError("a movie failed");
                break;
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (int p = 1; p <= kPoints; ++p)
            sizes.push_back(std::filesystem::file_size(set.Out() + std::to_string(p) + ".avi"));
    }
    CoUninitialize();
    Report(state, sizes, seconds, set.Out());
    std::filesystem::remove_all(set.Out());
    std::filesystem::create_directories(set.Out());
}

} // namespace

// Frame sizes: the test fixture's and a quarter of a 640 x 480 frame; add {1600, 1200} by hand for
// full frames (about 38 GB of image sets).
BENCHMARK(BM_ExportImages)
    ->Args({64, 48, CXIMAGE_FORMAT_TIF})
    ->Args({64, 48, CXIMAGE_FORMAT_PNG})
    ->Args({320, 240, CXIMAGE_FORMAT_TIF})
    ->Args({320, 240, CXIMAGE_FORMAT_PNG})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// One iteration already writes 99 movies, so the library must not choose a higher count.
BENCHMARK(BM_ExportMovies)->Args({64, 48})->Args({320, 240})->Iterations(1)->Unit(benchmark::kMillisecond);

// The sandbox comes first because the experiment folders are placed inside it, and it is left only
// after the last benchmark has finished with them.
int main(int argc, char** argv)
{
    // A private registry for the movie writer's registration, and the image sets in the sandbox.
    tevok::test::EnterSandbox();
    ui::test::StartToolkit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tevok::test::LeaveSandbox();
    return 0;
}
