/*
 * Draws captions, a scale bar and ROI outlines straight into the pixels of the caller's CxImage.
 * The captions and the bar share one scheme: the same index picks the switch in WRITE_SETTING_USE
 * and the corner in WRITE_SETTING_POS, with 0 for the observation settings, 1 for the bar and
 * event words, 2 for the position and 3 for the round. What is needed from the document's lists is
 * taken in a short scope that holds Lists(), and drawing starts after it ends. Text y runs down
 * from the top, but lines and rectangles count rows up from the bottom. Input that cannot be drawn
 * is skipped without a report.
 */
#include "ImageOverlays.h"

#include "AcquisitionServices.h"
#include "AnnotationFont.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "Settings.h"
#include "ui/AnnotationFontUi.h"
#include "ui/CDC.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Pixels kept free at the left, right and bottom edges. Upper blocks do not use it vertically;
// they start one line height down instead.
constexpr int kMargin = 4;

// Font, line height and colour are chosen together, so that the spacing between lines fits the
// font they are drawn in.
struct TextStyle {
    LOGFONT font;
    int lineHeight;
    RGBQUAD color;
};

// A CaptureAnnotation value of 1 selects the default font in white; any other value selects the
// user's font and colour. The flag is atomic and read at each call, so take the style once per
// block to keep its lines alike.
TextStyle StyleOf(const AcquisitionServices& main)
{
    if (main.CaptureAnnotation.load() == 1)
        return {GetDefaultAnnotationFont(), GetDefaultAnnotationFontHeight(),
                CxImage::RGBtoRGBQUAD(RGB(255, 255, 255))};
    return {GetAnnotationFont(), GetAnnotationFontHeight(), CxImage::RGBtoRGBQUAD(GetAnnotationColor())};
}

// A corner value outside the four known ones is neither upper nor left, so it behaves like the
// right lower corner.
bool IsUpper(int corner) { return corner == kOverlayLeftUpper || corner == kOverlayRightUpper; }
bool IsLeft(int corner) { return corner == kOverlayLeftUpper || corner == kOverlayLeftLower; }

// A memory device context of the calling thread for the kit's text rendering.
class TextDC {
public:
    // A null argument gives a device context compatible with the screen. Windows ties such a
    // context to the thread that created it, so a TextDC must stay a local of the drawing thread.
    TextDC() { m_dc.CreateCompatibleDC(nullptr); }
    HDC Get() { return m_dc.GetSafeHdc(); }

private:
    CDC m_dc;
};

// Draws a block of lines into a corner. `linesUp` is how many lines the block starts above the
// bottom margin in a lower corner.
void DrawBlock(CxImage& image, int corner, const std::vector<std::string>& lines, int linesUp, const TextStyle& style)
{
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    // Alignment and x belong together: 0 with the left margin lets text grow rightwards, 2 with
    // the right margin makes it end there.
    const int alignment = IsLeft(corner) ? 0 : 2;
    const long x = IsLeft(corner) ? kMargin : width - kMargin;
    // With height 480, line height 20 and linesUp 2, three lines in a lower corner get y 436, 456
    // and 476, so the last one rests on the margin. In an upper corner they get 20, 40 and 60.
    long y = IsUpper(corner) ? style.lineHeight : height - kMargin - static_cast<long>(linesUp) * style.lineHeight;
    TextDC dc;
    for (const std::string& line : lines) {
        DrawAnnotationText(image, alignment, dc.Get(), x, y, line.c_str(), style.color, style.font);
        y += style.lineHeight;
    }
}

// The separator goes before each part but the first, so one part stays bare and an empty list
// gives an empty string.
std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += ", ";
        out += parts[i];
    }
    return out;
}

bool Usable(const CxImage* image) { return image && image->IsValid(); }

} // namespace

// Around centre (0, 0), the point (10, 10) lies at 45 degrees and gives 0, (-10, 10) gives 1,
// (-10, -10) gives 2 and (10, -10) gives 3. The centre itself has angle 0 and counts as 0; a point
// straight to the left has angle pi and counts as 1.
int DishQuadrant(int x, int y, int centreX, int centreY)
{
    // In single precision, so that a point straight above the centre (90 degrees) counts as 1 and one
    // straight below as 2.
    constexpr float kQuarter = 1.5707964f;
    const float a = static_cast<float>(std::atan2(static_cast<double>(y - centreY), static_cast<double>(x - centreX)));
    if (a >= 0 && a < kQuarter)
        return 0;
    if (a >= kQuarter)
        return 1;
    if (a <= -kQuarter)
        return 2;
    return 3;
}

