// The wide-field view's adjustment buttons, the saved image of the browse area (checked by the
// outside codec tools and read back) and the registration of its cells as points.
#include "WideFieldViewFixture.h"

#include "OutsideTools.h"
#include "SettingPointListDlg.h"
#include "TimeLapseSettingDlg.h"

#include "imaging/CxImage.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"

#include <cstdio>
#include <sys/wait.h>

using namespace wfviewtest;
using namespace widefield;

namespace {

// 1600 x 1200 frames (800 x 600 tiles) of one grey level per cell.
class StampFrames : public TileDevices {
public:
    bool MoveToTile(int, int, int, bool) override { return true; }
    // The sample is the stamp in the high byte of 16 bits: 190 becomes 48640. A stamp over 255
    // loses its upper bits, so 320 is stored as 64 * 256 and reads as grey 64.
    bool CaptureImage(int, TileFrame& frame) override
    {
        frame.width = 1600;
        frame.height = 1200;
        frame.bytes = 1600 * 1200 * 2;
        frame.samples.assign(1600 * 1200, std::uint16_t(value << 8));
        return true;
    }
    int value = 0;
};

// The grey level that marks a cell.
int Stamp(int column, int row) { return 20 + column * 30 + row * 70; }

// The answer names a path and no format; which format is written is left to the
// FILE_DEFAULT_CAPTURE setting.
ui::TestAnswerer::Answer SaveAs(const std::string& path)
{
    ui::TestAnswerer::Answer answer;
    answer.accept = true;
    answer.path = path;
    return answer;
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

CPoint CellCentre(const WideFieldDlg& dlg, int column, int row)
{
    const RECT r = dlg.View().TileToView(column, row);
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The program's output (standard output and error) and whether it exited with 0.
class WideFieldAdjustTest : public WideFieldViewTest {
protected:
    void TearDown() override
    {
        if (m_setting.GetSafeHwnd())
            m_setting.DestroyWindow();
        WideFieldViewTest::TearDown();
    }

    // Drags the browse area from one cell to another.
    void Select(Cell first, Cell last)
    {
        NavWnd* nav = m_dlg->GetNavWnd();
        const CPoint a = CellCentre(*m_dlg, first.column, first.row);
        const CPoint b = CellCentre(*m_dlg, last.column, last.row);
        nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(a.x, a.y));
        // For a one-cell area the start and end points are the same, so this move of 10 pixels is
        // the one real movement between press and release.
        nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(a.x + 10, a.y));
        nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(b.x, b.y));
        nav->SendMessage(WM_LBUTTONUP, 0, At(b.x, b.y));
    }

    // Puts a tile straight into the store for channel 1, without a capture run of the view. State
    // 2 is set by hand in a second step, which marks the cell as captured. A failed ASSERT leaves
    // the helper, not the test.
    void Capture(int column, int row, int value)
    {
        m_frames.value = value;
        ASSERT_EQ(m_dlg->Store().CaptureTileChannel(m_frames, column, row, 1, nullptr), CaptureResult::Stored);
        m_dlg->Store().SetCellState(column, row, 2);
    }

    // The point list of a real setting panel, which registration fills.
    void MakeSettingPanel()
    {
        // The view reaches the panel through the services, and the panel gets its own pointers
        // before its window is made. Call this before registering points; the tests then read them
        // from the document the panel works on.
        m_services.settingPanel = &m_setting;
        m_setting.m_pMainDlg = &m_services;
        m_setting.m_pDocument = &m_doc;
        ASSERT_TRUE(m_setting.Create(IDD_TIMELAPSE_SETTING, m_host.get()));
        m_setting.ShowWindow(SW_SHOW);
        m_setting.OnShowPanel();
    }

    std::vector<CPointInfo> Points()
    {
        auto lists = m_doc.Lists();
        std::vector<CPointInfo> out;
        for (int i = 0; i < lists->points.GetSize(); ++i)
            out.push_back(lists->points[i]);
        return out;
    }

