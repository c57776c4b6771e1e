// Cost of rewriting and reading the experiment file as a run grows: 99 points x 3 channels,
// the file rewritten after every round (and its copy in the experiment's image folder). Run by hand: build/bin/ModelBench.
#include "ExperimentDoc.h"
#include "XmlFileReader.h"

#include "ui/DialogService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string BenchFolder()
{
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tevok-model-bench/";
    std::filesystem::create_directories(folder);
    return folder;
}

std::unique_ptr<CExperimentDoc> RunDocument(int roundCount)
{
    auto doc = std::make_unique<CExperimentDoc>();
    doc->info.filePath = BenchFolder() + "run.cex";
    // The folder of the image sets, which a real run has: a save with rounds writes its copy there.
    std::filesystem::create_directories(BenchFolder() + "run");
    {
        auto lists = doc->Lists();
        for (int p = 0; p < 99; ++p) {
            CPointInfo point;
            point.pointX = 100 + p * 60;
            point.pointY = 3000;
            point.pointZ = 2500;
            for (int channel = 1; channel <= 3; ++channel) {
                CObCondition c;
                c.objective = 2;
                c.filter = channel;
                c.expTime = 20;
                c.detailedTime = 750;
                c.pointZ = 2500;
                c.zStack.Add(CZStackEntry(2500));
                point.conditions.Add(c);
                point.tones.Add(TransformParam());
                point.mixTones.Add(TransformParam());
            }
            lists->points.Add(point);
        }
        CRoundInfo round;
        for (int p = 0; p < 99; ++p) {
            CRoundPoint rp;
            rp.pointX = lists->points[p].pointX;
            rp.pointY = lists->points[p].pointY;
            rp.pointZ = lists->points[p].pointZ;
            for (const CObCondition& c : lists->points[p].conditions) {
                CRoundImage image;
                image.condition = c;
                image.filename = doc->GetImageBaseName(p + 1, c);
                rp.images.Add(image);
            }
            round.points.Add(rp);
        }
        for (int r = 0; r < roundCount; ++r) {
            round.roundStartTime = r * 600;
            round.roundScheduleTime = r * 600;
            lists->rounds.Add(round);
        }
    }
    return doc;
}

// One round-write of a run: the last round is new to the save (it changes before every save, as
// a freshly appended round would), every earlier round was saved before. lock_ms is the time the
// save holds the document lock, which the interface thread waits on.
void BM_SaveExperimentAfterRound(benchmark::State& state)
{
    auto doc = RunDocument(static_cast<int>(state.range(0)));
    const std::string path = doc->info.filePath;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lockedAt;
    double lockedMs = 0;
    doc->SetSaveHookForTest([&](CExperimentDoc::SaveStage stage) {
        if (stage == CExperimentDoc::SaveStage::Locked)
            lockedAt = Clock::now();
        else
            lockedMs += std::chrono::duration<double, std::milli>(Clock::now() - lockedAt).count();
    });
    if (!doc->SaveExperiment(path, 1))
        state.SkipWithError("save failed");
    lockedMs = 0;
    for (auto _ : state) {
        {
            auto lists = doc->Lists();
            lists->rounds[lists->rounds.GetSize() - 1].roundStartTime += 1;
        }
        if (!doc->SaveExperiment(path, 1))
            state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["lock_ms"] = benchmark::Counter(lockedMs, benchmark::Counter::kAvgIterations);
}

// The first save of a document whose rounds were never saved by it, as after opening a file.
void BM_SaveExperimentFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = RunDocument(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        if (!doc->SaveExperiment(doc->info.filePath, 1))
            state.SkipWithError("save failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// A file of many marks (one per round), read in full.
void BM_LoadMarks(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    const std::string path = BenchFolder() + "marks.cex";
    {
        CExperimentDoc doc;
        auto lists = doc.Lists();
        for (int r = 1; r <= state.range(0); ++r) {
            CMarkInfo mark;
            mark.round = r;
            mark.comment = "mark";
            lists->marks.Add(mark);
        }
        if (!doc.SaveExperiment(path, 0))
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        CExperimentDoc doc;
        if (!CXmlFileReader::LoadExperiment(path, doc, 1))
            state.SkipWithError("load failed");
    }
}

void BM_LoadExperiment(benchmark::State& state)
{
    ui::ScopedTestAnswerer quiet;
    const std::string path = BenchFolder() + "load.cex";
    {
        auto doc = RunDocument(static_cast<int>(state.range(0)));
        doc->SaveExperiment(path, 1);
    }
    for (auto _ : state) {
        CExperimentDoc doc;
        if (!CXmlFileReader::LoadExperiment(path, doc, 1))
            state.SkipWithError("load failed");
        auto lists = doc.Lists();
        benchmark::DoNotOptimize(lists->rounds.GetSize());
    }
}

} // namespace

BENCHMARK(BM_SaveExperimentAfterRound)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveExperimentAfterRound)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveExperimentFirst)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadExperiment)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadExperiment)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadMarks)->Arg(10000)->Arg(160000)->Arg(400000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
