/*
 * Drives one AVI movie at a time for a COM client: the setters store settings, and the first
 * accepted frame opens a CAviFileWriter with them. Later frames go to that writer and are checked
 * against the format it was opened with, so a new name, title or format waits for the next movie,
 * while the frame count is compared live after each frame. The movie ends when m_framesWritten
 * reaches m_frameCount or the client calls Terminate. A failed movie leaves its code in m_failure,
 * which blocks further frames until Terminate reports and clears it.
 */
#include "AviFactory.h"

#include "com/ExceptionFence.h"
#include "win/Registry.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

HRESULT CopyOut(const std::u16string& s, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    // An empty string still yields an allocated BSTR of length zero, so null here can mean only a
    // failed allocation.
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::u16string CopyIn(BSTR s) { return std::u16string(com::BstrView(s)); }

// Every method's body runs inside the runtime's exception fence.
template <class F> HRESULT Guarded(F&& work)
{
    return com::Fenced(CLSID_AviFactory, uuidof<IAviFactory>(), std::forward<F>(work));
}

// The pixel bytes of one uncompressed frame of the format; 0 when the format does not say.
DWORD ExpectedFrameSize(const std::vector<BYTE>& format)
{
    BITMAPINFOHEADER bi{};
    // Reads a full header without checking the length; WriteFrame rejects shorter formats before
    // the first frame, and the writer's Open does the same for the copy used later.
    std::memcpy(&bi, format.data(), sizeof bi);
    return bi.biCompression == BI_RGB ? DibImageSize(bi) : 0;
}

} // namespace

HRESULT CAviFactory::get_FileName(BSTR* pVal) { return CopyOut(m_fileName, pVal); }
HRESULT CAviFactory::put_FileName(BSTR newVal)
{
    return Guarded([&] {
        m_fileName = CopyIn(newVal);
        return S_OK;
    });
}
HRESULT CAviFactory::get_AviTitle(BSTR* pVal) { return CopyOut(m_title, pVal); }
HRESULT CAviFactory::put_AviTitle(BSTR newVal)
{
    return Guarded([&] {
        m_title = CopyIn(newVal);
        return S_OK;
    });
}

#define AVI_FACTORY_PROPERTY(Name, member)        \
    HRESULT CAviFactory::get_##Name(ULONG* pVal)  \
    {                                             \
        if (!pVal)                                \
            return E_POINTER;                     \
        *pVal = member;                           \
        return S_OK;                              \
    }                                             \
    HRESULT CAviFactory::put_##Name(ULONG newVal) \
    {                                             \
        member = newVal;                          \
        return S_OK;                              \
    }
AVI_FACTORY_PROPERTY(FrameRate, m_frameRate)
AVI_FACTORY_PROPERTY(Scale, m_scale)
AVI_FACTORY_PROPERTY(FrameCount, m_frameCount)
AVI_FACTORY_PROPERTY(Compress, m_compress)
#undef AVI_FACTORY_PROPERTY

HRESULT CAviFactory::SetBitmapInfoHeader(ULONG nSize, BYTE* pInfo)
{
    if (!pInfo && nSize)
        return E_POINTER;
    return Guarded([&] {
        // A size of 0 empties the format, and the next movie's first frame is then refused with
        // E_INVALIDARG.
        m_format.assign(pInfo, pInfo + nSize);
        return S_OK;
    });
}

HRESULT CAviFactory::WriteFrameBuffer(ULONG nSize, BYTE* pBuffer)
{
    if (!pBuffer && nSize)
        return E_POINTER;
    // Starting over would replace the failed movie's file with a new one the client never asked for.
    if (FAILED(m_failure))
        return E_FAIL;
    // Stays true only if WriteFrame leaves by an exception, which tells a thrown failure from a
    // returned one such as E_INVALIDARG that must not end the movie.
    bool cutShort = true;
    const HRESULT hr = Guarded([&] {
        const HRESULT written = WriteFrame(nSize, pBuffer);
        cutShort = false;
        return written;
    });
    // A frame cut short by an exception (out of memory) fails the movie as a failed write does.
    if (cutShort && m_writer)
        FailMovie(hr);
    return hr;
}

void CAviFactory::FailMovie(HRESULT failure)
{
    m_failure = failure;
    m_framesWritten = 0;
    if (m_writer) {
        try {
            m_writer->Close();
        } catch (const std::bad_alloc&) {
            // The file is closed unfinished with the writer.
        }
        m_writer.reset();
    }
}

HRESULT CAviFactory::WriteFrame(ULONG nSize, const BYTE* pBuffer)
{
    if (m_framesWritten == 0) {
        if (m_fileName.empty() || m_title.empty() || m_frameCount == 0 || m_frameRate == 0 || m_scale == 0 ||
            m_format.size() < sizeof(BITMAPINFOHEADER))
            return E_INVALIDARG;
    }
    // A frame that does not fit the movie's format would misalign every later frame.
    const std::vector<BYTE>& format = m_framesWritten ? m_writer->InputFormat() : m_format;
    const DWORD expected = ExpectedFrameSize(format);
    // Formats for which the expected size is 0 accept any size but 0.
    if (nSize == 0 || (expected && nSize != expected))
        return E_INVALIDARG;

    // Copying before the writer exists means that running out of memory here on a first frame
    // neither creates a file nor fails a movie.
    m_frame.assign(pBuffer, pBuffer + nSize);
    if (m_framesWritten == 0) {
        m_writer.reset();
        m_writer = std::make_unique<CAviFileWriter>();
        if (FAILED(m_writer->Open(m_compress, m_scale, m_frameRate, m_frameCount, static_cast<DWORD>(m_format.size()),
                                  m_fileName, m_title, m_format.data()))) {
            // m_failure stays clear and the frame count stays 0, so the next frame tries to open
            // the file again.
            m_writer.reset();
            return E_FAIL;
        }
    }
    // Success is a byte count rather than S_OK, hence the comparison with E_FAIL itself.
    if (m_writer->WriteFrame(m_frame.data(), static_cast<DWORD>(m_frame.size())) == E_FAIL) {
        FailMovie(E_FAIL);
        return E_FAIL;
    }
    if (++m_framesWritten == m_frameCount) {
        const HRESULT hr = Terminate();
        // Terminate has already dropped the writer, so the failure is kept for the client's own
        // Terminate call to report as well.
        if (FAILED(hr))
            m_failure = hr;
        return hr;
    }
    return S_OK;
}

HRESULT CAviFactory::Terminate()
{
    // Reports the kept failure once and clears it; a second call finds no frames and returns S_OK.
    if (FAILED(m_failure)) {
        const HRESULT failure = m_failure;
        m_failure = S_OK;
        return failure;
    }
    if (m_framesWritten == 0)
        return S_OK;
    const HRESULT hr = m_writer->Close();
    m_writer.reset();
    m_framesWritten = 0;
    return FAILED(hr) ? hr : S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_AviFactory, CAviFactory)
TYPELIB_ENTRY_AUTO(LIBID_TevokAviLib, "TevokAviLib", 1, 0)

TEVOK_COM_MODULE_EXPORTS()
