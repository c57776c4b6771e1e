// The transfer and status property sets: sizes, commands and replies, statuses and log entries.
#include "CameraDriverFixture.h"

using namespace kscam;
using namespace kscam::test;

// A null buffer of length zero turns each get into a size query. STATUS_BUFFER_OVERFLOW with the
// needed size in returned is the expected answer here, not a failure.
TEST_F(CameraDriverTest, SizeQueriesAnswerTheNeededSize)
{
    Camera& c = Plug();
    struct Case {
        GUID set;
        ULONG id;
        ULONG size;
    };
    // The set is part of the key, since one id can stand in both sets: GET_FRAME_DATA needs
    // 0xE10000 bytes in the transfer set but 4 in the status set, where the answer is the status
    // kept for that id.
    const Case cases[] = {
        {PROPSETID_CAMERA_TRANSFER, GET_FRAME_DATA, 0xE10000},
        {PROPSETID_CAMERA_TRANSFER, GET_COMMAND_RESPONSE, 4096},
        {PROPSETID_CAMERA_TRANSFER, GET_BULK_TRANS_STATUS, 1},
        {PROPSETID_CAMERA_TRANSFER, GET_FRAME_SIZE, 4},
        {PROPSETID_CAMERA_TRANSFER, GET_DEVICE_NUMBER, 4},
        {PROPSETID_CAMERA_TRANSFER, GET_INITIALIZED, 1},
        {PROPSETID_CAMERA_TRANSFER, GET_DRIVER_VERSION, 4},
        {PROPSETID_CAMERA_STATUS, GET_FRAME_DATA, 4},
        {PROPSETID_CAMERA_STATUS, SET_COMMAND, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        ULONG returned = 0;
        EXPECT_EQ(c.device->GetProperty(k.set, k.id, nullptr, 0, &returned), STATUS_BUFFER_OVERFLOW);
        EXPECT_EQ(returned, k.size);
    }
}

TEST_F(CameraDriverTest, SimpleGetsAndTheirStatuses)
{
    Camera& c = Plug();
    std::vector<BYTE> version(4);
    ASSERT_EQ(Get(c, GET_DRIVER_VERSION, version), STATUS_SUCCESS);
    // The version is compared byte by byte, so the order matters: read as a little-endian ULONG
    // these bytes are 0x02000005.
    EXPECT_EQ(version, (std::vector<BYTE>{5, 0, 0, 2}));
    EXPECT_EQ(GetByte(c, GET_BULK_TRANS_STATUS), 0);
    EXPECT_EQ(GetByte(c, GET_INITIALIZED), 1);

    std::vector<BYTE> size(4);
    // The call itself returns just the general STATUS_UNSUCCESSFUL. The reason has to be read
    // afterwards from the status set under the same id.
    EXPECT_EQ(Get(c, GET_FRAME_SIZE, size), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, GET_FRAME_SIZE), CAM_STATUS_NO_FORMAT);
    // The log is read before the short get further down, so the one entry expected here belongs to
    // the failed frame size read. Its dump holds a different status from the one the caller got.
    const auto entries = EntriesWithCode(MSG_PROPERTY_ERROR);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(DumpStatus(entries[0]), static_cast<NTSTATUS>(0xC0000017u));
    EXPECT_EQ(entries[0].uniqueErrorValue, 1u);
    EXPECT_EQ(entries[0].dump.size(), kPropertyDumpSize);
    // The dump records no process or thread addresses.
    for (int i = 24; i < 40; ++i)
        EXPECT_EQ(entries[0].dump[i], 0) << i;

    std::vector<BYTE> small(2);
    EXPECT_EQ(Get(c, GET_DEVICE_NUMBER, small), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, GET_DEVICE_NUMBER), CAM_STATUS_BUFFER_TOO_SMALL);
    // A get with room for all 4 bytes succeeds after the 2-byte one failed, and the status goes
    // back to CAM_STATUS_OK: it tells the outcome of the last request for the id and does not
    // stick.
    EXPECT_EQ(GetU32(c, GET_DEVICE_NUMBER), 0u);
    EXPECT_EQ(Status(c, GET_DEVICE_NUMBER), CAM_STATUS_OK);

    // A set of a read id is not served.
    const ULONG one = 1;
    EXPECT_EQ(Set(c, GET_DEVICE_NUMBER, &one, 4), STATUS_NOT_IMPLEMENTED);
    // Ids without a status are not in the status set.
    ULONG value = 0, returned = 0;
    EXPECT_NE(c.device->GetProperty(PROPSETID_CAMERA_STATUS, GET_DRIVER_VERSION, &value, 4, &returned), STATUS_SUCCESS);
}

