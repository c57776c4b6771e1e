// Value types of the framework: text (UTF-8) and the geometry helpers over POINT, SIZE and RECT.
#pragma once

#include "ui/WinUser.h"

#include <cstdarg>
#include <string>

// Gives std::string and the plain POINT, SIZE and RECT structures convenience methods by
// inheriting from them without adding any data. Constructors convert plain values inward. CString
// and CRect also convert outward to the pointer types that window and drawing calls take, so
// objects can be passed straight to them. Rectangles are half-open: right and bottom lie just
// outside the area, so the extent is a plain subtraction.
class CString : public std::string {
public:
    CString() = default;
    // A null pointer becomes the empty string, because constructing std::string from null is
    // undefined.
    CString(const char* s) : std::string(s ? s : "") { }
    CString(const std::string& s) : std::string(s) { }
    CString(std::string&& s) : std::string(std::move(s)) { }
    // Clamps a negative count to zero. Cast to size_t, -1 would become a huge length.
    CString(char c, int count) : std::string(static_cast<size_t>(count > 0 ? count : 0), c) { }

    // The pointer belongs to this string and goes stale when the string changes or dies.
    operator LPCSTR() const { return c_str(); }
    // Counts UTF-8 bytes, not characters: "é" gives 2.
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    // No range check: a negative index would wrap to a huge one.
    char GetAt(int i) const { return (*this)[static_cast<size_t>(i)]; }
    void Format(const char* fmt, ...);
    void FormatV(const char* fmt, va_list args);
    BOOL LoadString(UINT id); // from the installed string table
    int Find(char c, int start = 0) const;
    int Find(const char* s, int start = 0) const;
    int Replace(const char* from, const char* to);
    CString Left(int n) const;
    CString Mid(int first, int count = -1) const;
    CString Right(int n) const;
    void TrimLeft();
    void TrimRight();
    void Trim()
    {
        TrimRight();
        TrimLeft();
    }
    void MakeUpper();
    void MakeLower();
    int CompareNoCase(const char* s) const;
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} { }
    CPoint(int x, int y) : POINT{x, y} { }
    CPoint(POINT p) : POINT(p) { }
    // Both halves are read as signed: 0xFFF60014 gives x = 20, y = -10.
    explicit CPoint(LPARAM l) : POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)} { }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} { }
    CSize(int cx, int cy) : SIZE{cx, cy} { }
    CSize(SIZE s) : SIZE(s) { }
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} { }
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} { }
    CRect(const RECT& r) : RECT(r) { }
    // Corner plus extent: (10, 20) with 30 by 40 gives 10, 20, 40, 60.
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} { }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half: edges 0 and 5 give 2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // The leading :: is needed, since the plain name would find this member.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty: 5, 5, 5, 5 is empty but not null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }
    void NormalizeRect();
    BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
    bool operator==(const RECT& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const RECT& o) const { return !(*this == o); }
};
