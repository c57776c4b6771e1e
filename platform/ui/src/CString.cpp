/*
 * Implements the string class's formatting, searching, cutting, trimming and case changes on top
 * of its std::string base, plus the ordering of a rectangle's edges. Searches give -1 for no
 * match, and the cutting methods bring out-of-range arguments into range.
 */
#include "ui/AfxTypes.h"
#include "ui/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args)
{
    va_list copy;
    // A va_list can be walked only once, so the measuring pass uses a copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        clear();
        return;
    }
    // Formatted into a separate buffer, since the arguments may point into this very string, as in
    // s.Format("%s!", s.c_str()). The extra byte holds the terminator and is cut off afterwards.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    assign(std::move(out));
}

BOOL CString::LoadString(UINT id)
{
    std::string text;
    if (!ui::FindString(id, text))
        return FALSE;
    assign(text);
    return TRUE;
}

int CString::Find(char c, int start) const
{
    const auto pos = find(c, static_cast<size_t>(std::max(0, start)));
    return pos == npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* s, int start) const
{
    const auto pos = find(s, static_cast<size_t>(std::max(0, start)));
    return pos == npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(const char* from, const char* to)
{
    const size_t n = std::strlen(from);
    if (n == 0)
        return 0;
    int count = 0;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" ends at
    // "aabaa" with a count of 2.
    for (size_t pos = find(from); pos != npos; pos = find(from, pos + std::strlen(to))) {
        replace(pos, n, to);
        ++count;
    }
    return count;
}

CString CString::Left(int n) const { return CString(substr(0, static_cast<size_t>(std::clamp(n, 0, GetLength())))); }

CString CString::Mid(int first, int count) const
{
    // substr throws for a start beyond the end, hence the clamp. A negative count takes the rest
    // of the string.
    first = std::clamp(first, 0, GetLength());
    if (count < 0)
        return CString(substr(static_cast<size_t>(first)));
    return CString(substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int n) const
{
    n = std::clamp(n, 0, GetLength());
    return CString(substr(size() - static_cast<size_t>(n)));
}

void CString::TrimLeft()
{
    // Bytes are taken as unsigned char because isspace is undefined for negative values.
    erase(begin(), std::find_if(begin(), end(), [](unsigned char c) { return !std::isspace(c); }));
}

void CString::TrimRight()
{
    // base() is the position just after the last non-space character, or the beginning if there is
    // none.
    erase(std::find_if(rbegin(), rend(), [](unsigned char c) { return !std::isspace(c); }).base(), end());
}

void CString::MakeUpper()
{
    std::transform(begin(), end(), begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}
void CString::MakeLower()
{
    std::transform(begin(), end(), begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}
int CString::CompareNoCase(const char* s) const { return strcasecmp(c_str(), s ? s : ""); }

// Swaps edges in place so that left <= right and top <= bottom.
void CRect::NormalizeRect()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}
