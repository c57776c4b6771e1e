// The grabber: an in-place transform that hands every video sample to the client's callback and
// passes it on unchanged; and the null renderer that takes any stream and drops it.
#pragma once

#include "grabber/TevokGrabber.h"

#include "dshow/DShow.h"
#include "win/ThreadSafety.h"

#include <atomic>

// Objects of this module alive now, for DllCanUnloadNow.
std::atomic<long>& GrabberModuleObjects();

class CVSampleGrabber final : public CTransInPlaceFilter, public IDispatchImpl<ICVSampleGrabber> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    ~CVSampleGrabber() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetCallback(ISampleGrabberCB* pCallback, long WhichMethodToCallback) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override;
    HRESULT Transform(IMediaSample* sample) override;

private:
    explicit CVSampleGrabber(HRESULT* phr);

    // Guards the pointer only: the callback runs outside it, so that a client may clear the
    // callback from within it or from a thread the callback waits for.
    win::Mutex m_callbackLock;
    ISampleGrabberCB* m_callback TEVOK_GUARDED_BY(m_callbackLock) = nullptr; // counted
    CMediaType m_mediaType;
};

class CVNullRender final : public CBaseRenderer, public IDispatchImpl<ICVNullRender> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    ~CVNullRender() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT CompleteConnect(IPin* receivePin) override;

private:
    explicit CVNullRender(HRESULT* phr);
};
