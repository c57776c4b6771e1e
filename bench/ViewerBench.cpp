// The viewer's two hot paths, run by hand (build/bin/ViewerBench):
// - one 1600 x 1200 camera frame to the enlarged pane: the 8-bit conversion with the channel's tone
//   palette and the stretch into a memory DC, as a ratio to a memcpy of the frame;
// - the mark icon rebuild over 1000 rounds with 3000 user marks and 3000 stimulations;
// - "Calculate" over 1000 rounds from the press to the handled completion message, per round as a
//   ratio to a plain read of the same bytes, and the wait of a refresh's stop of a running series;
// - the display refresh paging through 1000 rounds of one point with Ph and FL1 (frame size a
//   parameter), per round, as a ratio to a plain read of the same bytes and as a share of
//   playback's 200 ms tick;
// - playback tick by tick over 1000 rounds of 1600 x 1200 frames (Channels view with Ph, FL1, FL2
//   and the ratio; Points view with four points), the frames made in memory by a frame source in
//   the reader's place (the set would take 7.7 GB): time per tick beside the 200 ms tick, ticks per
//   second, and as ratios to a memcpy of one frame and of the bytes a tick reads.
#include "AcquisitionServices.h"
#include "ImageViewerDlg.h"
#include "PaneComposition.h"
#include "ViewerFrameSource.h"
#include "ViewerPlayback.h"
#include "ViewerTimeStrip.h"

#include "model/ExperimentDoc.h"
#include "model/FilterSettings.h"
#include "model/TransformParam.h"
#include "res/ResourceTables.h"
#include "res/ViewerResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include "imaging/CxImage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::uint16_t> MakeFrame(int width, int height, int seed)
{
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(((i * 37 + static_cast<std::size_t>(seed) * 101) & 0xFFF) << 4);
    return frame;
}

