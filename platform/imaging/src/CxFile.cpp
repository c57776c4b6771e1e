// The C-stream file of the codecs.
#include "imaging/CxImage.h"

#include <sys/types.h>

// m_owned stays false for a stream passed in, so Close flushes it without closing it.
CxIOFile::CxIOFile(FILE* fp) : m_fp(fp) { }

CxIOFile::~CxIOFile() { Close(); }

bool CxIOFile::Open(const char* path, const char* mode)
{
    // Any earlier stream is let go first, even when the arguments then prove to be null.
    Close();
    if (!path || !mode)
        return false;
    m_fp = std::fopen(path, mode);
    m_owned = m_fp != nullptr;
    return m_fp != nullptr;
}

bool CxIOFile::Close()
{
    if (!m_fp)
        return false;
    FILE* fp = m_fp;
    // Forgotten before fclose, which ends the stream even when it fails, so a second Close cannot
    // touch it.
    m_fp = nullptr;
    // An attached stream stays open for its owner.
    const bool ok = m_owned ? std::fclose(fp) == 0 : std::fflush(fp) == 0;
    m_owned = false;
    return ok;
}

size_t CxIOFile::Read(void* buffer, size_t size, size_t count)
{
    return m_fp && buffer ? std::fread(buffer, size, count, m_fp) : 0;
}

size_t CxIOFile::Write(const void* buffer, size_t size, size_t count)
{
    return m_fp && buffer ? std::fwrite(buffer, size, count, m_fp) : 0;
}

bool CxIOFile::Seek(long offset, int origin) { return m_fp && fseeko(m_fp, static_cast<off_t>(offset), origin) == 0; }

long CxIOFile::Tell() { return m_fp ? static_cast<long>(ftello(m_fp)) : -1; }

long CxIOFile::Size()
{
    if (!m_fp)
        return -1;
    // The size is found by seeking to the end, so the position is saved and restored for the next
    // read or write.
    const off_t position = ftello(m_fp);
    if (position < 0 || fseeko(m_fp, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(m_fp);
    fseeko(m_fp, position, SEEK_SET);
    return static_cast<long>(size);
}

bool CxIOFile::Flush() { return m_fp && std::fflush(m_fp) == 0; }

// Without a stream this reports the end, so a loop testing it stops.
bool CxIOFile::Eof() { return !m_fp || std::feof(m_fp) != 0; }

long CxIOFile::Error() { return m_fp ? std::ferror(m_fp) : -1; }
