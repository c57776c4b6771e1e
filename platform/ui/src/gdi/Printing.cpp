// Printed pages: a printer DC on the toolkit's printer (PDF in tests) and its document calls.
#include "GdiCore.h"

#include <QPrinter>

using namespace ui::detail;

// Runs a print job through a QPrinter held in the DC's DcImpl. CreatePrinterDC configures the
// printer, StartDoc opens a QPainter on it and makes that the DC's painter, StartPage breaks pages
// between the drawing calls, and EndDoc or AbortDoc closes the painter again. The document calls
// answer -1 on a DC without a printer or an open document.
BOOL CDC::CreatePrinterDC(LPCSTR printerName, LPCSTR pdfFile)
{
    HDC hdc = CreatePainterDC(nullptr, nullptr);
    DcImpl* dc = Dc(hdc);
    dc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (pdfFile && *pdfFile) {
        dc->printer->setOutputFormat(QPrinter::PdfFormat);
        dc->printer->setOutputFileName(QString::fromUtf8(pdfFile));
    } else if (printerName && *printerName) {
        dc->printer->setPrinterName(QString::fromUtf8(printerName));
    }
    return Attach(hdc);
}

int CDC::StartDoc(const DOCINFO* info)
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !dc->printer)
        return -1;
    if (info && info->lpszOutput && *info->lpszOutput) {
        // Output format, file and document name must be set before begin(), since QPrinter does
        // not take such changes while a painter is active on it.
        dc->printer->setOutputFormat(QPrinter::PdfFormat);
        dc->printer->setOutputFileName(QString::fromUtf8(info->lpszOutput));
    }
    if (info && info->lpszDocName)
        dc->printer->setDocName(QString::fromUtf8(info->lpszDocName));
    dc->own = std::make_unique<QPainter>();
    if (!dc->own->begin(dc->printer.get())) {
        // With `own` empty again, StartPage, EndPage and EndDoc answer -1 after a failed start.
        dc->own.reset();
        return -1;
    }
    dc->painter = dc->own.get();
    dc->pages = 0;
    return 1;
}

int CDC::StartDoc(LPCSTR docName)
{
    DOCINFO info{sizeof(DOCINFO), docName, nullptr, nullptr, 0};
    return StartDoc(&info);
}

int CDC::StartPage()
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !dc->printer || !dc->own)
        return -1;
    // QPrinter already has its first page after begin(), so only later pages call newPage(): the
    // first call sees pages == 0 and skips it, the second sees 1 and breaks.
    if (dc->pages++ > 0 && !dc->printer->newPage())
        return -1;
    return 1;
}

int CDC::EndPage() { return Dc(m_hDC) && Dc(m_hDC)->own ? 1 : -1; }

int CDC::EndDoc()
{
    DcImpl* dc = Dc(m_hDC);
    if (!dc || !dc->own)
        return -1;
    const bool ok = dc->own->end();
    dc->own.reset();
    dc->painter = nullptr;
    return ok ? 1 : -1;
}

int CDC::AbortDoc()
{
    DcImpl* dc = Dc(m_hDC);
    if (dc && dc->printer)
        dc->printer->abort();
    return EndDoc();
}