// The round is 0-based here and printed 1-based. One outside the list is still captioned, with an
// elapsed time of 0.
void ImageOverlays::AnnotateRoundInfo(CxImage* image, const CExperimentDoc* document, int round)
{
    // One snapshot serves the whole call, so the switch, titles and corner cannot come from
    // different settings.
    const auto settings = g_settings.Snapshot();
    if (!Usable(image) || !document || !settings->WRITE_SETTING_USE[3])
        return;
    if (image->GetWidth() < 300 || image->GetHeight() < 60)
        return;
    int count = 0;
    std::int32_t elapsed = 0;
    {
        auto lists = document->Lists();
        count = lists->rounds.GetSize();
        if (round >= 0 && round < count)
            elapsed = lists->rounds[round].roundStartTime;
    }
    std::vector<std::string> lines;
    lines.push_back(settings->TITLE_ROUND + " : " + std::to_string(round + 1) + " / " + std::to_string(count));
    // roundStartTime counts from the start of the time lapse, so the date line adds that start
    // while the time line shows the bare elapsed value.
    if (settings->IMPOSE_ROUND_TIME == 1)
        lines.push_back(settings->TITLE_DATE + " : " + FormatDateTime(document->timeTimelapseStart + elapsed, true));
    lines.push_back(settings->TITLE_TIME + " : " + FormatElapsedTime(elapsed, true, true));
    // One less than the number of lines puts the last line on the bottom margin, whether or not
    // the date line is present.
    DrawBlock(*image, settings->WRITE_SETTING_POS[3], lines, static_cast<int>(lines.size()) - 1, StyleOf(m_main));
}

// The lists built here run in parallel in the order Ph, FL1, FL2, so the second light text belongs
// to the second filter name. Objective and resolution come from the first record present.
void ImageOverlays::AnnotateSettings(CxImage* image, const CExperimentDoc* document, int /*round*/,
                                     const CRoundImage* ph, const CRoundImage* fl1, const CRoundImage* fl2,
                                     int direction, bool skipResolution)
{
    const auto settings = g_settings.Snapshot();
    if (!Usable(image) || !document || !settings->WRITE_SETTING_USE[0])
        return;
    if (image->GetWidth() < 200 || image->GetHeight() < 190)
        return;
    const int corner = settings->WRITE_SETTING_POS[0];
    const TextStyle style = StyleOf(m_main);
    const std::string fl1Name = document->filterSettings.GetName(2);
    const std::string fl2Name = document->filterSettings.GetName(3);
    std::string ratio;
    if (direction == 0)
        ratio = "Ratio(" + fl1Name + "/" + fl2Name + ")";
    else if (direction == 1)
        ratio = "Ratio(" + fl2Name + "/" + fl1Name + ")";

    std::vector<const CRoundImage*> records;
    for (const CRoundImage* r : {ph, fl1, fl2})
        if (r)
            records.push_back(r);
    // Without records there is only the filter line, holding the ratio text or nothing after the
    // colon. Returning here also protects the front() calls below, which need a non-empty vector.
    if (records.empty()) {
        DrawBlock(*image, corner, {settings->TITLE_FILTER + " : " + ratio}, 0, style);
        return;
    }

    std::vector<std::string> names, lights, exposures, gains;
    bool sameResolution = true;
    for (const CRoundImage* r : records) {
        names.push_back(document->filterSettings.GetName(r->condition.filter));
        lights.push_back(r->condition.GetLightText());
        exposures.push_back(r->condition.GetExposureText());
        char gain[32];
        std::snprintf(gain, sizeof gain, "%.2lf", r->condition.detailedgain);
        gains.push_back(gain);
        sameResolution = sameResolution && r->condition.resolution == records.front()->condition.resolution;
    }
    std::string filter = settings->TITLE_FILTER + " : " + Join(names);
    if (!ratio.empty())
        filter += ", " + ratio;
    const CObCondition& first = records.front()->condition;
    std::vector<std::string> lines = {
        filter,
        settings->TITLE_OBJECTIVE + " : " + GetObjectiveName(first.objective, document->nosepieceType),
        settings->TITLE_LIGHT + " : " + Join(lights),
        settings->TITLE_EXP + " : " + Join(exposures),
        settings->TITLE_GAIN + " : " + Join(gains),
    };
    // Records of differing resolution cannot share one resolution name, so the image size name of
    // the first record is printed instead.
    if (!skipResolution)
        lines.push_back(settings->TITLE_RESOLUTION + " : " +
                        (sameResolution ? GetResolutionName(first.resolution) : GetImageSizeName(first.resolution)));
    // The start is fixed at five lines up, which fits the full six lines. Without the resolution
    // line the block keeps that start and the bottom line stays empty: with height 480 and line
    // height 20, y runs from 376 to 456 instead of 476.
    DrawBlock(*image, corner, lines, 5, style);
}

