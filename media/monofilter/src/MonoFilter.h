// The display filter: a transform from Y8 to RGB24 through three colour tables, with an optional
// crop to the middle rows and a box outline.
#pragma once

#include "monofilter/CvTevok8.h"

#include "MonoTransform.h"

#include "dshow/DShow.h"
#include "win/ThreadSafety.h"

#include <atomic>

// Objects of this module alive now, for DllCanUnloadNow.
std::atomic<long>& MonoModuleObjects();

// Joins the streaming side, driven by the filter graph, with the settings side, driven by the
// client. The two meet only in the members under m_settingsLock. The atomic skip stands apart from
// that lock: it is written when the output type is set and read for each sample.
class CMonoFilter final : public CTransformFilter, public IMonoFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    ~CMonoFilter() override;

    // Supplies QueryInterface, AddRef and Release for both bases, so the filter and IMonoFilter
    // share one identity and one reference count. Interface requests end up in
    // NonDelegatingQueryInterface.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The bodies of these pairs are generated by MONO_SETTING in MonoFilter.cpp; a pair added here
    // needs its line there.
    HRESULT get_Saturation(LONG* pVal) override;
    HRESULT put_Saturation(LONG newVal) override;
    HRESULT get_Screening(LONG* pVal) override;
    HRESULT put_Screening(LONG newVal) override;
    HRESULT get_Histogram(LONG* pVal) override;
    HRESULT put_Histogram(LONG newVal) override;
    HRESULT get_Pseudo(LONG* pVal) override;
    HRESULT put_Pseudo(LONG newVal) override;
    HRESULT get_SaturationColor(LONG* pVal) override;
    HRESULT put_SaturationColor(LONG newVal) override;
    HRESULT get_ScreeningColor(LONG* pVal) override;
    HRESULT put_ScreeningColor(LONG newVal) override;
    HRESULT get_PseudoColor(LONG* pVal) override;
    HRESULT put_PseudoColor(LONG newVal) override;
    // From here to HistogramMax the getter yields a byte while the setter takes a LONG, so a value
    // outside 0 to 255 reads back changed.
    HRESULT get_SaturationThreshold(BYTE* pVal) override;
    HRESULT put_SaturationThreshold(LONG newVal) override;
    HRESULT get_ScreeningLow(BYTE* pVal) override;
    HRESULT put_ScreeningLow(LONG newVal) override;
    HRESULT get_ScreeningHigh(BYTE* pVal) override;
    HRESULT put_ScreeningHigh(LONG newVal) override;
    HRESULT get_HistogramLow(BYTE* pVal) override;
    HRESULT put_HistogramLow(LONG newVal) override;
    HRESULT get_HistogramHigh(BYTE* pVal) override;
    HRESULT put_HistogramHigh(LONG newVal) override;
    HRESULT get_HistogramMin(BYTE* pVal) override;
    HRESULT put_HistogramMin(LONG newVal) override;
    HRESULT get_HistogramMax(BYTE* pVal) override;
    HRESULT put_HistogramMax(LONG newVal) override;
    // Call it after a group of puts: the colour tables then change in one step.
    HRESULT UpdateTransformParam() override;
    HRESULT get_DrawBox(LONG* pVal) override;
    HRESULT put_DrawBox(LONG newVal) override;
    // Transform stores clamped edges back while the box is on, so an edge may read differently
    // from what was put.
    HRESULT get_BoxLeft(LONG* pVal) override;
    HRESULT put_BoxLeft(LONG newVal) override;
    HRESULT get_BoxTop(LONG* pVal) override;
    HRESULT put_BoxTop(LONG newVal) override;
    HRESULT get_BoxRight(LONG* pVal) override;
    HRESULT put_BoxRight(LONG newVal) override;
    HRESULT get_BoxBottom(LONG* pVal) override;
    HRESULT put_BoxBottom(LONG newVal) override;
    HRESULT get_CropHeight(LONG* pVal) override;
    HRESULT put_CropHeight(LONG newVal) override;

    // Used while pins connect; the order matters, since the output type is derived from the input
    // type already agreed.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    // Private, so that objects are made through CreateInstance, which handles the error result.
    explicit CMonoFilter(HRESULT* phr);
    // The bodies of Get and Put are in MonoFilter.cpp, so they can be used only there. The member
    // pointer selects the field, and both take m_settingsLock themselves: do not call them with it
    // held.
    template <class T, class V> HRESULT Get(T MonoSettings::*field, V* out);
    template <class T> HRESULT Put(T MonoSettings::*field, LONG value);

    // Settings and tables change on the client's thread and are read once per sample.
    win::Mutex m_settingsLock;
    MonoSettings m_settings TEVOK_GUARDED_BY(m_settingsLock);
    // Built from m_settings, but may lag behind it between a put and the next
    // UpdateTransformParam.
    MonoTables m_tables TEVOK_GUARDED_BY(m_settingsLock);
    // Input rows left out before the kept ones, fixed when the output type is set.
    std::atomic<LONG> m_topSkip{0};
};
