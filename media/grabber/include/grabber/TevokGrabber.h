// The sample grabber server TevokGrabber as its clients include it: the classes CVSampleGrabber
// and CVNullRender, their interfaces, and the frame callback interface ISampleGrabberCB.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"
#include "dshow/DShowInterfaces.h"

COM_DEFINE_GUID(LIBID_TEVOKGRABBERLib, "20BCDC1F-51BD-4966-B987-575B04305CA2")
COM_DEFINE_GUID(CLSID_CVSampleGrabber, "48851509-300C-4B28-9F34-FD308AB81F87")
COM_DEFINE_GUID(CLSID_CVNullRender, "78A8C026-61A3-42D7-911E-056847C432E2")

// What the grabber calls for every sample; only BufferCB is ever called, on the streaming thread,
// with the buffer valid for the length of the call.
COM_INTERFACE_ID(ISampleGrabberCB, "0579154A-2B53-4994-B0D0-E773148EFF85")
struct ISampleGrabberCB : IUnknown {
    virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
    virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, long BufferLen) = 0;

protected:
    ~ISampleGrabberCB() = default;
};
COM_SMARTPTR_TYPEDEF(ISampleGrabberCB);

// Set or clear the callback only while the graph is stopped.
COM_INTERFACE_ID(ICVSampleGrabber, "A66989E4-8C0E-4316-BD1E-182A9C58FBC6")
struct ICVSampleGrabber : IDispatch {
    // WhichMethodToCallback 0 or 1 with a callback; a null callback removes the kept one.
    virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, long WhichMethodToCallback) = 0;
    // Makes a copy of the type the input pin's current type; the accepted types stay as they are.
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pType) = 0;
    // The input pin's current record as it stands: its format block stays the pin's.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;

protected:
    ~ICVSampleGrabber() = default;
};
COM_SMARTPTR_TYPEDEF(ICVSampleGrabber);

// Media-type records do not travel in a VARIANT; late-bound clients reach SetCallback only.
BEGIN_DISPATCH_MAP(ICVSampleGrabber)
DISP_METHOD(1, "SetCallback", &ICVSampleGrabber::SetCallback)
END_DISPATCH_MAP()

COM_INTERFACE_ID(ICVNullRender, "6C4BE85E-F2D0-4BF0-B766-9DE56B84EC5F")
struct ICVNullRender : IDispatch {
protected:
    ~ICVNullRender() = default;
};
COM_SMARTPTR_TYPEDEF(ICVNullRender);

// No members of its own: the dispatch table is empty.
template <> struct DispatchMap<ICVNullRender> {
    static std::span<const DispatchEntry<ICVNullRender>> Entries() { return {}; }
};
