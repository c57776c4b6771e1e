// The simulated USB bus through the class kit's lower device and pipes: configuration, the
// transfer rules of bulk IN, stalls, aborts, time limits on the installed clock and unplugging.
#include "KernelTestSupport.h"

#include "kernel/KStreamKit.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <future>

using kernel::UsbPort;
using kernel::UsbReply;
using kernel::test::Eventually;
using kernel::test::Flag;
using kernel::test::TestModel;

namespace {

// Bit 7 of an endpoint address gives the direction. 0x83 and 0x03 are therefore two separate
// endpoints that share the number 3, one IN and one OUT.
constexpr UCHAR kIn = 0x83;
constexpr UCHAR kOut = 0x03;
constexpr UCHAR kFrames = 0x84;

// A lower device configured on a model with a 64-byte response pipe, a command pipe and a frame
// pipe whose packet size the test chooses.
struct UsbRig {
    // The pipes are tied to their endpoint addresses first and opened by ActivateConfiguration at
    // the end, so the order of these steps matters. The failed assertions in here return from Plug
    // alone, not from the test that called it.
    void Plug(USHORT framePacket = 512)
    {
        m_model = std::make_shared<TestModel>(
            0x1234, 0x7003, std::vector<TestModel::Endpoint>{{kOut, 64}, {kIn, 64}, {kFrames, framePacket}});
        m_port = &m_bus.Attach(m_model);
        ASSERT_EQ(m_usb.Initialize(m_port->PhysicalDeviceObject()), STATUS_SUCCESS);
        m_interface.Initialize(m_usb);
        m_out.Initialize(m_interface, kOut);
        m_in.Initialize(m_interface, kIn);
        m_frames.Initialize(m_interface, kFrames);
        // The model has no endpoint 0x04, so this pipe stays closed after the configuration is
        // activated.
        m_missing.Initialize(m_interface, 0x04);
        ASSERT_EQ(m_usb.ActivateConfiguration(1), STATUS_SUCCESS);
    }

    // One synchronous transfer; the bytes moved in *length.
    NTSTATUS Transfer(KUsbPipe& pipe, void* buffer, ULONG size, BOOLEAN in, ULONG* length = nullptr,
                      USBD_STATUS* usbd = nullptr, ULONG limitMs = 0, BOOLEAN shortOk = TRUE)
    {
        PURB urb = pipe.BuildBulkTransfer(size, buffer, in, nullptr, shortOk);
        const NTSTATUS status = pipe.SubmitUrb(urb, limitMs);
        // The field holds the requested size on the way in and the bytes moved on the way out. It
        // and the status must be read before the URB is freed.
        if (length)
            *length = urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
        if (usbd)
            *usbd = urb->UrbHeader.Status;
        ExFreePool(urb);
        return status;
    }

    // With end set, the device's transfer is over after these bytes. Without it the transfer stays
    // open and a later push continues it.
    void Push(UCHAR endpoint, std::size_t bytes, bool end = true, UCHAR fill = 0xAB)
    {
        std::vector<UCHAR> data(bytes, fill);
        m_port->PushIn(endpoint, data, end);
    }

