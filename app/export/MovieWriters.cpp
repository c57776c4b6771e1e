/*
 * Writes the flagged rounds of an experiment as an uncompressed AVI, with either one point or a
 * stitched grid of points in a frame. Both exports check the request, count the flagged rounds and
 * create the COM writer, then go round by round: read, compose, draw the overlays, hand the frame
 * over. Rate and frame count are fixed from the number of flagged rounds before a frame exists,
 * while the bitmap format is taken from the frame itself at the first write. Once the writer
 * exists, leaving the loop early still leads to Terminate. Both loops poll SaveBusyState, where
 * the value 2 cancels.
 */
#include "MovieWriters.h"

#include "AcquisitionServices.h"
#include "AnnotationFont.h"
#include "ColorBarImage.h"
#include "FrameComposition.h"
#include "ImageWriters.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "WaitUtil.h"

#include "avi/TevokAvi.h"
#include "com/ComApi.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The frame format the writer takes: the image's header and its colour table.
std::vector<BYTE> FormatBlock(const CxImage& image)
{
    const BITMAPINFOHEADER* header = image.GetDIB();
    // A biClrUsed of 0 stands for the full table of the bit depth, 2, 16 or 256 entries of 4
    // bytes, and for no table above 8 bits. An 8-bit image without a count thus gives 40 + 1024 =
    // 1064 bytes.
    std::size_t table = 0;
    if (header->biClrUsed)
        table = static_cast<std::size_t>(header->biClrUsed) * 4;
    else if (header->biBitCount == 1)
        table = 8;
    else if (header->biBitCount == 4)
        table = 64;
    else if (header->biBitCount == 8)
        table = 1024;
    // One copy takes both parts because the colour table lies directly behind the header in
    // memory.
    const BYTE* begin = reinterpret_cast<const BYTE*>(header);
    return std::vector<BYTE>(begin, begin + sizeof(BITMAPINFOHEADER) + table);
}

// The movie writer server of one export, made on the calling thread.
class MovieSink {
public:
    explicit MovieSink(const std::string& path, int selected) : m_path(path)
    {
        // One snapshot serves all the reads, so a settings change in between cannot mix the mode
        // of one state with the rate of another.
        const auto settings = g_settings.Snapshot();
        if (settings->AVI_INPUT_TIME == 1) {
            // The whole movie lasts AVI_TIME seconds.
            m_rate = static_cast<ULONG>(selected);
            // Rate over scale is the frames per second: 30 rounds with an AVI_TIME of 10 give 30 /
            // 10, or 3 a second. The clamp keeps a negative setting from turning into a huge
            // unsigned number.
            m_scale = static_cast<ULONG>(std::max(0, settings->AVI_TIME));
        } else {
            m_rate = static_cast<ULONG>(std::max(0, settings->AVI_RATE));
            m_scale = 1;
        }
        m_count = static_cast<ULONG>(selected);
    }

    // Write and Terminate use m_avi without a check, so neither may be called unless this returned
    // true.
    bool Create()
    {
        CComPtr<IUnknown> unknown;
        if (FAILED(CoCreateInstance(CLSID_AviFactory, nullptr, CLSCTX_ALL, IID_IUnknown,
                                    reinterpret_cast<void**>(&unknown))) ||
            !unknown)
            return false;
        // The object is first taken as IUnknown so that OleRun can bring it into the running state
        // before the factory interface is asked for.
        if (FAILED(OleRun(unknown)))
            return false;
        return SUCCEEDED(unknown->QueryInterface(IID_IAviFactory, reinterpret_cast<void**>(&m_avi))) && m_avi;
    }

    // Sets the movie up before the first frame that goes out; false when a writer call failed.
    bool Write(const CxImage& frame)
    {
        if (!frame.IsValid())
            return false;
        // m_written counts accepted frames. If the setup or the first write fails, the next frame
        // therefore repeats the whole setup with its own format.
        if (m_written == 0) {
            std::vector<BYTE> format = FormatBlock(frame);
            if (FAILED(m_avi->put_FileName(CComBSTR(m_path.c_str()))) ||
                FAILED(m_avi->put_AviTitle(CComBSTR(GetEditionTitle().c_str()))) ||
                FAILED(m_avi->put_FrameRate(m_rate)) || FAILED(m_avi->put_Scale(m_scale)) ||
                FAILED(m_avi->put_FrameCount(m_count)) || FAILED(m_avi->put_Compress(CompressNone)) ||
                FAILED(m_avi->SetBitmapInfoHeader(static_cast<ULONG>(format.size()), format.data())))
                return false;
        }
        if (FAILED(m_avi->WriteFrameBuffer(frame.GetDIB()->biSizeImage, frame.GetBits(0))))
            return false;
        ++m_written;
        return true;
    }

