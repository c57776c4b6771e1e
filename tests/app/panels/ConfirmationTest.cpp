// The confirmation window: its rows of the plan and its totals.
#include "ConfirmationDlg.h"
#include "PanelHost.h"

#include "NameTables.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"

#include <gtest/gtest.h>

namespace {

class Confirmation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global to the test program, so a full copy is kept here and put back in
        // TearDown; otherwise these rates would leak into other tests.
        saved = *g_settings.Snapshot();
        // With these rates a z of 1000 reads 50.00 and an x of 100 reads 10.00, which the expected
        // rows rely on.
        g_settings.Change([](AppSettings& s) {
            s.RATE_Z = 0.05;
            s.RATE_XY = 0.1;
        });
    }
    void TearDown() override { g_settings.Replace(saved); }

    // The planes lie 10 apart with z at index planes / 2: five planes around 1000 run from 980 to
    // 1020, shown as 49.00 to 51.00. An even count reaches one plane further below z than above
    // it, and zero planes leave the stack empty.
    static CObCondition Condition(int filter, int objective, int z, int planes)
    {
        CObCondition c;
        c.filter = filter;
        c.objective = objective;
        c.pointZ = z;
        for (int i = 0; i < planes; ++i)
            c.zStack.Add(CZStackEntry(z - 10 * (planes / 2) + 10 * i));
        return c;
    }
    // The point gets all its conditions before it is added to the document's list; exec 0 marks a
    // point that is not to be executed.
    void AddPoint(int x, int y, BYTE exec, std::vector<CObCondition> conditions)
    {
        CPointInfo point;
        point.pointX = x;
        point.pointY = y;
        point.pointExec = exec;
        for (const CObCondition& c : conditions)
            point.AddCondition(c, TransformParam(), TransformParam());
        auto lists = doc.Lists();
        lists->points.Add(point);
    }
    void AddBlock(int rounds, int stream)
    {
        CTimeLapseSetting block;
        block.rounds = rounds;
        block.interval = 60;
        block.streamTime = stream;
        auto lists = doc.Lists();
        lists->timeLapseSettings.Add(block);
    }

    AppSettings saved;
    CExperimentDoc doc;
};

TEST_F(Confirmation, OneRowPerConditionOfEveryExecutedPoint)
{
    // The second point is not executed and makes no row, yet the third keeps its number 3. Only
    // the first row of a point carries number and position, and a stack of one plane or none shows
    // the plain z without a range.
    AddPoint(100, 200, 1, {Condition(1, 1, 1000, 5), Condition(2, 1, 1000, 1), Condition(3, 2, 1200, 0)});
    AddPoint(300, 400, 0, {Condition(1, 1, 1000, 1)});
    AddPoint(500, 600, 1, {Condition(2, 3, 900, 1)});
    const auto rows = BuildConfirmRows(doc);
    // The names are looked up instead of written out, so the test doesn't depend on the wording in
    // the name tables.
    const std::string obj1 = GetObjectiveName(1, -1), obj2 = GetObjectiveName(2, -1), obj3 = GetObjectiveName(3, -1);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "10.00", "20.00", "50.00(49.00 - 51.00, 5steps)", GetFilterName(1), obj1},
        {"", "", "", "50.00", GetFilterName(2), obj1},
        {"", "", "", "60.00", GetFilterName(3), obj2},
        {"3", "50.00", "60.00", "45.00", GetFilterName(2), obj3},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(Confirmation, TotalsAndLabelsOfTheWindow)
{
    // A negative planes value means that no point is added, which gives an empty list and a size
    // of 0 bytes. The stream case has one streaming block beside a plain one, so a single
    // streaming block is enough to change the label.
    const struct {
        const char* name;
        int stream;
        const char* label;
        int planes;
        const char* size;
    } cases[] = {
        {"schedule", 0, "Total rounds", 1, nullptr},
        {"stream", 5, "Total stream blocks", 1, nullptr},
        {"nothing to capture", 0, "Total rounds", -1, "Prospective file size : 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panelstest::PanelHost host;
        {
            // The document is shared by all cases, so the points and blocks of the previous one
            // are removed first. The inner scope lets go of the lists before AddPoint and AddBlock
            // ask for them again.
            auto lists = doc.Lists();
            lists->points.RemoveAll();
            lists->timeLapseSettings.RemoveAll();
        }
        if (c.planes > 0)
            AddPoint(0, 0, 1, {Condition(1, 1, 1000, c.planes)});
        AddBlock(3, c.stream);
        AddBlock(4, 0);
        ConfirmationDlg dlg(&host.main);
        dlg.m_pMainDlg = &host.services;
        dlg.m_pDocument = &doc;
        CString label, rounds, time, size;
        CRect client;
        int items = -1;
        // The action is handed over before DoModal and runs inside its loop, the only time the
        // controls exist. It therefore copies everything into the locals above and ends the
        // dialog, without which DoModal would not return.
        panelstest::ActInModalLoop([&] {
            dlg.GetDlgItemText(IDC_CONFIRM_ROUNDS_LABEL, label);
            dlg.GetDlgItemText(IDC_CONFIRM_ROUNDS, rounds);
            dlg.GetDlgItemText(IDC_CONFIRM_TIME, time);
            dlg.GetDlgItemText(IDC_CONFIRM_SIZE, size);
            dlg.GetClientRect(&client);
            items = dlg.List().GetItemCount();
            if (c.stream)
                panelstest::SaveScreenshot(dlg.m_hWnd, "confirmation-window");
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(label, c.label);
        // The rounds of both blocks are added up, 3 + 4, whether or not the first one streams.
        EXPECT_EQ(rounds, "7");
        EXPECT_EQ(time, doc.GetTotalTimeText());
        // Only the empty plan has an exact size text; with something to capture just the beginning
        // is compared.
        if (c.size) {
            EXPECT_EQ(size, c.size);
        } else {
            EXPECT_EQ(size.rfind("Prospective file size : ", 0), 0u);
        }
        EXPECT_EQ(client.Size(), CSize(492, 360));
        EXPECT_EQ(items, c.planes > 0 ? 1 : 0);
    }
}

} // namespace
