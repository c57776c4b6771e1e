// The Smart Tee: one input, a capture and a preview output, each sample handed to both (capture
// first). The outputs pass the input's samples on, with their times, without copying.
#include "Internal.h"

#include "dshow/Registration.h"

using win::LockGuard;

namespace {

class SmartTee;

// Hands samples to the filter and stream events to its outputs. The tee owns the pin, so the
// pointer back is a plain one.
class TeeInput final : public CBaseInputPin {
public:
    TeeInput(SmartTee* tee, CCritSec* lock);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    SmartTee* m_tee;
};

// Offers and accepts just the type on the connected input, and has no buffers of its own.
class TeeOutput final : public CBaseOutputPin {
public:
    TeeOutput(SmartTee* tee, CCritSec* lock, LPCWSTR name);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // There is nothing to size, since CompleteConnect announces the input's allocator instead of
    // creating one.
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }

private:
    SmartTee* m_tee;
};

// Joins one input to two outputs. The pins share m_lock with the filter, while m_receiveLock is
// held for the whole delivery of a sample, which lets Stop wait for it.
class SmartTee final : public CBaseFilter {
public:
    SmartTee() : CBaseFilter("Smart Tee", nullptr, &m_lock, CLSID_SmartTee)
    {
        m_input = std::make_unique<TeeInput>(this, &m_lock);
        m_capture = std::make_unique<TeeOutput>(this, &m_lock, u"Capture");
        m_preview = std::make_unique<TeeOutput>(this, &m_lock, u"Preview");
    }

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override
    {
        switch (n) {
        case 0: return m_input.get();
        case 1: return m_capture.get();
        case 2: return m_preview.get();
        default: return nullptr;
        }
    }

    HRESULT Stop() override
    {
        // The sample in progress finishes (downstream has stopped and refuses it) first.
        LockGuard receive(m_receiveLock);
        return CBaseFilter::Stop();
    }

    // Runs on the upstream thread and returns after both branches have been offered the sample.
    // Their results are not passed up, so a branch that refuses does not keep the sample from the
    // other.
    HRESULT Receive(IMediaSample* sample)
    {
        LockGuard receive(m_receiveLock);
        // Names the base class, as the pin's own Receive would call this method again.
        HRESULT hr = m_input->CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        for (TeeOutput* out : {m_capture.get(), m_preview.get()})
            if (out->IsConnected())
                out->Deliver(sample);
        return S_OK;
    }

    // Calls f for the connected outputs, capture before preview, and discards what it returns.
    template <class F> void ForOutputs(F f)
    {
        for (TeeOutput* out : {m_capture.get(), m_preview.get()})
            if (out->IsConnected())
                f(out);
    }

    TeeInput* Input() { return m_input.get(); }

private:
    // The locks are declared before the pins and so are destroyed after them; the pins were given
    // m_lock and must not outlive it.
    CCritSec m_lock;
    CCritSec m_receiveLock;
    std::unique_ptr<TeeInput> m_input;
    std::unique_ptr<TeeOutput> m_capture;
    std::unique_ptr<TeeOutput> m_preview;
};

TeeInput::TeeInput(SmartTee* tee, CCritSec* lock) : CBaseInputPin("tee input", tee, lock, nullptr, u"Input"), m_tee(tee)
{ }

// A major type is all that is asked for, since the samples are passed on unread.
HRESULT TeeInput::CheckMediaType(const CMediaType* mt) { return mt->IsValid() ? S_OK : E_INVALIDARG; }

HRESULT TeeInput::Receive(IMediaSample* sample) { return m_tee->Receive(sample); }

HRESULT TeeInput::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    m_tee->ForOutputs([](TeeOutput* out) { out->DeliverEndOfStream(); });
    return S_OK;
}

HRESULT TeeInput::BeginFlush()
{
    // The input goes first, so that it refuses new samples before the outputs start to flush.
    CBaseInputPin::BeginFlush();
    m_tee->ForOutputs([](TeeOutput* out) { out->DeliverBeginFlush(); });
    return S_OK;
}

HRESULT TeeInput::EndFlush()
{
    // Reverse order of BeginFlush: downstream leaves the flush before the input accepts samples
    // again, or the first new ones could be refused there.
    m_tee->ForOutputs([](TeeOutput* out) { out->DeliverEndFlush(); });
    return CBaseInputPin::EndFlush();
}

HRESULT TeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    m_tee->ForOutputs([&](TeeOutput* out) { out->DeliverNewSegment(start, stop, rate); });
    return S_OK;
}

TeeOutput::TeeOutput(SmartTee* tee, CCritSec* lock, LPCWSTR name)
    : CBaseOutputPin("tee output", tee, lock, nullptr, name), m_tee(tee)
{ }

HRESULT TeeOutput::CheckConnect(IPin* pin)
{
    // The type and the allocator both come from the input, so it must be connected before an
    // output can be.
    if (!m_tee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT TeeOutput::CheckMediaType(const CMediaType* mt)
{
    if (!m_tee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The comparison covers the three GUIDs and the format bytes, so a type with another frame
    // size in its format block is refused.
    return *mt == m_tee->Input()->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TeeOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    // Position 0 is the input's type and position 1 already ends the list. An unconnected input
    // gives an empty list, not an error.
    if (position > 0 || !m_tee->Input()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *mt = m_tee->Input()->CurrentMediaType();
    return S_OK;
}

HRESULT TeeOutput::CompleteConnect(IPin*)
{
    // Downstream reads the upstream buffers.
    IMemAllocator* upstream = m_tee->Input()->PeekAllocator();
    if (!upstream || !m_pInputPin)
        return VFW_E_NO_ALLOCATOR;
    // TRUE declares the buffers read-only. Both outputs hand on the same sample, so a write in the
    // capture branch would show up in the preview. The base version is not called, as it would
    // negotiate an allocator for this pin.
    return m_pInputPin->NotifyAllocator(upstream, TRUE);
}

} // namespace

namespace dshow {
HRESULT CreateSmartTee(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* tee = new SmartTee();
    // This reference keeps the filter alive during the query. Releasing it leaves the caller's
    // reference as the only one, or deletes the filter if the interface was refused.
    tee->NonDelegatingAddRef();
    const HRESULT hr = tee->NonDelegatingQueryInterface(riid, ppv);
    tee->NonDelegatingRelease();
    return hr;
}
} // namespace dshow