    // Declared first and so destroyed last: the pipes, the interface and the lower device go
    // before the bus they were attached to.
    kernel::UsbBus m_bus;
    std::shared_ptr<TestModel> m_model;
    UsbPort* m_port = nullptr;
    KUsbLowerDevice m_usb;
    KUsbInterface m_interface;
    KUsbPipe m_out, m_in, m_frames, m_missing;
};

// Inheriting the rig lets tests use its members directly, while a table test can still build a
// separate rig for each case.
class UsbBusTest : public ::testing::Test, public UsbRig { };

TEST_F(UsbBusTest, ConfigurationBindsThePipesOfItsEndpointsWithTheirPacketSizes)
{
    Plug(512);
    EXPECT_EQ(m_port->Configuration(), 1);
    EXPECT_TRUE(m_in.IsOpen());
    EXPECT_EQ(m_in.MaximumPacketSize(), 64);
    EXPECT_EQ(m_frames.MaximumPacketSize(), 512);
    EXPECT_FALSE(m_missing.IsOpen()) << "the configuration has no endpoint 0x04";
    USB_DEVICE_DESCRIPTOR d{};
    ASSERT_EQ(m_usb.GetDeviceDescriptor(&d), STATUS_SUCCESS);
    EXPECT_EQ(d.idProduct, 0x7003);
    ASSERT_NE(m_usb.ConfigurationDescriptor(), nullptr);
    EXPECT_EQ(m_usb.ConfigurationDescriptor()->bConfigurationValue, 1);
}

TEST_F(UsbBusTest, InRequestsCompleteWhenFullOrWhenTheDeviceEndsItsTransfer)
{
    struct Push {
        std::size_t bytes;
        bool end;
    };
    struct Case {
        const char* what;
        USHORT packet;
        std::vector<Push> pushes;
        std::vector<ULONG> requests; // sizes, in order
        std::vector<ULONG> lengths; // what each completes with
    };
    // In the second case 8192 bytes fill two 4096-byte requests exactly, so neither shows the end
    // and a third completes with 0. In the third, the open push of 100 bytes and the closing one
    // of 30 complete a single request with 130.
    const Case cases[] = {
        {"a 640x480 RGB frame in 64 KiB chunks: 14 full and one short",
         512,
         {{921'600, true}},
         std::vector<ULONG>(15, 0x10000),
         [] {
             // 640 x 480 x 3 = 921,600 bytes. Fourteen chunks of 65,536 take 917,504 and leave
             // 4,096 for the fifteenth, which ends early with the transfer.
             std::vector<ULONG> v(14, 0x10000);
             v.push_back(4096);
             return v;
         }()},
        {"a frame filling 4 KiB chunks exactly ends with a zero-length chunk",
         64,
         {{8192, true}},
         {4096, 4096, 4096},
         {4096, 4096, 0}},
        {"data pushed in pieces fills one request until the transfer ends",
         64,
         {{100, false}, {30, true}},
         {4096},
         {130}},
        {"a one-byte end marker is a transfer of its own", 512, {{10, true}, {1, true}}, {4096, 4096}, {10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus, model and pipe for each case, so bytes left queued by one case cannot feed
        // the next.
        kernel::UsbBus bus;
        auto model = std::make_shared<TestModel>(1, 2, std::vector<TestModel::Endpoint>{{kFrames, c.packet}});
        UsbPort& port = bus.Attach(model);
        KUsbLowerDevice usb;
        KUsbInterface iface;
        KUsbPipe pipe;
        usb.Initialize(port.PhysicalDeviceObject());
        iface.Initialize(usb);
        pipe.Initialize(iface, kFrames);
        ASSERT_EQ(usb.ActivateConfiguration(1), STATUS_SUCCESS);
        // The data is queued before the first read, so the reads below can run one after another
        // on this thread.
        for (const auto& p : c.pushes) {
            std::vector<UCHAR> data(p.bytes, 0x5A);
            port.PushIn(kFrames, data, p.end);
        }
        // Sized for the largest request in the table, 64 KiB.
        std::vector<UCHAR> buffer(0x10000);
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            ULONG length = 0;
            ASSERT_EQ(Transfer(pipe, buffer.data(), c.requests[i], TRUE, &length), STATUS_SUCCESS) << i;
            EXPECT_EQ(length, c.lengths[i]) << "request " << i;
        }
        // The requests must have used up the pushed bytes; a remainder would mean that a transfer
        // was split in the wrong place.
        EXPECT_EQ(port.QueuedInBytes(kFrames), 0u);
    }
}

TEST_F(UsbBusTest, ShortTransferIsAnErrorWhereTheRequestDoesNotAllowIt)
{
    Plug();
    m_model->control = [](const kernel::UsbSetupPacket& setup, std::span<UCHAR> data) {
        // Request 0 gets 10 bytes whatever was asked for, and other requests are filled
        // completely. The 64-byte buffer below leaves room for the 10.
        const ULONG n = setup.bRequest == 0 ? 10 : ULONG(data.size());
        std::fill_n(data.begin(), n, UCHAR(7));
        return kernel::UsbControlResult{UsbReply::Ack, n};
    };
    UCHAR descriptor[64] = {};
    // Asks for 64 bytes and does not accept fewer, so the 10-byte answer, though acknowledged by
    // the device, ends as a short-transfer error.
    PURB urb = m_usb.BuildVendorRequest(descriptor, 64, 0, 0, 0, TRUE, FALSE);
    EXPECT_NE(m_usb.SubmitUrb(urb), STATUS_SUCCESS);
    EXPECT_EQ(urb->UrbHeader.Status, USBD_STATUS_ERROR_SHORT_TRANSFER);
    ExFreePool(urb);
    const auto setups = m_model->Setups();
    // Exactly one setup packet: configuring the device in Plug left none in the model's record.
    ASSERT_EQ(setups.size(), 1u);
    // 0x80 for IN, 0x40 for a vendor request and 0x01 for the interface as recipient add up to
    // 0xC1.
    EXPECT_EQ(setups[0].bmRequestType, 0xC1) << "IN, vendor, interface";
    EXPECT_EQ(setups[0].wLength, 64);
}

TEST_F(UsbBusTest, TimeLimitOfASynchronousSubmissionRunsOnTheInstalledClock)
{
    Plug();
    auto clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scope(clock);
    // Set before the write is submitted, since the model looks the reply up when the data arrives.
    // A Nak leaves the request pending until it is released or cancelled.
    m_model->outReply[kOut] = UsbReply::Nak; // the controller takes no command
    const char command[] = "r_DU";
    auto write = std::async(std::launch::async, [&] {
        ULONG length = 0;
        return Transfer(m_out, const_cast<char*>(command), 4, FALSE, &length, nullptr, 20'000);
    });
    // Waits in real time until the request has reached the port, because the manual clock must not
    // move before then.
    ASSERT_TRUE(m_port->WaitForPendingRequests(kOut, 1, 5000));
    clock->Advance(19'999);
    // 30 ms of real time for a premature timeout to show itself. At 19,999 ms of the installed
    // clock the write must still be waiting.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    // Brings the clock to 20,000 ms, exactly the limit given to the write.
    clock->Advance(1);
    EXPECT_EQ(write.get(), STATUS_TIMEOUT);
    EXPECT_EQ(m_port->PendingRequests(kOut), 0u) << "the timed-out request was cancelled";
}

TEST_F(UsbBusTest, CompletionRoutineReusesItsRequestForTheNextChunk)
{
    Plug(512);
    // Done runs on completion and submits the same IRP and URB again, so a chain of reads
    // continues without the test thread. The reader owns the buffer and therefore has to outlive
    // the last completion.
    struct Reader {
        KUsbPipe* pipe;
        PURB urb;
        std::vector<UCHAR> buffer = std::vector<UCHAR>(0x10000);
        std::vector<ULONG> lengths;
        Flag ended;
        static NTSTATUS Done(PDEVICE_OBJECT, PIRP irp, PVOID context)
        {
            auto* self = static_cast<Reader*>(context);
            const ULONG n = self->urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
            self->lengths.push_back(NT_SUCCESS(irp->IoStatus.Status) ? n : 0);
            // A failed request or the one-byte end marker stops the chain; otherwise the request
            // goes out again.
            if (!NT_SUCCESS(irp->IoStatus.Status) || n == 1) {
                // Raised once the last length is stored: the test reads lengths after WaitFor
                // returns, without a lock of its own.
                self->ended.Raise();
                // Keeps the IRP from being completed any further, so it stays with the test, which
                // frees it at the end.
                return STATUS_MORE_PROCESSING_REQUIRED;
            }
            // Completion left the number of bytes moved in this field. Without the reset, the read
            // after the 100-byte chunk would ask for just 100 bytes.
            self->urb->UrbBulkOrInterruptTransfer.TransferBufferLength = ULONG(self->buffer.size());
            // Synchronous waits are refused here: completions run on the bus's worker.
            EXPECT_EQ(self->pipe->Reset(), STATUS_INVALID_DEVICE_REQUEST);
            // The IRP is in flight again from here on and may complete at once, so nothing after
            // this call touches the IRP or the URB.
            self->pipe->SubmitUrb(irp, self->urb, &Done, self);
            return STATUS_MORE_PROCESSING_REQUIRED;
        }
    } reader;
    reader.pipe = &m_frames;
    reader.urb = m_frames.BuildBulkTransfer(0x10000, reader.buffer.data(), TRUE);
    PIRP irp = m_usb.AllocateIrp();
    // No data is queued yet, so the first read has to be left pending.
    ASSERT_EQ(m_frames.SubmitUrb(irp, reader.urb, &Reader::Done, &reader), STATUS_PENDING);
    // 65,636 bytes: one full chunk of 65,536 and a short one of 100. The next push is the end
    // marker, which gives the lengths 65,536, 100 and 1.
    Push(kFrames, 0x10000 + 100);
    Push(kFrames, 1);
    ASSERT_TRUE(reader.ended.WaitFor());
    EXPECT_EQ(reader.lengths, (std::vector<ULONG>{0x10000, 100, 1}));
    IoFreeIrp(irp);
    ExFreePool(reader.urb);
}

// The frame pipe in each state: which requests pass and which fail, and how.
TEST_F(UsbBusTest, PipeStatesDecideWhichRequestsPass)
{
    struct Expect {
        NTSTATUS status;
        USBD_STATUS usbd;
    };
    struct Case {
        const char* state;
        std::function<void(UsbRig&)> enter;
        Expect read; // a bulk IN with data queued
        Expect clearHalt; // CLEAR_FEATURE(ENDPOINT_HALT)
        Expect abort;
    };
    const Expect ok{STATUS_SUCCESS, USBD_STATUS_SUCCESS};
    const Expect stalled{STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID};
    const Expect gone{STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE};
    const Case cases[] = {
        {"idle", [](UsbRig&) {}, ok, ok, ok},
        {"halted by the device", [](UsbRig& t) { t.m_port->Stall(kFrames); }, stalled, ok, ok},
        {"unplugged", [](UsbRig& t) { t.m_bus.Detach(*t.m_port); }, gone, gone, gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each state gets a rig of its own, as a halt or an unplugged port would carry over into
        // the next row.
        UsbRig t;
        t.Plug();
        c.enter(t);
        // Data is available in each case, so a read that fails does so because of the pipe's state
        // and not because it is empty.
        t.Push(kFrames, 10);
        UCHAR buffer[64];
        USBD_STATUS usbd = 0;
        EXPECT_EQ(t.Transfer(t.m_frames, buffer, sizeof(buffer), TRUE, nullptr, &usbd), c.read.status);
        EXPECT_EQ(usbd, c.read.usbd);
        // Comes after the read on purpose: clearing the halt first would let the read of the
        // halted pipe pass.
        PURB clear = t.m_frames.BuildClearHalt();
        EXPECT_EQ(t.m_usb.SubmitUrb(clear), c.clearHalt.status);
        EXPECT_EQ(clear->UrbHeader.Status, c.clearHalt.usbd);
        ExFreePool(clear);
        // No request is waiting at this point, and aborting an idle pipe still counts as success.
        PURB abort = t.m_frames.BuildAbort();
        EXPECT_EQ(t.m_usb.SubmitUrb(abort), c.abort.status);
        ExFreePool(abort);
    }
}

TEST_F(UsbBusTest, StallFailsTheWaitingReadAndAResetLetsTheNextOnePass)
{
    Plug();
    UCHAR buffer[64];
    auto read = std::async(std::launch::async, [&] {
        USBD_STATUS usbd = 0;
        Transfer(m_in, buffer, sizeof(buffer), TRUE, nullptr, &usbd);
        return usbd;
    });
    // The stall has to hit a read that is already waiting; otherwise this would repeat the halted
    // row of the table test.
    ASSERT_TRUE(m_port->WaitForPendingRequests(kIn, 1, 5000));
    m_port->Stall(kIn);
    EXPECT_EQ(read.get(), USBD_STATUS_STALL_PID);
    // Failing the waiting read does not lift the halt; that takes the explicit reset below.
    EXPECT_TRUE(m_port->IsHalted(kIn));
    ASSERT_EQ(m_in.Reset(), STATUS_SUCCESS);
    EXPECT_FALSE(m_port->IsHalted(kIn));
    // The reset also reached the device side: the model was told once, and for this endpoint.
    EXPECT_EQ(m_model->Cleared(), std::vector<UCHAR>{kIn});
    // Pushed after the reset, so the read that follows runs on a working pipe and gets just these
    // 20 bytes.
    Push(kIn, 20);
    ULONG length = 0;
    EXPECT_EQ(Transfer(m_in, buffer, sizeof(buffer), TRUE, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 20u);
}

TEST_F(UsbBusTest, AbortAndUnplugEndTheRequestsThatWait)
{
    Plug();
    UCHAR buffer[64];
    // Starts a blocking read on another thread and returns its two statuses. Both reads use the
    // same buffer, which works because the first has ended before the second starts.
    auto waitingRead = [&] {
        return std::async(std::launch::async, [&] {
            USBD_STATUS usbd = 0;
            const NTSTATUS s = Transfer(m_frames, buffer, sizeof(buffer), TRUE, nullptr, &usbd);
            return std::make_pair(s, usbd);
        });
    };
    auto aborted = waitingRead();
    ASSERT_TRUE(m_port->WaitForPendingRequests(kFrames, 1, 5000));
    ASSERT_EQ(m_frames.Abort(), STATUS_SUCCESS);
    EXPECT_EQ(aborted.get(), std::make_pair(STATUS_CANCELLED, USBD_STATUS_CANCELED));

    auto unplugged = waitingRead();
    ASSERT_TRUE(m_port->WaitForPendingRequests(kFrames, 1, 5000));
    // Unplugging ends the waiting read by itself, with a status that differs from that of an
    // abort, so a caller can tell the two apart.
    m_bus.Detach(*m_port);
    EXPECT_EQ(unplugged.get(), std::make_pair(STATUS_DEVICE_NOT_CONNECTED, USBD_STATUS_DEVICE_GONE));
    EXPECT_FALSE(m_port->IsAttached());
    EXPECT_TRUE(m_bus.Ports().empty());
}

TEST_F(UsbBusTest, OutDataReachesTheModelAndANakIsReleasedByTheModel)
{
    Plug();
    const char command[] = "GAIN 3";
    // Six bytes without the terminating zero. The held write below sends the first four, "GAIN".
    EXPECT_EQ(Transfer(m_out, const_cast<char*>(command), 6, FALSE), STATUS_SUCCESS);
    // Changed after the first write has completed, so it applies from the next one on.
    m_model->outReply[kOut] = UsbReply::Nak;
    auto held = std::async(std::launch::async, [&] {
        ULONG length = 0;
        const NTSTATUS s = Transfer(m_out, const_cast<char*>(command), 4, FALSE, &length);
        return std::make_pair(s, length);
    });
    ASSERT_TRUE(m_port->WaitForPendingRequests(kOut, 1, 5000));
    // Completes the held request as if the device had accepted it, with its full length of 4.
    EXPECT_TRUE(m_port->ReleaseNak(kOut));
    EXPECT_EQ(held.get(), std::make_pair(STATUS_SUCCESS, ULONG(4)));
    const auto out = m_model->Out(kOut);
    // Two entries and not three: the held data was recorded when it was answered with Nak and is
    // not delivered again on release.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::string(out[0].begin(), out[0].end()), "GAIN 3");
}

} // namespace
