/*
 * Builds experiments whose pixels come from a formula, and hosts the viewer panel over them.
 * BuildExperiment fills the document's point and round records first, then has WriteRoundFrames
 * store the frames through CIcsImageFile; both take names from BaseName and pixels from Sample, so
 * a test can compute what it should see. ViewerHost then sets the mode answer and document
 * pointers in its recording services before it creates or shows the panel.
 */
#include "ViewerFixture.h"

#include "TestSandbox.h"
#include "res/ResourceTables.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace viewertest {

namespace {

// A point past the end of the list uses entry 0, so one entry serves all points; the list must not
// be empty. The reference points into `spec`.
const std::vector<int>& ChannelsOf(const ExperimentSpec& spec, int point)
{
    return spec.channels[static_cast<std::size_t>(point) < spec.channels.size() ? point : 0];
}

// Takes a 0-based point but numbers from 1: name "A", point 0 gives "A\A_1_20".
std::string BaseName(const std::string& name, int point)
{
    return name + "\\" + name + "_" + std::to_string(point + 1) + "_20";
}

} // namespace

int Sample(int point, int channel, int round, int x, int y)
{
    // Ph: a diagonal ramp; FL1: a bright disc moving with the round; FL2: horizontal bands.
    switch (channel) {
    // The ramp peaks at 110 * 4000 / 112 = 3928 for point 0. Point 1 adds 200, giving 4128, which
    // the mask wraps to 32 to stay within 12 bits.
    case 1: return ((x + y) * 4000 / (kWidth + kHeight) + point * 200) & 0xFFF;
    case 2: {
        // The disc centre moves 3 pixels right per round, so frames of different rounds differ in
        // this channel alone. Its radius is 12, falling from 3800 at the centre to 2084 at the
        // rim.
        const int cx = 20 + point * 6 + round * 3, cy = 24;
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 < 144 ? 3800 - d2 * 12 : 300 + point * 40;
    }
    default: return ((y / 6) % 2) ? 2600 - point * 300 : 500 + x * 10;
    }
}

void BuildExperiment(CExperimentDoc& doc, const ExperimentSpec& spec)
{
    const std::string folder = tevok::test::SandboxDir() + "/" + spec.name + "/";
    // The inner folder repeats the name because BaseName puts the image sets in a subfolder of
    // that name beside the .cex file.
    std::filesystem::create_directories(folder + spec.name);
    doc.info.filePath = folder + spec.name + ".cex";
    {
        auto lists = doc.Lists();
        for (int p = 0; p < spec.points; ++p) {
            CPointInfo info;
            info.selected = 1;
            // Objectives are the outer loop: two objectives with three channels give six
            // conditions. Both tone lists grow with the conditions, so one index fits all three.
            for (int objective : spec.objectives)
                for (int ch : ChannelsOf(spec, p)) {
                    CObCondition c;
                    c.objective = objective;
                    c.filter = ch;
                    c.width = kWidth;
                    c.height = kHeight;
                    c.resolution = spec.resolution;
                    c.zStack.Add(CZStackEntry(0));
                    info.conditions.Add(c);
                    info.tones.Add(TransformParam());
                    info.mixTones.Add(TransformParam());
                }
            // Mix tones counted as done, so that showing the panel reads no frames of its own.
            info.mixRound[0] = info.mixRound[1] = info.mixRound[2] = 1;
            lists->points.Add(info);
        }
        for (int r = 0; r < spec.rounds; ++r) {
            CRoundInfo round;
            round.roundStartTime = r * 60;
            for (int p = 0; p < spec.points; ++p) {
                CRoundPoint rp;
                const CPointInfo& info = lists->points[p];
                // Images follow the order of the point's conditions, so index k means the same in
                // both. All of a point's images, in every round, share one file name.
                for (int k = 0; k < info.conditions.GetSize(); ++k) {
                    CRoundImage image;
                    image.condition = info.conditions[k];
                    image.filename = BaseName(spec.name, p);
                    rp.images.Add(image);
                }
                round.points.Add(rp);
            }
            lists->rounds.Add(round);
        }
    }
    // Round records exist for all rounds regardless: with 3 rounds and framesFor 1, rounds 2 and 3
    // have records but no frames, and 0 writes none. WriteRoundFrames can add them later.
    const int written = spec.framesFor < 0 ? spec.rounds : spec.framesFor;
    for (int r = 1; r <= written; ++r)
        WriteRoundFrames(doc, spec, r);
}

void WriteRoundFrames(CExperimentDoc& doc, const ExperimentSpec& spec, int round)
{
    CIcsImageFile ics(&doc);
    for (int p = 0; p < spec.points; ++p) {
        // One writer serves all points, and their channels may differ, so its buffers are released
        // before the next point is filled.
        ics.FreeBuffers();
        for (int ch : ChannelsOf(spec, p)) {
            CIcsImageFile::Frame f(kWidth * kHeight);
            // Rows are stored one after another, and the shift by 4 puts the 12-bit sample in the
            // upper bits of 16: 4095 becomes 65520.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    f[static_cast<std::size_t>(y * kWidth + x)] =
                        static_cast<std::uint16_t>(Sample(p, ch, round, x, y) << 4);
            // Every objective gets the same frame, so pixels cannot tell objectives apart.
            for (int objective : spec.objectives)
                ics.GetBufferSlot(objective, ch) = f;
        }
        // A failed assertion leaves only this function, skipping the remaining points;
        // BuildExperiment still goes on to the next round.
        ASSERT_EQ(ics.WriteRound(round, p + 1, 1, 0), 1) << "round " << round << " point " << p;
    }
}

std::string IdsPath(const CExperimentDoc& doc, int point)
{
    std::string path;
    // The experiment name is recovered from the .cex path that BuildExperiment set, so no spec is
    // needed.
    const std::string name = std::filesystem::path(doc.info.filePath).stem().string();
    doc.ResolveStoredName(BaseName(name, point) + ".ids", path);
    return path;
}

ViewerHost::ViewerHost()
{
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 900, 940, nullptr, 0);
}

ViewerHost::~ViewerHost()
{
    // The panel is a child of `main`, so it goes first; the resources are removed once both
    // windows are gone.
    viewer.reset();
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}

void ViewerHost::Open(CExperimentDoc* doc, int mode)
{
    // Mode and document are in place before the panel exists, so queries during creation already
    // get them. Any mode other than kModeInProcess uses the acquired slot.
    services.answers["GetMode"] = mode;
    (mode == kModeInProcess ? services.inProcess : services.acquired) = doc;
    viewer = std::make_unique<CImageViewerDlg>();
    services.viewer = viewer.get();
    viewer->m_pMain = &services;
    viewer->m_pDocument = doc;
    // On failure this returns with the panel neither shown nor filled, and the calling test
    // continues unless it checks for the failure.
    ASSERT_TRUE(viewer->Create(IDD_IMAGE_VIEWER, &main));
    viewer->ShowWindow(SW_SHOW);
    viewer->OnShowPanel();
}

void ViewerHost::SwitchTo(CExperimentDoc* doc, int mode)
{
    // Needs a prior Open. The panel is hidden while the old mode and document are still set, and
    // shown only after both are replaced. The slot of the previous mode keeps its document.
    viewer->OnHidePanel();
    viewer->ShowWindow(SW_HIDE);
    services.answers["GetMode"] = mode;
    (mode == kModeInProcess ? services.inProcess : services.acquired) = doc;
    viewer->m_pDocument = doc;
    viewer->ShowWindow(SW_SHOW);
    viewer->OnShowPanel();
}

} // namespace viewertest
