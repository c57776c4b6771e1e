// Cost of writing one 1600 x 1200 camera plane into an image set, next to a raw write of the same
// bytes into a file; a run writes one such plane per channel, Z plane and point every round. Run by
// hand: build/bin/IcsBench.
#include "ExperimentDoc.h"
#include "IcsImageFile.h"

#include "ui/DialogService.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

std::string BenchFolder()
{
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tevok-ics-bench/";
    std::filesystem::create_directories(folder + "set");
    return folder;
}

// One round of one point: objective 1, one channel, one Z plane.
void BuildDoc(CExperimentDoc& doc)
{
    doc.info.filePath = BenchFolder() + "set.cex";
    doc.timeTimelapseStart = 1700000000;
    auto lists = doc.Lists();
    CTimeLapseSetting block;
    block.rounds = 1;
    block.interval = 60;
    lists->timeLapseSettings.Add(block);
    lists->points.Add(CPointInfo());
    CRoundImage image;
    image.condition.objective = 1;
    image.condition.filter = 1;
    image.condition.width = kWidth;
    image.condition.height = kHeight;
    image.condition.zStack.Add(CZStackEntry(2500));
    image.filename = "set\\set_1_20";
    image.time = doc.timeTimelapseStart;
    CRoundPoint rp;
    rp.images.Add(image);
    CRoundInfo round;
    round.points.Add(rp);
    lists->rounds.Add(round);
}

CIcsImageFile::Frame MakeFrame()
{
    CIcsImageFile::Frame frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>((i * 37) & 0xFFF0);
    return frame;
}

void BM_WritePlaneIntoSet(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    CExperimentDoc doc;
    BuildDoc(doc);
    CIcsImageFile ics(&doc);
    ics.GetBufferSlot(1, 1) = MakeFrame();
    if (ics.WriteHeaders(1, 1, 0) != 1)
        state.SkipWithError("header write failed");
    for (auto _ : state)
        if (ics.WriteData(1, 1, 1, 0) != 1)
            state.SkipWithError("plane write failed");
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

// The same bytes, opened, written at the plane's offset and closed as the set's write does.
void BM_RawWriteOfThePlane(benchmark::State& state)
{
    const std::string path = BenchFolder() + "raw.ids";
    const auto frame = MakeFrame();
    const std::size_t bytes = frame.size() * sizeof(frame[0]);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::pwrite(fd, frame.data(), bytes, 0) != static_cast<ssize_t>(bytes))
            state.SkipWithError("raw write failed");
        if (fd >= 0)
            ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

} // namespace

BENCHMARK(BM_RawWriteOfThePlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePlaneIntoSet)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
