#include "AviFactory.h"

#include "com/ExceptionFence.h"
#include "win/Registry.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

HRESULT CopyOut(const std::u16string& s, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::u16string CopyIn(BSTR s) { return std::u16string(com::BstrView(s)); }

// Every method's body runs inside the runtime's exception fence.
template <class F>
HRESULT Guarded(F&& work)
{
    return com::Fenced(CLSID_AviFactory, uuidof<IAviFactory>(), std::forward<F>(work));
}

// The pixel bytes of one uncompressed frame of the format; 0 when the format does not say.
DWORD ExpectedFrameSize(const std::vector<BYTE>& format)
{
    BITMAPINFOHEADER bi{};
    std::memcpy(&bi, format.data(), sizeof bi);
    return bi.biCompression == BI_RGB ? DibImageSize(bi) : 0;
}

} // namespace

HRESULT CAviFactory::get_FileName(BSTR* pVal) { return CopyOut(fileName_, pVal); }
HRESULT CAviFactory::put_FileName(BSTR newVal)
{
    return Guarded([&] {
        fileName_ = CopyIn(newVal);
        return S_OK;
    });
}
HRESULT CAviFactory::get_AviTitle(BSTR* pVal) { return CopyOut(title_, pVal); }
HRESULT CAviFactory::put_AviTitle(BSTR newVal)
{
    return Guarded([&] {
        title_ = CopyIn(newVal);
        return S_OK;
    });
}

#define AVI_FACTORY_PROPERTY(Name, member)                                                                             \
    HRESULT CAviFactory::get_##Name(ULONG* pVal)                                                                       \
    {                                                                                                                  \
        if (!pVal) return E_POINTER;                                                                                   \
        *pVal = member;                                                                                                \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT CAviFactory::put_##Name(ULONG newVal)                                                                      \
    {                                                                                                                  \
        member = newVal;                                                                                               \
        return S_OK;                                                                                                   \
    }
AVI_FACTORY_PROPERTY(FrameRate, frameRate_)
AVI_FACTORY_PROPERTY(Scale, scale_)
AVI_FACTORY_PROPERTY(FrameCount, frameCount_)
AVI_FACTORY_PROPERTY(Compress, compress_)
#undef AVI_FACTORY_PROPERTY

HRESULT CAviFactory::SetBitmapInfoHeader(ULONG nSize, BYTE* pInfo)
{
    if (!pInfo && nSize) return E_POINTER;
    return Guarded([&] {
        format_.assign(pInfo, pInfo + nSize);
        return S_OK;
    });
}

HRESULT CAviFactory::WriteFrameBuffer(ULONG nSize, BYTE* pBuffer)
{
    if (!pBuffer && nSize) return E_POINTER;
    // Starting over would replace the failed movie's file with a new one the client never asked for.
    if (FAILED(m_failure)) return E_FAIL;
    bool cutShort = true;
    const HRESULT hr = Guarded([&] {
        const HRESULT written = WriteFrame(nSize, pBuffer);
        cutShort = false;
        return written;
    });
    // A frame cut short by an exception (out of memory) fails the movie as a failed write does.
    if (cutShort && writer_) FailMovie(hr);
    return hr;
}

void CAviFactory::FailMovie(HRESULT failure)
{
    m_failure = failure;
    framesWritten_ = 0;
    if (writer_) {
        try {
            writer_->Close();
        } catch (const std::bad_alloc&) {
            // The file is closed unfinished with the writer.
        }
        writer_.reset();
    }
}

HRESULT CAviFactory::WriteFrame(ULONG nSize, const BYTE* pBuffer)
{
    if (framesWritten_ == 0) {
        if (fileName_.empty() || title_.empty() || frameCount_ == 0 || frameRate_ == 0 || scale_ == 0 ||
            format_.size() < sizeof(BITMAPINFOHEADER))
            return E_INVALIDARG;
    }
    // A frame that does not fit the movie's format would misalign every later frame.
    const std::vector<BYTE>& format = framesWritten_ ? writer_->InputFormat() : format_;
    const DWORD expected = ExpectedFrameSize(format);
    if (nSize == 0 || (expected && nSize != expected)) return E_INVALIDARG;

    frame_.assign(pBuffer, pBuffer + nSize);
    if (framesWritten_ == 0) {
        writer_.reset();
        writer_ = std::make_unique<CAviFileWriter>();
        if (FAILED(writer_->Open(compress_, scale_, frameRate_, frameCount_, static_cast<DWORD>(format_.size()),
                                 fileName_, title_, format_.data()))) {
            writer_.reset();
            return E_FAIL;
        }
    }
    if (writer_->WriteFrame(frame_.data(), static_cast<DWORD>(frame_.size())) == E_FAIL) {
        FailMovie(E_FAIL);
        return E_FAIL;
    }
    if (++framesWritten_ == frameCount_) {
        const HRESULT hr = Terminate();
        if (FAILED(hr)) m_failure = hr;
        return hr;
    }
    return S_OK;
}

HRESULT CAviFactory::Terminate()
{
    if (FAILED(m_failure)) {
        const HRESULT failure = m_failure;
        m_failure = S_OK;
        return failure;
    }
    if (framesWritten_ == 0) return S_OK;
    const HRESULT hr = writer_->Close();
    writer_.reset();
    framesWritten_ = 0;
    return FAILED(hr) ? hr : S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_AviFactory, CAviFactory)
TYPELIB_ENTRY_AUTO(LIBID_TevokAviLib, "TevokAviLib", 1, 0)

TEVOK_COM_MODULE_EXPORTS()
