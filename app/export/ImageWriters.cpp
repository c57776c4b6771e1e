/*
 * Turns recorded 16-bit frames into image files: a single channel, a composite of channels and
 * their ratio, or a grid of tiles shrunk onto one canvas. An export picks its document, lets
 * CIcsImageFile read a block, copies the matching records under the document's lock, builds the
 * picture, adds the overlays and saves last, so an earlier failure writes no file. ReadBlock has
 * to succeed before frames or their sizes are asked for. Helpers returning an export code are
 * tested as conditions, so kExportWritten must remain 0. Rounds, points, objectives and channels
 * are 1-based here; the tile lists hold 0-based points and the overlay calls convert where needed.
 */
#include "ImageWriters.h"

#include "AcquisitionServices.h"
#include "AnnotationFont.h"
#include "ColorBarImage.h"
#include "FrameComposition.h"
#include "ImageOps.h"
#include "Settings.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

// The first field of each row equals its index, which new rows should keep. The two TIFF rows
// share a file format and differ only in grey depth.
const ExportFormat ExportFormatTable[6] = {
    {0, CXIMAGE_FORMAT_TIF, 16, "Tiff(Gray:16bit Color:24bit)", "tif"},
    {1, CXIMAGE_FORMAT_TIF, 8, "Tiff(Gray:8bit Color:24bit)", "tif"},
    {2, CXIMAGE_FORMAT_BMP, 8, "BMP(Gray:8bit Color:24bit)", "bmp"},
    {3, CXIMAGE_FORMAT_PNG, 8, "PNG(Gray:8bit Color:24bit)", "png"},
    {4, CXIMAGE_FORMAT_JPG, 8, "jpeg(Gray:8bit Color:24bit)", "jpg"},
    {5, -9, 8, "AVI(Gray:8bit Color:24bit)", "avi"},
};

