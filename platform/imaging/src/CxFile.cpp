// The C-stream file of the codecs.
#include "imaging/CxImage.h"

#include <sys/types.h>

CxIOFile::CxIOFile(FILE* fp) : fp_(fp) {}

CxIOFile::~CxIOFile() { Close(); }

bool CxIOFile::Open(const char* path, const char* mode)
{
    Close();
    if (!path || !mode)
        return false;
    fp_ = std::fopen(path, mode);
    owned_ = fp_ != nullptr;
    return fp_ != nullptr;
}

bool CxIOFile::Close()
{
    if (!fp_)
        return false;
    FILE* fp = fp_;
    fp_ = nullptr;
    // An attached stream stays open for its owner.
    const bool ok = owned_ ? std::fclose(fp) == 0 : std::fflush(fp) == 0;
    owned_ = false;
    return ok;
}

size_t CxIOFile::Read(void* buffer, size_t size, size_t count)
{
    return fp_ && buffer ? std::fread(buffer, size, count, fp_) : 0;
}

size_t CxIOFile::Write(const void* buffer, size_t size, size_t count)
{
    return fp_ && buffer ? std::fwrite(buffer, size, count, fp_) : 0;
}

bool CxIOFile::Seek(long offset, int origin) { return fp_ && fseeko(fp_, static_cast<off_t>(offset), origin) == 0; }

long CxIOFile::Tell() { return fp_ ? static_cast<long>(ftello(fp_)) : -1; }

long CxIOFile::Size()
{
    if (!fp_)
        return -1;
    const off_t position = ftello(fp_);
    if (position < 0 || fseeko(fp_, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(fp_);
    fseeko(fp_, position, SEEK_SET);
    return static_cast<long>(size);
}

bool CxIOFile::Flush() { return fp_ && std::fflush(fp_) == 0; }

bool CxIOFile::Eof() { return !fp_ || std::feof(fp_) != 0; }

long CxIOFile::Error() { return fp_ ? std::ferror(fp_) : -1; }