// Seconds of one memcpy of `bytes`, the best of a few.
double MemcpySeconds(const void* source, std::size_t bytes)
{
    std::vector<char> target(bytes);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        std::memcpy(target.data(), source, bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

void BM_FrameToEnlargedPane(benchmark::State& state)
{
    constexpr int kWidth = 1600, kHeight = 1200;
    const auto frame = MakeFrame(kWidth, kHeight, 1);
    const pane_composition::Frame input{frame.data(), frame.size(), kWidth, kHeight};
    CFilterSettings filters;
    filters.color[1] = 2;
    TransformParam tone;
    tone.Histogram = 1;
    tone.HistogramLow = 20;
    tone.HistogramHigh = 200;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(636, 477, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    const double memcpySeconds = MemcpySeconds(frame.data(), frame.size() * 2);

    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto image = pane_composition::ChannelImage(input, &tone, 2, filters, true, 255);
        if (!image) {
            state.SkipWithError("conversion failed");
            break;
        }
        image->Draw2(dc.GetSafeHdc(), 0, 0, 636, 477, 0, 0, kWidth, kHeight);
        total += SecondsSince(start);
    }
    dc.SelectObject(old);
    if (state.iterations() > 0)
        state.counters["ratio_to_memcpy"] = total / static_cast<double>(state.iterations()) / memcpySeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 2);
}

// The conversion alone (high byte and tone palette), to tell it from the drawing above.
void BM_FrameConversionOnly(benchmark::State& state)
{
    constexpr int kWidth = 1600, kHeight = 1200;
    const auto frame = MakeFrame(kWidth, kHeight, 1);
    const pane_composition::Frame input{frame.data(), frame.size(), kWidth, kHeight};
    CFilterSettings filters;
    TransformParam tone;
    tone.Histogram = 1;
    tone.HistogramLow = 20;
    for (auto _ : state) {
        auto image = pane_composition::ChannelImage(input, &tone, 2, filters, true, 255);
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 2);
}

// A stand-in main window: mode 3, nothing else.
class BenchServices : public AcquisitionServices {
public:
    int GetMode() const override { return kModeAcquired; }
    CExperimentDoc* GetInProcessDocument() override { return nullptr; }
    CExperimentDoc* GetAcquiredDocument() override { return doc; }
    CExperimentDoc* GetLiveDocument() override { return nullptr; }
    CStatusMessageDlg* GetStatusWindow() override { return nullptr; }
    CImageViewerDlg* GetImageViewer() override { return nullptr; }
    LRESULT SendMainMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int GetSelectedPointIndex() override { return -1; }
    void LimitDisplayedPoints() override { }
    void ShowFocusGraph(int, int, int) override { }
    void AddCapturedImage(int, int, const std::uint16_t*, std::size_t) override { }
    TransformParam* GetCurrentTransformParam(int, int) override { return nullptr; }
    int GetCurrentWell() override { return 0; }
    BOOL IsLiveObservation() override { return FALSE; }
    BOOL IsOpenInProcessView(const std::string&) override { return FALSE; }
    BOOL IsOpenInAcquiredView(const std::string&) override { return FALSE; }
    void MoveToDishPosition(int, int, int, int, int) override { }
    void ChangeMode(int) override { }
    BOOL AppendColorBar(const CxImage&, CxImage*, COLORREF) override { return FALSE; }
    int GetChannelIndexValue(const CObCondition*, const CObCondition*, const CObCondition*, int) override { return 0; }
    CExperimentDoc* doc = nullptr;
};

constexpr int kRounds = 1000;

// One point with Ph and FL1 on objective 1 over kRounds rounds, written as a real image set.
bool BuildPagingSet(CExperimentDoc& doc, int width, int height, std::string& idsPath)
{
    const std::string name = "page" + std::to_string(width);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tevok-viewer-bench/";
    std::filesystem::remove_all(folder + name);
    std::filesystem::create_directories(folder + name);
    doc.info.filePath = folder + name + ".cex";
    {
        auto lists = doc.Lists();
        CPointInfo info;
        info.selected = 1;
        for (int ch = 1; ch <= 2; ++ch) {
            CObCondition c;
            c.objective = 1;
            c.filter = ch;
            c.width = width;
            c.height = height;
            c.zStack.Add(CZStackEntry(0));
            info.conditions.Add(c);
            info.tones.Add(TransformParam());
            info.mixTones.Add(TransformParam());
        }
        info.mixRound[0] = info.mixRound[1] = info.mixRound[2] = 1;
        lists->points.Add(info);
        CRoundPoint rp;
        for (int ch = 0; ch < 2; ++ch) {
            CRoundImage image;
            image.condition = info.conditions[ch];
            image.filename = name + "\\" + name + "_1_20";
            rp.images.Add(image);
        }
        CRoundInfo round;
        round.points.Add(rp);
        for (int r = 0; r < kRounds; ++r)
            lists->rounds.Add(round);
    }
    CIcsImageFile ics(&doc);
    for (int r = 1; r <= kRounds; ++r) {
        ics.GetBufferSlot(1, 1) = MakeFrame(width, height, r);
        ics.GetBufferSlot(1, 2) = MakeFrame(width, height, r + 7);
        if (ics.WriteRound(r, 1, 1, 0) != 1)
            return false;
    }
    return doc.ResolveStoredName(name + "\\" + name + "_1_20.ids", idsPath);
}

// Seconds of a plain read of one round's block (both channels) from the set, averaged over the rounds.
double PlainReadSeconds(const std::string& path, std::size_t blockBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::vector<char> block(blockBytes);
    const auto start = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        const auto got = ::pread(fd, block.data(), blockBytes, static_cast<off_t>(r) * static_cast<off_t>(blockBytes));
        benchmark::DoNotOptimize(got);
    }
    const double seconds = SecondsSince(start) / kRounds;
    ::close(fd);
    return seconds;
}

