// The File Writer: one input pin of byte-stream type and IFileSinkFilter2 (file name, overwrite
// mode). The connected mux writes the file through IFileWriterStream on the input pin.
#include "FileWriterStream.h"

#include "com/ComApi.h"
#include "com/OleAuto.h"
#include "dshow/Registration.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using win::LockGuard;

namespace {

class FileWriter;

// The pin owns the file descriptor, and m_fd >= 0 means the file is open. m_fileLock guards it for
// the length of a write, so a close waits for the write under way.
class FileWriterInput final : public CBaseInputPin, public IFileWriterStream {
public:
    FileWriterInput(FileWriter* writer, CCritSec* lock, HRESULT* phr);
    // Closes a file whose mux never ended it; EndWrite accepts that nothing is open.
    ~FileWriterInput() override { EndWrite(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The stream interface is offered on the pin rather than the filter, because a mux holds
        // the connected pin and queries that.
        if (riid == IID_IFileWriterStream)
            return GetInterface(static_cast<IFileWriterStream*>(this), ppv);
        return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return *mt->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Data arrives only through positioned writes.
    HRESULT Receive(IMediaSample*) override { return E_UNEXPECTED; }

    HRESULT BeginWrite() override;
    HRESULT WriteAt(ULONGLONG offset, const void* data, ULONG size) override;
    HRESULT EndWrite() override;

private:
    FileWriter* m_writer;
    win::Mutex m_fileLock;
    int m_fd TEVOK_GUARDED_BY(m_fileLock) = -1;
};

class FileWriter final : public CBaseFilter, public IFileSinkFilter2 {
public:
    FileWriter() : CBaseFilter("File Writer", nullptr, &m_lock, CLSID_FileWriter)
    {
        HRESULT hr = S_OK;
        m_input = std::make_unique<FileWriterInput>(this, &m_lock, &hr);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IFileSinkFilter || riid == IID_IFileSinkFilter2)
            return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_input.get() : nullptr; }

    HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE*) override
    {
        if (!fileName || !*fileName)
            return E_INVALIDARG;
        LockGuard lock(m_lock);
        // The name is fixed outside the stopped state. The media type argument is ignored, and
        // GetCurFile reports an AVI stream in any case.
        if (!IsStopped())
            return VFW_E_WRONG_STATE;
        m_fileName = fileName;
        return S_OK;
    }
    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override
    {
        if (!fileName)
            return E_POINTER;
        LockGuard lock(m_lock);
        *fileName = nullptr;
        if (m_fileName.empty())
            return E_FAIL;
        // Includes the terminating zero: a 5-character name takes 12 bytes. The block comes from
        // CoTaskMemAlloc, so the caller frees it with CoTaskMemFree.
        const std::size_t bytes = (m_fileName.size() + 1) * sizeof(char16_t);
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*fileName)
            return E_OUTOFMEMORY;
        std::memcpy(*fileName, m_fileName.c_str(), bytes);
        if (mt) {
            *mt = {};
            mt->majortype = MEDIATYPE_Stream;
            mt->subtype = MEDIASUBTYPE_Avi;
        }
        return S_OK;
    }
    HRESULT SetMode(DWORD flags) override
    {
        // Any flag besides overwrite is refused as a whole, leaving the earlier mode in force.
        if (flags & ~AM_FILE_OVERWRITE)
            return E_INVALIDARG;
        LockGuard lock(m_lock);
        m_mode = flags;
        return S_OK;
    }
    HRESULT GetMode(DWORD* flags) override
    {
        if (!flags)
            return E_POINTER;
        LockGuard lock(m_lock);
        *flags = m_mode;
        return S_OK;
    }

    // Returns a copy made under the filter's lock, in UTF-8 because that is what open() is given.
    // An unset name gives an empty string, which BeginWrite takes as having no sink.
    std::string Path()
    {
        LockGuard lock(m_lock);
        return com::Utf16ToUtf8(m_fileName);
    }
    bool Overwrite()
    {
        // BeginWrite calls this while holding the pin's m_fileLock, so the order is m_fileLock,
        // then m_lock. Code holding m_lock must not call the pin's write methods, or the two could
        // deadlock.
        LockGuard lock(m_lock);
        return (m_mode & AM_FILE_OVERWRITE) != 0;
    }

private:
    CCritSec m_lock;
    std::unique_ptr<FileWriterInput> m_input;
    std::u16string m_fileName TEVOK_GUARDED_BY(m_lock);
    DWORD m_mode TEVOK_GUARDED_BY(m_lock) = 0;
};

FileWriterInput::FileWriterInput(FileWriter* writer, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("file writer input", writer, lock, phr, u"in"), m_writer(writer)
{ }

HRESULT FileWriterInput::BeginWrite()
{
    const std::string path = m_writer->Path();
    if (path.empty())
        return VFW_E_NO_SINK;
    LockGuard lock(m_fileLock);
    // A second begin keeps the open file as it is, even if the name or mode has changed since.
    if (m_fd >= 0)
        return S_OK;
    // Without the overwrite mode an existing file is written over in place, not cut first.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_writer->Overwrite() ? O_TRUNC : 0);
    // A failed open leaves m_fd at -1, so a later begin can try again. Since O_CREAT makes a
    // missing file, ENOENT points to a missing directory; other errors are reported as access
    // denied.
    m_fd = ::open(path.c_str(), flags, 0644);
    return m_fd >= 0 ? S_OK
                     : HRESULT_FROM_WIN32(errno == ENOENT ? 3 /* ERROR_PATH_NOT_FOUND */ : 5 /* ERROR_ACCESS_DENIED */);
}

HRESULT FileWriterInput::WriteAt(ULONGLONG offset, const void* data, ULONG size)
{
    LockGuard lock(m_fileLock);
    if (m_fd < 0)
        return E_UNEXPECTED;
    const auto* bytes = static_cast<const char*>(data);
    // pwrite may take less than it was given. If 600 of 1000 bytes are written, the next pass
    // writes the other 400 at offset + 600. The offset is explicit, so rewriting the header at 0
    // does not disturb where later data goes.
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, bytes, size, static_cast<off_t>(offset));
        // A signal before anything was written is no failure, so the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; otherwise a write making no progress would loop forever.
        if (n <= 0)
            return HRESULT_FROM_WIN32(112); // ERROR_DISK_FULL
        bytes += n;
        offset += static_cast<ULONGLONG>(n);
        size -= static_cast<ULONG>(n);
    }
    return S_OK;
}

HRESULT FileWriterInput::EndWrite()
{
    LockGuard lock(m_fileLock);
    // S_FALSE is still a success code, so ending twice is harmless.
    if (m_fd < 0)
        return S_FALSE;
    const int result = ::close(m_fd);
    // Cleared even when close fails: the number may already belong to another file, so it must not
    // be closed again. The failure is still reported, as it can be the first sign of a lost write.
    m_fd = -1;
    return result == 0 ? S_OK : HRESULT_FROM_WIN32(112);
}

HRESULT CreateFileWriter(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* filter = new FileWriter();
    // Holds the new filter through the query; if the interface is refused, the release below
    // destroys it.
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

// Initialising this constant registers the class when the module is loaded.
const HRESULT g_registered = dshow::AddSystemClass(CLSID_FileWriter, CreateFileWriter);

} // namespace