    StampFrames m_frames;
    TimeLapseSettingDlg m_setting;
};

} // namespace

// Six cells are selected and five captured. The area is 3 cells wide, so a tile of 800 x 600
// shrinks to 800 / 3 = 266 by 600 / 3 = 200, and 3 x 2 blocks make 798 x 400, the size looked for
// in the tools' output.
TEST_F(WideFieldAdjustTest, SaveWritesTheStampedBrowseAreaInEachFormat)
{
    Open(12, true);
    Select({1, 2}, {3, 3});
    for (int c = 1; c <= 3; ++c)
        for (int r = 2; r <= 3; ++r)
            if (!(c == 2 && r == 3)) // left out: stays black
                Capture(c, r, Stamp(c, r));
    Capture(5, 5, 200); // outside the area
    const std::string folder = tevok::test::SandboxDir() + "/saved/";
    std::filesystem::create_directories(folder);
    // With the folder display off, success is told in a message; the next test has it on and gets
    // the folder and no message.
    g_settings.Change([](AppSettings& s) { s.SHOW_CAPTURE_FOLDER = 0; });

    // entry is the format number in the settings, extension the one the saved name must get, tool
    // the outside reader, says the texts its output must contain. The JPEG has no texts: decoding
    // it without an error is the check.
    const struct {
        int entry;
        const char* extension;
        const char* tool;
        std::vector<std::string> says;
    } cases[] = {
        {0, "bmp", "file", {"PC bitmap", "798 x 400 x 24"}},
        {1, "jpg", "djpeg -outfile /dev/null", {}},
        {2, "png", "pngcheck", {"OK", "798x400", "24-bit RGB"}},
        {3, "tif", "tiffinfo", {"Image Width: 798 Image Length: 400", "Bits/Sample: 8", "Samples/Pixel: 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        ui::ScopedTestAnswerer answerer;
        g_settings.Change([&](AppSettings& s) { s.FILE_DEFAULT_CAPTURE = c.entry; });
        // The typed extension is none of the four, which shows that the view puts the chosen
        // format's own in its place: mosaic.typed becomes mosaic.bmp for entry 0.
        answerer->Script(SaveAs(folder + "mosaic.typed"));
        m_dlg->OnSaveImage();
        const std::string path = folder + "mosaic." + c.extension;
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save image successful [" + path + "]."});
        EXPECT_EQ(g_settings->CAPTURE, folder);
        EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, c.entry);
        const std::string tool = c.tool;
        // NeedTool gets the program name alone, the text up to the first space: djpeg from the
        // second entry. The first entry has no space, so find gives npos and substr returns the
        // whole text.
        ASSERT_TRUE(tevok::test::NeedTool(tool.substr(0, tool.find(' '))));
        const tevok::test::ToolRun run = tevok::test::RunTool(tool + " '" + path + "'");
        EXPECT_TRUE(run.ok) << run.output;
        for (const std::string& text : c.says)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << " not in: " << run.output;
    }

    // Each block holds its cell's stamp; the area's first row is at the bottom as the rows are
    // stored (N = 3: blocks of 266 x 200).
    CxImage png;
    // PNG keeps the pixels exactly, so it is the one read back for the comparison; JPEG would
    // allow small differences.
    ASSERT_TRUE(png.Load((folder + "mosaic.png").c_str(), CXIMAGE_FORMAT_PNG));
    EXPECT_EQ(png.GetWidth(), 798u);
    EXPECT_EQ(png.GetHeight(), 400u);
    for (int c = 1; c <= 3; ++c)
        for (int r = 2; r <= 3; ++r) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            // The cast wraps as the frame's samples do: row 2 gives 190, 220 and 250, while (1, 3)
            // is 260 and becomes 4, and (3, 3) is 320 and becomes 64. Cell (2, 3) was not captured
            // and is black.
            const BYTE v = c == 2 && r == 3 ? 0 : static_cast<BYTE>(Stamp(c, r));
            const RGBQUAD pixel = png.GetPixelColor(266 * (c - 1) + 133, 200 * (r - 2) + 100);
            EXPECT_EQ(CxImage::RGBQUADtoRGB(pixel), RGB(v, v, v));
        }
}

