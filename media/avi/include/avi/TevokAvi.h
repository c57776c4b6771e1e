// The movie writer server TevokAvi as its clients include it: the type library's enumeration,
// the class AviFactory and its interface IAviFactory.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(LIBID_TevokAviLib, "9C332A8B-CBFC-4252-9358-301851973301")
COM_DEFINE_GUID(CLSID_AviFactory, "D690860D-DA9A-4503-96F6-454DC7FE0732")

enum EnumCompress : ULONG {
    CompressNone = 0,
    CompressCRAM = 1,
    CompressIR45 = 2,
    CompressCinepak = 3,
};

// Writes AVI movies: set the properties and the frame format, then hand over the frames one by
// one. The movie file is opened with the first frame and finished after FrameCount frames or by
// Terminate. A movie whose frame fails is finished at once with the frames it holds and stays
// failed: later frames fail and leave its file alone until Terminate reports the failure and ends
// it. Frame and format blocks belong to the caller; the server copies them.
COM_INTERFACE_ID(IAviFactory, "D2342EB7-5A60-477B-893E-D81B6D0DD6B9")
struct IAviFactory : IDispatch {
    virtual HRESULT get_FileName(BSTR* pVal) = 0;
    virtual HRESULT put_FileName(BSTR newVal) = 0;
    virtual HRESULT get_AviTitle(BSTR* pVal) = 0;
    virtual HRESULT put_AviTitle(BSTR newVal) = 0;
    virtual HRESULT get_FrameRate(ULONG* pVal) = 0;
    virtual HRESULT put_FrameRate(ULONG newVal) = 0;
    virtual HRESULT get_Scale(ULONG* pVal) = 0;
    virtual HRESULT put_Scale(ULONG newVal) = 0;
    virtual HRESULT get_FrameCount(ULONG* pVal) = 0;
    virtual HRESULT put_FrameCount(ULONG newVal) = 0;
    // A BITMAPINFO: the 40-byte header and, for 8-bit frames, the colour table.
    virtual HRESULT SetBitmapInfoHeader(ULONG nSize, BYTE* pInfo) = 0;
    // One frame of the bottom-up pixel rows of the format.
    virtual HRESULT WriteFrameBuffer(ULONG nSize, BYTE* pBuffer) = 0;
    virtual HRESULT get_Compress(ULONG* pVal) = 0;
    virtual HRESULT put_Compress(ULONG newVal) = 0;
    virtual HRESULT Terminate() = 0;

protected:
    ~IAviFactory() = default;
};
COM_SMARTPTR_TYPEDEF(IAviFactory);

BEGIN_DISPATCH_MAP(IAviFactory)
DISP_PROPGET(1, "FileName", &IAviFactory::get_FileName)
DISP_PROPPUT(1, "FileName", &IAviFactory::put_FileName)
DISP_PROPGET(2, "AviTitle", &IAviFactory::get_AviTitle)
DISP_PROPPUT(2, "AviTitle", &IAviFactory::put_AviTitle)
DISP_PROPGET(3, "FrameRate", &IAviFactory::get_FrameRate)
DISP_PROPPUT(3, "FrameRate", &IAviFactory::put_FrameRate)
DISP_PROPGET(4, "Scale", &IAviFactory::get_Scale)
DISP_PROPPUT(4, "Scale", &IAviFactory::put_Scale)
DISP_PROPGET(5, "FrameCount", &IAviFactory::get_FrameCount)
DISP_PROPPUT(5, "FrameCount", &IAviFactory::put_FrameCount)
DISP_METHOD(6, "SetBitmapInfoHeader", &IAviFactory::SetBitmapInfoHeader)
DISP_METHOD(7, "WriteFrameBuffer", &IAviFactory::WriteFrameBuffer)
DISP_PROPGET(8, "Compress", &IAviFactory::get_Compress)
DISP_PROPPUT(8, "Compress", &IAviFactory::put_Compress)
DISP_METHOD(9, "Terminate", &IAviFactory::Terminate)
END_DISPATCH_MAP()
