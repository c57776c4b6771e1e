/*
 * Prints the viewer's pictures one to a page with lines about the point, the exposure and the
 * experiment, and on request a last page with the time graph and its legend. PrintViewerImages
 * leads: it makes sure there are rounds and a selected point, asks for the boxes and then for the
 * printer, reads the viewer's state, has CollectPrintPages build the pages in memory and sends
 * them out in order. The document's round and point lists are read in short blocks that hold
 * Lists(), and what is needed later is copied out. Pages carry their own images and records, so
 * drawing on them leaves the viewer's panes alone.
 */
#include "PrintImages.h"

#include "AcquisitionServices.h"
#include "DeviceDialogs.h"
#include "ImageOverlays.h"
#include "ImageViewerDlg.h"
#include "MainWindowServices.h"
#include "NameTables.h"
#include "PathUtil.h"
#include "PrintLayout.h"
#include "Settings.h"

#include "model/ExperimentDoc.h"
#include "ui/CDC.h"
#include "ui/CWinApp.h"
#include "ui/DialogService.h"

#include <cmath>
#include <cstdio>

namespace {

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

// Direction 0 puts FL1 over FL2 and 1 the reverse. Other values, such as the -1 of a page without
// ratio, give an empty text, which PrintLeftLines does not append to the filter names.
std::string RatioText(const CExperimentDoc& doc, int direction)
{
    const std::string fl1 = doc.filterSettings.GetName(2);
    const std::string fl2 = doc.filterSettings.GetName(3);
    if (direction == 0)
        return "Ratio(" + fl1 + "/" + fl2 + ")";
    if (direction == 1)
        return "Ratio(" + fl2 + "/" + fl1 + ")";
    return "";
}

// The records of the shown channels on the objective, Ph, FL1, FL2 in that order.
std::vector<CRoundImage> ShownRecords(const CRoundPoint& entry, const PrintViewState& view)
{
    // Records are copied, at most one for each shown channel. A point without an entry in the
    // round gives an empty list, which the later steps must accept.
    std::vector<CRoundImage> records;
    const bool shown[3] = {view.ph, view.fl1, view.fl2};
    for (int channel = 1; channel <= 3; ++channel)
        if (shown[channel - 1])
            if (const CRoundImage* record = entry.FindImage(view.objective, channel))
                records.push_back(*record);
    return records;
}

// The page's plane, 1-based, 0 the focus image, and its Z position when it has one record.
void PlacePlane(AcquisitionServices& main, const CExperimentDoc& doc, const PrintViewState& view, bool drawRoi,
                PrintPage& page)
{
    const bool roiWithoutPlane = doc.ratioRequest.zPlane <= 0;
    // Without records focus is -1, so focus + 1 becomes 0 and the page falls back to the focus
    // image.
    const int focus = page.records.empty() ? -1 : page.records.front().condition.zstack_focus;
    int plane = 0;
    // With a focus of 3 and no plane in the ratio request, view.z 4 is the focus plane itself and
    // gives 0, while view.z 2 stays 2. With a plane in the request, view.z 4 stays 4 and view.z 0
    // gives 4.
    if (view.z > 0)
        plane = roiWithoutPlane && view.z == focus + 1 ? 0 : view.z;
    else
        plane = roiWithoutPlane ? 0 : focus + 1;
    // The ROI call counts planes from 0, so the focus image goes in as -1. It draws into the
    // page's own image.
    if (drawRoi) {
        ImageOverlays overlays(main);
        overlays.DrawCurrentRoi(&page.image, &doc, page.point, plane - 1, view.objective - 1);
    }
    // Several records may have different Z positions, so a Z is set for a single record and
    // PrintLeftLines leaves it out otherwise.
    if (page.records.size() == 1) {
        page.hasZ = true;
        page.z = main.GetChannelIndexValue(&page.records.front().condition, nullptr, nullptr, plane);
    }
}

} // namespace