TEST_F(WideFieldAdjustTest, SaveOfOneCellKeepsTheTileSizeAndOpensTheFolderWhenAsked)
{
    Open(12, true);
    Select({4, 4}, {4, 4});
    Capture(4, 4, 90);
    const std::string folder = tevok::test::SandboxDir() + "/single/";
    std::filesystem::create_directories(folder);
    g_settings.Change([](AppSettings& s) {
        s.SHOW_CAPTURE_FOLDER = 1;
        s.FILE_DEFAULT_CAPTURE = 2;
    });
    ui::ScopedTestAnswerer answerer;
    answerer->Script(SaveAs(folder + "one.png"));
    m_dlg->OnSaveImage();
    std::vector<std::string> opened;
    for (const ui::DialogRequest& request : answerer->Requests())
        if (request.kind == ui::DialogKind::ShowFolder)
            opened.push_back(request.text);
    EXPECT_EQ(opened, std::vector<std::string>{folder}) << "the folder opens through the dialog service";
    EXPECT_TRUE(answerer->MessageTexts().empty());
    CxImage png;
    ASSERT_TRUE(png.Load((folder + "one.png").c_str(), CXIMAGE_FORMAT_PNG));
    EXPECT_EQ(png.GetWidth(), 800u);
    EXPECT_EQ(png.GetHeight(), 600u);
}

// Three saves that come to nothing, one after another on the same view. The settings are looked at
// once, after the last, so none of the three may have touched them.
TEST_F(WideFieldAdjustTest, ASaveThatCannotHappenSaysWhyAndKeepsTheSettings)
{
    Open(12, true);
    Select({0, 0}, {1, 1});
    g_settings.Change([](AppSettings& s) {
        s.CAPTURE = "/kept/";
        s.FILE_DEFAULT_CAPTURE = 2;
        s.SHOW_CAPTURE_FOLDER = 0;
    });
    const std::string missing = tevok::test::SandboxDir() + "/no such folder/x.png";
    {
        SCOPED_TRACE("nothing captured in the area");
        Capture(4, 4, 90); // outside
        ui::ScopedTestAnswerer answerer;
        answerer->Script(SaveAs(tevok::test::SandboxDir() + "/empty.png"));
        m_dlg->OnSaveImage();
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"No images to be saved."});
        EXPECT_FALSE(std::filesystem::exists(tevok::test::SandboxDir() + "/empty.png"));
    }
    {
        SCOPED_TRACE("unwritable folder");
        // With one tile inside the area the save gets past the check for images and reaches the
        // writing, which the missing folder stops.
        Capture(1, 1, 90);
        ui::ScopedTestAnswerer answerer;
        answerer->Script(SaveAs(missing));
        m_dlg->OnSaveImage();
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"File write error [" + missing + "]."});
    }
    {
        SCOPED_TRACE("cancelled");
        ui::ScopedTestAnswerer answerer;
        m_dlg->OnSaveImage();
        EXPECT_TRUE(answerer->MessageTexts().empty());
    }
    EXPECT_EQ(g_settings->CAPTURE, "/kept/");
    EXPECT_EQ(g_settings->FILE_DEFAULT_CAPTURE, 2);
}