    bool Terminate() { return SUCCEEDED(m_avi->Terminate()); }

private:
    std::string m_path;
    ULONG m_rate = 1;
    ULONG m_scale = 1;
    ULONG m_count = 0;
    CComPtr<IAviFactory> m_avi;
    int m_written = 0;
};

// Flags of one entry per captured round with at least one set; the count set, else 0.
int SelectedRounds(CExperimentDoc& document, const std::vector<unsigned>& flags, int& roundCount)
{
    {
        auto lists = document.Lists();
        roundCount = lists->rounds.GetSize();
    }
    // A flag list of another length than the rounds counts as nothing selected. This also keeps
    // the export loops, which index the flags by round, inside the list.
    if (roundCount <= 0 || flags.size() != static_cast<std::size_t>(roundCount))
        return 0;
    return static_cast<int>(std::count_if(flags.begin(), flags.end(), [](unsigned f) { return f != 0; }));
}

void AppendBarIfAsked(CxImage& image, int code)
{
    // The bar is built in a second image, so a failed append leaves the frame as it was.
    if (g_settings->RATIO_COLOR_BAR && (code == 8 || code == 9)) {
        CxImage withBar;
        if (AppendColorBarImage(image, &withBar, 0))
            image = std::move(withBar);
    }
}

} // namespace

CExperimentDoc* MovieWriters::SourceDocument()
{
    return m_main.GetMode() == kModeAcquired ? m_main.GetAcquiredDocument() : m_main.GetInProcessDocument();
}

void MovieWriters::ShowProgress(const std::string& pointName, int roundIndex, int roundCount)
{
    // The status window belongs to the interface thread; the layer carries the call over. It shows
    // the index + 1, so the text names the round.
    CStatusMessageDlg* status = m_main.GetStatusWindow();
    if (status && status->GetSafeHwnd())
        status->SetMessageWithName(5, roundIndex, roundCount, pointName.c_str());
}

int MovieWriters::ExportAvi(const AviExportRequest& r)
{
    CExperimentDoc* document = SourceDocument();
    if (!document || r.objective < 1 || r.objective > 3 || r.code < 1 || r.code > 23)
        return kExportNothing;
    int roundCount = 0;
    const int selected = SelectedRounds(*document, r.flags, roundCount);
    if (selected == 0)
        return kExportNothing;
    // Point, objective and colour stay the same for the whole movie, so one set of palettes serves
    // all its rounds.
    const ChannelPalettes palettes(*document, r.point, r.objective, r.colour);
    CIcsImageFile reader(document);
    MovieSink sink(r.path, selected);
    if (!sink.Create())
        return kExportNothing;

    int result = kExportWritten;
    for (int i = 0; i < roundCount; ++i) {
        if (m_main.SaveBusyState.load() == 2) {
            result = kExportSaveFailed;
            break;
        }
        // Shown before the flag test, so the status runs through all rounds and not just the
        // written ones.
        ShowProgress(r.pointName, i, roundCount);
        if (!r.flags[static_cast<std::size_t>(i)])
            continue;
        reader.ReleaseFrames();
        // The reader takes rounds from 1, hence i + 1, while the round annotations below take i as
        // it is.
        if (!reader.ReadBlock(i + 1, r.point, r.plane, r.objective, true)) {
            result = kExportNothing;
            break;
        }
        ComposedFrame frame;
        if (ComposeFrame(reader, *document, i + 1, r.point, r.objective, r.code, r.applyTone, &palettes, frame)) {
            result = kExportNothing;
            break;
        }
        CxImage& image = frame.image;
        if (r.writeRoi && !frame.clipOn)
            m_overlays.DrawPointRois(&image, document, r.point - 1, r.objective - 1);
        if (r.overlay) {
            // An annotation in colour needs 24 bits; a grey one can go into the frame at its
            // present depth.
            if (!IsAnnotationColorGrey())
                image.IncreaseBpp(24);
            m_overlays.AnnotateRoundInfo(&image, document, i);
            // The ratio direction comes from the code: 8 gives 0, 9 gives 1, and a code below 8
            // gives -1 for no ratio.
            m_overlays.AnnotateSettings(&image, document, i, frame.Kept(1), frame.Kept(2), frame.Kept(3),
                                        r.code >= 8 ? r.code % 2 : -1, false);
            m_overlays.AnnotatePointPosition(&image, document, r.point,
                                             ChannelIndexValue(frame.FirstKeptCondition(), nullptr, nullptr, r.plane));
            m_overlays.DrawScaleBar(&image, frame.scaleCondition, document->ccdModel, document->nosepieceType);
            m_overlays.AnnotateEvents(&image, document, i);
        }
        // The bar comes after the overlays, which are therefore laid out on the picture alone,
        // without the bar's extra area.
        AppendBarIfAsked(image, r.code);
        // A frame the writer refuses (another size than the first, a full disk) is dropped; the
        // movie goes on with the next round.
        if (!sink.Write(image))
            result = kExportNothing;
        PumpPaintMessages();
    }
    // Reached after a break too, so a cancelled movie is still closed. A failure here replaces the
    // earlier result, even that of a cancel.
    if (!sink.Terminate())
        result = kExportNothing;
    return result;
}

