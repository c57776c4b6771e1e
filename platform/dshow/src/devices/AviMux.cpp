// The AVI Mux: one video input ("Input 01") and a byte-stream output ("AVI Out") connected to a
// file writer. From pause to stop every received frame goes into the file through the writer's
// positioned writes; the stop writes the index and the final header and closes the file.
#include "AviMuxFile.h"
#include "FileWriterStream.h"

#include "dshow/Registration.h"

#include <cstring>
#include <optional>

using win::LockGuard;

namespace {

class AviMux;

// Owned by the mux, so the raw m_mux pointer stays valid for the pin's whole life.
class AviMuxInput final : public CBaseInputPin {
public:
    AviMuxInput(AviMux* mux, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // The length test is a precondition of AviMux::Begin, which copies a fixed-size header out
        // of the format block without testing again.
        return *mt->Type() == MEDIATYPE_Video && *mt->FormatType() == FORMAT_VideoInfo &&
                mt->FormatLength() >= sizeof(VIDEOINFOHEADER)
            ? S_OK
            : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* sample) override;

private:
    AviMux* m_mux;
};

class AviMuxOutput final : public CBaseOutputPin {
public:
    AviMuxOutput(AviMux* mux, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return *mt->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        // Position 0 is the one type offered; a later position ends the enumeration with a success
        // code, while a negative one is an error.
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_Avi);
        return S_OK;
    }
    // The file is written through the writer's stream, not in samples.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // Zeros are raised to one so the allocator gets a usable request; a one-byte buffer is
        // enough because no frame passes through it.
        request->cBuffers = std::max(request->cBuffers, 1L);
        request->cbBuffer = std::max(request->cbBuffer, 1L);
        request->cbAlign = std::max(request->cbAlign, 1L);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT CheckConnect(IPin* pin) override
    {
        // The interface is asked for just to prove that the peer can take positioned writes, and
        // the reference goes straight back. Begin asks again when the file is really needed.
        IFileWriterStream* stream = nullptr;
        if (FAILED(pin->QueryInterface(IID_IFileWriterStream, reinterpret_cast<void**>(&stream))))
            return VFW_E_NO_INTERFACE;
        stream->Release();
        return CBaseOutputPin::CheckConnect(pin);
    }
};

// Ties the pins to the file. m_file and m_stream are set together and cleared together under
// m_fileLock, so a set m_file means an open stream with one reference held here.
class AviMux final : public CBaseFilter {
public:
    AviMux() : CBaseFilter("AVI Mux", nullptr, &m_lock, CLSID_AviDest)
    {
        HRESULT hr = S_OK;
        m_input = std::make_unique<AviMuxInput>(this, &m_lock, &hr);
        m_output = std::make_unique<AviMuxOutput>(this, &m_lock, &hr);
    }
    // Covers a filter released without a stop; after a normal stop there is no file left and the
    // call does nothing.
    ~AviMux() override { Finish(); }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override
    {
        return n == 0 ? static_cast<CBasePin*>(m_input.get()) : n == 1 ? m_output.get() : nullptr;
    }

    HRESULT Pause() override
    {
        // Pause is also the way back from running, and then the file must carry on. A new one is
        // begun just from the stopped state, before the base class changes state, so the first
        // frame finds it open.
        if (IsStopped()) {
            const HRESULT hr = Begin();
            if (FAILED(hr))
                return hr;
        }
        return CBaseFilter::Pause();
    }

    HRESULT Stop() override
    {
        // The base class stops first so that streaming is ended before the index is written. A
        // frame that still gets through waits on m_fileLock and then finds no file.
        const HRESULT hr = CBaseFilter::Stop();
        Finish();
        return hr;
    }