// The lowest and highest grey of the captured cells become the levels: 0x30 and 0xA0, with 0x70 in
// between having no effect. Cells (3, 4) and (5, 7) lie outside the one-cell selection.
TEST_F(WideFieldAdjustTest, BestSetsTheLevelsOfAllTilesAndRedrawsThem)
{
    Open(12, true);
    Select({0, 0}, {0, 0}); // the levels come from every cell, not the browse area
    Capture(0, 0, 0x30);
    Capture(3, 4, 0x70);
    Capture(5, 7, 0xA0);
    // The pointer leads to the record the view works on, so its changes show up here without
    // fetching it again. Histogram is cleared to prove that the button switches it on.
    TransformParam* record = m_camera.GetTransformParam(1, 1, FALSE);
    record->Histogram = 0;

    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_WIDEFIELD_BEST, BN_CLICKED),
                       reinterpret_cast<LPARAM>(m_dlg->GetDlgItem(IDC_WIDEFIELD_BEST)->m_hWnd));
    EXPECT_EQ(m_services.CallsOf("RunThreadAndWait").size(), 1u);
    EXPECT_EQ(record->Histogram, 1);
    EXPECT_EQ(record->HistogramLow, 0x30);
    EXPECT_EQ(record->HistogramHigh, 0xA0);
    EXPECT_EQ(record->HistogramMin, 0);
    EXPECT_EQ(record->HistogramMax, 255);
    // The mosaic is drawn through the new levels: the lowest tile black, the highest white.
    CxImage low;
    CxImage high;
    ASSERT_TRUE(m_dlg->Store().CopyTileImage(0, 0, low));
    ASSERT_TRUE(m_dlg->Store().CopyTileImage(5, 7, high));
    EXPECT_EQ(CxImage::RGBQUADtoRGB(low.GetPixelColor(10, 10)), RGB(0, 0, 0));
    EXPECT_EQ(CxImage::RGBQUADtoRGB(high.GetPixelColor(10, 10)), RGB(255, 255, 255));

    // "Undo" switches the levels off again.
    m_dlg->OnNoAdjust();
    EXPECT_EQ(record->Histogram, 0);
    ASSERT_TRUE(m_dlg->Store().CopyTileImage(0, 0, low));
    // The grey of 0x30 is back because the levels did not alter the captured samples; they change
    // just the image made from them.
    EXPECT_EQ(CxImage::RGBQUADtoRGB(low.GetPixelColor(10, 10)), RGB(0x30, 0x30, 0x30));
}

TEST_F(WideFieldAdjustTest, ButtonsFollowTheDisplayedChannelAndItsRecord)
{
    m_doc.info.useFL1 = 1;
    m_doc.info.useFL2 = 1;
    Open(12, true);
    // A mask has one hex digit for each channel: 0x001 Ph, 0x010 FL1, 0x100 FL2. The rows show the
    // rules: two channels at once or a running capture hide these buttons, Ph has no colour
    // commands, pseudo colour hides saturation and screening, and either of these hides pseudo
    // colour.
    const struct {
        const char* name;
        int mask;
        bool idle;
        bool pseudo, saturation, screening;
        // best/hist/undo, saturation, screening, pseudo
        bool single, saturationShown, screeningShown, pseudoShown;
    } cases[] = {
        {"Ph", 0x001, true, false, false, false, true, false, false, false},
        {"FL1", 0x010, true, false, false, false, true, true, true, true},
        {"FL2 pseudo", 0x100, true, true, false, false, true, false, false, true},
        {"FL1 saturation", 0x010, true, false, true, false, true, true, true, false},
        {"FL1 screening", 0x010, true, false, false, true, true, true, true, false},
        {"mix", 0x011, true, false, false, false, false, false, false, false},
        {"capturing", 0x010, false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channel = 2; channel <= 3; ++channel) {
            TransformParam* record = m_camera.GetTransformParam(1, channel, FALSE);
            record->Pseudo = c.pseudo;
            record->Saturation = c.saturation;
            record->Screening = c.screening;
        }
        m_dlg->SetChannelMask(c.mask, FALSE);
        m_dlg->UpdateAdjustButtons(c.idle);
        auto shown = [&](UINT id) { return m_dlg->GetDlgItem(id)->IsWindowVisible() != FALSE; };
        auto enabled = [&](UINT id) { return m_dlg->GetDlgItem(id)->IsWindowEnabled() != FALSE; };
        for (UINT id : {IDC_WIDEFIELD_BEST, IDC_WIDEFIELD_HIST, IDC_WIDEFIELD_UNDO}) {
            EXPECT_EQ(shown(id), c.single) << id;
            EXPECT_EQ(enabled(id), c.single) << id;
        }
        EXPECT_EQ(shown(IDC_WIDEFIELD_SATURATION), c.saturationShown);
        EXPECT_EQ(shown(IDC_WIDEFIELD_SCREENING), c.screeningShown);
        EXPECT_EQ(shown(IDC_WIDEFIELD_PSEUDO), c.pseudoShown);
    }

    // Pseudo colour switched off shows the saturation check and "Scr" again; the record takes
    // the channel's custom colour when that is in use.
    g_settings.Change([](AppSettings& s) {
        s.FL1_CUSTOM_USE = 1;
        s.FL1_CUSTOM_COL = RGB(12, 34, 56);
    });
    TransformParam* fl1 = m_camera.GetTransformParam(1, 2, FALSE);
    *fl1 = TransformParam();
    fl1->Pseudo = 1;
    m_dlg->SetChannelMask(0x010, FALSE);
    EXPECT_FALSE(m_dlg->GetDlgItem(IDC_WIDEFIELD_SCREENING)->IsWindowVisible());
    m_dlg->OnPseudoColor();
    EXPECT_EQ(fl1->Pseudo, 0);
    EXPECT_TRUE(m_dlg->GetDlgItem(IDC_WIDEFIELD_SCREENING)->IsWindowVisible());
    EXPECT_TRUE(m_dlg->GetDlgItem(IDC_WIDEFIELD_SATURATION)->IsWindowVisible());
    // The custom colour is taken over even though this press switched pseudo colour off.
    EXPECT_EQ(fl1->PseudoColor, RGB(12, 34, 56));
    m_dlg->OnSaturationCheck();
    EXPECT_EQ(fl1->Saturation, 1);
    EXPECT_FALSE(m_dlg->GetDlgItem(IDC_WIDEFIELD_PSEUDO)->IsWindowVisible());
}

