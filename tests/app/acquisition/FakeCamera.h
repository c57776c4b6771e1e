// A camera object at the server boundary that records every typed property write and fails the
// calls a test names. Used only for what the simulated camera cannot be made to do: a write that
// fails halfway through a resolution change, a snapshot that leaves no frame.
#pragma once

#include "tevokcam/TevokCam.h"

#include <map>
#include <string>
#include <vector>

namespace acqtest {

// Values, failures and the write log of one fake object.
struct FakeStore {
    // Keyed by the bare property name. A property that nobody has set reads as 0, because the
    // lookup in Get creates the missing entry.
    std::map<std::string, double> values;
    // A listed call returns its code every time until the test removes the entry. Typed accessors
    // are looked up with "get " or "put " before the name, methods by their name alone, and the
    // match is exact.
    std::map<std::string, HRESULT> failures; // "put Time", "get Resolution", "Snapshot", ...
    // Not owned. While it is null, writes change the values but are not logged.
    std::vector<std::string>* writes = nullptr; // "Time=39", shared by the objects of a camera

    // Looks up with find, so asking about a call adds no entry, and a call that is not listed
    // succeeds.
    HRESULT Fails(const std::string& call) const
    {
        const auto it = failures.find(call);
        return it == failures.end() ? S_OK : it->second;
    }
    template <class T> HRESULT Get(const char* name, T* value)
    {
        // A failing read returns before the output is touched, so the caller keeps whatever its
        // variable held.
        if (HRESULT hr = Fails(std::string("get ") + name); FAILED(hr))
            return hr;
        *value = static_cast<T>(values[name]);
        return S_OK;
    }
    // Checks for a listed failure first, then stores, then logs. A refused write therefore changes
    // no value and leaves no entry, and the log holds just the writes that took effect.
    template <class T> HRESULT Put(const char* name, T value)
    {
        if (HRESULT hr = Fails(std::string("put ") + name); FAILED(hr))
            return hr;
        // All types share one map of doubles. Reading back through an integer type drops the
        // fraction: a stored 1.5 is read as 1.
        values[name] = static_cast<double>(value);
        if (writes) {
            std::string text = std::to_string(value);
            // std::to_string would print six decimals for a floating-point value. Two are logged
            // instead, so 0.5 becomes "0.50", while an integer 39 stays "39". Expected entries in
            // tests must use the same form.
            if constexpr (std::is_floating_point_v<T>) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
                text = buffer;
            }
            writes->push_back(std::string(name) + "=" + text);
        }
        return S_OK;
    }
};

// IUnknown and IDispatch of an object that lives as long as the test's camera.
template <class I> class FakeObject : public I {
public:
    // Answers for IUnknown, IDispatch and the one interface I. Any other request gets a null
    // pointer with E_NOINTERFACE, as COM callers expect. No reference is counted for the pointer
    // handed out.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == uuidof<I>()) {
            *ppv = static_cast<I*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants and nothing is deleted on Release, because these objects are
    // members of FakeCamera or belong to the test. The camera must therefore outlive every smart
    // pointer that still refers to it or to its parts.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT _OnStatusChanged(BSTR) override { return S_OK; }
    HRESULT get__Device(IDevice**) override { return E_NOTIMPL; }
    HRESULT put__Device(IDevice*) override { return E_NOTIMPL; }

    // Each object has its own store, so equal property names on two objects keep separate values
    // and failures. The shared write log records just the name, not the object.
    FakeStore store;
};

// Picks the accessor set by pasting the access word onto the macro name, so an entry marked
// READWRITE expands FAKE_PROPERTY_READWRITE. The id is not used.
#define FAKE_PROPERTY(X, T, id, access) FAKE_PROPERTY_##access(X, T)
// Only the typed accessors, those with two underscores, reach the store. The VARIANT ones return
// E_NOTIMPL. #X turns the property name into the key, so Time is found under "Time" and fails
// under "put Time".
#define FAKE_PROPERTY_READWRITE(X, T)                                          \
    HRESULT get_##X(VARIANT*) override { return E_NOTIMPL; }                   \
    HRESULT put_##X(VARIANT) override { return E_NOTIMPL; }                    \
    HRESULT get__##X(T* value) override { return this->store.Get(#X, value); } \
    HRESULT put__##X(T value) override { return this->store.Put(#X, value); }
// There is no VARIANT setter here, but the typed setter still stores and logs, so a write to a
// read-only property shows up in the log.
#define FAKE_PROPERTY_READONLY(X, T)                                           \
    HRESULT get_##X(VARIANT*) override { return E_NOTIMPL; }                   \
    HRESULT get__##X(T* value) override { return this->store.Get(#X, value); } \
    HRESULT put__##X(T value) override { return this->store.Put(#X, value); }

class FakeLevels final : public FakeObject<ILevels> {
public:
    ILEVELS_PROPERTIES(FAKE_PROPERTY)
};

class FakeExposure final : public FakeObject<IExposure> {
public:
    HRESULT _TimeAsString(BSTR*) override { return E_NOTIMPL; }
    // Methods report their listed failure or S_OK and do nothing else: they change no value and
    // add nothing to the write log.
    HRESULT OnePushAutoExposure() override { return store.Fails("OnePushAutoExposure"); }
    IEXPOSURE_PROPERTIES(FAKE_PROPERTY)
};

