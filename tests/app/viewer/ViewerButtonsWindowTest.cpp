// The viewer's channel and tool button states on its controls: captions and colour pictures, check
// states with the combined pane's mirrors, the point-slot colour swap and the Z-step list.
#include "ImageViewerDlg.h"
#include "Settings.h"
#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace {

// SetUp installs this table alongside the program's own, so the id has to differ from the dialog
// ids there.
constexpr UINT IDD_BUTTONS_HOST = 9801;
constexpr DWORD kItem = WS_VISIBLE | WS_TABSTOP;
// The owner-draw type is what OnInitDialog goes by when it picks the buttons to bind; the plain
// tool check boxes are left as they are.
constexpr DWORD kPicture = kItem | BS_OWNERDRAW;

#define PICTURE(id, x, y)                           \
    {                                               \
        "Button", "", id, kPicture, 0, x, y, 48, 16 \
    }
// The controls the button states work on, at their ids; placed anywhere.
constexpr ui::DialogItemTemplate kItems[] = {
    PICTURE(IDC_CHANNEL_NAME0, 0, 0),
    PICTURE(IDC_CHANNEL_NAME1, 50, 0),
    PICTURE(IDC_CHANNEL_NAME2, 100, 0),
    PICTURE(IDC_PH_C, 0, 20),
    PICTURE(IDC_FL1_C, 50, 20),
    PICTURE(IDC_FL2_C, 100, 20),
    PICTURE(IDC_RATIO_C, 150, 20),
    PICTURE(IDC_RATIO_DIR_C, 200, 20),
    PICTURE(IDC_PH_P, 0, 40),
    PICTURE(IDC_FL1_P, 50, 40),
    PICTURE(IDC_FL2_P, 100, 40),
    PICTURE(IDC_RATIO_P, 150, 40),
    PICTURE(IDC_RATIO_DIR_P, 200, 40),
    PICTURE(IDC_PH_L, 0, 60),
    PICTURE(IDC_FL1_L, 50, 60),
    PICTURE(IDC_FL2_L, 100, 60),
    PICTURE(IDC_RATIO_L, 150, 60),
    PICTURE(IDC_POINT_BUTTON0, 0, 80),
    PICTURE(IDC_POINT_BUTTON0 + 1, 50, 80),
    PICTURE(IDC_POINT_BUTTON0 + 2, 100, 80),
    PICTURE(IDC_POINT_BUTTON0 + 3, 150, 80),
    {"Button", "", IDC_TOOL_MANUAL + 0, kItem | BS_AUTOCHECKBOX, 0, 0, 100, 20, 12},
    {"Button", "", IDC_TOOL_MANUAL + 1, kItem | BS_AUTOCHECKBOX, 0, 25, 100, 20, 12},
    {"Button", "", IDC_TOOL_MANUAL + 2, kItem | BS_AUTOCHECKBOX, 0, 50, 100, 20, 12},
    {"Button", "", IDC_TOOL_MANUAL + 3, kItem | BS_AUTOCHECKBOX, 0, 75, 100, 20, 12},
    {"Button", "", IDC_TOOL_SCREENING + 1, kItem | BS_AUTOCHECKBOX, 0, 25, 115, 20, 12},
    {"Button", "", IDC_TOOL_SCREENING + 2, kItem | BS_AUTOCHECKBOX, 0, 50, 115, 20, 12},
    {"Button", "", IDC_TOOL_SCREENING + 3, kItem | BS_AUTOCHECKBOX, 0, 75, 115, 20, 12},
    {"ComboBox", "", IDC_Z_COMBO, kItem | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 260, 0, 60, 100},
    {"msctls_trackbar32", "", IDC_Z_SLIDER, kItem | 0x2 /* TBS_VERT */, 0, 330, 0, 20, 100},
    {"Static", "Z-stack", IDC_Z_LABEL, kItem, 0, 260, 110, 40, 10},
    {"Button", "", IDC_Z_FOCUS_MARK, kItem, 0, 260, 125, 20, 12},
    {"Button", "", IDC_Z_FOCUS_GRAPH, kItem, 0, 285, 125, 20, 12},
    {"Button", "", IDC_Z_MULTI_CH, kItem, 0, 260, 140, 20, 12},
    {"Button", "", IDC_MULTI_CH_Z, kItem, 0, 285, 140, 20, 12},
};
#undef PICTURE
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_BUTTONS_HOST, WS_POPUP | 0x40, 0, 0, 0, 400, 200, "", nullptr, 8, kItems, std::size(kItems)},
};
// Installed and removed by its address, so both calls must name this same object.
const ui::ResourceTables kTables = {kDialogs, std::size(kDialogs)};