void ImageOverlays::AnnotatePointPosition(CxImage* image, const CExperimentDoc* document, int point, int z)
{
    if (!document)
        return;
    // These stay at -1 when the point is outside the list, which includes 0. AnnotatePosition then
    // leaves out the coordinates and the quadrant but still prints the names.
    int x = -1;
    int y = -1;
    {
        auto lists = document->Lists();
        if (point >= 1 && point <= lists->points.GetSize()) {
            x = lists->points[point - 1].pointX;
            y = lists->points[point - 1].pointY;
        }
    }
    AnnotatePosition(image, document, x, y, z);
}

void ImageOverlays::AnnotatePosition(CxImage* image, const CExperimentDoc* document, int x, int y, int z)
{
    const auto settings = g_settings.Snapshot();
    if (!Usable(image) || !document || !settings->WRITE_SETTING_USE[2])
        return;
    if (image->GetWidth() < 300 || image->GetHeight() < 190)
        return;
    // A -1 in either coordinate is enough to make the position unknown.
    const bool known = x != -1 && y != -1;
    std::vector<std::string> lines;
    if (known) {
        char text[128];
        std::snprintf(text, sizeof text, "%.2lfum, %.2lfum, %.2lfum", PulsesToMicronsXY(x), PulsesToMicronsXY(y),
                      PulsesToMicronsZ(z));
        lines.push_back(settings->TITLE_DIMENSION_XYZ + " : " + text);
    }
    const CDividedDish& dish = document->dividedDish;
    // The quadrant needs a dish of type 0 with the division switched on, and a known position to
    // compare with the dish centre.
    if (document->dishType == 0 && dish.enabled && known)
        lines.push_back(settings->TITLE_DIMENSION + " : " +
                        dish.GetQuadrantName(DishQuadrant(x, y, dish.pointX, dish.pointY)));
    if (!document->info.experiment.empty())
        lines.push_back(settings->TITLE_SAMPLE + " : " + document->info.experiment);
    if (!document->info.cell.empty())
        lines.push_back(settings->TITLE_CELL + " : " + document->info.cell);
    if (!document->info.experimenter.empty())
        lines.push_back(settings->TITLE_USER + " : " + document->info.experimenter);
    // With a position unknown and the names empty there may be nothing to print, so no block is
    // drawn.
    if (lines.empty())
        return;
    DrawBlock(*image, settings->WRITE_SETTING_POS[2], lines, static_cast<int>(lines.size()) - 1, StyleOf(m_main));
}

