/*
 * Implements two streaming filters: one shows video samples to a client callback if one is set,
 * the other accepts a stream and does nothing with it. SetCallback swaps the callback pointer
 * under m_callbackLock; Transform takes its own reference under the same lock and calls the client
 * after letting go. The constructors raise the module's object count and the destructors lower it,
 * which decides when the library may be unloaded. Objects come from CreateInstance, which refuses
 * aggregation and returns either a built filter or null.
 */
#include "SampleGrabber.h"

#include <cstring>
#include <new>
#include <utility>

std::atomic<long>& GrabberModuleObjects()
{
    static std::atomic<long> count{0};
    return count;
}

// ---- CVSampleGrabber ----------------------------------------------------------------------------
CVSampleGrabber::CVSampleGrabber(HRESULT* phr)
    : CTransInPlaceFilter("CVSampleGrabber", nullptr, CLSID_CVSampleGrabber, phr, false)
{
    ++GrabberModuleObjects();
}

CVSampleGrabber::~CVSampleGrabber()
{
    // The pointer is taken out under the lock but released after it, because the last Release may
    // run client code.
    ISampleGrabberCB* callback = nullptr;
    {
        win::LockGuard guard(m_callbackLock);
        callback = std::exchange(m_callback, nullptr);
    }
    if (callback)
        callback->Release();
    --GrabberModuleObjects();
}

CUnknown* CVSampleGrabber::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    if (outer) {
        if (phr)
            *phr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto* grabber = new (std::nothrow) CVSampleGrabber(&hr);
    if (!grabber) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        // The constructor has already counted this object; deleting it runs the destructor, which
        // takes the count back.
        delete grabber;
        grabber = nullptr;
    }
    if (phr)
        *phr = hr;
    return grabber;
}

HRESULT CVSampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IDispatch is answered through ICVSampleGrabber, whose base IDispatchImpl supplies it; other
    // ids go to the base filter.
    if (riid == uuidof<ICVSampleGrabber>() || riid == uuidof<IDispatch>())
        return GetInterface(static_cast<ICVSampleGrabber*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Replaces the callback; null clears it. An invalid method number returns before the swap and
// leaves the earlier callback in place, whereas a failed query still swaps, leaving none set.
HRESULT CVSampleGrabber::SetCallback(ISampleGrabberCB* pCallback, long WhichMethodToCallback)
{
    ISampleGrabberCB* kept = nullptr;
    HRESULT hr = S_OK;
    if (pCallback) {
        if (WhichMethodToCallback != 0 && WhichMethodToCallback != 1)
            return E_INVALIDARG;
        // The query yields a counted reference, which m_callback then owns until the next swap or
        // the destructor.
        hr = pCallback->QueryInterface(uuidof<ISampleGrabberCB>(), reinterpret_cast<void**>(&kept));
        if (FAILED(hr))
            kept = nullptr;
    }
    ISampleGrabberCB* previous = nullptr;
    {
        win::LockGuard guard(m_callbackLock);
        previous = std::exchange(m_callback, kept);
    }
    if (previous)
        previous->Release();
    return hr;
}

HRESULT CVSampleGrabber::SetMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return E_POINTER;
    // The filter's own lock, not m_callbackLock: it covers both the member copy and the hand-over
    // to the input pin.
    win::LockGuard lock(*m_pLock);
    const HRESULT hr = m_mediaType.Set(*pType);
    if (FAILED(hr))
        return hr;
    return InputPin()->SetMediaType(&m_mediaType);
}

HRESULT CVSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return E_POINTER;
    win::LockGuard lock(*m_pLock);
    const AM_MEDIA_TYPE& current = InputPin()->CurrentMediaType();
    std::memcpy(static_cast<void*>(pType), &current, sizeof(AM_MEDIA_TYPE));
    return S_OK;
}

HRESULT CVSampleGrabber::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn)
        return E_POINTER;
    // The subtype is not tested, so any pixel layout passes as long as it is described by a
    // VideoInfo format.
    if (*mtIn->Type() != MEDIATYPE_Video || *mtIn->FormatType() != FORMAT_VideoInfo)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CVSampleGrabber::CompleteConnect(PIN_DIRECTION dir, IPin* receivePin)
{
    CTransInPlaceFilter::CompleteConnect(dir, receivePin);
    return S_OK;
}

HRESULT CVSampleGrabber::Transform(IMediaSample* sample)
{
    // The extra reference must be taken inside the lock: otherwise SetCallback on another thread
    // could release the object between the read of the pointer and the call.
    ISampleGrabberCB* callback = nullptr;
    {
        win::LockGuard guard(m_callbackLock);
        callback = m_callback;
        if (callback)
            callback->AddRef();
    }
    // Without a callback the sample still passes downstream, since S_OK is returned.
    if (!callback)
        return S_OK;
    BYTE* buffer = nullptr;
    const long size = sample->GetSize();
    if (SUCCEEDED(sample->GetPointer(&buffer)))
        callback->BufferCB(0.0, buffer, size);
    callback->Release();
    return S_OK;
}

// ---- CVNullRender -------------------------------------------------------------------------------
CVNullRender::CVNullRender(HRESULT* phr) : CBaseRenderer(CLSID_CVNullRender, "CVNullRender", nullptr, phr)
{
    ++GrabberModuleObjects();
}

CVNullRender::~CVNullRender() { --GrabberModuleObjects(); }

// Same contract as CVSampleGrabber::CreateInstance: null comes with the reason in phr, if phr was
// given.
CUnknown* CVNullRender::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    if (outer) {
        if (phr)
            *phr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto* renderer = new (std::nothrow) CVNullRender(&hr);
    if (!renderer) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        delete renderer;
        renderer = nullptr;
    }
    if (phr)
        *phr = hr;
    return renderer;
}

HRESULT CVNullRender::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == uuidof<ICVNullRender>() || riid == uuidof<IDispatch>())
        return GetInterface(static_cast<ICVNullRender*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// Any type is accepted, which fits the rendering step below: it never looks at the data.
HRESULT CVNullRender::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT CVNullRender::DoRenderSample(IMediaSample*) { return S_OK; }

HRESULT CVNullRender::CompleteConnect(IPin* receivePin)
{
    CBaseRenderer::CompleteConnect(receivePin);
    return S_OK;
}