void BM_UpdateDisplayPagingRounds(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    ui::ScopedTestAnswerer quiet;
    ui::InstallResources(&ProgramResources());
    CExperimentDoc doc;
    std::string ids;
    if (!BuildPagingSet(doc, width, height, ids)) {
        state.SkipWithError("the image set could not be written");
        return;
    }
    BenchServices services;
    services.doc = &doc;
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 940, nullptr, 0);
    CImageViewerDlg viewer;
    viewer.m_pMain = &services;
    viewer.m_pDocument = &doc;
    if (!viewer.Create(IDD_IMAGE_VIEWER, &main)) {
        state.SkipWithError("the panel could not be created");
        return;
    }
    viewer.OnShowPanel();
    viewer.m_channelsSwitches.ph = viewer.m_channelsSwitches.fl1 = true;
    const double readSeconds = PlainReadSeconds(ids, static_cast<std::size_t>(width) * height * 2 * 2);

    int round = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        viewer.m_currentRound = round;
        viewer.UpdateDisplay(-1);
        total += SecondsSince(start);
        round = (round + 1) % kRounds;
    }
    if (state.iterations() > 0) {
        const double perRound = total / static_cast<double>(state.iterations());
        state.counters["frame_width"] = width;
        state.counters["frame_height"] = height;
        state.counters["ratio_to_read"] = readSeconds > 0 ? perRound / readSeconds : 0;
        state.counters["share_of_200ms_tick"] = perRound / 0.2;
    }
    viewer.DestroyWindow();
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
    std::filesystem::remove_all(std::filesystem::path(doc.info.filePath).parent_path());
}

// "Calculate" on an ROI of the paging set: press, then the queue runs until the completion message
// was handled; then a press stopped at once by a refresh, timing the refresh's wait for the worker.
void BM_CalculatePressToDone(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    ui::ScopedTestAnswerer quiet;
    ui::InstallResources(&ProgramResources());
    CExperimentDoc doc;
    std::string ids;
    if (!BuildPagingSet(doc, width, height, ids)) {
        state.SkipWithError("the image set could not be written");
        return;
    }
    {
        auto lists = doc.Lists();
        CObROI roi;
        roi.left = width / 4;
        roi.top = height / 4;
        roi.right = width * 3 / 4;
        roi.bottom = height * 3 / 4;
        lists->points[0].rois[0].Add(roi);
        lists->points[0].currentRoi[0] = 0;
    }
    BenchServices services;
    services.doc = &doc;
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 940, nullptr, 0);
    CImageViewerDlg viewer;
    viewer.m_pMain = &services;
    viewer.m_pDocument = &doc;
    if (!viewer.Create(IDD_IMAGE_VIEWER, &main)) {
        state.SkipWithError("the panel could not be created");
        return;
    }
    viewer.OnShowPanel();
    // Both channels' blocks are read per round, as the series reads them.
    const double readSeconds = PlainReadSeconds(ids, static_cast<std::size_t>(width) * height * 2 * 2);
    double total = 0;
    double abortTotal = 0;
    for (auto _ : state) {
        doc.lastRatioRequest.Reset();
        const auto start = Clock::now();
        viewer.OnCalculate();
        if (!ui::test::WaitUntil([&] { return !viewer.m_calculationRunning; }, std::chrono::minutes(10))) {
            state.SkipWithError("the series did not end");
            break;
        }
        total += SecondsSince(start);

        doc.lastRatioRequest.Reset();
        viewer.OnCalculate();
        const auto abortStart = Clock::now();
        viewer.UpdateDisplay(-1);
        abortTotal += SecondsSince(abortStart);
        ui::test::WaitUntil([&] { return !viewer.m_calculationRunning; });
    }
    if (state.iterations() > 0) {
        const double perRound = total / static_cast<double>(state.iterations()) / kRounds;
        state.counters["frame_width"] = width;
        state.counters["frame_height"] = height;
        state.counters["rounds"] = kRounds;
        state.counters["ms_per_round"] = perRound * 1000;
        state.counters["ratio_to_read"] = readSeconds > 0 ? perRound / readSeconds : 0;
        state.counters["refresh_abort_ms"] = abortTotal / static_cast<double>(state.iterations()) * 1000;
    }
    viewer.DestroyWindow();
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
    std::filesystem::remove_all(std::filesystem::path(doc.info.filePath).parent_path());
}