class FakeImageStream final : public FakeObject<IImageStream> {
public:
    HRESULT Start(LONG) override { return store.Fails("Start"); }
    HRESULT Stop() override { return store.Fails("Stop"); }
    // Success does not produce a frame. What a later ReadBuffer returns depends on frameBytes,
    // which the test sets itself.
    HRESULT Snapshot(LONG) override { return store.Fails("Snapshot"); }
    HRESULT TimelapseSnapshot(LONG) override { return store.Fails("TimelapseSnapshot"); }
    HRESULT get_Path(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Path(BSTR) override { return E_NOTIMPL; }
    // The frame a snapshot left: `frameBytes` bytes, none when 0.
    HRESULT ReadBuffer(LONG* size, BSTR* data) override
    {
        *size = frameBytes;
        *data = frameBytes > 0 ? SysAllocStringByteLen(nullptr, static_cast<UINT>(frameBytes)) : nullptr;
        // Size and data are filled in before the failure is looked up, so a failing read can still
        // hand out a buffer. The caller owns the BSTR, and its bytes are not initialised because
        // no source is given.
        return store.Fails("ReadBuffer");
    }
    // Shares the "ReadBuffer" failure key; an entry named "ReadBuffer2" has no effect.
    HRESULT ReadBuffer2(LONG* size, BSTR* data) override { return ReadBuffer(size, data); }
    HRESULT get_Window(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Window(LONG) override { return E_NOTIMPL; }
    HRESULT RedrawImage() override { return E_NOTIMPL; }
    HRESULT _OnDeviceChanged() override { return S_OK; }
    HRESULT get_IsSaturation(LONG* value) override { return store.Get("IsSaturation", value); }
    HRESULT UpdateTransformParam() override { return store.Fails("UpdateTransformParam"); }
    HRESULT UpdateBoxParam() override { return S_OK; }
    HRESULT get_Contrast(LONG* value) override { return store.Get("Contrast", value); }
    HRESULT get_IsNewFrame(LONG* value) override { return store.Get("IsNewFrame", value); }
    HRESULT get_FrameNumber(LONG*) override { return E_NOTIMPL; }
    HRESULT get_UsbNumber(LONG*) override { return E_NOTIMPL; }
    HRESULT get_IsEnabledFrame(LONG*) override { return E_NOTIMPL; }
    HRESULT get_IsInvalidFrame(LONG*) override { return E_NOTIMPL; }
    HRESULT _OutputGrabberLog() override { return S_OK; }
    IIMAGESTREAM_PROPERTIES_1(FAKE_PROPERTY)
    IIMAGESTREAM_PROPERTIES_2(FAKE_PROPERTY)
    IIMAGESTREAM_PROPERTIES_3(FAKE_PROPERTY)
    IIMAGESTREAM_PROPERTIES_4(FAKE_PROPERTY)
    IIMAGESTREAM_PROPERTIES_5(FAKE_PROPERTY)
    IIMAGESTREAM_PROPERTIES_6(FAKE_PROPERTY)

    LONG frameBytes = 0;
};

class FakeCamera final : public FakeObject<IC1Camera> {
public:
    FakeCamera()
    {
        // Points all four stores at one log, so the order of writes is kept across objects, for
        // example an exposure write followed by a stream write.
        for (FakeStore* s : {&store, &exposure.store, &levels.store, &stream.store})
            s->writes = &writes;
    }
    HRESULT get_ControllerName(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_ControllerName(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Exposure(IExposure** out) override { return Hand(&exposure, out); }
    HRESULT put_Exposure(IExposure*) override { return E_NOTIMPL; }
    HRESULT get_Levels(ILevels** out) override { return Hand(&levels, out); }
    HRESULT put_Levels(ILevels*) override { return E_NOTIMPL; }
    HRESULT get_Effects(IEffects**) override { return E_NOTIMPL; }
    HRESULT put_Effects(IEffects*) override { return E_NOTIMPL; }
    HRESULT get_ImageStream(IImageStream** out) override { return Hand(&stream, out); }
    HRESULT put_ImageStream(IImageStream*) override { return E_NOTIMPL; }
    HRESULT SendData(BSTR) override { return store.Fails("SendData"); }
    HRESULT GetData(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT get_CameraName(BSTR*) override { return E_NOTIMPL; }
    // Succeeds with a null device, so a caller has to test the pointer as well as the HRESULT.
    HRESULT get_Device(IC1Device** out) override
    {
        *out = nullptr;
        return S_OK;
    }
    HRESULT put_Device(IC1Device*) override { return E_NOTIMPL; }
    HRESULT get_Devices(IC1Devices**) override { return E_NOTIMPL; }
    HRESULT GetData2(BSTR, BSTR*) override { return E_NOTIMPL; }
    ITEVOKCAM_PROPERTIES(FAKE_PROPERTY)
    IC1CAMERA_PROPERTIES(FAKE_PROPERTY)

    FakeExposure exposure;
    FakeLevels levels;
    FakeImageStream stream;
    // Grows for the camera's whole life unless the test clears it.
    std::vector<std::string> writes;

private:
    // Converts the fake to its interface and hands it out without AddRef, which is enough because
    // the counts are constant.
    template <class I> HRESULT Hand(FakeObject<I>* object, I** out)
    {
        *out = object;
        return S_OK;
    }
};

#undef FAKE_PROPERTY
#undef FAKE_PROPERTY_READWRITE
#undef FAKE_PROPERTY_READONLY

} // namespace acqtest
