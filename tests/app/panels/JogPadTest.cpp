// The stage jog pad: its sixteen arrows fit together without overlap, only their visible pixels
// take the mouse, and the owner's stage moves start on a press and stop on the release, also when
// the button loses the mouse before it (a modal box, the pad disabled while busy).
#include "JogPad.h"

#include "AcquisitionTestSupport.h"
#include "MicroscopeControl.h"

#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UINT IDD_PAD_OWNER = 9701;
constexpr UINT IDD_CLOSING_BOX = 9702;
constexpr UINT WM_OPEN_MODAL_BOX = WM_APP + 11;

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_PAD_OWNER, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 160, 150, "Jog pad", "MS Shell Dlg", 8, nullptr, 0},
    {IDD_CLOSING_BOX, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 80, 30, "Box", "MS Shell Dlg", 8,
     nullptr, 0},
};
constexpr ui::ResourceTables kTables = {kDialogs, std::size(kDialogs), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

// The pad's origin and offset in the owner: its centre at (115, 115).
constexpr int kPadOrigin = 20;
constexpr int kPadOffset = 95;
constexpr int kCentre = kPadOrigin + kPadOffset;

// A modal box that closes itself once its loop runs.
class ClosingBox : public CDialog {
public:
    explicit ClosingBox(CWnd* parent) : CDialog(IDD_CLOSING_BOX, parent) { }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
};

// The owner panel as the condition and mark-mode panels handle the pad.
class PadOwner : public CDialog {
public:
    PadOwner() : CDialog(IDD_PAD_OWNER), m_pad(this) { }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_pad.Create(kPadOrigin, kPadOrigin, kPadOffset);
        return TRUE;
    }

    JogPad m_pad;
    MicroscopeControl* m_pMicroscope = nullptr;
    std::vector<std::pair<UINT, LPARAM>> m_notices;
    int m_ownClicks = 0;

protected:
    afx_msg LRESULT OnPadPressed(WPARAM, LPARAM id)
    {
        m_notices.emplace_back(WM_TEVOK_PAD_PRESSED, id);
        return m_pMicroscope ? HandleJogPadPressed(*m_pMicroscope, id) : 0;
    }
    afx_msg LRESULT OnPadReleased(WPARAM, LPARAM id)
    {
        m_notices.emplace_back(WM_TEVOK_PAD_RELEASED, id);
        return m_pMicroscope ? HandleJogPadReleased(*m_pMicroscope, id) : 0;
    }
    afx_msg LRESULT OnOpenModalBox(WPARAM, LPARAM)
    {
        ClosingBox box(this);
        box.DoModal();
        return 0;
    }
    afx_msg void OnLButtonDown(UINT, CPoint) { ++m_ownClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PadOwner, CDialog)
ON_MESSAGE(WM_TEVOK_PAD_PRESSED, OnPadPressed)
ON_MESSAGE(WM_TEVOK_PAD_RELEASED, OnPadReleased)
ON_MESSAGE(WM_OPEN_MODAL_BOX, OnOpenModalBox)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// The visible pixels of a picture, in its own coordinates.
std::vector<POINT> OpaquePixels(UINT id, int& width, int& height)
{
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.LoadBitmap(id));
    const CSize size = bitmap.GetBitmapDimension();
    width = size.cx;
    height = size.cy;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    std::vector<POINT> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dc.GetPixel(x, y) != kButtonKeyColor)
                pixels.push_back(POINT{x, y});
    dc.SelectObject(old);
    return pixels;
}