// Frames made in memory in place of the image sets: each read copies one of a few prepared frames
// per channel, so a tick reads as many bytes as from disk, at memcpy speed.
class MadeFrameSource : public ViewerFrameSource {
public:
    static constexpr int kVariants = 4;
    MadeFrameSource(int width, int height) : m_width(width), m_height(height)
    {
        for (int v = 0; v < kVariants; ++v)
            for (int c = 0; c < 3; ++c)
                m_made[v][c] = MakeFrame(width, height, v * 3 + c);
    }
    void ReadBlock(CExperimentDoc*, int round, int point, int, int objective) override
    {
        if (objective != 1)
            return;
        for (int c = 0; c < 3; ++c) {
            m_read[c] = m_made[(round + point) % kVariants][c];
            bytesRead += m_read[c].size() * sizeof(std::uint16_t);
        }
    }
    pane_composition::Frame FrameOf(int objective, int channel) override
    {
        if (objective != 1 || channel < 1 || channel > 3 || m_read[channel - 1].empty())
            return {};
        const auto& f = m_read[channel - 1];
        return {f.data(), f.size(), m_width, m_height};
    }
    void Free() override
    {
        // Emptied as a reader is, keeping the storage for the next copy.
        for (auto& f : m_read)
            f.clear();
    }
    std::size_t bytesRead = 0;

private:
    int m_width;
    int m_height;
    std::array<std::array<std::vector<std::uint16_t>, 3>, kVariants> m_made;
    std::array<std::vector<std::uint16_t>, 3> m_read;
};

// Records of `points` points with Ph, FL1 and FL2 at 1600 x 1200 (resolution code 2) over kRounds
// rounds 200 ms apart; no image set.
void BuildPlaybackRecords(CExperimentDoc& doc, int points)
{
    auto lists = doc.Lists();
    for (int p = 0; p < points; ++p) {
        CPointInfo info;
        info.selected = 1;
        for (int ch = 1; ch <= 3; ++ch) {
            CObCondition c;
            c.objective = 1;
            c.filter = ch;
            c.resolution = 2;
            c.width = 1600;
            c.height = 1200;
            c.zStack.Add(CZStackEntry(0));
            info.conditions.Add(c);
            info.tones.Add(TransformParam());
            info.mixTones.Add(TransformParam());
        }
        info.mixRound[0] = info.mixRound[1] = info.mixRound[2] = 1;
        lists->points.Add(info);
    }
    for (int r = 0; r < kRounds; ++r) {
        CRoundInfo round;
        round.roundStartTime = r;
        for (int p = 0; p < points; ++p) {
            CRoundPoint rp;
            for (int k = 0; k < 3; ++k) {
                CRoundImage image;
                image.condition = lists->points[p].conditions[k];
                image.filename = "made\\made_" + std::to_string(p + 1) + "_20";
                rp.images.Add(image);
            }
            round.points.Add(rp);
        }
        lists->rounds.Add(round);
    }
}

