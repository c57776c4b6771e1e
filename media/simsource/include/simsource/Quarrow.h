// The simulated live source Quarrow as its clients include it: the class QuarrowSource and its
// settings interface IQuarrowSource.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(LIBID_QUARROWLib, "A4F5ACD5-CA36-4247-96A6-1BC0A600F179")
COM_DEFINE_GUID(CLSID_QuarrowSource, "A02B0F6D-E4CC-49F4-97B2-36187DC5D83E")

// The picture size of the frames; it takes effect when the output pin next connects. Width below
// 320 or height below 240 is refused and the size kept. Only 24-bit frames are made.
COM_INTERFACE_ID(IQuarrowSource, "32A6D256-B27B-4432-A20E-AAC8F07C5F31")
struct IQuarrowSource : IDispatch {
    virtual HRESULT put_lWidth(LONG newVal) = 0;
    virtual HRESULT put_lHeight(LONG newVal) = 0;
    virtual HRESULT get_lBitCount(LONG* pVal) = 0;
    virtual HRESULT put_lBitCount(LONG newVal) = 0;

protected:
    ~IQuarrowSource() = default;
};
COM_SMARTPTR_TYPEDEF(IQuarrowSource);

BEGIN_DISPATCH_MAP(IQuarrowSource)
DISP_PROPPUT(1, "lWidth", &IQuarrowSource::put_lWidth)
DISP_PROPPUT(2, "lHeight", &IQuarrowSource::put_lHeight)
DISP_PROPGET(3, "lBitCount", &IQuarrowSource::get_lBitCount)
DISP_PROPPUT(3, "lBitCount", &IQuarrowSource::put_lBitCount)
END_DISPATCH_MAP()