    HRESULT Receive(IMediaSample* sample)
    {
        // Held across the whole write, so Finish cannot close the stream between a chunk's header
        // and its data.
        LockGuard lock(m_fileLock);
        if (!m_file)
            return VFW_E_WRONG_STATE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long length = sample->GetActualDataLength();
        // A negative length counts as 0 and gives a chunk with no data. S_FALSE on failure tells
        // the upstream filter to send no more; the event carries the disk-full code for an
        // oversized file as well as for a failed write.
        if (!m_file->AddFrame(data, static_cast<std::uint32_t>(std::max(length, 0L)), sample->IsSyncPoint() == S_OK)) {
            // A write failure or a full file ends the capture; what was written stays readable.
            NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(112), 0);
            return S_FALSE;
        }
        return S_OK;
    }

private:
    HRESULT Begin()
    {
        if (!m_input->IsConnected() || !m_output->IsConnected())
            return VFW_E_NOT_CONNECTED;
        CMediaType type;
        m_input->ConnectionMediaType(&type);
        KS_VIDEOINFOHEADER header;
        // Reads sizeof(KS_VIDEOINFOHEADER) bytes, while CheckMediaType vouches for
        // sizeof(VIDEOINFOHEADER), so the two structures must keep the same size and layout.
        std::memcpy(&header, type.Format(), sizeof(header));
        IFileWriterStream* stream = nullptr;
        HRESULT hr = m_output->GetConnected()->QueryInterface(IID_IFileWriterStream, reinterpret_cast<void**>(&stream));
        if (FAILED(hr))
            return hr;
        hr = stream->BeginWrite();
        if (FAILED(hr)) {
            stream->Release();
            return hr;
        }
        LockGuard lock(m_fileLock);
        m_stream = stream;
        // The callback holds the bare stream pointer without a reference of its own. It relies on
        // m_stream's reference, so m_file must be reset before that is released.
        m_file.emplace(header, [stream](std::uint64_t offset, const void* data, std::size_t size) {
            return SUCCEEDED(stream->WriteAt(offset, data, static_cast<ULONG>(size)));
        });
        // Finish does nothing without m_file, so a failed first header has to be undone here: the
        // writer is closed and the reference given back.
        if (!m_file->Begin()) {
            m_file.reset();
            m_stream = nullptr;
            stream->EndWrite();
            stream->Release();
            return HRESULT_FROM_WIN32(112);
        }
        return S_OK;
    }

    void Finish()
    {
        LockGuard lock(m_fileLock);
        if (!m_file)
            return;
        // The order matters: the index and header still go through the stream, then the callback
        // is destroyed, and after that the stream is closed and released.
        m_file->Finish();
        m_file.reset();
        m_stream->EndWrite();
        m_stream->Release();
        m_stream = nullptr;
    }

    CCritSec m_lock;
    std::unique_ptr<AviMuxInput> m_input;
    std::unique_ptr<AviMuxOutput> m_output;
    win::Mutex m_fileLock; // the file, between the streaming thread and stop
    std::optional<dshow::AviMuxFile> m_file TEVOK_GUARDED_BY(m_fileLock);
    IFileWriterStream* m_stream TEVOK_GUARDED_BY(m_fileLock) = nullptr;
};

AviMuxInput::AviMuxInput(AviMux* mux, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("avi mux input", mux, lock, phr, u"Input 01"), m_mux(mux)
{ }

AviMuxOutput::AviMuxOutput(AviMux* mux, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("avi mux output", mux, lock, phr, u"AVI Out")
{ }

HRESULT AviMuxInput::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, such as S_FALSE during a flush, means the sample must not be written.
    if (hr != S_OK)
        return hr;
    return m_mux->Receive(sample);
}

HRESULT CreateAviMux(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* filter = new AviMux();
    // The temporary reference keeps the filter alive through the query. If the query fails, the
    // release below drops the last reference and destroys it; otherwise the caller's reference
    // remains.
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

// Registration happens as a side effect of initialising this constant when the module is loaded.
const HRESULT g_registered = dshow::AddSystemClass(CLSID_AviDest, CreateAviMux);

} // namespace
