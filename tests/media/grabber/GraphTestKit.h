// What the filter tests share: pins by name, graph building, and a frame callback that records
// what the grabber hands it.
#pragma once

#include "grabber/TevokGrabber.h"

#include "dshow/DShow.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tevok::test {

// Generous: a bound for waits on other threads, never a pace.
constexpr auto kWaitBound = std::chrono::seconds(20);

inline CComPtr<IPin> PinOf(IBaseFilter* filter, const char16_t* name)
{
    CComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(name, &pin), S_OK)
        << "no pin " << std::string(name, name + std::char_traits<char16_t>::length(name));
    return pin;
}

template <class I> CComPtr<I> Create(REFCLSID clsid)
{
    CComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
}

template <class I> void CreateInto(REFCLSID clsid, CComPtr<I>& object)
{
    object.Release();
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&object)),
              S_OK);
}

// A video type with a zeroed VIDEOINFOHEADER of the size and depth (or another format type).
inline CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits,
                            const GUID& formatType = FORMAT_VideoInfo, const GUID& major = MEDIATYPE_Video)
{
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&formatType);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    vih->bmiHeader.biSizeImage = DibImageSize(vih->bmiHeader);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

// Names of the filters the mapper lists at `merit` or above.
inline std::vector<std::u16string> MappedFilters(DWORD merit)
{
    std::vector<std::u16string> names;
    CComPtr<IFilterMapper2> mapper;
    EXPECT_EQ(dshow::CreateFilterMapper(uuidof<IFilterMapper2>(), reinterpret_cast<void**>(&mapper)), S_OK);
    if (!mapper)
        return names;
    CComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(mapper->EnumMatchingFilters(&monikers, 0, FALSE, merit, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE,
                                          0, nullptr, nullptr, nullptr),
              S_OK);
    if (!monikers)
        return names;
    for (;;) {
        CComPtr<IMoniker> moniker;
        if (monikers->Next(1, &moniker, nullptr) != S_OK)
            break;
        CComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, uuidof<IPropertyBag>(), reinterpret_cast<void**>(&bag))))
            continue;
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
            names.emplace_back(name.bstrVal, SysStringLen(name.bstrVal));
        VariantClear(&name);
    }
    return names;
}

inline bool Contains(const std::vector<std::u16string>& names, const char16_t* name)
{
    return std::find(names.begin(), names.end(), std::u16string(name)) != names.end();
}

// Records every BufferCB: a copy of the buffer and the time and length handed over. Counts its
// references for real, so that a test sees what the grabber keeps.
class RecordingCallback final : public ISampleGrabberCB {
public:
    struct Call {
        double time;
        long length;
        std::uint64_t clockMs; // the process clock at the call
        std::vector<BYTE> data;
    };

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == uuidof<IUnknown>() || riid == uuidof<ISampleGrabberCB>()) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // owned by the test
    long References() const { return m_refs.load(); }

    HRESULT SampleCB(double, IMediaSample*) override
    {
        ++m_sampleCalls;
        return S_OK;
    }
    HRESULT BufferCB(double time, BYTE* buffer, long length) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({time, length, win::CurrentClock()->NowMs(), std::vector<BYTE>(buffer, buffer + length)});
        m_changed.notify_all();
        return S_OK;
    }

    // Waits (bounded) until at least `n` calls have come; the number there is then.
    size_t WaitForCalls(size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kWaitBound, [&] { return m_calls.size() >= n; });
        return m_calls.size();
    }
    size_t CallCount()
    {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int SampleCalls() const { return m_sampleCalls.load(); }

private:
    std::atomic<long> m_refs{1};
    std::atomic<int> m_sampleCalls{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

} // namespace tevok::test
