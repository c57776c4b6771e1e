// The simulated live source: a source filter whose one output pin streams black frames with the
// caption "Simulation Live <w>x<h> : #<n>", stamped one second apart.
#pragma once

#include "simsource/Quarrow.h"

#include "SimSurface.h"

#include "dshow/DShow.h"
#include "win/ThreadSafety.h"

#include <atomic>

// Objects of this module alive now, for DllCanUnloadNow.
std::atomic<long>& QuarrowModuleObjects();

class CQuarrowStream;

class CQuarrowSource final : public CSource, public IDispatchImpl<IQuarrowSource> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    ~CQuarrowSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT put_lWidth(LONG newVal) override;
    HRESULT put_lHeight(LONG newVal) override;
    HRESULT get_lBitCount(LONG* pVal) override;
    HRESULT put_lBitCount(LONG newVal) override;

    // Ends the wait of the streaming thread, stops, and starts the time stamps again from 0.
    HRESULT Stop() override;

    struct Size {
        LONG width;
        LONG height;
    };
    // The size the next connection gets.
    Size WantedSize();

private:
    friend class CQuarrowStream;
    explicit CQuarrowSource(HRESULT* phr);

    win::Mutex m_settingsLock;
    LONG m_width TEVOK_GUARDED_BY(m_settingsLock) = 640;
    LONG m_height TEVOK_GUARDED_BY(m_settingsLock) = 480;
    // Manual-reset and never reset: once stopped, the streaming thread no longer waits between frames.
    HANDLE m_stopEvent = nullptr;
    std::atomic<REFERENCE_TIME> m_streamTime{0};
};

class CQuarrowStream final : public CSourceStream {
public:
    CQuarrowStream(HRESULT* phr, CQuarrowSource* filter);

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    // The surface takes the size of the type the connection agreed on, so that drawing, copying
    // and the buffers keep one size until the next connection.
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    // Takes a type change a sample carries when the buffer holds its frames.
    void AdoptSampleType(IMediaSample* sample);

    CQuarrowSource* m_source;
    // The streaming thread's own, once connected.
    SimSurface m_surface;
    int m_frameNumber = 0;
    bool m_firstFrame = true;
};

// The frame interval of the time stamps, in 100-ns units.
constexpr REFERENCE_TIME kQuarrowFrameInterval = 1000 * 10000LL;
