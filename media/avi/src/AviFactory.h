// The creatable class behind IAviFactory: keeps the settings of the next movie and feeds the
// open movie's writer.
#pragma once

#include "avi/TevokAvi.h"

#include "com/Atl.h"

#include "AviFileWriter.h"

#include <memory>
#include <string>
#include <vector>

class CAviFactory : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CAviFactory, &CLSID_AviFactory>,
                    public IDispatchImpl<IAviFactory>,
                    public ISupportErrorInfoImpl<&IID_IAviFactory> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("TevokAvi.AviFactory.1", "TevokAvi.AviFactory", "AviFactory Class", "Apartment",
                                  LIBID_TevokAviLib)
    BEGIN_COM_MAP(CAviFactory)
    COM_INTERFACE_ENTRY(IAviFactory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT get_AviTitle(BSTR* pVal) override;
    HRESULT put_AviTitle(BSTR newVal) override;
    HRESULT get_FrameRate(ULONG* pVal) override;
    HRESULT put_FrameRate(ULONG newVal) override;
    HRESULT get_Scale(ULONG* pVal) override;
    HRESULT put_Scale(ULONG newVal) override;
    HRESULT get_FrameCount(ULONG* pVal) override;
    HRESULT put_FrameCount(ULONG newVal) override;
    HRESULT SetBitmapInfoHeader(ULONG nSize, BYTE* pInfo) override;
    HRESULT WriteFrameBuffer(ULONG nSize, BYTE* pBuffer) override;
    HRESULT get_Compress(ULONG* pVal) override;
    HRESULT put_Compress(ULONG newVal) override;
    HRESULT Terminate() override;

private:
    HRESULT WriteFrame(ULONG nSize, const BYTE* pBuffer);
    // Closes the movie at once, finishing its file as far as the disk allows, and keeps it failed
    // until the client ends it with Terminate.
    void FailMovie(HRESULT failure);

    std::u16string m_fileName;
    std::u16string m_title;
    ULONG m_frameRate = 1;
    ULONG m_scale = 1;
    ULONG m_frameCount = 0;
    ULONG m_framesWritten = 0;
    std::vector<BYTE> m_format;
    std::vector<BYTE> m_frame;
    std::unique_ptr<CAviFileWriter> m_writer;
    ULONG m_compress = CompressCRAM;
    // The failure of the movie that the client has not yet ended; S_OK when there is none.
    HRESULT m_failure = S_OK;
};