// A point well inside the arrow, in the owner's client coordinates: the visible pixel nearest to
// the middle of its visible pixels.
POINT InsideArrow(const JogButtonLayout& row)
{
    int width = 0;
    int height = 0;
    const std::vector<POINT> pixels = OpaquePixels(row.bitmaps[0], width, height);
    double sx = 0;
    double sy = 0;
    for (const POINT& p : pixels) {
        sx += p.x;
        sy += p.y;
    }
    sx /= static_cast<double>(pixels.size());
    sy /= static_cast<double>(pixels.size());
    POINT best{};
    double bestDistance = 1e9;
    for (const POINT& p : pixels)
        if (const double d = std::hypot(p.x - sx, p.y - sy); d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    return POINT{kCentre + row.offsetX + best.x, kCentre + row.offsetY + best.y};
}

// The pointer comes to the point before the button goes down, as a user's does: an arrow the pointer
// hovered holds the mouse until the pointer leaves it.
void PressAt(HWND hwnd, POINT at)
{
    ui::test::MoveMouse(hwnd, at);
    ui::test::Flush();
    ui::test::MouseDown(hwnd, at);
}

class JogPadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&kTables);
    }
    void TearDown() override
    {
        if (m_owner && m_owner->GetSafeHwnd())
            m_owner->DestroyWindow();
        m_owner.reset();
        ui::RemoveResources(&kTables);
        ui::RemoveResources(&ProgramResources());
    }
    PadOwner& Owner()
    {
        if (!m_owner) {
            m_owner = std::make_unique<PadOwner>();
            EXPECT_TRUE(m_owner->Create(IDD_PAD_OWNER, nullptr));
            m_owner->SetWindowPos(nullptr, 0, 0, 2 * kCentre, 2 * kCentre, SWP_NOMOVE | SWP_NOZORDER);
            m_owner->ShowWindow(SW_SHOW);
            ui::test::Flush();
        }
        return *m_owner;
    }
    HWND OwnerWnd() { return Owner().GetSafeHwnd(); }

    std::unique_ptr<PadOwner> m_owner;
};

using Notices = std::vector<std::pair<UINT, LPARAM>>;

TEST_F(JogPadTest, TheArrowsFormTwoRingsWhoseVisiblePixelsNeverOverlap)
{
    std::map<std::pair<int, int>, int> claimedBy;
    double outerNearest = 1e9;
    double innerFarthest = 0;
    for (const JogButtonLayout& row : JogPadLayout()) {
        SCOPED_TRACE(row.id);
        int width = 0;
        int height = 0;
        const std::vector<POINT> normal = OpaquePixels(row.bitmaps[0], width, height);
        ASSERT_FALSE(normal.empty());
        // The visible pixels fill the picture's box, so the window cut from them sits at the offset
        // and the picture drawn centred in it meets its shape.
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (const POINT& p : normal) {
            minX = std::min<int>(minX, p.x);
            minY = std::min<int>(minY, p.y);
            maxX = std::max<int>(maxX, p.x);
            maxY = std::max<int>(maxY, p.y);
        }
        EXPECT_EQ(minX, 0);
        EXPECT_EQ(minY, 0);
        EXPECT_EQ(maxX, width - 1);
        EXPECT_EQ(maxY, height - 1);
        // The pressed face has the same shape.
        int pressedWidth = 0;
        int pressedHeight = 0;
        const std::vector<POINT> pressed = OpaquePixels(row.bitmaps[1], pressedWidth, pressedHeight);
        EXPECT_EQ(pressedWidth, width);
        EXPECT_EQ(pressedHeight, height);
        EXPECT_EQ(pressed.size(), normal.size());
        for (const POINT& p : normal) {
            const int x = row.offsetX + p.x;
            const int y = row.offsetY + p.y;
            const auto [it, fresh] = claimedBy.emplace(std::pair(x, y), row.id);
            EXPECT_TRUE(fresh) << "pad pixel " << x << "," << y << " also belongs to " << it->second;
            // The centre lies between pixels -1 and 0.
            const double distance = std::hypot(x + 0.5, y + 0.5);
            EXPECT_LE(distance, 98.0);
            if (row.speedCode == 8)
                outerNearest = std::min(outerNearest, distance);
            else
                innerFarthest = std::max(innerFarthest, distance);
        }
    }
    EXPECT_GT(outerNearest, innerFarthest);
}