int MovieWriters::ExportLargeAvi(const LargeAviExportRequest& r)
{
    CExperimentDoc* document = SourceDocument();
    const int tileCount = static_cast<int>(r.points.size());
    if (!document || tileCount == 0 || r.columns <= 0 || r.rows <= 0 || r.objective < 1 || r.objective > 3 ||
        r.code < 1 || r.code > 23)
        return kExportNothing;
    int roundCount = 0;
    const int selected = SelectedRounds(*document, r.flags, roundCount);
    if (selected == 0)
        return kExportNothing;
    // Each tile takes its own point's palettes, built once per point.
    std::map<int, std::unique_ptr<ChannelPalettes>> palettes;
    for (const int index : r.points)
        if (!palettes.count(index))
            palettes[index] = std::make_unique<ChannelPalettes>(*document, index + 1, r.objective, r.colour);
    // Decided once for the movie, so that all tiles get the same treatment.
    const bool promote = r.overlay && !IsAnnotationColorGrey();
    CIcsImageFile reader(document);
    MovieSink sink(r.path, selected);
    if (!sink.Create())
        return kExportNothing;

    int result = kExportWritten;
    // A failed write changes result, and the loop condition then ends the movie, where ExportAvi
    // would go on to the next round.
    for (int i = 0; i < roundCount && result == kExportWritten; ++i) {
        if (m_main.SaveBusyState.load() == 2) {
            result = kExportSaveFailed;
            break;
        }
        ShowProgress(r.pointName, i, roundCount);
        if (!r.flags[static_cast<std::size_t>(i)])
            continue;
        CxImage canvas;
        long tileWidth = 0;
        long tileHeight = 0;
        ComposedFrame first;
        for (int t = 0; t < tileCount; ++t) {
            // Polled for each tile as well, so a cancel need not wait for a large grid to finish.
            if (m_main.SaveBusyState.load() == 2) {
                result = kExportSaveFailed;
                break;
            }
            const int index = r.points[static_cast<std::size_t>(t)];
            // The points here are 0-based: RegisteredPlane takes the index as it is, the reader
            // and ComposeFrame take index + 1.
            const int plane =
                r.planeZero ? 0 : RegisteredPlane(*document, index, r.objective, FirstChannelOfCode(r.code));
            reader.ReleaseFrames();
            ComposedFrame tile;
            if (!reader.ReadBlock(i + 1, index + 1, plane, r.objective, true) ||
                ComposeFrame(reader, *document, i + 1, index + 1, r.objective, r.code, r.applyTone,
                             palettes[index].get(), tile)) {
                result = kExportNothing;
                break;
            }
            // Must come before StartCanvas, which sets the canvas up from the first tile; the
            // canvas and the later tiles then agree in depth.
            if (promote)
                tile.image.IncreaseBpp(24);
            if (t == 0) {
                if (!StartCanvas(canvas, tile.image, r.columns, r.rows, tileWidth, tileHeight)) {
                    result = kExportNothing;
                    break;
                }
                // The settings text of the whole canvas is taken from the conditions kept in this
                // first tile.
                first = tile;
            }
            if (!PlaceTile(canvas, tile.image, t, r.columns, r.rows, tileWidth, tileHeight)) {
                result = kExportNothing;
                break;
            }
        }
        // A cancel or a failed tile leaves here before the write, so a canvas with gaps does not
        // reach the movie.
        if (result != kExportWritten)
            break;
        if (r.overlay) {
            m_overlays.AnnotateRoundInfo(&canvas, document, i);
            m_overlays.AnnotateSettings(&canvas, document, i, first.Kept(1), first.Kept(2), first.Kept(3),
                                        r.code >= 8 ? r.code % 2 : -1, true);
            m_overlays.AnnotatePointPosition(&canvas, document, 0, 0);
        }
        if (!sink.Write(canvas))
            result = kExportNothing;
        PumpPaintMessages();
    }
    if (!sink.Terminate())
        result = kExportNothing;
    return result;
}