TEST_F(WideFieldAdjustTest, EditorsChangeTheRecordOnlyOnOk)
{
    m_doc.info.useFL1 = 1;
    Open(12, true);
    // The tile under the stage is the editors' preview.
    const Cell under = StageToTile(m_dlg->Layout(), m_mic->m_state.x.load(), m_mic->m_state.y.load());
    // Stored in channel 1 alone, so the tone curve editor gets a preview and the screening editor,
    // working on FL1, gets none.
    Capture(under.column, under.row, 0x50);
    m_dlg->SetChannelMask(0x001, FALSE);
    TransformParam* record = m_camera.GetTransformParam(1, 1, FALSE);

    *record = TransformParam();
    // The services double answers in the editor's place: toneCurveOk is the button pressed,
    // toneCurveChoice the values on leaving it: on, low 10, high 200, min 5, max 250. With Cancel
    // they must not reach the record, which keeps its defaults.
    m_services.toneCurveOk = FALSE;
    m_services.toneCurveChoice = {TRUE, 10, 200, 5, 250};
    m_dlg->OnToneCurve();
    EXPECT_EQ(record->Histogram, 0) << "Cancel changes nothing";
    EXPECT_EQ(record->HistogramLow, TransformParam().HistogramLow);
    EXPECT_EQ(record->HistogramMax, TransformParam().HistogramMax);
    m_services.toneCurveOk = TRUE;
    m_dlg->OnToneCurve();
    EXPECT_EQ(record->Histogram, 1);
    EXPECT_EQ(record->HistogramLow, 10);
    EXPECT_EQ(record->HistogramHigh, 200);
    EXPECT_EQ(record->HistogramMin, 5);
    EXPECT_EQ(record->HistogramMax, 250);
    const auto tone = m_services.CallsOf("EditToneCurve");
    ASSERT_EQ(tone.size(), 2u);
    EXPECT_EQ(tone[0].args[0], 800);
    EXPECT_EQ(tone[0].args[1], 600);
    EXPECT_NE(tone[0].args[2], 0);

    // Screening is a fluorescence command.
    m_dlg->SetChannelMask(0x010, FALSE);
    TransformParam* fl1 = m_camera.GetTransformParam(1, 2, FALSE);
    *fl1 = TransformParam();
    m_services.screeningOk = FALSE;
    m_services.screeningChoice = {TRUE, 30, 220};
    m_dlg->OnScreening();
    EXPECT_EQ(fl1->Screening, 0);
    m_services.screeningOk = TRUE;
    m_dlg->OnScreening();
    EXPECT_EQ(fl1->Screening, 1);
    EXPECT_EQ(fl1->ScreeningLow, 30);
    EXPECT_EQ(fl1->ScreeningHigh, 220);
    const auto screening = m_services.CallsOf("EditScreening");
    ASSERT_EQ(screening.size(), 2u);
    EXPECT_EQ(screening[0].args[0], 0) << "no FL1 image under the stage";
}