TEST_F(CameraDriverTest, CommandsAndRepliesTravelUnchanged)
{
    Camera& c = Plug();
    c.model->SetValue("r_TEMP", "25");
    struct Case {
        camera::ReplyMode mode;
        std::string command;
        std::string reply;
    };
    // Setting a command succeeds even when the controller answers 201 or "x_BAD 200". The driver
    // reports whether the transfer worked, and the caller must judge the reply text.
    const Case cases[] = {
        {camera::ReplyMode::Normal, "s_GAIN 12", "s_GAIN 200"},
        {camera::ReplyMode::Normal, "r_TEMP", "r_TEMP 25"},
        {camera::ReplyMode::Error, "s_GAIN 12", "s_GAIN 201"},
        {camera::ReplyMode::Bad, "s_GAIN 12", "x_BAD 200"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        c.model->SetReplyMode(k.mode);
        EXPECT_EQ(Set(c, SET_COMMAND, k.command), STATUS_SUCCESS);
        EXPECT_EQ(Status(c, SET_COMMAND), CAM_STATUS_OK);
        EXPECT_EQ(Reply(c), k.reply);
        EXPECT_EQ(c.model->Protocol().Commands().back(), k.command);
    }
    // A longer command is cut to one transfer of 4096 bytes.
    c.model->SetReplyMode(camera::ReplyMode::Normal);
    // The prefix has 7 characters and the filler 4993, which makes 5000 bytes. The last 904 are
    // dropped, yet the set still reports success.
    EXPECT_EQ(Set(c, SET_COMMAND, "s_LONG " + std::string(5000 - 7, 'x')), STATUS_SUCCESS);
    EXPECT_EQ(c.model->Protocol().Commands().back().size(), 4096u);
    EXPECT_EQ(Reply(c), "s_LONG 200");
}

TEST_F(CameraDriverTest, ReplyLongerThanTheBufferFails)
{
    Camera& c = Plug();
    // The 600 bytes would fit the 4096 that the size query names, but not the 512 offered below,
    // so the failure comes from the caller's buffer and not from the reply.
    c.model->QueueRawReply(camera::Bytes(600, 'a'));
    ASSERT_EQ(Set(c, SET_COMMAND, "r_BIG"), STATUS_SUCCESS);
    std::vector<BYTE> data(512);
    EXPECT_EQ(Get(c, GET_COMMAND_RESPONSE, data), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, GET_COMMAND_RESPONSE), CAM_STATUS_BUFFER_TOO_SMALL);
}

TEST_F(CameraDriverTest, StalledCommandPipeIsRecovered)
{
    Camera& c = Plug();
    c.model->StallEndpoint(camera::kCommandEndpoint);
    EXPECT_EQ(Set(c, SET_COMMAND, "s_GAIN 1"), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, SET_COMMAND), CAM_STATUS_TRANSFER_FAILED);
    const auto entries = EntriesWithCode(MSG_PROPERTY_ERROR);
    ASSERT_EQ(entries.size(), 1u);
    // One failure shows at three levels: STATUS_UNSUCCESSFUL to the caller,
    // CAM_STATUS_TRANSFER_FAILED in the status set and the more exact STATUS_DEVICE_DATA_ERROR in
    // the log.
    EXPECT_EQ(DumpStatus(entries[0]), STATUS_DEVICE_DATA_ERROR);
    // The stall was cleared: the next command goes through.
    EXPECT_EQ(Set(c, SET_COMMAND, "s_GAIN 2"), STATUS_SUCCESS);
    EXPECT_EQ(Reply(c), "s_GAIN 200");
}

TEST_F(CameraDriverTest, SilentControllerTimesCommandsOutAndRefusesASecondWriter)
{
    Camera& c = Plug();
    // Time on a manual clock moves when the test advances it, so the command can time out without
    // a real wait.
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped(clock);
    c.model->SetSilent(true);
    NTSTATUS first = 0;
    RunAdvancing(
        *clock, 20000, [&] { first = Set(c, SET_COMMAND, "s_A"); },
        [&] {
            // The second command may be sent once the model holds the first. Without this wait
            // "s_B" could arrive first and would not meet a busy pipe.
            EXPECT_TRUE(WaitUntil([&] { return c.model->HeldRequests() >= 1; }));
            EXPECT_EQ(Set(c, SET_COMMAND, "s_B"), STATUS_UNSUCCESSFUL);
            // The busy status must be read while the first write is still pending, because its
            // timeout later overwrites the status of the same id, as the check after the run
            // shows.
            EXPECT_EQ(Status(c, SET_COMMAND), CAM_STATUS_BUSY);
        });
    EXPECT_EQ(first, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Status(c, SET_COMMAND), CAM_STATUS_TRANSFER_FAILED);
    const auto entries = EntriesWithCode(MSG_PROPERTY_ERROR);
    ASSERT_EQ(entries.size(), 2u);
    // The refusal is logged first although its command was sent second: it returns at once, while
    // the first write fails after its timeout.
    EXPECT_EQ(DumpStatus(entries[0]), STATUS_PIPE_BUSY);
    EXPECT_EQ(DumpStatus(entries[1]), 4); // a timed-out command write
}

TEST_F(CameraDriverTest, EventModeTakesOnlyItsTwoValues)
{
    Camera& c = Plug();
    // The refused values 3 and 0 stand between the accepted ones, so the final 1 also shows that a
    // refusal does not block later sets.
    const ULONG values[] = {2, 3, 0, 1};
    const NTSTATUS expected[] = {STATUS_SUCCESS, STATUS_UNSUCCESSFUL, STATUS_UNSUCCESSFUL, STATUS_SUCCESS};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(Set(c, SET_EVENT_MODE, &values[i], 4), expected[i]);
    }
    // Data shorter than what the set reads is refused before it reaches the driver.
    const BYTE shortMode[2] = {2, 0};
    // The first byte holds the valid mode 2, so it is the length of 2 instead of 4 bytes that
    // causes the refusal. The two handles below make 16 bytes, which is also too short.
    EXPECT_NE(Set(c, SET_EVENT_MODE, shortMode, 2), STATUS_SUCCESS);
    const ULONGLONG handles[2] = {1, 2};
    EXPECT_NE(Set(c, SET_EVENT_HANDLES, handles, sizeof handles), STATUS_SUCCESS);
}