// Arg 0: Channels view of one point with Ph, FL1, FL2 and the ratio in the combined pane.
// Arg 1: Points view of four points.
void BM_PlaybackTicks(benchmark::State& state)
{
    constexpr int kWidth = 1600, kHeight = 1200;
    const bool pointsView = state.range(0) == 1;
    ui::ScopedTestAnswerer quiet;
    ui::InstallResources(&ProgramResources());
    CExperimentDoc doc;
    doc.info.filePath = std::filesystem::temp_directory_path().string() + "/tevok-viewer-bench/made.cex";
    BuildPlaybackRecords(doc, pointsView ? 4 : 1);
    BenchServices services;
    services.doc = &doc;
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 940, nullptr, 0);
    CImageViewerDlg viewer;
    viewer.m_pMain = &services;
    viewer.m_pDocument = &doc;
    auto source = std::make_unique<MadeFrameSource>(kWidth, kHeight);
    MadeFrameSource& made = *source;
    viewer.m_frameSource = std::move(source);
    if (!viewer.Create(IDD_IMAGE_VIEWER, &main)) {
        state.SkipWithError("the panel could not be created");
        return;
    }
    viewer.OnShowPanel();
    if (pointsView) {
        viewer.SwitchToPointsView();
        viewer.m_pointsSwitches = ChannelSwitches{true, true, true, false};
    } else {
        viewer.SwitchToChannelsView();
        viewer.m_channelsSwitches = ChannelSwitches{true, true, true, true};
    }
    viewer.RefreshSame(-1);
    viewer.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY, BN_CLICKED), 0);
    if (!viewer.m_playback->IsPlaying()) {
        state.SkipWithError("playback did not start");
        return;
    }
    const auto frame = MakeFrame(kWidth, kHeight, 0);
    const double frameMemcpy = MemcpySeconds(frame.data(), frame.size() * sizeof(std::uint16_t));

    made.bytesRead = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        viewer.m_playback->OnTimer(IDT_VIEWER_PLAY);
        total += SecondsSince(start);
    }
    const std::size_t ticks = static_cast<std::size_t>(state.iterations());
    if (ticks > 0) {
        const double perTick = total / static_cast<double>(ticks);
        const std::size_t bytesPerTick = made.bytesRead / ticks;
        std::vector<char> block(bytesPerTick);
        const double readMemcpy = MemcpySeconds(block.data(), bytesPerTick);
        state.counters["frame_width"] = kWidth;
        state.counters["frame_height"] = kHeight;
        state.counters["rounds"] = kRounds;
        state.counters["round_reached"] = viewer.m_currentRound;
        int shown = 0;
        for (int pane = 0; pane < 4; ++pane)
            shown += viewer.GetPaneImage(pane) && viewer.GetPaneImage(pane)->IsValid() ? 1 : 0;
        state.counters["panes_shown"] = shown;
        state.counters["ms_per_tick"] = perTick * 1000;
        state.counters["share_of_200ms_tick"] = perTick / 0.2;
        state.counters["ticks_per_second"] = 1 / perTick;
        state.counters["ratio_to_memcpy_of_a_frame"] = perTick / frameMemcpy;
        state.counters["ratio_to_memcpy_of_read_bytes"] = readMemcpy > 0 ? perTick / readMemcpy : 0;
    }
    viewer.StopPlayback();
    viewer.DestroyWindow();
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}
} // namespace

// The rebuild that follows every new round: 3000 user marks and 3000 stimulations placed over 1000
// rounds (the stimulations on shared places are removed from the document, so each pass starts
// from the same lists).
void BM_MarkIconRebuild(benchmark::State& state)
{
    constexpr int kRebuildRounds = 1000;
    CExperimentDoc doc;
    doc.timeTimelapseStart = 1000000;
    CMarkInfoArray marks;
    CStimulationInfoArray stimulations;
    {
        auto lists = doc.Lists();
        for (int r = 0; r < kRebuildRounds; ++r) {
            CRoundInfo round;
            round.roundStartTime = r * 10;
            lists->rounds.Add(round);
        }
    }
    for (int i = 0; i < viewer_strip::kMaxMarks; ++i) {
        CMarkInfo m;
        m.round = 1 + i % kRebuildRounds;
        marks.Add(m);
        CStimulationInfo s;
        s.time = doc.timeTimelapseStart + (i % kRebuildRounds) * 10 + i / kRebuildRounds;
        stimulations.Add(s);
    }
    CMarkTables tables;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto lists = doc.Lists();
            lists->marks = marks;
            lists->stimulations = stimulations;
        }
        state.ResumeTiming();
        tables.Rebuild(doc, false);
        benchmark::DoNotOptimize(tables.marks.data());
    }
    state.counters["rounds"] = kRebuildRounds;
    state.counters["marks"] = static_cast<double>(tables.marks.size());
    state.counters["stimulations_kept"] = static_cast<double>(tables.stimulations.size());
}

BENCHMARK(BM_FrameToEnlargedPane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameConversionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkIconRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateDisplayPagingRounds)->Arg(128)->Arg(320)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackTicks)->Arg(0)->Arg(1)->Iterations(kRounds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculatePressToDone)->Arg(128)->Arg(320)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The panel paints offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::test::StartToolkit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