TEST_F(WideFieldAdjustTest, RegisterInsertsAPointPerCellWithItsZStack)
{
    m_doc.info.useFL2 = 1; // Ph and FL2
    // Slices of 10 with two below and three above the current Z. From 500 that is 480 to 530, 2 +
    // 1 + 3 = 6 entries.
    g_settings.Change([](AppSettings& s) {
        s.USE = 1;
        s.ADD = 1;
        s.INDEPENDENT = 1;
        s.STEP = 10;
        s.DOWN_STEPS = 2;
        s.UP_STEPS = 3;
    });
    Open(12, true);
    MakeSettingPanel();
    m_mic->m_state.z = 500;
    Select({1, 2}, {2, 3});
    ASSERT_EQ(m_dlg->UpdateRegisterState(TRUE), 1);

    m_dlg->OnRegisterPoints();
    const std::vector<CPointInfo> points = Points();
    ASSERT_EQ(points.size(), 4u);
    // The higher row comes first, and within a row the columns run upwards from 1 to 2.
    const Cell order[] = {{1, 3}, {2, 3}, {1, 2}, {2, 2}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const CPointInfo& p = points[i];
        const StagePos at = *m_dlg->GetTileStagePos(order[i].column, order[i].row, true);
        EXPECT_EQ(p.pointX, at.x);
        EXPECT_EQ(p.pointY, at.y);
        EXPECT_EQ(p.pointZ, 500);
        EXPECT_EQ(p.pointDish, 0);
        EXPECT_EQ(p.pointExec, 1);
        ASSERT_EQ(p.conditions.GetSize(), 2);
        EXPECT_EQ(p.conditions[0].filter, 1);
        EXPECT_EQ(p.conditions[1].filter, 3);
        for (int k = 0; k < 2; ++k) {
            const CObCondition& condition = p.conditions[k];
            std::vector<int> z;
            for (int e = 0; e < condition.zStack.GetSize(); ++e)
                z.push_back(condition.zStack[e].zstack);
            EXPECT_EQ(z, (std::vector<int>{480, 490, 500, 510, 520, 530}));
            // Both hold the index of the entry at the base Z: 480 and 490 come before 500, so it
            // is 2, equal to DOWN_STEPS.
            EXPECT_EQ(condition.zstack_registration, 2);
            EXPECT_EQ(condition.zstack_focus, 2);
            EXPECT_EQ(condition.pointZ, 500);
        }
        EXPECT_EQ(p.tones.GetSize(), 2);
        EXPECT_EQ(p.mixTones.GetSize(), 2);
    }
    EXPECT_EQ(m_doc.presets[0][0][0].pointZ, 500);

    // The same area again with the same channels is refused; other channels make it new.
    m_services.Clear();
    // The result is 1 when the area can be registered and 0 when not; the refusal also reaches the
    // setting panel, as command 10 with 0.
    EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), 0);
    EXPECT_EQ(PanelCommands(), (std::vector<std::pair<long long, long long>>{{10, 0}}));
    m_doc.info.useFL1 = 1;
    // The channels are part of what makes a duplicate: with FL1 added the same cells count as new.
    // It is switched off again for the steps below.
    EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), 1);
    m_doc.info.useFL1 = 0;

    // On the four-compartment dish the points belong to the current well, and only that well's
    // points make the area a duplicate.
    m_mic->m_state.dishType = DishTypeFourReam;
    // The first four points carry dish 0 and do not stand in the way of well 3, so the area may be
    // registered again. After that well 3 is taken too, while well 2 is still free.
    m_services.answers["GetCurrentWell"] = 3;
    EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), 1);
    m_dlg->OnRegisterPoints();
    const std::vector<CPointInfo> all = Points();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const CPointInfo& p) { return p.pointDish == 3; }), 4);
    EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), 0);
    m_services.answers["GetCurrentWell"] = 2;
    EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), 1);
}