void ImageOverlays::DrawScaleBar(CxImage* image, const CObCondition& condition, int cameraModel, int nosepieceType)
{
    const auto settings = g_settings.Snapshot();
    if (!Usable(image) || !settings->WRITE_SETTING_USE[1])
        return;
    // Without a field of view there is no length to draw.
    const double exact = ScaleBarLength10um(condition.resolution, condition.objective, cameraModel, nosepieceType);
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(exact > 0))
        return;
    const int length = static_cast<int>(std::lround(exact));
    const int corner = settings->WRITE_SETTING_POS[1];
    const int width = static_cast<int>(image->GetWidth());
    const int height = static_cast<int>(image->GetHeight());
    const int d = GetDefaultAnnotationFontHeight();
    const bool upper = IsUpper(corner);
    const int yRef = upper ? d : height - kMargin;
    // On the right, two default line heights are kept free beyond the bar for the "um" label. With
    // width 640, d 16 and length 100, the bar runs from 504 to 604 and the label starts at 612.
    const int x = IsLeft(corner) ? kMargin + 2 : width - kMargin - 2 * d - length;
    // The kit counts rows from the bottom.
    const int yBar = upper ? height - yRef - 10 : height - yRef;
    const RGBQUAD color = StyleOf(m_main).color;
    // DrawLine takes both x values first, then both y values. The end ticks rise 8 rows towards
    // the labels and the middle one only 5.
    image->DrawLine(x, x + length, yBar, yBar, color);
    image->DrawLine(x, x, yBar, yBar + 8, color);
    image->DrawLine(x + length, x + length, yBar, yBar + 8, color);
    image->DrawLine(x + length / 2, x + length / 2, yBar, yBar + 5, color);

    // The labels use the default font even when the user has chosen another, because the offsets
    // above are computed from its height d. Only the colour follows the chosen style.
    const LOGFONT font = GetDefaultAnnotationFont();
    const long yText = upper ? yRef : yRef - 10;
    TextDC dc;
    DrawAnnotationText(*image, 1, dc.Get(), x, yText, "0", color, font);
    DrawAnnotationText(*image, 1, dc.Get(), x + length, yText, "10", color, font);
    DrawAnnotationText(*image, 0, dc.Get(), x + length + d / 2, yText, "um", color, font);
}

void ImageOverlays::AnnotateEvents(CxImage* image, const CExperimentDoc* document, int round)
{
    const auto settings = g_settings.Snapshot();
    if (!Usable(image) || !document || !settings->WRITE_SETTING_USE[1])
        return;
    const int corner = settings->WRITE_SETTING_POS[1];
    const TextStyle style = StyleOf(m_main);
    const int c = style.lineHeight;
    const int d = GetDefaultAnnotationFontHeight();
    const long height = static_cast<long>(image->GetHeight());
    // The words share the scale bar's corner, so the block is moved clear of it. With height 480,
    // line height 20 and d 16, the words get y 64 and 84 in an upper corner and 412 and 432 in a
    // lower one.
    const long y = IsUpper(corner) ? c + d + c + 8 : height - kMargin - (d + 2 * c + 8);
    const int alignment = IsLeft(corner) ? 0 : 2;
    const long x = IsLeft(corner) ? kMargin : static_cast<long>(image->GetWidth()) - kMargin;
    TextDC dc;
    if (IsNearMark(*document, round))
        DrawAnnotationText(*image, alignment, dc.Get(), x, y, settings->TITLE_ATTENSION.c_str(), style.color,
                           style.font);
    // The second word keeps its own line even when the first is not drawn, so it does not jump
    // between frames.
    if (IsNearStimulation(*document, round))
        DrawAnnotationText(*image, alignment, dc.Get(), x, y + c, settings->TITLE_STIMULATING.c_str(), style.color,
                           style.font);
}

// Mark rounds are 1-based and the argument is 0-based, hence the + 1. With a span of 2, a mark at
// round 5 covers rounds 3 to 7, which are arguments 2 to 6.
bool ImageOverlays::IsNearMark(const CExperimentDoc& document, int round) const
{
    const int span = g_settings->CONCATENATE;
    auto lists = document.Lists();
    for (const CMarkInfo& mark : lists->marks)
        if (mark.round - span <= round + 1 && round + 1 <= mark.round + span)
            return true;
    return false;
}

