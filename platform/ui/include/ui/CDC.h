// Device contexts and GDI objects of the framework. A device context draws through the toolkit's
// painter on a window, a memory bitmap or a printed page; the objects own their handles.
#pragma once

#include "ui/AfxTypes.h"
#include "ui/CWnd.h"
#include "ui/WinGdi.h"

// Wraps drawing handles in objects: pens, brushes, fonts, bitmaps, regions and palettes share one
// handle field in their base class, and a device context selects them and draws with them. The
// usual order is to get a context, select an object and keep the returned previous one, draw, then
// select the previous one back before the object is destroyed. Pens, brushes, fonts and bitmaps
// have typed overloads for this, so the returned pointer needs no cast. CPaintDC and CClientDC tie
// a context to one window.
class CGdiObject : public CObject {
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    // A copy would leave two owners of the same handle, so copying does not compile. Pass these
    // objects by pointer or reference.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // Null means that no object is held. The creation calls of the derived classes report failure
    // by their BOOL result.
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Lets the object stand where a raw handle is expected. The handle is only lent, so it must
    // not outlive this object.
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* out) const;
    BOOL CreateStockObject(int index);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // Drops the result of CreatePen. Where failure matters, construct the pen empty and call
    // CreatePen directly.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // Explicit because COLORREF is a plain integer, which could otherwise turn silently into a
    // brush. The result of the creation is dropped, as in CPen.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int style, COLORREF color);
    BOOL CreateSysColorBrush(int index);
    static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lf);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCSTR faceName);
    // Size in tenths of a point at the device's vertical resolution (the screen's without a DC).
    BOOL CreatePointFont(int pointSizeTenths, LPCSTR faceName, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* lf, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* lf) const;
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
public:
    // Draws the bitmap of the installed resource tables.
    BOOL LoadBitmap(UINT id);
    // Does no colour mapping of its own: the result is the same as that of LoadBitmap.
    BOOL LoadMappedBitmap(UINT id) { return LoadBitmap(id); }
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bm) const;
    CSize GetBitmapDimension() const;
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b);
    // Reads through the pointer without a check, so the rectangle must not be null.
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    // RGN_COPY uses one source, hence the null second region.
    int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
    int OffsetRgn(int dx, int dy);
    // The base keeps a generic handle, so it is cast back to HRGN. That holds as long as nothing
    // but a region is attached here. The :: reaches the global function past this member's name.
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), rect); }
    static CRgn* FromHandle(HRGN rgn);
};

class CPalette : public CGdiObject {
public:
    // Has no creation call of its own; a handle comes in through the members of the base, such as
    // Attach.
    static CPalette* FromHandle(HPALETTE palette);
};

class CDC : public CObject {
public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // Separate from m_hDC: GetSafeHdc and the HDC conversion both give m_hDC, never this one.
    HDC m_hAttribDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    // Makes the context usable with the handle functions at the end of this header.
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);
    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL DeleteDC();

    BOOL CreateCompatibleDC(CDC* dc);
    // A page device for printing (StartDoc ... EndDoc); to a PDF file when `pdfFile` is set.
    BOOL CreatePrinterDC(LPCSTR printerName, LPCSTR pdfFile);
    // Calls nest: StartDoc first, then StartPage and EndPage around each page, then EndDoc to
    // finish or AbortDoc to give up.
    int StartDoc(const DOCINFO* info);
    int StartDoc(LPCSTR docName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    // Also takes a CPalette pointer, which has no overload of its own.
    CGdiObject* SelectObject(CGdiObject* object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Unlike the other overloads this returns a number, not the previous object, so there is
    // nothing to select back. Use SaveDC and RestoreDC around a temporary clip.
    int SelectObject(CRgn* rgn);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    // Keep the returned number and hand it to RestoreDC to get the state back.
    int SaveDC();
    BOOL RestoreDC(int saved);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    int GetROP2() const;
    UINT SetTextAlign(UINT flags);
    int SetStretchBltMode(int mode);
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    int GetDeviceCaps(int index) const;

    int SelectClipRgn(CRgn* rgn);
    int IntersectClipRect(int l, int t, int r, int b);
    // Must not get a null rectangle: its four edges are read here. The same holds for the other
    // one-line rectangle forms of this class.
    int IntersectClipRect(LPCRECT rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(LPCRECT rect) { return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    int GetClipBox(LPRECT rect) const;

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h);
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(LPCRECT rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void InvertRect(LPCRECT rect);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    void DrawFocusRect(LPCRECT rect);
    // The rectangle is writable because the BF_ADJUST flag shrinks it to the inner area. A const
    // CRect therefore does not convert; pass a copy.
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags);
    BOOL DrawFrameControl(LPRECT rect, UINT type, UINT state);
    BOOL FillRgn(CRgn* rgn, CBrush* brush);
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int width, int height);

    BOOL TextOut(int x, int y, LPCSTR text, int count);
    // Passes the length in bytes, so the text need not be measured again and embedded zero bytes
    // do not shorten it.
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.c_str(), text.GetLength()); }
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format);
    // The rectangle is writable because DT_CALCRECT stores the measured size in it instead of
    // drawing.
    int DrawText(const CString& text, LPRECT rect, UINT format)
    {
        return DrawText(text.c_str(), text.GetLength(), rect, format);
    }
    CSize GetTextExtent(LPCSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text.c_str(), text.GetLength()); }
    // Makes no distinction between output and attribute context: it gives the same size as
    // GetTextExtent.
    CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT point, HICON icon) { return DrawIcon(point.x, point.y, icon); }
    // Copies leaving out the pixels of the key colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                        COLORREF key);

    // Gives the painter's own operations to the layer's code; not part of the platform interface.
    void* PainterHandle() const;

private:
    // Private, so derived contexts cannot reach it; outside CDC itself it is open to the
    // befriended CDCAccess.
    bool m_temporary = false;
    friend struct CDCAccess;
};

// The device context of a WM_PAINT handler.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Zeroed by the initializer of m_ps, so the paint rectangle is empty until the constructor
    // body fills it.
    struct Paint {
        HDC hdc;
        BOOL fErase;
        RECT rcPaint;
    } m_ps{};
    // Has no default value, so the constructor has to set it.
    HWND m_hWnd;
};

// The client area of a window outside painting.
class CClientDC : public CDC {
public:
    // CWindowDC is an alias of this class, so code using that name also draws in the client area,
    // not on the frame.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    HWND m_hWnd;
};
using CWindowDC = CClientDC;

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
// Reads a bitmap into 24- or 32-bit rows (bottom-up when the header's height is positive).
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage);
// Handle forms of CDC operations. Inside a CDC member the class's own names hide them, so a call
// there needs a leading ::.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
// CDC and the object classes convert to their handles, so this can be called with wrapper objects
// too.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HDC CreateCompatibleDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