TEST_F(WideFieldAdjustTest, RegisterRefusesMoreThanNinetyNinePoints)
{
    Open(12, true);
    MakeSettingPanel();
    {
        auto lists = m_doc.Lists();
        for (int i = 0; i < 90; ++i) {
            CPointInfo p;
            p.pointX = i;
            lists->points.Add(p);
        }
    }
    // Ninety points are there. 5 x 2 cells would make 100 and are refused as a whole; 3 x 3 cells
    // make exactly 99 and fit. The refused case runs first and adds nothing, so the second starts
    // from 90 as well.
    const struct {
        Cell last;
        int registrable;
        std::size_t pointsAfter;
    } cases[] = {
        {{4, 1}, 0, 90}, // 10 cells
        {{2, 2}, 1, 99}, // 9 cells
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointsAfter);
        Select({0, 0}, c.last);
        EXPECT_EQ(m_dlg->UpdateRegisterState(TRUE), c.registrable);
        ui::ScopedTestAnswerer answerer;
        m_dlg->OnRegisterPoints();
        EXPECT_EQ(Points().size(), c.pointsAfter);
        EXPECT_EQ(answerer->MessageTexts().empty(), c.registrable == 1);
        if (!c.registrable) {
            EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Can not register any more points."});
        }
    }
}

TEST_F(WideFieldAdjustTest, TheSettingPanelIsToldOnceEvenWhenItAsksAgain)
{
    Open(12, true);
    // The setting panel refreshes on wParam 12 and reads the flag again, through the view.
    int nested = 0;
    // Runs inside the view's own send, before the outer UpdateRegisterState has returned. The
    // count below stays at one if the view has stored the new flag before it sends; otherwise the
    // inner call would find a difference again.
    m_services.reactions["SendMainMessage"] = [&] {
        const auto sent = PanelCommands();
        // The limit of five makes a view that keeps sending show up as a wrong count and not as
        // endless recursion.
        if (!sent.empty() && sent.back().first == 12 && nested++ < 5)
            m_dlg->UpdateRegisterState(FALSE);
    };
    m_services.Clear();
    m_dlg->UpdateRegisterState(FALSE);
    // The reaction refers to a local variable of this test, so it is removed while that still
    // exists.
    m_services.reactions.clear();
    int refreshes = 0;
    for (const auto& [wParam, lParam] : PanelCommands())
        refreshes += wParam == 12;
    EXPECT_EQ(refreshes, 1);
}

TEST_F(WideFieldAdjustTest, CommandsReachTheirHandlers)
{
    Open(12, true);
    // Command 9 is told apart by the save dialog it opens; for the other three the checks are the
    // result 0 and that no such dialog comes first. No path is scripted below, so the save ends at
    // the dialog.
    const struct {
        WPARAM wParam;
        bool asksForAFile;
    } cases[] = {{9, true}, {8, false}, {3, false}, {13, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        ui::ScopedTestAnswerer answerer;
        EXPECT_EQ(m_dlg->OnWideFieldCommand(c.wParam, 0), 0);
        const auto requests = answerer->Requests();
        EXPECT_EQ(!requests.empty() && requests[0].kind == ui::DialogKind::SaveFile, c.asksForAFile);
    }
}
