// The capture manager's last frame and its flags. The graph's streaming thread hands it samples
// while the controller's thread reads it, so every field is kept under one lock and readers get
// copies.
#pragma once

#include "win/GdiRecords.h"
#include "win/ThreadSafety.h"
#include "win/WinTypes.h"

#include <atomic>
#include <functional>
#include <vector>

namespace capture {

// How a sample of the live stream is laid out, fixed before the stream starts.
struct SampleLayout {
    long width = 0;
    long fullHeight = 0;
    long usedHeight = 0;
    int frameCode = 0;
    bool informationLine = false;
    int triggerMode = 0;
};

// What one sample did, for the caller's log.
struct SampleOutcome {
    enum Kind { Remembered, Copied, Invalid, Dropped } kind = Remembered;
    int frameNumber = 0;
    int usbNumber = 0;
    bool saturated = false;
};

class FrameStore {
public:
    FrameStore();

    void SetLayout(const SampleLayout& layout);
    SampleLayout Layout() const;
    void SetSaturationThreshold(BYTE threshold);
    BYTE SaturationThreshold() const;

    // Frees the buffer; with `reset` also clears the new-frame, enabled and invalid flags and sets
    // the first-frame flag.
    void FreeFrameBuffer(bool reset);

    // A sample of the live stream. Copies it only while no unread frame waits, so readers always
    // get the oldest unread enabled frame; returns 1 (the sample was handled), or 0 for a sample
    // that is empty or shorter than the layout's frame (dropped, nothing changes).
    int SetFrame(const BYTE* sample, long length, SampleOutcome& outcome);
    // A picture made by `draw` (which fills a buffer of the given size) becomes the unread frame
    // unless one waits already. Returns 1, or 0 when the picture could not be made.
    int SetSimulatedFrame(size_t size, const std::function<bool(std::vector<BYTE>&)>& draw);
    // A still read whole: becomes the frame with its header; the saturation test runs on request.
    void StoreStill(std::vector<BYTE> frame, const BITMAPINFOHEADER& header, bool testSaturation);

    // A copy of the frame (empty when there is none); clears the new-frame flag.
    std::vector<BYTE> TakeFrame();
    // Calls `use` with the frame and its header under the lock (for painting and saving).
    bool WithFrame(const std::function<void(const std::vector<BYTE>&, const BITMAPINFOHEADER&)>& use) const;
    size_t FrameSize() const;

    bool IsNewFrame() const;
    int FrameNumber() const;
    int UsbNumber() const;
    bool IsEnabledFrame() const;
    bool IsInvalidFrame() const;
    bool IsSaturation() const;

private:
    bool TestSaturation() TEVOK_REQUIRES(m_mutex);
    void CopySample(const BYTE* from, size_t size, SampleOutcome& outcome) TEVOK_REQUIRES(m_mutex);

    mutable win::Mutex m_mutex;
    SampleLayout m_layout TEVOK_GUARDED_BY(m_mutex);
    std::vector<BYTE> m_frame TEVOK_GUARDED_BY(m_mutex);
    BITMAPINFOHEADER m_header TEVOK_GUARDED_BY(m_mutex){};
    bool m_newFrame TEVOK_GUARDED_BY(m_mutex) = false;
    int m_previousFrameNumber TEVOK_GUARDED_BY(m_mutex) = -1;
    int m_previousUsbNumber TEVOK_GUARDED_BY(m_mutex) = -1;
    bool m_enabled TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_invalid TEVOK_GUARDED_BY(m_mutex) = false;
    bool m_firstFrame TEVOK_GUARDED_BY(m_mutex) = true;
    bool m_saturation TEVOK_GUARDED_BY(m_mutex) = false;
    std::atomic<BYTE> m_threshold{255};
};

} // namespace capture