TEST_F(JogPadTest, EachArrowSendsItsIdOnPressAndReleaseAndADoubleClickPressesTwice)
{
    for (const JogButtonLayout& row : JogPadLayout()) {
        SCOPED_TRACE(row.id);
        Owner().m_notices.clear();
        const POINT at = InsideArrow(row);
        PressAt(OwnerWnd(), at);
        ui::test::Flush();
        EXPECT_TRUE(Owner().m_pad.Button(row.id - kFirstJogButtonId).IsPressed());
        ui::test::MouseUp(OwnerWnd(), at);
        ui::test::Flush();
        EXPECT_EQ(Owner().m_notices, (Notices{{WM_TEVOK_PAD_PRESSED, row.id}, {WM_TEVOK_PAD_RELEASED, row.id}}));
    }
    Owner().m_notices.clear();
    const JogButtonLayout& east = JogPadLayout()[4];
    ui::test::MoveMouse(OwnerWnd(), InsideArrow(east));
    ui::test::Flush();
    ui::test::DoubleClick(OwnerWnd(), InsideArrow(east));
    ui::test::Flush();
    EXPECT_EQ(Owner().m_notices,
              (Notices{{WM_TEVOK_PAD_PRESSED, east.id},
                       {WM_TEVOK_PAD_RELEASED, east.id},
                       {WM_TEVOK_PAD_PRESSED, east.id},
                       {WM_TEVOK_PAD_RELEASED, east.id}}));
}

TEST_F(JogPadTest, AClickOnAnArrowsTransparentCornerReachesWhatLiesBeneath)
{
    const struct {
        const char* what;
        POINT padPixel;
        std::vector<std::pair<UINT, LPARAM>> notices;
        int ownClicks;
    } rows[] = {
        // The top-left corner of the north outer arrow's box: only the panel lies beneath.
        {"panel", {-36, -97}, {}, 1},
        // Inside the north-east inner arrow's box, beyond its ring: the outer arrow made before it.
        {"outer arrow", {52, -53}, {{WM_TEVOK_PAD_PRESSED, 9003}, {WM_TEVOK_PAD_RELEASED, 9003}}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Owner().m_notices.clear();
        Owner().m_ownClicks = 0;
        const POINT at{kCentre + row.padPixel.x, kCentre + row.padPixel.y};
        ui::test::MoveMouse(OwnerWnd(), at);
        ui::test::Flush();
        ui::test::Click(OwnerWnd(), at);
        ui::test::Flush();
        EXPECT_EQ(Owner().m_notices, row.notices);
        EXPECT_EQ(Owner().m_ownClicks, row.ownClicks);
    }
}

TEST_F(JogPadTest, APressReleasedOutsideItsArrowStillEndsThere)
{
    const JogButtonLayout& south = JogPadLayout()[8];
    PressAt(OwnerWnd(), InsideArrow(south));
    ui::test::MoveMouse(OwnerWnd(), POINT{2, 2});
    ui::test::MouseUp(OwnerWnd(), POINT{2, 2});
    ui::test::Flush();
    EXPECT_EQ(Owner().m_notices, (Notices{{WM_TEVOK_PAD_PRESSED, south.id}, {WM_TEVOK_PAD_RELEASED, south.id}}));
    EXPECT_EQ(Owner().m_ownClicks, 0);
}

TEST_F(JogPadTest, WithoutAnOwnerNoArrowIsMade)
{
    JogPad pad(nullptr);
    pad.Create(35, 362, 95);
    for (int i = 0; i < kJogButtonCount; ++i)
        EXPECT_EQ(pad.Button(i).GetSafeHwnd(), nullptr) << i;
}

TEST_F(JogPadTest, ScreenshotOfThePad)
{
    Owner();
    const ui::test::Picture picture = ui::test::Grab(OwnerWnd());
    ASSERT_FALSE(picture.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/jog_pad.png"));
}

// On the microscope controller model, so that each command line the pad causes can be read.
class JogPadOnStageTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&kTables);
        m_mic = std::make_unique<MicroscopeControl>(&m_deviceOwner);
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        m_owner = std::make_unique<PadOwner>();
        m_owner->m_pMicroscope = m_mic.get();
        ASSERT_TRUE(m_owner->Create(IDD_PAD_OWNER, nullptr));
        m_owner->SetWindowPos(nullptr, 0, 0, 2 * kCentre, 2 * kCentre, SWP_NOMOVE | SWP_NOZORDER);
        m_owner->ShowWindow(SW_SHOW);
        ui::test::Flush();
        m_plugged->model->ClearReceived();
    }
    void TearDown() override
    {
        if (m_owner && m_owner->GetSafeHwnd())
            m_owner->DestroyWindow();
        m_owner.reset();
        m_mic.reset();
        m_plugged.reset();
        ui::RemoveResources(&kTables);
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }
    // The stage lines the controller received since the last call.
    std::vector<std::string> StageLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_plugged->model->ReceivedLines())
            if (line.rfind("fXYA", 0) == 0 || line.rfind("cXYQ", 0) == 0)
                lines.push_back(line);
        m_plugged->model->ClearReceived();
        return lines;
    }
    HWND OwnerWnd() { return m_owner->GetSafeHwnd(); }

    std::unique_ptr<acqtest::PluggedModel> m_plugged = std::make_unique<acqtest::PluggedModel>();
    acqtest::RecordingOwner m_deviceOwner;
    std::unique_ptr<MicroscopeControl> m_mic;
    std::unique_ptr<PadOwner> m_owner;
};

