// Faults of the viewer mended: frames used at the size the set delivered, entries and indexes a
// file may lack, the document's lists read under its lock while a round worker appends, and a
// refresh of the same round that reads nothing.
#include "ViewerFixture.h"

#include "TestSandbox.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace viewertest;

namespace {

class ViewerFault : public testing::Test {
protected:
    CImageViewerDlg& V() { return *host.viewer; }
    // Forces a reload of the round on show. The lowered m_loadedStart no longer matches what is
    // loaded, and the guard keeps it from going below zero; without these changes
    // UpdateDisplay(-1) would read nothing.
    void Refresh()
    {
        V().m_dirty = true;
        if (V().m_loadedStart > 0)
            --V().m_loadedStart;
        V().UpdateDisplay(-1);
    }
    ViewerHost host;
    CExperimentDoc doc;
};

} // namespace

TEST_F(ViewerFault, FramesAreShownAtTheSizeTheSetDelivered)
{
    // A set stores every channel of an objective at its first image's size; the FL1 record here
    // claims a quarter of it.
    BuildExperiment(doc, {"delivered", 1, 1});
    {
        auto lists = doc.Lists();
        CRoundImage& fl1 = lists->rounds[0].points[0].images[1];
        // Changed after the files were built, so the record and the stored frame now disagree
        // about the size.
        fl1.condition.width = kWidth / 2;
        fl1.condition.height = kHeight / 2;
    }
    host.Open(&doc);
    CxImage* image = V().GetPaneImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), static_cast<DWORD>(kWidth));
    EXPECT_EQ(image->GetHeight(), static_cast<DWORD>(kHeight));
    // CxImage counts rows from the bottom, so row 30 from the top is kHeight - 1 - 30. The pane
    // holds the sample shifted down by 4 and the frame below holds it shifted up by 4: 0x123 is
    // 0x12 here and 0x1230 there.
    EXPECT_EQ(image->GetPixelIndex(40, kHeight - 1 - 30), Sample(0, 2, 1, 40, 30) >> 4);

    CSize full;
    int width = 0, height = 0;
    const std::uint16_t* fl1 = nullptr;
    const std::uint16_t* fl2 = nullptr;
    ASSERT_TRUE(V().GetImageGeometry(full, width, height, fl1, fl2));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(full, CSize(800, 600));
    ASSERT_NE(fl1, nullptr);
    // The frame runs row by row from the top, so its row stride must be the delivered width; half
    // of it would land on another pixel.
    EXPECT_EQ(fl1[static_cast<std::size_t>(30 * kWidth + 40)], Sample(0, 2, 1, 40, 30) << 4);
}

TEST_F(ViewerFault, MissingEntriesAndIndexesOutsideTheirListsShowNoImage)
{
    struct Case {
        const char* what;
        // Each damage touches only the second point and leaves the first whole, so pane 1 must be
        // empty while pane 0 still shows.
        void (*damage)(CExperimentLists&);
        int pane;
    };
    const Case cases[] = {
        {"a round with fewer point entries than points", [](CExperimentLists& l) { l.rounds[0].points.SetSize(1); }, 1},
        {"an entry with fewer images than conditions",
         [](CExperimentLists& l) { l.rounds[0].points[1].images.SetSize(0); }, 1},
        {"a focus index outside the Z list",
         [](CExperimentLists& l) {
             for (int i = 0; i < l.rounds[0].points[1].images.GetSize(); ++i)
                 l.rounds[0].points[1].images[i].condition.zstack_focus = 7;
         },
         1},
        {"a channel outside 1..3",
         [](CExperimentLists& l) {
             for (int i = 0; i < l.rounds[0].points[1].images.GetSize(); ++i)
                 l.rounds[0].points[1].images[i].condition.filter = 9;
         },
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExperimentDoc damaged;
        // The running number gives each case an experiment name of its own.
        BuildExperiment(damaged, {"missing" + std::to_string(n++), 2, 1, {{1, 2}}});
        {
            auto lists = damaged.Lists();
            c.damage(*lists);
        }
        ViewerHost local;
        local.Open(&damaged);
        // In this view each pane shows one point, which puts the damaged point beside the sound
        // one.
        local.viewer->SwitchToPointsView();
        local.viewer->m_pointsSwitches.ph = local.viewer->m_pointsRemembered.ph = true;
        // The switches were set directly, so the viewer has to be told to load again.
        local.viewer->m_dirty = true;
        local.viewer->m_loadedStart = 0;
        local.viewer->UpdateDisplay(-1);
        EXPECT_NE(local.viewer->GetPaneImage(0), nullptr) << "the sound point still shows";
        EXPECT_EQ(local.viewer->GetPaneImage(c.pane), nullptr);
        // Paints at once if a repaint is pending, so drawing a pane without an image is tried as
        // well.
        local.viewer->UpdateWindow();
    }
}

TEST_F(ViewerFault, RefreshingTheSameRoundReadsNothing)
{
    BuildExperiment(doc, {"sameround", 1, 2});
    host.Open(&doc);
    ASSERT_NE(V().GetPaneImage(0), nullptr);
    const int reads = V().m_readCount;
    // With the file gone a new read could only fail, so panes that still show prove the frames
    // were kept.
    std::filesystem::remove(IdsPath(doc, 0));
    for (int i = 0; i < 3; ++i)
        V().UpdateDisplay(-1);
    EXPECT_EQ(V().m_readCount, reads);
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_NE(V().GetPaneImage(pane), nullptr) << pane;
    // Asked for a rebuild, it reads again and finds nothing.
    Refresh();
    // The count rises for a read that finds nothing, too.
    EXPECT_GT(V().m_readCount, reads);
    EXPECT_EQ(V().GetPaneImage(0), nullptr);
}

TEST_F(ViewerFault, AWorkerAppendsRoundsWhileTheViewerRefreshes)
{
    ExperimentSpec spec{"appending", 2, 1};
    BuildExperiment(doc, spec);
    doc.statusRunning = 1;
    host.Open(&doc, kModeInProcess);
    CRoundInfo round;
    {
        auto lists = doc.Lists();
        // Copied out, so that the lists are released before the worker starts to append.
        round = lists->rounds[0];
    }
    constexpr int kAdded = 300;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kAdded; ++i)
            doc.AppendRound(round);
        done = true;
    });
    int refreshes = 0;
    // The second condition guarantees one refresh even if the worker finishes before the loop is
    // first tested.
    while (!done || refreshes == 0) {
        V().SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
        ++refreshes;
    }
    worker.join();
    // The last refresh in the loop may have run before the final append; only one after the join
    // is sure to see all 301 rounds.
    V().SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    EXPECT_EQ(V().m_roundCount, 1 + kAdded);
    EXPECT_GE(V().m_currentRound, 0);
    EXPECT_LT(V().m_currentRound, V().m_roundCount);
    // One more round: the viewer on the newest round follows it.
    V().m_currentRound = kAdded;
    // Of 301 rounds the newest has index 300, which is kAdded. This append makes it 301, and the
    // viewer has to move there.
    doc.AppendRound(round);
    V().SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    EXPECT_EQ(V().m_currentRound, kAdded + 1);
    EXPECT_EQ(V().GetPaneImage(0), nullptr) << "the appended rounds have no frames";
}