// The viewer with only the controls above, each picture button bound as the panel binds it; the
// panel's own set-up is left out.
class ButtonsHost : public CImageViewerDlg {
public:
    BOOL OnInitDialog() override
    {
        // Calls the base dialog directly and so skips CImageViewerDlg::OnInitDialog, which would
        // expect the full set of controls.
        CBaseDialog::OnInitDialog();
        // The low four bits of a button style are a type number, not separate flags, so they are
        // masked and compared whole; BS_AUTOCHECKBOX shares bits with BS_OWNERDRAW. The class name
        // is tested first because the same bits mean something else for a combo box or a slider.
        for (const ui::DialogItemTemplate& item : kItems)
            if (std::string(item.className) == "Button" && (item.style & 0xF) == BS_OWNERDRAW) {
                auto& button = m_buttons[item.id];
                button = std::make_unique<CBitmapCheckButton>();
                button->SubclassDlgItem(static_cast<UINT>(item.id), this);
            }
        return TRUE;
    }
    // Keyed by control id. Each button object has to stay at one address for as long as its window
    // is subclassed, hence the pointers; TearDown destroys the window before the map goes.
    std::map<int, std::unique_ptr<CBitmapCheckButton>> m_buttons;
};

// The colour a bitmap shows left of its middle, where no caption lies.
COLORREF BitmapColour(UINT id)
{
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id))
        return CLR_INVALID;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    // The same point that Shown reads from a control, so the two colours can be compared directly.
    const COLORREF c = dc.GetPixel(4, 12);
    // A bitmap cannot be deleted while it is selected into a device context, so the former one is
    // put back before the locals are destroyed.
    dc.SelectObject(old);
    return c;
}

// Filters count from 1: Ph is 1, FL1 is 2 and FL2 is 3. The objective matches the 1 that the tests
// set as m_objective.
CObCondition Condition(int filter, int resolution = 0)
{
    CObCondition c;
    c.objective = 1;
    c.filter = filter;
    c.resolution = resolution;
    return c;
}

class ViewerButtonsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // The program's tables supply the bitmaps and this one the dialog, so both must be
        // installed before Create.
        ui::InstallResources(&kTables);
        m_doc.filterSettings.name[0] = "Ph";
        m_doc.filterSettings.name[1] = "GFP";
        m_doc.filterSettings.name[2] = "RFP";
        m_doc.filterSettings.color[0] = 0;
        m_doc.filterSettings.color[1] = 2;
        m_doc.filterSettings.color[2] = 3;
        // Set before Create, so the viewer has its document from the first message on.
        m_viewer.m_pDocument = &m_doc;
        ASSERT_TRUE(m_viewer.Create(IDD_BUTTONS_HOST, nullptr));
        m_viewer.ShowWindow(SW_SHOW);
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The window goes first, while the table it was built from is still installed.
        m_viewer.DestroyWindow();
        ui::RemoveResources(&kTables);
    }
    // One point with Ph, FL1 and FL2 conditions of objective 1 and their display records, and one
    // round holding its entry.
    void AddPoint(std::vector<CObCondition> conditions, int tones)
    {
        auto lists = m_doc.Lists();
        CPointInfo point;
        for (const CObCondition& c : conditions)
            point.conditions.Add(c);
        // Display record i belongs to condition i. The count is a separate argument so that a test
        // can leave the last conditions without one.
        for (int i = 0; i < tones; ++i)
            point.tones.Add(TransformParam());
        lists->points.Add(point);
        CRoundInfo round;
        CRoundPoint entry;
        for (const CObCondition& c : conditions) {
            CRoundImage image;
            image.condition = c;
            entry.images.Add(image);
        }
        round.points.Add(entry);
        lists->rounds.Add(round);
    }
    COLORREF Shown(int id) { return ui::test::Grab(m_viewer.GetDlgItem(id)->m_hWnd).Pixel(4, 12); }
    std::string Text(int id)
    {
        CString text;
        m_viewer.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    bool Checked(int id) { return m_viewer.IsDlgButtonChecked(id) == BST_CHECKED; }
    bool Visible(int id) { return m_viewer.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    CExperimentDoc m_doc;
    ButtonsHost m_viewer;
};

TEST_F(ViewerButtonsWindow, ChannelButtonsTakeNamesAndColourFamilies)
{
    // Turns round the Channels view's direction alone: its button reads RFP/GFP below while the
    // one of the Points view still reads GFP/RFP.
    m_viewer.m_ratioDirectionChannels = 1;
    m_viewer.UpdateChannelButtons();
    // With colours 0, 2 and 3 for Ph, FL1 and FL2 the families start at 498, 492 and 495, and the
    // ratio gets the free one at 489. The channel buttons show the first bitmap of their family
    // while unchecked, the name buttons the second, such as 493 for GFP.
    const struct {
        int id;
        const char* caption;
        UINT picture; // shown while unchecked
    } buttons[] = {
        {IDC_CHANNEL_NAME0, "Ph", 499},
        {IDC_CHANNEL_NAME1, "GFP", 493},
        {IDC_CHANNEL_NAME2, "RFP", 496},
        {IDC_PH_C, "Ph", 498},
        {IDC_FL1_C, "GFP", 492},
        {IDC_FL2_C, "RFP", 495},
        {IDC_RATIO_C, "Ratio", 489},
        {IDC_RATIO_DIR_C, "RFP/GFP", 659},
        {IDC_PH_P, "Ph", 498},
        {IDC_FL1_P, "GFP", 492},
        {IDC_FL2_P, "RFP", 495},
        {IDC_RATIO_P, "Ratio", 489},
        {IDC_RATIO_DIR_P, "GFP/RFP", 659},
        {IDC_FL2_L, "RFP", 495},
        {IDC_RATIO_L, "Ratio", 489},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        EXPECT_EQ(Text(b.id), b.caption);
        EXPECT_EQ(Shown(b.id), BitmapColour(b.picture));
    }
    // FL1 blue and FL2 green leave red to the ratio.
    m_doc.filterSettings.color[1] = 1;
    m_doc.filterSettings.color[2] = 2;
    // The ratio's colour is worked out anew here: 1 and 2 are taken, so it moves to 3 and bitmap
    // 495.
    m_viewer.UpdateChannelButtons();
    EXPECT_EQ(Shown(IDC_RATIO_P), BitmapColour(495));
    EXPECT_EQ(Shown(IDC_FL1_P), BitmapColour(489));
}

TEST_F(ViewerButtonsWindow, ChecksFollowTheSwitchesOfTheView)
{
    // The view mode is still 0, the Points view, so the _P buttons follow m_pointsSwitches.
    m_viewer.m_pointsSwitches.fl2 = true;
    m_viewer.SyncChannelButtons();
    EXPECT_EQ((std::vector<bool>{Checked(IDC_PH_P), Checked(IDC_FL1_P), Checked(IDC_FL2_P), Checked(IDC_RATIO_P)}),
              (std::vector<bool>{false, false, true, false}));
    // In mode 1 the switches come from m_channelsSwitches, and the combined pane's _L buttons
    // repeat the state of the _C ones.
    m_viewer.m_viewMode = 1;
    m_viewer.m_channelsSwitches.ph = true;
    m_viewer.m_channelsSwitches.ratio = true;
    m_viewer.SyncChannelButtons();
    EXPECT_EQ((std::vector<bool>{Checked(IDC_PH_C), Checked(IDC_FL1_C), Checked(IDC_RATIO_C), Checked(IDC_RATIO_L)}),
              (std::vector<bool>{true, false, true, true}));
    // Ph alone is code 1; the ratio switch adds nothing to it.
    EXPECT_EQ(m_viewer.GetMixChannelCode(), 1);
}

TEST_F(ViewerButtonsWindow, SlotColourSwapRepaintsTheOtherPointButton)
{
    m_viewer.m_slotColour = {0, 1, 2, 3};
    // The new colour is written before the call, which is then given the slot and its former
    // colour, 0. Slot 2 held the same 2 and takes the 0.
    m_viewer.m_slotColour[0] = 2;
    m_viewer.SwapSlotColour(0, 0);
    EXPECT_EQ(m_viewer.m_slotColour, (std::array<int, 4>{2, 1, 0, 3}));
    EXPECT_EQ(Shown(IDC_POINT_BUTTON0 + 2), BitmapColour(592)) << "slot 2 shows grey, slot 0's former colour";
}

TEST_F(ViewerButtonsWindow, CombinedPaneMirrorsItsChannelsTools)
{
    // Three conditions with three display records; FL2 has resolution 1, so that its saturation
    // threshold differs from FL1's.
    AddPoint({Condition(1), Condition(2), Condition(3, 1)}, 3);
    m_viewer.m_viewMode = 1;
    m_viewer.m_objective = 1;
    // Points are numbered from 1 here: 1 shows lists->points[0].
    m_viewer.m_displayedPoints = {1, 0, 0, 0};
    // FL2 is the one channel in the mix, so combined pane 3 stands for that channel alone.
    m_viewer.m_channelsSwitches.fl2 = true;
    {
        // The scope lets go of the Lists() handle before the viewer is asked to read the same
        // lists.
        auto lists = m_doc.Lists();
        lists->points[0].tones[2].Histogram = 1;
    }
    int channel = 0;
    // Pane 2 is FL2, returned as channel 3 through the reference argument. The record is the one
    // at index 2 of the point's tones, and its threshold fits the resolution of the condition at
    // that index.
    TransformParam* fl2 = m_viewer.GetPaneTransform(2, channel);
    ASSERT_NE(fl2, nullptr);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(fl2->SaturationThreshold, 255) << "resolution 1";
    TransformParam* fl1 = m_viewer.GetPaneTransform(1, channel);
    ASSERT_NE(fl1, nullptr);
    EXPECT_EQ(fl1->SaturationThreshold, 247) << "resolution 0";

    m_viewer.SyncToolButtons();
    EXPECT_TRUE(Checked(IDC_TOOL_MANUAL + 2));
    EXPECT_TRUE(Checked(IDC_TOOL_MANUAL + 3)) << "pane 3 mirrors FL2's tone";
    EXPECT_FALSE(Checked(IDC_TOOL_MANUAL + 1));

    // FL1 switched on with its tone off: the FL2 mirror keeps pane 3's button checked.
    m_viewer.m_channelsSwitches.fl1 = true;
    // Pane 3's button is checked if at least one of the mixed channels has its tone on. FL1's
    // being off must not clear what FL2 has set, whichever of them is handled last.
    m_viewer.SyncToolButtons();
    EXPECT_TRUE(Checked(IDC_TOOL_MANUAL + 3));
    // Pane 3 mixes two channels: it has no record of its own.
    EXPECT_EQ(m_viewer.GetPaneTransform(3, channel), nullptr);

    // With FL2's tone off as well, nothing keeps it.
    {
        auto lists = m_doc.Lists();
        lists->points[0].tones[2].Histogram = 0;
    }
    // The buttons do not watch the record, so a change in the lists shows after the next sync.
    m_viewer.SyncToolButtons();
    EXPECT_FALSE(Checked(IDC_TOOL_MANUAL + 3));
}

TEST_F(ViewerButtonsWindow, AConditionWithoutItsDisplayRecordGivesNone)
{
    // Conditions at indexes 0 to 2 but tones at 0 and 1: FL2's index 2 lies past the end of the
    // records.
    AddPoint({Condition(1), Condition(2), Condition(3)}, 2); // the file held two records only
    m_viewer.m_viewMode = 1;
    m_viewer.m_objective = 1;
    m_viewer.m_displayedPoints = {1, 0, 0, 0};
    int channel = 0;
    EXPECT_NE(m_viewer.GetPaneTransform(1, channel), nullptr);
    EXPECT_EQ(m_viewer.GetPaneTransform(2, channel), nullptr);
    // A failed lookup leaves 0 in the channel argument, which is no valid channel number.
    EXPECT_EQ(channel, 0);
}

TEST_F(ViewerButtonsWindow, RatioDirectionOfTheViewTurnsTheMeansIntoRatios)
{
    {
        auto lists = m_doc.Lists();
        CRatioValue v;
        v.fl1Mean = 100;
        v.fl2Mean = 400;
        lists->ratioValues.Add(v);
    }
    // 6 is the mix code of FL1 with FL2, the pair whose means are divided.
    m_doc.ratioRequest.channels = 6;
    // The two views get opposite directions, so using the wrong view's setting would swap the
    // results 4.0 and 0.25.
    m_viewer.m_ratioDirectionPoints = 1;
    m_viewer.m_ratioDirectionChannels = 0;
    // Fetches the lists anew for each reading, so no handle is held while ApplyRatioDirection
    // works on them.
    const auto ratio = [&] {
        auto lists = m_doc.Lists();
        return lists->ratioValues[0].ratio;
    };
    // Direction 1 divides FL2 by FL1, 400 / 100; direction 0, used after the switch to mode 1,
    // gives 100 / 400. The means themselves are kept, so the ratio can be worked out again either
    // way.
    m_viewer.ApplyRatioDirection();
    EXPECT_DOUBLE_EQ(ratio(), 4.0) << "Points view: FL2/FL1";
    m_viewer.m_viewMode = 1;
    m_viewer.ApplyRatioDirection();
    EXPECT_DOUBLE_EQ(ratio(), 0.25) << "Channels view: FL1/FL2";
}

class ViewerZList : public ViewerButtonsWindow {
protected:
    void SetUp() override
    {
        // The base creates the window and has to run first; TearDown undoes the steps in reverse.
        ViewerButtonsWindow::SetUp();
        m_rate = g_settings->RATE_Z;
        g_settings.Change([](AppSettings& s) { s.RATE_Z = 0.1; });
        m_viewer.m_viewMode = 1;
        m_viewer.m_objective = 1;
        m_viewer.m_displayedPoints = {1, 0, 0, 0};
    }
    void TearDown() override
    {
        g_settings.Change([r = m_rate](AppSettings& s) { s.RATE_Z = r; });
        ViewerButtonsWindow::TearDown();
    }
    // One point with a single FL1 condition of five steps. The focus index is stored unchecked, so
    // a test can pass one beyond the last step.
    void AddZPoint(int focus)
    {
        CObCondition c = Condition(2);
        for (int z : {100, 110, 120, 130, 140})
            c.zStack.Add(CZStackEntry(z));
        c.zstack_focus = focus;
        AddPoint({c}, 1);
    }
    std::vector<std::string> Entries()
    {
        auto* list = static_cast<CComboBox*>(m_viewer.GetDlgItem(IDC_Z_COMBO));
        std::vector<std::string> texts;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetLBText(i, text);
            texts.push_back(text);
        }
        return texts;
    }
    CSliderCtrl* Slider() { return static_cast<CSliderCtrl*>(m_viewer.GetDlgItem(IDC_Z_SLIDER)); }
    double m_rate = 0;
};

