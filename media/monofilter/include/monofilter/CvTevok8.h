// The display filter CvTevok8 as its clients include it: the filter's class id and its settings
// interface IMonoFilter.
#pragma once

#include "com/ComBase.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(CLSID_CvTevok8, "B5499B2A-09CD-4970-8A0E-647E776FEDEB")

// The display settings. Puts store the value unchecked (byte puts keep the low byte) and apply to
// the colour tables at the next UpdateTransformParam; CropHeight applies when the output pin next
// connects, the box to the next sample.
COM_INTERFACE_ID(IMonoFilter, "24C7B989-DE00-4432-B49F-5A683614896E")
struct IMonoFilter : IUnknown {
    virtual HRESULT get_Saturation(LONG* pVal) = 0;
    virtual HRESULT put_Saturation(LONG newVal) = 0;
    virtual HRESULT get_Screening(LONG* pVal) = 0;
    virtual HRESULT put_Screening(LONG newVal) = 0;
    virtual HRESULT get_Histogram(LONG* pVal) = 0;
    virtual HRESULT put_Histogram(LONG newVal) = 0;
    virtual HRESULT get_Pseudo(LONG* pVal) = 0;
    virtual HRESULT put_Pseudo(LONG newVal) = 0;
    virtual HRESULT get_SaturationColor(LONG* pVal) = 0;
    virtual HRESULT put_SaturationColor(LONG newVal) = 0;
    virtual HRESULT get_ScreeningColor(LONG* pVal) = 0;
    virtual HRESULT put_ScreeningColor(LONG newVal) = 0;
    virtual HRESULT get_PseudoColor(LONG* pVal) = 0;
    virtual HRESULT put_PseudoColor(LONG newVal) = 0;
    virtual HRESULT get_SaturationThreshold(BYTE* pVal) = 0;
    virtual HRESULT put_SaturationThreshold(LONG newVal) = 0;
    virtual HRESULT get_ScreeningLow(BYTE* pVal) = 0;
    virtual HRESULT put_ScreeningLow(LONG newVal) = 0;
    virtual HRESULT get_ScreeningHigh(BYTE* pVal) = 0;
    virtual HRESULT put_ScreeningHigh(LONG newVal) = 0;
    virtual HRESULT get_HistogramLow(BYTE* pVal) = 0;
    virtual HRESULT put_HistogramLow(LONG newVal) = 0;
    virtual HRESULT get_HistogramHigh(BYTE* pVal) = 0;
    virtual HRESULT put_HistogramHigh(LONG newVal) = 0;
    virtual HRESULT get_HistogramMin(BYTE* pVal) = 0;
    virtual HRESULT put_HistogramMin(LONG newVal) = 0;
    virtual HRESULT get_HistogramMax(BYTE* pVal) = 0;
    virtual HRESULT put_HistogramMax(LONG newVal) = 0;
    virtual HRESULT UpdateTransformParam() = 0;
    virtual HRESULT get_DrawBox(LONG* pVal) = 0;
    virtual HRESULT put_DrawBox(LONG newVal) = 0;
    virtual HRESULT get_BoxLeft(LONG* pVal) = 0;
    virtual HRESULT put_BoxLeft(LONG newVal) = 0;
    virtual HRESULT get_BoxTop(LONG* pVal) = 0;
    virtual HRESULT put_BoxTop(LONG newVal) = 0;
    virtual HRESULT get_BoxRight(LONG* pVal) = 0;
    virtual HRESULT put_BoxRight(LONG newVal) = 0;
    virtual HRESULT get_BoxBottom(LONG* pVal) = 0;
    virtual HRESULT put_BoxBottom(LONG newVal) = 0;
    virtual HRESULT get_CropHeight(LONG* pVal) = 0;
    virtual HRESULT put_CropHeight(LONG newVal) = 0;

protected:
    ~IMonoFilter() = default;
};
COM_SMARTPTR_TYPEDEF(IMonoFilter);