namespace {

// The indices are 1-based and checked before use; a failed check returns a result whose found flag
// is not set. The lock is held to the end because the references and the image pointer reach into
// the lists.
FrameRecords CopyRecords(CExperimentDoc& document, int round, int point, int objective, int channel, bool colour)
{
    FrameRecords out;
    auto lists = document.Lists();
    if (round < 1 || round > lists->rounds.GetSize() || point < 1 || point > lists->points.GetSize())
        return out;
    const CRoundInfo& r = lists->rounds[round - 1];
    // A round has its own list of points, which can be shorter than the document's, so both
    // lengths are checked.
    if (point > r.points.GetSize())
        return out;
    const CRoundImage* image = r.points[point - 1].FindImage(objective, channel);
    if (!image)
        return out;
    const CPointInfo& info = lists->points[point - 1];
    out.found = true;
    out.image = *image;
    out.condition = image->condition;
    // A copy: an export never writes the document.
    out.transform = info.GetChannelTransform(objective, channel, colour && channel != 1, document.filterSettings);
    out.clipOn = info.clip[objective - 1] != 0;
    return out;
}

// The 8-bit image of one channel's frame with its palette (JPEG: tinted to 24 bits); result 1 when
// the frame is missing or its buffer does not hold the size the reader gives.
int BuildChannelImage(CIcsImageFile& reader, FrameRecords& records, int objective, int channel, int format,
                      bool applyTone, CxImage& image)
{
    // A reference into the reader's buffer, so the reader must not release its frames while the
    // image is being built.
    const CIcsImageFile::Frame& frame = reader.GetBufferSlot(objective, channel);
    if (!records.found || frame.empty())
        return kExportNothing;
    const int width = reader.GetFrameWidth(objective, channel);
    const int height = reader.GetFrameHeight(objective, channel);
    // Both factors are widened before multiplying, so that the product is not computed in int.
    if (width <= 0 || height <= 0 || frame.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return kExportNothing;
    if (!image.CreateFromY16TopToBottom(static_cast<DWORD>(width), static_cast<DWORD>(height), frame.data()))
        return kExportNothing;
    // The palette is built through the record's own transform, which is why the records are passed
    // as non-const and must outlive its use.
    const RGBQUAD* palette =
        records.transform.Pseudo ? records.transform.BuildTintPalette(true) : records.transform.BuildPalette(false);
    if (applyTone && palette) {
        // JPEG files cannot hold a palette, so the colours go into the pixels. Other formats keep
        // 8-bit pixels and carry the palette beside them.
        if (format == CXIMAGE_FORMAT_JPG)
            ApplyPseudoColor(&image, palette);
        else
            image.SetPalette(palette, 256);
    }
    return kExportWritten;
}

} // namespace

// Tiles are divided by the longer side of the grid, so the canvas never exceeds the first tile's
// size. A 1024 x 1024 tile in 3 columns and 2 rows gives tiles of 341 x 341 on a canvas of 1023 x
// 682.
bool StartCanvas(CxImage& canvas, const CxImage& firstTile, int columns, int rows, long& tileWidth, long& tileHeight)
{
    const long side = std::max(columns, rows);
    tileWidth = static_cast<long>(firstTile.GetWidth()) / side;
    tileHeight = static_cast<long>(firstTile.GetHeight()) / side;
    // Integer division gives 0 when the grid has more cells along a side than the tile has pixels,
    // and that is refused.
    if (tileWidth <= 0 || tileHeight <= 0 ||
        !canvas.Create(static_cast<DWORD>(columns * tileWidth), static_cast<DWORD>(rows * tileHeight),
                       firstTile.GetBpp()))
        return false;
    // Cells that receive no tile keep this cleared background.
    canvas.Clear();
    // An 8-bit canvas has a single palette for all tiles, and it is the first tile's.
    if (firstTile.GetBpp() == 8 && firstTile.GetPalette())
        canvas.SetPalette(firstTile.GetPalette(), 256);
    return true;
}

// The tile is resampled in place, so a caller that still needs its full size must copy it first.
// The index has to stay below columns * rows, or the row offset becomes negative.
bool PlaceTile(CxImage& canvas, CxImage& tile, int index, int columns, int rows, long tileWidth, long tileHeight)
{
    if (!tile.Resample(tileWidth, tileHeight, 1))
        return false;
    // An 8-bit tile on a 24-bit canvas is widened; Copy2 pastes only equal depths.
    if (tile.GetBpp() != canvas.GetBpp())
        tile.IncreaseBpp(24);
    const long column = index % columns;
    // Tiles fill the grid from the upper left, row by row. With 3 columns and 2 rows, index 0 is
    // pasted one tile height up, in the top row, and index 4 goes to column 1 at height 0.
    const long row = index / columns;
    // The kit counts rows from the bottom.
    canvas.Copy2(tile, column * tileWidth, (rows - row - 1) * tileHeight);
    return true;
}

// Callers check the result for null before using it.
CExperimentDoc* ImageWriters::SourceDocument()
{
    return m_main.GetMode() == kModeAcquired ? m_main.GetAcquiredDocument() : m_main.GetInProcessDocument();
}

int ImageWriters::ExportImage(const std::string& path, int format, int bits, int round, int point, int plane,
                              int objective, int channel, bool applyTone, bool writeRoi, bool overlay, bool colour)
{
    CExperimentDoc* document = SourceDocument();
    if (!document || objective < 1 || objective > 3 || channel < 1 || channel > 3)
        return kExportNothing;
    CIcsImageFile reader(document);
    if (!reader.ReadBlock(round, point, plane, objective, true))
        return kExportNothing;
    FrameRecords records = CopyRecords(*document, round, point, objective, channel, colour);
    const CIcsImageFile::Frame& frame = reader.GetBufferSlot(objective, channel);
    if (!records.found || frame.empty())
        return kExportNothing;
    // The reader delivers every channel of an objective at one size, which need not be the record's:
    // the frame's own size, and only a buffer that holds it.
    const int width = reader.GetFrameWidth(objective, channel);
    const int height = reader.GetFrameHeight(objective, channel);
    if (width <= 0 || height <= 0 || frame.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return kExportNothing;

    // The 16-bit path writes the measured values unchanged and returns before tone, ROIs and
    // overlays, which are drawn only on the 8-bit image. Other formats than TIFF are refused as a
    // failed save.
    if (bits == 16) {
        if (format != CXIMAGE_FORMAT_TIF)
            return kExportSaveFailed;
        return CxImage::SaveY16Tiff(path.c_str(), static_cast<DWORD>(width), static_cast<DWORD>(height), frame.data())
            ? kExportWritten
            : kExportSaveFailed;
    }

    CxImage image;
    // Any result other than kExportWritten is nonzero and ends the export.
    if (const int built = BuildChannelImage(reader, records, objective, channel, format, applyTone, image))
        return built;
    // ROI outlines are left out when clipping is on for this objective.
    if (writeRoi && !records.clipOn)
        m_overlays.DrawPointRois(&image, document, point - 1, objective - 1);
    if (overlay) {
        // A coloured annotation needs 24-bit pixels; a grey one can be drawn on the 8-bit image,
        // which keeps the smaller depth. This has to come before the first caption.
        if (!IsAnnotationColorGrey())
            image.IncreaseBpp(24);
        m_overlays.AnnotateRoundInfo(&image, document, round - 1);
        // The record goes into the slot of its own channel and the others stay null; -1 leaves out
        // the ratio text.
        m_overlays.AnnotateSettings(&image, document, round - 1, channel == 1 ? &records.image : nullptr,
                                    channel == 2 ? &records.image : nullptr, channel == 3 ? &records.image : nullptr,
                                    -1, false);
        m_overlays.AnnotatePointPosition(&image, document, point,
                                         ChannelIndexValue(&records.condition, nullptr, nullptr, plane));
        m_overlays.DrawScaleBar(&image, records.condition, document->ccdModel, document->nosepieceType);
        m_overlays.AnnotateEvents(&image, document, round - 1);
    }
    return image.Save(path.c_str(), static_cast<DWORD>(format)) ? kExportWritten : kExportSaveFailed;
}

int ImageWriters::ExportLargeImage(const std::string& path, int format, int /*bits*/, int round, int tileCount,
                                   const int* points, int columns, int rows, bool planeZero, int objective, int channel,
                                   bool applyTone, bool /*writeRoi*/, bool overlay, bool colour)
{
    CExperimentDoc* document = SourceDocument();
    if (!document || tileCount <= 0 || !points || columns <= 0 || rows <= 0 || objective < 1 || objective > 3 ||
        channel < 1 || channel > 3)
        return kExportNothing;
    // Decided once for all tiles, so that the canvas, which takes its depth from the first tile,
    // suits every later one and the captions. It also covers a JPEG tile that got no palette and
    // so stayed at 8 bits.
    const bool promote = (applyTone && format == CXIMAGE_FORMAT_JPG) || (overlay && !IsAnnotationColorGrey());
    CxImage canvas;
    long tileWidth = 0;
    long tileHeight = 0;
    CRoundImage firstRecord;
    CIcsImageFile reader(document);
    for (int i = 0; i < tileCount; ++i) {
        // A state of 2 stops the export between tiles. Nothing has been saved by then, so no
        // partial file is left by this function.
        if (m_main.SaveBusyState.load() == 2)
            return kExportSaveFailed;
        const int index = points[i];
        // The plane is looked up per tile because each point has its own registered Z plane.
        const int plane = planeZero ? 0 : RegisteredPlane(*document, index, objective, channel);
        // Drops the previous tile's frames before the next block is read into the same reader.
        reader.ReleaseFrames();
        if (!reader.ReadBlock(round, index + 1, plane, objective, true))
            return kExportNothing;
        FrameRecords records = CopyRecords(*document, round, index + 1, objective, channel, colour);
        CxImage tile;
        if (const int built = BuildChannelImage(reader, records, objective, channel, format, applyTone, tile))
            return built;
        if (promote && tile.GetBpp() == 8)
            tile.IncreaseBpp(24);
        // The first tile fixes the tile size, canvas depth and palette, and its record supplies
        // the settings caption for the whole picture.
        if (i == 0) {
            if (!StartCanvas(canvas, tile, columns, rows, tileWidth, tileHeight))
                return kExportNothing;
            firstRecord = records.image;
        }
        if (!PlaceTile(canvas, tile, i, columns, rows, tileWidth, tileHeight))
            return kExportNothing;
    }
    if (overlay) {
        m_overlays.AnnotateRoundInfo(&canvas, document, round - 1);
        m_overlays.AnnotateSettings(&canvas, document, round - 1, channel == 1 ? &firstRecord : nullptr,
                                    channel == 2 ? &firstRecord : nullptr, channel == 3 ? &firstRecord : nullptr, -1,
                                    true);
        // Point 0 is no valid point, so no stage position is printed, only the names. A canvas of
        // many points has no single position.
        m_overlays.AnnotatePointPosition(&canvas, document, 0, 0);
    }
    return canvas.Save(path.c_str(), static_cast<DWORD>(format)) ? kExportWritten : kExportSaveFailed;
}

namespace {

bool CodeIn(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codes whose picture contains channel 1.
bool CodeReadsPh(int code) { return CodeIn(code, {1, 4, 5, 7, 10, 11, 16, 17, 18, 19, 22, 23}); }

} // namespace

// The lowest channel the code reads: code 4 gives 1, code 3 gives 3, and codes 2, 6 and 8 give 2.
// The tile export takes the registered plane from this channel.
int FirstChannelOfCode(int code)
{
    if (CodeReadsPh(code))
        return 1;
    return code == 3 || code == 5 ? 3 : 2;
}

// The first condition matching objective and filter wins. An unknown point or a missing condition
// falls back to plane 0.
int RegisteredPlane(CExperimentDoc& document, int pointIndex, int objective, int channel)
{
    auto lists = document.Lists();
    if (pointIndex < 0 || pointIndex >= lists->points.GetSize())
        return 0;
    for (const CObCondition& c : lists->points[pointIndex].conditions)
        if (c.objective == objective && c.filter == channel)
            return c.zstack_registration;
    return 0;
}

// Prepares the three channel palettes once, so that repeated ComposeFrame calls can share them. A
// point or objective out of range leaves the constructor before any palette is copied.
ChannelPalettes::ChannelPalettes(CExperimentDoc& document, int point, int objective, bool colour)
{
    auto lists = document.Lists();
    if (point < 1 || point > lists->points.GetSize() || objective < 1 || objective > 3)
        return;
    const CPointInfo& info = lists->points[point - 1];
    for (int k = 0; k < 3; ++k) {
        const int channel = k + 1;
        // A copy: an export never writes the document.
        TransformParam tone =
            info.GetChannelTransform(objective, channel, colour && channel != 1, document.filterSettings);
        const RGBQUAD* palette = tone.Pseudo ? tone.BuildTintPalette(true) : tone.BuildPalette(false);
        if (palette) {
            // The 256 entries are copied out because the tone they were built from ends with this
            // turn of the loop.
            std::copy(palette, palette + 256, m_entries[k]);
            m_have[k] = true;
        }
    }
}

// Works in stages: load the channels the code needs, compute the ratio from the raw frames, drop
// channels that served only the ratio, then pick or mix what is left. The caller must already have
// read the block for this round, point and objective.
int ComposeFrame(CIcsImageFile& reader, CExperimentDoc& document, int round, int point, int objective, int code,
                 bool applyTone, const ChannelPalettes* palettes, ComposedFrame& out)
{
    // Codes 1 to 3 are single channels and 4 to 7 are mixes. From 8 on, both fluorescence channels
    // are read even if they are not shown, because the ratio needs them.
    const bool want[3] = {
        CodeReadsPh(code),
        CodeIn(code, {2, 4, 6, 7}) || code >= 8,
        CodeIn(code, {3, 5, 6, 7}) || code >= 8,
    };
    CxImage components[3];
    bool have[3] = {false, false, false};
    int width = 0;
    int height = 0;
    for (int k = 0; k < 3; ++k) {
        if (!want[k])
            continue;
        const int channel = k + 1;
        out.records[k] = CopyRecords(document, round, point, objective, channel, false);
        const CIcsImageFile::Frame& frame = reader.GetBufferSlot(objective, channel);
        const int w = reader.GetFrameWidth(objective, channel);
        const int h = reader.GetFrameHeight(objective, channel);
        // A missing or short frame only drops its channel; the composite goes on with the others.
        if (!out.records[k].found || frame.empty() || w <= 0 || h <= 0 ||
            frame.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
            continue;
        if (!components[k].CreateFromY16TopToBottom(static_cast<DWORD>(w), static_cast<DWORD>(h), frame.data()))
            continue;
        if (applyTone) {
            // Given palettes are used as they are. Without them the tone is built from this
            // frame's own records.
            if (palettes) {
                if (const RGBQUAD* palette = palettes->Get(channel))
                    components[k].SetPalette(palette, 256);
            } else {
                // The composite palette on a copy of the point's tone: an export never writes the document.
                TransformParam& tone = out.records[k].transform;
                // The threshold has to be set before BuildTonePalette is called.
                tone.SaturationThreshold =
                    (out.records[k].condition.resolution == 0 || out.records[k].condition.resolution == 2) ? 247 : 255;
                if (const RGBQUAD* palette = tone.BuildTonePalette())
                    components[k].SetPalette(palette, 256);
            }
        }
        have[k] = true;
        // Size, clip flag and scale condition end up as those of the last channel loaded, even if
        // that channel is dropped further down.
        width = w;
        height = h;
        out.clipOn = out.records[k].clipOn;
        out.scaleCondition = out.records[k].condition;
    }

    CxImage ratio;
    bool haveRatio = false;
    if (code >= 8 && have[1] && have[2]) {
        const auto settings = g_settings.Snapshot();
        const CIcsImageFile::Frame& fl1 = reader.GetBufferSlot(objective, 2);
        const CIcsImageFile::Frame& fl2 = reader.GetBufferSlot(objective, 3);
        // Negative settings are raised to 0 before narrowing; as a WORD, -1 would turn into 65535.
        const WORD t1 = static_cast<WORD>(std::max<int>(0, settings->RATIO_THRESHOLD1));
        const WORD t2 = static_cast<WORD>(std::max<int>(0, settings->RATIO_THRESHOLD2));
        // CreateRatioImage takes one size for both buffers, so frames of different size give no
        // ratio.
        const bool sameSize = components[1].GetWidth() == components[2].GetWidth() &&
            components[1].GetHeight() == components[2].GetHeight();
        if (sameSize) {
            const DWORD w = components[1].GetWidth();
            const DWORD h = components[1].GetHeight();
            // Odd codes pass FL1 first and even codes FL2 first, each with its own threshold. The
            // captions take their direction from the same code % 2, so the two must change
            // together.
            haveRatio = (code % 2 == 1) ? CreateRatioImage(w, h, fl1.data(), t1, fl2.data(), t2, &ratio)
                                        : CreateRatioImage(w, h, fl2.data(), t2, fl1.data(), t1, &ratio);
        }
    }
    // Only now can the channels used just for the ratio be dropped. Besides the ratio, 8 and 9
    // keep nothing, 10 and 11 keep Ph, 12 and 13 FL1, 14 and 15 FL2, 16 and 17 Ph and FL1, 18 and
    // 19 Ph and FL2, 20 and 21 FL1 and FL2, and 22 and 23 all three.
    if (code >= 8) {
        if (CodeIn(code, {8, 9, 12, 13, 14, 15, 20}))
            have[0] = false;
        if (CodeIn(code, {8, 9, 10, 11, 14, 15, 18, 19}))
            have[1] = false;
        if ((code >= 8 && code <= 13) || code == 16 || code == 17)
            have[2] = false;
    }
    // Records which channels are really in the picture, for the captions made through Kept.
    for (int k = 0; k < 3; ++k)
        out.kept[k] = have[k];
    if (!have[0] && !have[1] && !have[2] && !haveRatio)
        return kExportNothing;

    // A single channel is moved out as it is, with its palette, instead of going through the
    // mixer.
    if (code >= 1 && code <= 3) {
        if (!have[code - 1])
            return kExportNothing;
        out.image = std::move(components[code - 1]);
    } else if (code == 8 || code == 9) {
        if (!haveRatio)
            return kExportNothing;
        out.image = std::move(ratio);
    } else if (!MixChannelsAutoLevel(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                     have[0] ? &components[0] : nullptr, have[1] ? &components[1] : nullptr,
                                     have[2] ? &components[2] : nullptr, haveRatio ? &ratio : nullptr, &out.image,
                                     document.filterSettings)) {
        return kExportNothing;
    }
    return kExportWritten;
}

// The pointer reaches into this object, so the frame must outlive its use. The channel is 1 to 3
// and is not checked.
const CRoundImage* ComposedFrame::Kept(int channel) const
{
    return kept[channel - 1] ? &records[channel - 1].image : nullptr;
}

// Searches in channel order and gives null when only the ratio is shown, as with codes 8 and 9.
const CObCondition* ComposedFrame::FirstKeptCondition() const
{
    for (int k = 0; k < 3; ++k)
        if (kept[k])
            return &records[k].condition;
    return nullptr;
}

int ImageWriters::ExportMultiChannelImage(const std::string& path, int format, int round, int point, int plane,
                                          int objective, int code, bool applyTone, bool writeRoi, bool overlay)
{
    CExperimentDoc* document = SourceDocument();
    if (!document || code < 1 || code > 23 || objective < 1 || objective > 3)
        return kExportNothing;
    CIcsImageFile reader(document);
    if (!reader.ReadBlock(round, point, plane, objective, true))
        return kExportNothing;
    ComposedFrame frame;
    // Null palettes make ComposeFrame build the tone for this one frame.
    if (const int composed = ComposeFrame(reader, *document, round, point, objective, code, applyTone, nullptr, frame))
        return composed;
    CxImage& image = frame.image;
    if (writeRoi && !frame.clipOn)
        m_overlays.DrawPointRois(&image, document, point - 1, objective - 1);
    if (overlay) {
        m_overlays.AnnotateRoundInfo(&image, document, round - 1);
        // Code 8 gives direction 0 and code 9 direction 1. For these two no record is kept, so the
        // caption shrinks to the filter line with the ratio text.
        m_overlays.AnnotateSettings(&image, document, round - 1, frame.Kept(1), frame.Kept(2), frame.Kept(3),
                                    code >= 8 ? code % 2 : -1, false);
        m_overlays.AnnotatePointPosition(&image, document, point,
                                         ChannelIndexValue(frame.FirstKeptCondition(), nullptr, nullptr, plane));
        m_overlays.DrawScaleBar(&image, frame.scaleCondition, document->ccdModel, document->nosepieceType);
        m_overlays.AnnotateEvents(&image, document, round - 1);
    }
    // The bar is added after the captions, so their corners are those of the picture and not of
    // the widened image. If it cannot be added, the picture is saved without it.
    if (g_settings->RATIO_COLOR_BAR && (code == 8 || code == 9)) {
        CxImage withBar;
        if (AppendColorBarImage(image, &withBar, 0))
            image = std::move(withBar);
    }
    return image.Save(path.c_str(), static_cast<DWORD>(format)) ? kExportWritten : kExportSaveFailed;
}

int ImageWriters::ExportLargeMultiChannelImage(const std::string& path, int format, int round, int tileCount,
                                               const int* points, int columns, int rows, bool planeZero, int objective,
                                               int code, bool applyTone, bool /*writeRoi*/, bool overlay)
{
    CExperimentDoc* document = SourceDocument();
    if (!document || tileCount <= 0 || !points || columns <= 0 || rows <= 0 || objective < 1 || objective > 3 ||
        code < 1 || code > 23)
        return kExportNothing;
    CxImage canvas;
    long tileWidth = 0;
    long tileHeight = 0;
    ComposedFrame first;
    CIcsImageFile reader(document);
    for (int i = 0; i < tileCount; ++i) {
        if (m_main.SaveBusyState.load() == 2)
            return kExportSaveFailed;
        const int index = points[i];
        // One block is read per tile, so all channels of the composite share the plane registered
        // for its first channel.
        const int plane = planeZero ? 0 : RegisteredPlane(*document, index, objective, FirstChannelOfCode(code));
        reader.ReleaseFrames();
        if (!reader.ReadBlock(round, index + 1, plane, objective, true))
            return kExportNothing;
        ComposedFrame tile;
        if (const int composed =
                ComposeFrame(reader, *document, round, index + 1, objective, code, applyTone, nullptr, tile))
            return composed;
        if (i == 0) {
            if (!StartCanvas(canvas, tile.image, columns, rows, tileWidth, tileHeight))
                return kExportNothing;
            // Copied before PlaceTile shrinks the tile; the captions below need its records after
            // the loop's own frame is gone.
            first = tile;
        }
        if (!PlaceTile(canvas, tile.image, i, columns, rows, tileWidth, tileHeight))
            return kExportNothing;
    }
    // The scale bar and event words are not drawn here, and the resolution line is skipped, since
    // the tiles no longer have their recorded size.
    if (overlay) {
        m_overlays.AnnotateRoundInfo(&canvas, document, round - 1);
        m_overlays.AnnotateSettings(&canvas, document, round - 1, first.Kept(1), first.Kept(2), first.Kept(3),
                                    code >= 8 ? code % 2 : -1, true);
        m_overlays.AnnotatePointPosition(&canvas, document, 0, 0);
    }
    return canvas.Save(path.c_str(), static_cast<DWORD>(format)) ? kExportWritten : kExportSaveFailed;
}
