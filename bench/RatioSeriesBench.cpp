// Cost of the ROI ratio series of one point (FL1 and FL2 means of a rectangle, one set read per
// round) next to a plain read of the same planes from the same ".ids" files. The argument is the
// number of rounds; each round holds one 1600 x 1200 plane per channel (7.68 MB a round). The
// default keeps the data set in $TMPDIR small; for the full 1000 rounds (about 7.7 GB of disk):
//   TEVOK_RATIO_ROUNDS=1000 build/bin/RatioSeriesBench
// The set is written once per run and removed at exit. Reads after the first are mostly served
// from the page cache unless the set is larger than memory.
#include "ExperimentDoc.h"
#include "IcsImageFile.h"

#include "ui/DialogService.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr std::size_t kPlaneBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
constexpr int kDefaultRounds = 50;
constexpr int kFl1 = 2;
constexpr int kFl2 = 3;

int RoundsArgument()
{
    const char* text = std::getenv("TEVOK_RATIO_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : kDefaultRounds;
}

std::string BenchFolder() { return std::filesystem::temp_directory_path().string() + "/tevok-ratio-bench/"; }

// One point on objective 1 with an FL1 and an FL2 image per round, its ROI the middle quarter
// of the frame, and the rounds' sets written to disk.
class Series {
public:
    explicit Series(int rounds) : m_rounds(rounds)
    {
        const std::string folder = BenchFolder();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "set");
        m_doc.info.filePath = folder + "set.cex";
        m_doc.timeTimelapseStart = 1700000000;
        {
            auto lists = m_doc.Lists();
            CTimeLapseSetting block;
            block.rounds = rounds;
            block.interval = 60;
            lists->timeLapseSettings.Add(block);
            CPointInfo point;
            CObROI roi;
            roi.left = kWidth / 4;
            roi.top = kHeight / 4;
            roi.right = kWidth * 3 / 4;
            roi.bottom = kHeight * 3 / 4;
            point.rois[0].Add(roi);
            point.currentRoi[0] = 0;
            lists->points.Add(point);
            for (int r = 0; r < rounds; ++r) {
                CRoundPoint rp;
                for (int ch : {kFl1, kFl2}) {
                    CRoundImage image;
                    image.condition.objective = 1;
                    image.condition.filter = ch;
                    image.condition.width = kWidth;
                    image.condition.height = kHeight;
                    image.condition.zStack.Add(CZStackEntry(2500));
                    image.filename = "set\\set_1_20";
                    image.time = m_doc.timeTimelapseStart + 60 * r;
                    rp.images.Add(image);
                }
                CRoundInfo round;
                round.points.Add(rp);
                lists->rounds.Add(round);
            }
        }
        CIcsImageFile ics(&m_doc);
        for (int ch : {kFl1, kFl2}) {
            CIcsImageFile::Frame frame(static_cast<std::size_t>(kWidth) * kHeight);
            for (std::size_t i = 0; i < frame.size(); ++i)
                frame[i] = static_cast<std::uint16_t>(((i * 37 + ch) & 0xFFF) << 4);
            ics.GetBufferSlot(1, ch) = std::move(frame);
        }
        for (int r = 1; r <= rounds && m_ok; ++r)
            m_ok = ics.WriteRound(r, 1, 1, 0) == 1;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".ids")
                m_idsPaths.push_back(entry.path().string());
    }
    ~Series() { std::filesystem::remove_all(BenchFolder()); }

    bool Ok() const { return m_ok && !m_idsPaths.empty(); }
    int Rounds() const { return m_rounds; }
    CExperimentDoc& Doc() { return m_doc; }
    const std::vector<std::string>& IdsPaths() const { return m_idsPaths; }

private:
    int m_rounds;
    bool m_ok = true;
    CExperimentDoc m_doc;
    std::vector<std::string> m_idsPaths;
};

std::unique_ptr<Series> g_series;

Series& SeriesOf(int rounds)
{
    if (!g_series || g_series->Rounds() != rounds) {
        g_series.reset();
        g_series = std::make_unique<Series>(rounds);
    }
    return *g_series;
}

void BM_RoiRatioSeries(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    const int rounds = static_cast<int>(state.range(0));
    Series& series = SeriesOf(rounds);
    if (!series.Ok()) {
        state.SkipWithError("writing the sets failed");
        return;
    }
    CExperimentDoc& doc = series.Doc();
    for (auto _ : state) {
        // A completed request is not repeated: forget it so every iteration reads all rounds.
        doc.lastRatioRequest = CRatioRequest();
        if (doc.CalcRatioSeries(1, 1, 1, 1, nullptr) != rounds)
            state.SkipWithError("ratio series incomplete");
    }
    state.SetBytesProcessed(state.iterations() * rounds * 2 * static_cast<std::int64_t>(kPlaneBytes));
}

// The same bytes: every round's block (its planes lie next to each other in the ".ids") opened,
// read at its offset in one call and closed, one round after the other.
void BM_PlainReadOfThePlanes(benchmark::State& state)
{
    const int rounds = static_cast<int>(state.range(0));
    Series& series = SeriesOf(rounds);
    if (!series.Ok()) {
        state.SkipWithError("writing the sets failed");
        return;
    }
    const std::size_t blockBytes = 2 / series.IdsPaths().size() * kPlaneBytes;
    std::vector<char> buffer(blockBytes);
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& path : series.IdsPaths()) {
                const int fd = ::open(path.c_str(), O_RDONLY);
                const auto offset = static_cast<off_t>(r * blockBytes);
                if (fd < 0 || ::pread(fd, buffer.data(), blockBytes, offset) != static_cast<ssize_t>(blockBytes))
                    state.SkipWithError("plain read failed");
                if (fd >= 0)
                    ::close(fd);
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * rounds * 2 * static_cast<std::int64_t>(kPlaneBytes));
}

} // namespace

BENCHMARK(BM_PlainReadOfThePlanes)->Arg(RoundsArgument())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoiRatioSeries)->Arg(RoundsArgument())->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_series.reset();
    return 0;
}
