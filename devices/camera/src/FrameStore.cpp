/*
 * Keeps a single frame with its flags and counters behind one mutex, between the side that
 * delivers samples and the side that reads them. SetFrame cuts a sample to the current layout and
 * copies it only while no unread frame waits; TakeFrame hands out the frame and opens the slot
 * again. The layout has to be set before samples arrive, since the cut, the information line and
 * the saturation test depend on it. Simulated pictures use the same slot, whereas a stored still
 * replaces the frame without marking it new.
 */
#include "FrameStore.h"

#include "FrameGeometry.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

// Fields of the information line.
constexpr size_t kEnableByte = 7;
constexpr BYTE kEnableBit = 0x80;
constexpr size_t kUsbLow = 49;
constexpr size_t kUsbHigh = 51;
constexpr size_t kFrameLow = 53;
constexpr size_t kFrameHigh = 55;

} // namespace

FrameStore::FrameStore() = default;

void FrameStore::SetLayout(const SampleLayout& layout)
{
    const win::LockGuard lock(m_mutex);
    m_layout = layout;
}

SampleLayout FrameStore::Layout() const
{
    const win::LockGuard lock(m_mutex);
    return m_layout;
}

// A new threshold counts from the next test on; the stored saturation result is not recomputed.
void FrameStore::SetSaturationThreshold(BYTE threshold) { m_threshold.store(threshold); }
BYTE FrameStore::SaturationThreshold() const { return m_threshold.load(); }

void FrameStore::FreeFrameBuffer(bool reset)
{
    const win::LockGuard lock(m_mutex);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<BYTE>().swap(m_frame);
    // The previous frame and USB numbers survive a reset. With m_firstFrame set, SetFrame can then
    // mark an enabled first sample that repeats both as invalid.
    if (reset) {
        m_newFrame = false;
        m_enabled = false;
        m_invalid = false;
        m_firstFrame = true;
    }
}

// The caller holds m_mutex. The test takes its size from the layout, so m_frame must already hold
// a full frame of that layout.
bool FrameStore::TestSaturation()
{
    m_saturation =
        HasSaturatedBlock(m_frame.data(), m_layout.width, m_layout.usedHeight, m_layout.frameCode, m_threshold.load());
    return m_saturation;
}

void FrameStore::CopySample(const BYTE* from, size_t size, SampleOutcome& outcome)
{
    if (m_frame.size() != size)
        std::vector<BYTE>(size).swap(m_frame);
    std::memcpy(m_frame.data(), from, size);
    outcome.kind = SampleOutcome::Copied;
    outcome.saturated = TestSaturation();
    m_newFrame = true;
}

int FrameStore::SetFrame(const BYTE* sample, long length, SampleOutcome& outcome)
{
    const win::LockGuard lock(m_mutex);
    outcome = {};
    if (!sample || length <= 0)
        return 0;
    const SampleLayout& l = m_layout;
    const size_t total = static_cast<size_t>(length);
    const size_t full = l.fullHeight > 0 ? static_cast<size_t>(l.fullHeight) : 0;
    // The line length comes from the sample size, not from the width. For 1312000 bytes and 1024
    // lines plus the information line, a line is 1280 bytes and the image 1310720. Keeping 960
    // lines then skips 40960 bytes and keeps 1228800.
    const size_t image = l.informationLine && full > 0 ? full * (total / (full + 1)) : total;
    const size_t line = full > 0 ? image / full : 0;
    size_t skip = 0;
    size_t kept = image;
    if (full > 0 && l.usedHeight >= 0 && static_cast<size_t>(l.usedHeight) < full) {
        skip = (full - static_cast<size_t>(l.usedHeight)) / 2 * line;
        kept = static_cast<size_t>(l.usedHeight) * line;
    }
    // A sample shorter than the layout's frame is dropped whole: the frame handed out and the
    // saturation test both take the layout's size.
    const size_t used = static_cast<size_t>(std::max(std::min(l.usedHeight, l.fullHeight), 0L));
    const size_t needed =
        static_cast<size_t>(std::max(l.width, 0L)) * used * static_cast<size_t>(BytesPerPixel(l.frameCode));
    if (kept == 0 || kept < needed) {
        // Leaving here keeps the flags and previous numbers as they were, so a dropped sample does
        // not affect the next comparison.
        outcome.kind = SampleOutcome::Dropped;
        return 0;
    }
    // The oldest unread frame stays; later samples are only remembered.
    if (!l.informationLine) {
        // Without an information line there are no numbers to compare, so whatever arrives while
        // the slot is free is copied and counts as enabled.
        if (!m_newFrame) {
            CopySample(sample + skip, kept, outcome);
            m_enabled = true;
        }
        m_firstFrame = false;
        return 1;
    }

    const BYTE* info = sample + full * line;
    // Offsets past the end of a short line read as 0 instead of running beyond the sample.
    const auto at = [&](size_t offset) -> int { return offset < line ? info[offset] : 0; };
    const bool enabled = l.triggerMode == 0 || (at(kEnableByte) & kEnableBit) != 0;
    // The low and high bytes are not adjacent: 0x34 at offset 53 and 0x12 at offset 55 give
    // 0x1234.
    const int frameNumber = at(kFrameLow) | (at(kFrameHigh) << 8);
    const int usbNumber = at(kUsbLow) | (at(kUsbHigh) << 8);
    outcome.frameNumber = frameNumber;
    outcome.usbNumber = usbNumber;
    bool remembered = enabled;
    if (!m_newFrame) {
        // Both numbers equal means the same sample again, so it is not copied. m_invalid then
        // stays set until FreeFrameBuffer is called with reset.
        if (enabled && frameNumber == m_previousFrameNumber && usbNumber == m_previousUsbNumber) {
            if (m_firstFrame) {
                m_invalid = true;
                outcome.kind = SampleOutcome::Invalid;
            }
            remembered = false;
        } else if (enabled && m_enabled && frameNumber == m_previousFrameNumber) {
            // the same frame again from another camera
        } else if (enabled) {
            CopySample(sample + skip, kept, outcome);
        }
        m_firstFrame = false;
    }
    // The numbers are stored even when nothing was copied, so the next sample is compared with the
    // last one seen, not the last one kept.
    m_enabled = remembered;
    m_previousFrameNumber = frameNumber;
    m_previousUsbNumber = usbNumber;
    return 1;
}

