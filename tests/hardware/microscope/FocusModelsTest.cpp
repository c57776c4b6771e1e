// The two controller models as a contrast focus meets them: the microscope model's Z drive with its
// origin, travel and refusals, the records the focus and mark registration leave, and the camera
// model's contrast over the drive's physical position through the shared focus link.
#include "camera/CameraControllerModel.h"
#include "hardware/AccessoryCommands.h"
#include "hardware/FocusLink.h"
#include "hardware/MicroscopeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two models know nothing of each other here and meet in one focus link: lines sent to the
// microscope move the drive's physical position, and the camera model computes its contrast from
// it.
class FocusModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_microscope = std::make_shared<hw::MicroscopeModel>();
        hw::AddAccessoryCommands(*m_microscope);
        m_link = std::make_shared<hw::FocusLink>();
        // Both models must get the same link object. With two separate links the camera's contrast
        // would not follow the drive.
        m_microscope->SetFocusLink(m_link);
        m_camera.SetFocusLink(m_link);
    }

    // One line and its reply.
    std::string Exchange(const std::string& line)
    {
        DWORD returned = 0;
        const std::span<const BYTE> in(reinterpret_cast<const BYTE*>(line.data()), line.size());
        // A line takes two requests, first the send and then the receive that fetches its reply.
        // The second overwrites returned, which then gives the reply's length, so out needs no
        // terminator.
        EXPECT_EQ(m_microscope->Request(micusb::IOCTL_SEND_TO_DEVICE, in, {}, returned), DWORD(ERROR_SUCCESS));
        BYTE out[128] = {};
        EXPECT_EQ(m_microscope->Request(micusb::IOCTL_RECEIVE_FROM_DEVICE, {}, out, returned), DWORD(ERROR_SUCCESS));
        return std::string(reinterpret_cast<const char*>(out), returned);
    }

    // A command written to the camera model, as the driver does.
    void CameraCommand(const std::string& text)
    {
        m_camera.BulkOut(camera::kCommandEndpoint,
                         std::span<const UCHAR>(reinterpret_cast<const UCHAR*>(text.data()), text.size()));
    }

    // The camera model's reply to a query (answered by a copy of its protocol, which reads the same
    // focus link and counters).
    std::string CameraQuery(const std::string& text)
    {
        // What a query changes in the copy's own state is lost when this method returns. A test
        // that checks status fields afterwards has to use CameraCommand, which reaches the model
        // itself.
        camera::CommandProtocol protocol = m_camera.Protocol();
        const auto reply = protocol.Receive(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return reply ? std::string(reply->begin(), reply->end()) : std::string("(none)");
    }

    std::shared_ptr<hw::MicroscopeModel> m_microscope;
    std::shared_ptr<hw::FocusLink> m_link;
    camera::CameraControllerModel m_camera;
};

TEST_F(FocusModelsTest, ZDriveMovesReadsBackAndKeepsItsOrigin)
{
    struct Step {
        const char* line;
        const char* reply;
        long physical; // after the line
    };
    // Moves count from the origin, and "cIS80" makes the present position the new origin. With the
    // origin at 500, a move to -100 ends at physical 400. Zeroing there and moving to 20 ends at
    // 420, while "rSPR" reads 20.
    const Step steps[] = {
        {"rIFB4", "aIFB4:-16000,9000,1", 0},
        {"cSMV-0016000,8,0", "oSMV", -16000},
        {"rSPR", "aSPR-16000", -16000},
        {"cSMV00000500,8,0", "oSMV", 500},
        {"cIS80", "oIS8", 500},
        {"rSPR", "aSPR0", 500},
        {"cSMV-0000100,8,0", "oSMV", 400},
        {"rSPR", "aSPR-100", 400},
        {"cIS80", "oIS8", 400},
        {"cSMV00000020,8,0", "oSMV", 420},
        {"rSPR", "aSPR20", 420},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        EXPECT_EQ(Exchange(s.line), s.reply);
        EXPECT_EQ(m_link->PhysicalZ(), s.physical);
    }
    EXPECT_EQ(m_microscope->State().zOrigin, 400);
}

TEST_F(FocusModelsTest, RecordsErgoMarkersAndDishMovesAndRefusesOnDemand)
{
    // The state is read, changed and written back whole, so the other settings keep their values.
    hw::ControllerState state = m_microscope->State();
    state.dish = 4;
    m_microscope->SetState(state);
    // The command's digit is inverted in the state: 1 switches ergoEnabled off and 0 switches it
    // on.
    EXPECT_EQ(Exchange("cIES1"), "oIES");
    EXPECT_EQ(m_microscope->State().ergoEnabled, 0);
    EXPECT_EQ(Exchange("cIES0"), "oIES");
    EXPECT_EQ(m_microscope->State().ergoEnabled, 1);
    EXPECT_EQ(Exchange("cAD212,000120"), "oAD2");
    EXPECT_EQ(Exchange("rRD212"), "aRD2120");

    // From dish 4 a step up wraps to 1, and the step down after it wraps back to 4.
    EXPECT_EQ(Exchange("cDSU"), "oDSU");
    EXPECT_EQ(m_microscope->State().dish, 1) << "the wells form a ring";
    EXPECT_EQ(Exchange("cDSD"), "oDSD");
    EXPECT_EQ(m_microscope->State().dish, 4);

    // The number is how many commands still pass before refusals start. From then on each "DSS" is
    // refused until AllowCommand lifts it.
    m_microscope->RefuseCommand("DSS", 1);
    EXPECT_EQ(Exchange("cDSS2"), "oDSS") << "the first passes";
    EXPECT_EQ(Exchange("cDSS3"), "nDSS1");
    EXPECT_EQ(Exchange("cDSS1"), "nDSS1");
    EXPECT_EQ(m_microscope->State().dish, 2) << "a refused move changes nothing";
    EXPECT_EQ(Exchange("cDSU"), "oDSU") << "other commands pass";
    m_microscope->AllowCommand("DSS");
    EXPECT_EQ(Exchange("cDSS4"), "oDSS");
    EXPECT_EQ(m_microscope->State().dish, 4);
    // The five are up, down, the move to 2, up again and the move to 4. The two refused moves are
    // not counted.
    EXPECT_EQ(m_microscope->State().dishMoves, 5);
}