// Each stimulation is assigned to the round whose start is nearest in time, then the span is
// counted in rounds around it. With starts 0, 60 and 120 and a stimulation at 80, the search stops
// at index 2, steps back to 1 because 20 is less than 40, and a span of 1 covers indices 0 to 2.
bool ImageOverlays::IsNearStimulation(const CExperimentDoc& document, int round) const
{
    const int span = g_settings->STIMULATING;
    auto lists = document.Lists();
    const auto& rounds = lists->rounds;
    for (const CStimulationInfo& stimulation : lists->stimulations) {
        const std::int64_t e = stimulation.time - document.timeTimelapseStart;
        int j = 0;
        // Finds the first round that starts at or after the stimulation, which relies on start
        // times in ascending order.
        while (j < rounds.GetSize() && rounds[j].roundStartTime < e)
            ++j;
        // A stimulation later than the last round start has no following round to compare with and
        // is ignored.
        if (j == rounds.GetSize())
            continue;
        // An exact tie stays with the later round.
        if (j > 0 && e - rounds[j - 1].roundStartTime < rounds[j].roundStartTime - e)
            --j;
        if (j - span <= round && round <= j + span)
            return true;
    }
    return false;
}

// The condition travels in the first record slot whatever its filter is, since the printed name
// comes from the condition and not from the slot. Without a running document AnnotateSettings
// draws nothing.
void ImageOverlays::AnnotateCaptureSettings(CxImage* image, const CObCondition& condition)
{
    CRoundImage record;
    record.condition = condition;
    record.time = static_cast<std::int64_t>(std::time(nullptr));
    AnnotateSettings(image, m_main.GetInProcessDocument(), 0, &record, nullptr, nullptr, -1, false);
}

void ImageOverlays::AnnotateCapturePosition(CxImage* image, int x, int y, int z)
{
    AnnotatePosition(image, m_main.GetInProcessDocument(), x, y, z);
}

namespace {

// A ROI in image rows from the top, as the kit's rectangle clamped to the image.
RECT KitRect(const CObROI& roi, LONG width, LONG height)
{
    RECT r;
    // std::clamp needs its lower bound not to exceed the upper, so width and height must be at
    // least 1.
    r.left = std::clamp<LONG>(roi.left, 0, width - 1);
    r.right = std::clamp<LONG>(roi.right, 0, width - 1);
    // In an image 480 high, a ROI top of 10 becomes row 470, and a top of 0 becomes 480 and is
    // clamped to 479. After the flip top is the larger number.
    r.top = std::clamp<LONG>(height - roi.top, 0, height - 1);
    r.bottom = std::clamp<LONG>(height - roi.bottom, 0, height - 1);
    return r;
}

} // namespace

void ImageOverlays::DrawPointRois(CxImage* image, const CExperimentDoc* document, int point, int objective)
{
    if (!Usable(image) || !document || objective < 0 || objective > 2)
        return;
    const LONG width = static_cast<LONG>(image->GetWidth());
    const LONG height = static_cast<LONG>(image->GetHeight());
    if (width < 300 || height < 190)
        return;
    // The ROIs are copied so that the lists are released before any pixels are drawn.
    std::vector<CObROI> rois;
    {
        auto lists = document->Lists();
        if (point < 0 || point >= lists->points.GetSize())
            return;
        for (const CObROI& roi : lists->points[point].rois[objective])
            rois.push_back(roi);
    }
    const RGBQUAD white = CxImage::RGBtoRGBQUAD(RGB(255, 255, 255));
    for (const CObROI& roi : rois)
        image->DrawRect(KitRect(roi, width, height), white);
}

void ImageOverlays::DrawCurrentRoi(CxImage* image, const CExperimentDoc* document, int point, int plane, int objective)
{
    if (!Usable(image) || !document || objective < 0 || objective > 2)
        return;
    // The document's current ratio request names the ROI: point and objective 1-based, its plane
    // 0 for the focus image and k for Z step k, which the caller gives as k - 1.
    const CRatioRequest request = document->ratioRequest;
    if (request.point != point + 1 || request.objective != objective + 1 || request.zPlane != plane + 1)
        return;
    // The request counts ROIs from 1; a number of 0 becomes -1 and is refused by the range check.
    const int index = request.roi - 1;
    CObROI roi;
    {
        auto lists = document->Lists();
        if (point < 0 || point >= lists->points.GetSize())
            return;
        const auto& rois = lists->points[point].rois[objective];
        if (index < 0 || index >= rois.GetSize())
            return;
        roi = rois[index];
    }
    const LONG width = static_cast<LONG>(image->GetWidth());
    const LONG height = static_cast<LONG>(image->GetHeight());
    image->DrawRect(KitRect(roi, width, height), CxImage::RGBtoRGBQUAD(RGB(255, 255, 255)));
}