int FrameStore::SetSimulatedFrame(size_t size, const std::function<bool(std::vector<BYTE>&)>& draw)
{
    {
        // The lock is released while draw runs, so other callers are not held up. A real frame may
        // arrive meanwhile, hence the second check below, which discards the drawn picture in that
        // case and still returns 1.
        const win::LockGuard lock(m_mutex);
        if (m_newFrame)
            return 1;
    }
    std::vector<BYTE> picture(size);
    if (!draw(picture))
        return 0;
    const win::LockGuard lock(m_mutex);
    if (!m_newFrame) {
        m_frame.swap(picture);
        m_newFrame = true;
        m_enabled = true;
        m_firstFrame = false;
    }
    return 1;
}

void FrameStore::StoreStill(std::vector<BYTE> frame, const BITMAPINFOHEADER& header, bool testSaturation)
{
    const win::LockGuard lock(m_mutex);
    // The flag for unread frames is left alone, so a later sample can overwrite the still if none
    // was waiting.
    m_frame.swap(frame);
    m_header = header;
    if (testSaturation)
        TestSaturation();
}

std::vector<BYTE> FrameStore::TakeFrame()
{
    const win::LockGuard lock(m_mutex);
    // Clearing the flag lets the next sample in. The result is a copy, so WithFrame and FrameSize
    // still see this frame until it is replaced or freed.
    m_newFrame = false;
    return m_frame;
}

bool FrameStore::WithFrame(const std::function<void(const std::vector<BYTE>&, const BITMAPINFOHEADER&)>& use) const
{
    const win::LockGuard lock(m_mutex);
    if (m_frame.empty())
        return false;
    // The callback runs under the lock: samples wait until it returns, and its references must not
    // be kept beyond the call.
    use(m_frame, m_header);
    return true;
}

size_t FrameStore::FrameSize() const
{
    const win::LockGuard lock(m_mutex);
    return m_frame.size();
}

bool FrameStore::IsNewFrame() const
{
    const win::LockGuard lock(m_mutex);
    return m_newFrame;
}

int FrameStore::FrameNumber() const
{
    const win::LockGuard lock(m_mutex);
    return m_previousFrameNumber;
}

int FrameStore::UsbNumber() const
{
    const win::LockGuard lock(m_mutex);
    return m_previousUsbNumber;
}

bool FrameStore::IsEnabledFrame() const
{
    const win::LockGuard lock(m_mutex);
    return m_enabled;
}

bool FrameStore::IsInvalidFrame() const
{
    const win::LockGuard lock(m_mutex);
    return m_invalid;
}

bool FrameStore::IsSaturation() const
{
    const win::LockGuard lock(m_mutex);
    return m_saturation;
}

} // namespace capture