TEST_F(FocusModelsTest, ContrastFollowsThePhysicalZInHexadecimal)
{
    // The contrast is a bell curve over the floor: floor + height * exp(-d * d / (2 * width *
    // width)), with d the distance from peakZ. At one width this is 300 + 4000 * 0.6065, or 2726,
    // which is AA6 in hexadecimal.
    hw::FocusCurve curve;
    curve.peakZ = 1000;
    curve.width = 150;
    curve.height = 4000;
    curve.floor = 300;
    m_link->SetCurve(curve);
    struct Case {
        const char* move;
        const char* reply;
    };
    // After the origin moves to physical 700, Z 300 is the peak.
    Exchange("cSMV00000700,8,0");
    Exchange("cIS80");
    // The moved origin tells the two coordinates apart. If the contrast used the drive's own Z of
    // 300, it would lie 700 from the peak and read the floor, 12C, instead of 10CC.
    const Case cases[] = {
        {"cSMV00000300,8,0", "r_FCV2 10CC"}, // 4300 at the peak
        {"cSMV00000450,8,0", "r_FCV2 AA6"}, // one width above: 300 + 4000 / sqrt(e)
        {"cSMV00000150,8,0", "r_FCV2 AA6"},
        {"cSMV-0016000,8,0", "r_FCV2 12C"}, // far away: the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Exchange(c.move);
        EXPECT_EQ(CameraQuery("r_FCV2"), c.reply);
    }
}

TEST_F(FocusModelsTest, ContrastNoiseIsSeededAndBounded)
{
    hw::FocusCurve curve;
    curve.noise = 50;
    curve.seed = 7;
    m_link->SetCurve(curve);
    std::vector<unsigned> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(m_link->ReadContrast());
    // Setting the curve again restarts the noise from its seed, so the second run must repeat the
    // first value by value.
    m_link->SetCurve(curve);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_link->ReadContrast(), first[i]) << "the same seed, the same sequence";
        // The bound is the noise of 50 plus 0.5 for rounding to a whole number. The drive has not
        // moved in this test, so ContrastAt(0) is the value without noise.
        EXPECT_LE(std::abs(double(first[i]) - m_link->ContrastAt(0)), 50.5);
    }
    // This guards against noise that is constant, which would pass both checks in the loop.
    EXPECT_NE(first[0], first[1]);
}

TEST_F(FocusModelsTest, FailsTheKthContrastRead)
{
    // A read before the failure is armed shows that the 3 counts from the FailContrastRead call
    // and not from the model's first read.
    CameraQuery("r_FCV2");
    m_camera.FailContrastRead(3);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the contrast value open.
    EXPECT_EQ(CameraQuery("r_FCV2").rfind("r_FCV2 ", 0), 0u);
    EXPECT_EQ(CameraQuery("r_FCV2").rfind("r_FCV2 ", 0), 0u);
    EXPECT_EQ(CameraQuery("r_FCV2"), "x_BAD 200");
    EXPECT_EQ(CameraQuery("r_FCV2").rfind("r_FCV2 ", 0), 0u) << "only the k-th fails";
    // The total includes the read before arming and the failed one. It is seen here although each
    // query ran on a copy, because the copies share the counter.
    EXPECT_EQ(m_camera.ContrastReads(), 5);
}

TEST_F(FocusModelsTest, CooledHeadKeepsItsTriggerMode)
{
    // Head 21 on controller type 5: the cooled camera of model 12.
    EXPECT_EQ(m_camera.StatusField(33), 21);
    EXPECT_EQ(m_camera.StatusField(43), 5);
    struct Case {
        const char* command;
        int field56;
    };
    // The rows run in order on one camera and build on each other: "r_FCV2" and "s_GAIN 3" must
    // leave the trigger mode of the row before them in field 56, while "s_TRGOF" clears it.
    const Case cases[] = {
        {"s_TRGPS", 0x101}, {"r_FCV2", 0x101}, {"s_TRGOF", 0}, {"s_TRGLV", 0x201}, {"s_GAIN 3", 0x201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CameraCommand(c.command);
        EXPECT_EQ(m_camera.StatusField(56), c.field56);
    }
}

} // namespace