TEST_F(JogPadOnStageTest, EachArrowDrivesTheStageWithItsSpeedCodeUntilReleased)
{
    // The outer ring sends code 8, which the wrapper turns into the objective's drive speed; the
    // inner ring sends 7, drive speed 1 (the server's scale, kept as the table gives it).
    const int objective = m_mic->m_state.objective;
    const std::string fast = std::to_string(objective == 3 ? 4 : objective == 2 ? 5 : 6);
    const std::map<int, std::string> moves = {
        {9001, "fXYA,0006290," + fast},        {9002, "fXYA,0006290,1"},
        {9003, "fXYA0006290,0006290," + fast}, {9004, "fXYA0006290,0006290,1"},
        {9005, "fXYA0006290,," + fast},        {9006, "fXYA0006290,,1"},
        {9007, "fXYA0006290,0000000," + fast}, {9008, "fXYA0006290,0000000,1"},
        {9009, "fXYA,0000000," + fast},        {9010, "fXYA,0000000,1"},
        {9011, "fXYA0000000,0000000," + fast}, {9012, "fXYA0000000,0000000,1"},
        {9013, "fXYA0000000,," + fast},        {9014, "fXYA0000000,,1"},
        {9015, "fXYA0000000,0006290," + fast}, {9016, "fXYA0000000,0006290,1"},
    };
    for (const JogButtonLayout& row : JogPadLayout()) {
        SCOPED_TRACE(row.id);
        const POINT at = InsideArrow(row);
        PressAt(OwnerWnd(), at);
        ui::test::Flush();
        EXPECT_EQ(StageLines(), std::vector<std::string>{moves.at(row.id)});
        ui::test::MouseUp(OwnerWnd(), at);
        ui::test::Flush();
        EXPECT_EQ(StageLines(), std::vector<std::string>{"cXYQ"});
    }
}

// A held arrow that loses the mouse gets no release from it; without one the stage would drive to
// its end.
TEST_F(JogPadOnStageTest, LosingTheMouseDuringAPressStopsTheStage)
{
    const JogButtonLayout& west = JogPadLayout()[12];
    const struct {
        const char* what;
        std::function<void()> interrupt;
    } rows[] = {
        {"modal box", [&] { m_owner->SendMessage(WM_OPEN_MODAL_BOX); }},
        {"pad disabled while busy", [&] { m_owner->m_pad.EnableAll(FALSE); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_owner->m_pad.EnableAll(TRUE);
        m_owner->m_notices.clear();
        const POINT at = InsideArrow(west);
        PressAt(OwnerWnd(), at);
        ui::test::Flush();
        ASSERT_EQ(StageLines().size(), 1u);
        row.interrupt();
        ui::test::Flush();
        EXPECT_EQ(StageLines(), std::vector<std::string>{"cXYQ"});
        EXPECT_EQ(m_owner->m_notices, (Notices{{WM_TEVOK_PAD_PRESSED, west.id}, {WM_TEVOK_PAD_RELEASED, west.id}}));
        EXPECT_FALSE(m_owner->m_pad.Button(west.id - kFirstJogButtonId).IsPressed());
        EXPECT_EQ(::GetCapture(), nullptr);
        ui::test::MouseUp(OwnerWnd(), at);
        ui::test::Flush();
        StageLines();
    }
}

} // namespace