// The view decides what the boxes mean. In the channels view boxes 0 to 2 are Ph, FL1 and FL2 and
// box 3 is the fourth pane; in the points view boxes 0 to 3 are the panes of the first four
// selected points. Box 4 draws the ROI on the pages here and adds the graph page in
// PrintViewerImages.
std::vector<PrintPage> CollectPrintPages(AcquisitionServices& main, const CExperimentDoc& doc,
                                         const PrintViewState& view, const bool boxes[5])
{
    // The selected points and the round's entries of them, copied under the lock.
    std::vector<int> selected;
    std::vector<CRoundPoint> entries;
    {
        auto lists = doc.Lists();
        const bool haveRound = view.round >= 0 && view.round < lists->rounds.GetSize();
        for (int i = 0; i < lists->points.GetSize(); ++i) {
            if (!lists->points[i].selected)
                continue;
            selected.push_back(i);
            // A point the round has no entry for gets an empty one. The two lists thus stay
            // equally long, and one index serves both.
            const bool haveEntry = haveRound && i < lists->rounds[view.round].points.GetSize();
            entries.push_back(haveEntry ? lists->rounds[view.round].points[i] : CRoundPoint());
        }
    }
    std::vector<PrintPage> pages;
    if (selected.empty())
        return pages;
    const bool drawRoi = boxes[4];
    const int direction = view.ratio ? view.direction : -1;
    const auto full = [&] { return static_cast<int>(pages.size()) >= kPrintImagePages; };

    if (view.channelsView) {
        // The channels view shows one point, the first selected; the return above guarantees that
        // there is one.
        const CRoundPoint& entry = entries.front();
        // One page per record of a checked channel; a channel taken more than once in a round
        // would otherwise push pages past the list's four.
        for (int channel = 1; channel <= 3 && !full(); ++channel) {
            if (!boxes[channel - 1])
                continue;
            for (const CRoundImage& record : entry.images) {
                if (full())
                    break;
                if (record.condition.objective != view.objective || record.condition.filter != channel)
                    continue;
                PrintPage page;
                // The picture belongs to the channel, not to the record: a channel taken twice
                // gives two pages with the same picture and different text. Without a pane the
                // image stays empty and the page is still made.
                if (const CxImage* pane = view.panes[channel - 1])
                    page.image = *pane;
                page.point = selected.front();
                page.entry = entry;
                // A single record here lets PlacePlane give the page its Z position.
                page.records = {record};
                PlacePlane(main, doc, view, drawRoi, page);
                pages.push_back(std::move(page));
            }
        }
        if (boxes[3] && !full()) {
            PrintPage page;
            if (const CxImage* pane = view.panes[3]) {
                page.image = *pane;
                // The colour bar explains ratio colours, so it is left out when a channel is shown
                // together with the ratio.
                const bool ratioAlone = view.ratio && !view.ph && !view.fl1 && !view.fl2;
                CxImage withBar;
                if (ratioAlone && g_settings->RATIO_COLOR_BAR == 1 &&
                    main.AppendColorBar(page.image, &withBar, RGB(255, 255, 255)))
                    page.image = withBar;
            }
            page.point = selected.front();
            page.entry = entry;
            page.records = ShownRecords(entry, view);
            page.direction = direction;
            PlacePlane(main, doc, view, drawRoi, page);
            pages.push_back(std::move(page));
        }
        return pages;
    }

    // Panes follow the order of the selected points, not their numbers: with points 2, 5 and 9
    // selected, pane 1 is point 5. Box 3 then gives no page, since there is no fourth point.
    for (int pane = 0; pane < 4 && pane < static_cast<int>(selected.size()); ++pane) {
        if (!boxes[pane])
            continue;
        PrintPage page;
        if (const CxImage* image = view.panes[pane])
            page.image = *image;
        page.point = selected[static_cast<std::size_t>(pane)];
        page.entry = entries[static_cast<std::size_t>(pane)];
        page.records = ShownRecords(page.entry, view);
        page.direction = direction;
        PlacePlane(main, doc, view, drawRoi, page);
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<std::string> PrintLeftLines(const CExperimentDoc& doc, const PrintPage& page)
{
    const auto settings = g_settings.Snapshot();
    std::vector<std::string> lines;
    char text[256];
    // The size limit cuts a very long point name instead of letting it run over the buffer.
    std::snprintf(text, sizeof text, "Point %s : X=%.2lfum, Y=%.2lfum", doc.GetPointName(page.point, true).c_str(),
                  PulsesToMicronsXY(page.entry.pointX), PulsesToMicronsXY(page.entry.pointY));
    std::string position = text;
    if (page.hasZ) {
        std::snprintf(text, sizeof text, ", Z=%.2lfum", PulsesToMicronsZ(page.z));
        position += text;
    }
    lines.push_back(position);
    lines.push_back("");

    const std::string ratio = RatioText(doc, page.direction);
    // The lines further down read the first record, so a page without records has to end here,
    // with the ratio alone as its filter text.
    if (page.records.empty()) {
        lines.push_back(settings->TITLE_FILTER + " : " + ratio);
        return lines;
    }
    std::vector<std::string> names, lights, exposures, gains;
    bool sameResolution = true;
    for (const CRoundImage& record : page.records) {
        names.push_back(doc.filterSettings.GetName(record.condition.filter));
        lights.push_back(record.condition.GetLightText());
        exposures.push_back(record.condition.GetExposureText());
        std::snprintf(text, sizeof text, "%.2lf", record.condition.detailedgain);
        gains.push_back(text);
        // Each record is compared with the first. If one differs, the last line gives the image
        // size name in place of the resolution name.
        sameResolution = sameResolution && record.condition.resolution == page.records.front().condition.resolution;
    }
    std::string filter = settings->TITLE_FILTER + " : " + Join(names);
    if (!ratio.empty())
        filter += ", " + ratio;
    const CObCondition& first = page.records.front().condition;
    lines.push_back(filter);
    // The first record can speak for all, because CollectPrintPages takes records of one objective
    // for a page.
    lines.push_back(settings->TITLE_OBJECTIVE + " : " + GetObjectiveName(first.objective, doc.nosepieceType));
    lines.push_back(settings->TITLE_LIGHT + " : " + Join(lights));
    lines.push_back(settings->TITLE_EXP + " : " + Join(exposures));
    lines.push_back(settings->TITLE_GAIN + " : " + Join(gains));
    lines.push_back(settings->TITLE_RESOLUTION + " : " +
                    (sameResolution ? GetResolutionName(first.resolution) : GetImageSizeName(first.resolution)));
    return lines;
}

// Round and point are 0-based. An index outside the lists is accepted: the elapsed time then stays
// 0, and the quadrant line is left out.
std::vector<std::string> PrintRightLines(const CExperimentDoc& doc, int round, int point)
{
    const auto settings = g_settings.Snapshot();
    std::vector<std::string> lines;
    if (!doc.info.experiment.empty())
        lines.push_back(settings->TITLE_SAMPLE + " : " + doc.info.experiment);
    if (!doc.info.cell.empty())
        lines.push_back(settings->TITLE_CELL + " : " + doc.info.cell);
    if (!doc.info.experimenter.empty())
        lines.push_back(settings->TITLE_USER + " : " + doc.info.experimenter);
    int count = 0;
    std::int32_t elapsed = 0;
    bool registered = false;
    int x = 0, y = 0;
    {
        // The values are copied in this block so that the lists are no longer held while the text
        // is put together.
        auto lists = doc.Lists();
        count = lists->rounds.GetSize();
        if (round >= 0 && round < count)
            elapsed = lists->rounds[round].roundStartTime;
        if (point >= 0 && point < lists->points.GetSize()) {
            registered = true;
            x = lists->points[point].pointX;
            y = lists->points[point].pointY;
        }
    }
    const CDividedDish& dish = doc.dividedDish;
    // The quadrant is found from the point's position relative to the dish centre, so it needs a
    // point that is in the list as well as a divided dish.
    if (doc.dishType == 0 && dish.enabled && registered)
        lines.push_back(settings->TITLE_DIMENSION + " : " +
                        dish.GetQuadrantName(DishQuadrant(x, y, dish.pointX, dish.pointY)));
    // The blank line separates two groups, so it is left out when the first group is empty.
    if (!lines.empty())
        lines.push_back("");
    lines.push_back(settings->TITLE_ROUND + " : " + std::to_string(round + 1) + " / " + std::to_string(count));
    // The round's start is stored relative to the start of the time lapse, so the date is the sum
    // of both and the time line shows the difference alone.
    lines.push_back(settings->TITLE_DATE + " : " + FormatDateTime(doc.timeTimelapseStart + elapsed, true));
    lines.push_back(settings->TITLE_TIME + " : " + FormatElapsedTime(elapsed, true, true));
    return lines;
}

namespace {

// The choice dialog's view of the viewer.
class ViewerChoice : public PrintChannelViewer {
public:
    explicit ViewerChoice(CImageViewerDlg* viewer) : m_viewer(viewer) { }
    // Without a viewer the dialog is told that points are shown and, below, that no pane has an
    // image.
    int GetPrintViewMode() override { return m_viewer && m_viewer->m_viewMode == 1 ? kViewChannels : kViewPoints; }
    bool HasValidPaneImage(int pane) override
    {
        // The dialog counts panes from 1, the viewer from 0.
        const CxImage* image = m_viewer ? m_viewer->GetPaneImage(pane - 1) : nullptr;
        return image && image->IsValid();
    }

private:
    CImageViewerDlg* m_viewer;
};

// Any direction but 1 is shown here as FL1 over FL2, so the ratio entry has a text even when no
// ratio is displayed.
std::vector<PrintLegendEntry> LegendOf(const CExperimentDoc& doc, int direction)
{
    const CFilterSettings& filters = doc.filterSettings;
    return {
        {filters.GetName(2), PrintLegendColor(filters.GetSlotChannel(2))},
        {filters.GetName(3), PrintLegendColor(filters.GetSlotChannel(3))},
        {RatioText(doc, direction == 1 ? 1 : 0), PrintLegendColor(filters.GetSlotChannel(0))},
    };
}

} // namespace

// Returns 0 once the job has been sent and 1 when there is nothing to print, a dialog is cancelled
// or the printer context cannot be made.
int PrintViewerImages(AcquisitionServices& main, CWnd* owner, int mode, const std::string& faceName)
{
    CExperimentDoc* doc = mode == kModeAcquired ? main.GetAcquiredDocument() : main.GetInProcessDocument();
    if (!doc)
        return 1;
    {
        // The block ends before the dialogs open, otherwise the lists would stay held for as long
        // as the user takes to answer.
        auto lists = doc->Lists();
        bool anySelected = false;
        for (const CPointInfo& point : lists->points)
            anySelected = anySelected || point.selected;
        if (lists->rounds.GetSize() == 0 || !anySelected)
            return 1;
    }
    CImageViewerDlg* viewer = main.GetImageViewer();
    if (viewer) {
        viewer->AbortCalculation();
        viewer->TogglePlayback(TRUE);
    }

    // The dialog keeps a pointer to this object, so it must live until DoModal has returned.
    ViewerChoice choiceViewer(viewer);
    PrintChannelDlg choice(owner);
    choice.m_pDocument = doc;
    choice.m_pViewer = &choiceViewer;
    if (choice.DoModal() != IDOK)
        return 1;
    bool boxes[5];
    int total = 0;
    for (int i = 0; i < 5; ++i) {
        boxes[i] = choice.m_nFlags[i] != 0;
        total += boxes[i] ? 1 : 0;
    }
    // With no box checked the printer dialog is not shown at all.
    if (total == 0)
        return 1;

    ui::PrintChoice printer;
    if (!ui::Dialogs()->PrintDialog(owner ? owner->GetSafeHwnd() : nullptr, printer))
        return 1;

    // Filled after both dialogs, so it describes the viewer as it is once they are closed. The
    // panes are pointers to the viewer's own images, not copies; without a viewer the defaults
    // stay.
    PrintViewState view;
    if (viewer) {
        view.channelsView = viewer->m_viewMode == 1;
        view.round = viewer->m_currentRound;
        view.objective = viewer->GetCurrentObjective();
        view.z = viewer->GetZIndex();
        int ph = 0, fl1 = 0, fl2 = 0, ratio = 0;
        viewer->GetChannelFlags(ph, fl1, fl2, ratio, view.direction);
        view.ph = ph != 0;
        view.fl1 = fl1 != 0;
        view.fl2 = fl2 != 0;
        view.ratio = ratio != 0;
        for (int pane = 0; pane < 4; ++pane)
            view.panes[pane] = viewer->GetPaneImage(pane);
    }
    // All pages are built before printing starts, and from then on the pane pointers are no longer
    // needed.
    std::vector<PrintPage> pages = CollectPrintPages(main, *doc, view, boxes);

    CWaitCursor wait;
    CDC dc;
    // An empty printer name or output file is passed as null, not as an empty string.
    if (!dc.CreatePrinterDC(printer.printerName.empty() ? nullptr : printer.printerName.c_str(),
                            printer.outputFile.empty() ? nullptr : printer.outputFile.c_str()))
        return 1;
    // Device errors are not reported: the pages go out as far as the device takes them.
    dc.StartDoc("");
    int number = 0;
    for (PrintPage& page : pages) {
        ++number;
        dc.StartPage();
        LayoutPrintPage(dc, page.image, PrintLeftLines(*doc, page), PrintRightLines(*doc, view.round, page.point),
                        std::to_string(number) + " / " + std::to_string(total), faceName.c_str());
        // Each picture is released as soon as its page is laid out, so the memory held shrinks as
        // the job goes on.
        page.image.Destroy();
        dc.EndPage();
    }
    if (boxes[4]) {
        // The graph takes nine tenths of the printable width and a quarter of that in height: 4800
        // dots give 4320 by 1080.
        const int width = static_cast<int>(std::lround(dc.GetDeviceCaps(HORZRES) * 0.9));
        const int height = width / 4;
        CxImage graph;
        if (viewer)
            viewer->RenderTimeGraph(&graph, width, height);
        dc.StartPage();
        LayoutPrintPage(dc, graph, {}, {}, std::to_string(total) + " / " + std::to_string(total), faceName.c_str());
        // Drawn after the layout and with the same width and height as the graph, so a change to
        // the graph's size must reach both calls.
        DrawPrintLegend(dc, width, height, LegendOf(*doc, view.direction));
        dc.EndPage();
    }
    dc.EndDoc();
    return 0;
}