TEST_F(ViewerZList, FiveStepsWithFocus2)
{
    AddZPoint(2);
    // A step left over from an earlier choice. Filling the list selects "Focus" again, which is
    // index -1.
    m_viewer.m_zIndex = 3;
    m_viewer.UpdateZStackControls();
    EXPECT_EQ(m_viewer.m_zIndex, -1);
    EXPECT_EQ(
        Entries(),
        (std::vector<std::string>{"Focus", "14.00(+2.00)", "13.00(+1.00)", "12.00", "11.00(-1.00)", "10.00(-2.00)"}));
    for (int id : {IDC_Z_COMBO, IDC_Z_SLIDER, IDC_Z_FOCUS_MARK, IDC_Z_FOCUS_GRAPH, IDC_Z_MULTI_CH})
        EXPECT_TRUE(Visible(id)) << id;
    for (int id : {IDC_Z_LABEL, IDC_MULTI_CH_Z})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_EQ(Slider()->GetRangeMax(), 4);
    // With five steps, focus step 2 is at position 5 - 1 - 2 = 2.
    EXPECT_EQ(Slider()->GetPos(), 2) << "the focus step";
    EXPECT_FALSE(m_viewer.GetDlgItem(IDC_Z_FOCUS_MARK)->IsWindowEnabled()) << "\"Focus\" chosen";

    // Step 4 chosen: the slider runs opposite to the step number.
    static_cast<CComboBox*>(m_viewer.GetDlgItem(IDC_Z_COMBO))->SetCurSel(1);
    // SetCurSel sends no selection message, so the index that belongs to list entry 1 is set by
    // hand. Entry 0 is "Focus", which puts step 4 at entry 1.
    m_viewer.m_zIndex = 4;
    m_viewer.SyncZSlider();
    m_viewer.UpdateZFocusButton();
    // 5 - 1 - 4 = 0, the opposite end from the last step number.
    EXPECT_EQ(Slider()->GetPos(), 0);
    EXPECT_TRUE(m_viewer.GetDlgItem(IDC_Z_FOCUS_MARK)->IsWindowEnabled());

    m_viewer.m_viewMode = 0;
    m_viewer.UpdateZStackControls();
    for (int id : {IDC_Z_COMBO, IDC_Z_SLIDER, IDC_Z_FOCUS_MARK, IDC_Z_FOCUS_GRAPH, IDC_Z_MULTI_CH})
        EXPECT_FALSE(Visible(id)) << "Points view: " << id;
}

TEST_F(ViewerZList, AFocusOutsideTheStepsListsNoOffsetsAndLeavesTheSlider)
{
    AddZPoint(9);
    // The range is set before the position because a trackbar clamps its position to the range.
    Slider()->SetRange(0, 4);
    Slider()->SetPos(3);
    m_viewer.UpdateZStackControls();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Focus", "14.00", "13.00", "12.00", "11.00", "10.00"}));
    // Step 9 would map to 5 - 1 - 9 = -5, which is no position, so the slider keeps the 3 it had.
    EXPECT_EQ(Slider()->GetPos(), 3);
}

} // namespace
