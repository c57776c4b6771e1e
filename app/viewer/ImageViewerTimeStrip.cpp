// The viewer's side of the time strip: the time cursor, the A-B markers, the mark strips with their
// tables, the stimulation toggle and the clicks on mark icons.
#include "ImageViewerDlg.h"

#include "AcquisitionServices.h"
#include "Settings.h"
#include "ViewerDialogs.h"
#include "res/ViewerResourceIds.h"

#include "model/ExperimentDoc.h"

using namespace viewer_strip;

namespace {

// Shows the current round, the A-B range and the mark icons on strips along the time slider, and
// edits the marks behind the icons. The icons are drawn from m_markTables: an edit of a mark
// changes the tables first, then StoreMarks writes them to the document and rebuilds tables and
// icons from it. Toggling a stimulation hands the document straight to the tables instead. A right
// click leaves its target in m_menuMark or m_menuStimulation, where the menu's command picks it up
// later.
constexpr UINT kMarkMenu = 134;

bool InProcess(const AcquisitionServices* main) { return main && main->GetMode() == kModeInProcess; }

constexpr int kMarkEdit = 32780;
constexpr int kMarkDelete = 32781;
constexpr int kKeySpace = 32774; // .. 32778 "&None"

// The comment of the mark menu's target in the viewer's tables.
class MarkComment : public MarkCommentTarget {
public:
    // Keeps the tables by reference and looks the entry up on every call, so an index that no
    // longer fits is noticed instead of leaving a stale pointer.
    MarkComment(CMarkTables& tables, int mark, int stimulation)
        : m_tables(tables), m_mark(mark), m_stimulation(stimulation)
    { }
    std::string GetSelectedComment() override
    {
        std::string* comment = Target();
        return comment ? *comment : std::string();
    }
    void SetSelectedComment(const std::string& text) override
    {
        if (std::string* comment = Target())
            *comment = text;
    }

private:
    std::string* Target()
    {
        // A valid mark index wins over the stimulation. If neither fits, the result is null:
        // reading then gives an empty comment and writing does nothing.
        if (m_mark >= 0 && m_mark < static_cast<int>(m_tables.marks.size()))
            return &m_tables.marks[static_cast<std::size_t>(m_mark)].comment;
        if (m_stimulation >= 0 && m_stimulation < static_cast<int>(m_tables.stimulations.size()))
            return &m_tables.stimulations[static_cast<std::size_t>(m_stimulation)].comment;
        return nullptr;
    }
    CMarkTables& m_tables;
    int m_mark;
    int m_stimulation;
};

} // namespace

void CImageViewerDlg::RebuildTimeCursor()
{
    CWnd* strip = m_hWnd ? GetDlgItem(IDC_TIME_CURSOR_STRIP) : nullptr;
    if (!strip)
        return;
    strip->SetWindowPos(nullptr, 0, 0, 425, 13, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_timeCursor) {
        // The old cursor goes before the new one is made, so if Create fails below no cursor is
        // shown.
        m_timeCursor->DestroyWindow();
        m_timeCursor.reset();
        strip->Invalidate();
    }
    auto cursor = std::make_unique<CTimeCursorWnd>();
    if (!cursor->Create(CRect(0, 0, 425, 15), strip, IDC_TIME_CURSOR_STRIP))
        return;
    // Seconds from the start of the first round to the start of the current one. It stays 0 for
    // round 0, without a document, or when the round is not in the list yet.
    long long elapsed = 0;
    const int n = m_roundCount;
    if (m_pDocument && n > 0 && m_currentRound > 0) {
        auto lists = m_pDocument->Lists();
        // The first operand is widened, so the subtraction is done in 64 bits.
        if (m_currentRound < lists->rounds.GetSize() && lists->rounds.GetSize() > 0)
            elapsed =
                static_cast<long long>(lists->rounds[m_currentRound].roundStartTime) - lists->rounds[0].roundStartTime;
    }
    cursor->m_sliderPos = m_currentRound;
    cursor->m_elapsedSeconds = elapsed;
    // There is one step fewer than there are rounds: 4 rounds give 411 / 3 = 137 pixels each. A
    // single round has no step, and the test avoids dividing by zero.
    cursor->m_pixelsPerRound = n > 1 ? 411.0 / (n - 1) : 0.0;
    cursor->m_stripWidth = kStripWidth;
    cursor->LoadCursorBitmap(kCursorBitmap);
    cursor->Invalidate();
    m_timeCursor = std::move(cursor);
}

void CImageViewerDlg::DestroyRangeMarkers()
{
    for (int k = 0; k < 2; ++k) {
        if (!m_rangeMarkers[k])
            continue;
        // The parent is fetched first, because a destroyed window can no longer name it; the strip
        // then needs repainting where the marker was.
        CWnd* strip = m_rangeMarkers[k]->GetParent();
        m_rangeMarkers[k]->DestroyWindow();
        m_rangeMarkers[k].reset();
        if (strip)
            strip->Invalidate();
    }
}

void CImageViewerDlg::ShowRangeMarkers(bool closed, int a, int b)
{
    // Repeated calls therefore replace the markers, and an early return below leaves none on show.
    DestroyRangeMarkers();
    CWnd* upper = m_hWnd ? GetDlgItem(IDC_AB_STRIP_A) : nullptr;
    CWnd* lower = m_hWnd ? GetDlgItem(IDC_AB_STRIP_B) : nullptr;
    if (!upper || !lower)
        return;
    upper->SetWindowPos(nullptr, 0, 0, 422, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    lower->SetWindowPos(nullptr, 0, 0, 452, 15, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Hundredths of a pixel per round, so integer arithmetic keeps two decimals. With 12 rounds f
    // is 3700, and a at round 3 starts at 3700 * 3 / 100 + 2 = 113.
    const int f = m_roundCount > 1 ? 40700 / (m_roundCount - 1) : 0;
    const int xa = f * a / 100 + 2;
    // A closed range reaches to B: with f 3700, a 3 and b 5 the bar runs from 113 to 195. With
    // only A set it is a stub 8 pixels wide, from 113 to 121.
    const CRect bar = closed ? CRect(xa, 0, f * b / 100 + 10, 20) : CRect(xa, 0, xa + 8, 20);
    const CRect letters = closed ? CRect(xa, 0, f * b / 100 + 40, 20) : CRect(xa, 0, f * b / 100 + 10, 20);
    struct Spec {
        CWnd* strip;
        CRect rect;
        UINT id;
        int kind;
    };
    const Spec specs[2] = {{upper, bar, IDC_AB_STRIP_A, 0}, {lower, letters, IDC_AB_STRIP_B, 1}};
    for (int k = 0; k < 2; ++k) {
        auto marker = std::make_unique<CRangeMarkerWnd>();
        marker->m_kind = specs[k].kind;
        marker->m_suppressB = !closed;
        if (!marker->Create(specs[k].rect, specs[k].strip, specs[k].id))
            continue; // the loop runs without it
        if (specs[k].kind == 0)
            marker->LoadBar(kRangeBarBitmap);
        marker->Invalidate();
        m_rangeMarkers[k] = std::move(marker);
    }
}

void CImageViewerDlg::RebuildMarkIcons()
{
    if (!m_hWnd)
        return;
    const int stripIds[2] = {IDC_MARK_STRIP_UPPER, IDC_MARK_STRIP_LOWER};
    for (int k = 0; k < 2; ++k) {
        // Strips are made once and kept; later calls only refresh them. One that could not be made
        // is tried again on the next call.
        if (m_markStrips[k])
            continue;
        CWnd* host = GetDlgItem(stripIds[k]);
        if (!host)
            continue;
        CRect area;
        host->GetClientRect(area);
        auto strip = std::make_unique<CMarkStripWnd>();
        // The strip reads the viewer's own tables through this pointer, so a rebuild of the tables
        // needs no more than a refresh of the strips.
        strip->m_pTables = &m_markTables;
        if (strip->Create(area, host, IDC_MARK_STRIP_UPPER, k == 0))
            m_markStrips[k] = std::move(strip);
    }
    if (m_pDocument)
        m_markTables.Rebuild(*m_pDocument, InProcess(m_pMain));
    else
        m_markTables.Clear();
    for (auto& strip : m_markStrips)
        if (strip)
            strip->Refresh();
}

void CImageViewerDlg::ToggleStimulationMark()
{
    if (!m_pDocument || m_roundCount <= 0)
        return;
    // Moves the focus to the slider, so that following keys go there and not to the button.
    if (CWnd* slider = GetDlgItem(IDC_TIME_SLIDER))
        slider->SetFocus();
    // False means the tables did not change, so the strips need no repainting.
    if (!m_markTables.ToggleStimulation(*m_pDocument, InProcess(m_pMain), m_currentRound))
        return;
    for (auto& strip : m_markStrips)
        if (strip)
            strip->Refresh();
}

// Returns true for every click on a strip, even beside the icons, and false only when the message
// belongs to another window.
bool CImageViewerDlg::OnMarkStripClick(const MSG& msg)
{
    for (int k = 0; k < 2; ++k) {
        CMarkStripWnd* strip = m_markStrips[k].get();
        if (!strip || msg.hwnd != strip->m_hWnd)
            continue;
        const CPoint at(msg.lParam);
        CRect client;
        strip->GetClientRect(client);
        if (!client.PtInRect(at))
            return true;
        int round = -1;
        // The upper strip, k 0, also carries stimulations; they are tried only where no mark is
        // hit.
        const int mark = m_markTables.MarkAt(at.x, k == 0);
        if (mark >= 0) {
            round = m_markTables.marks[static_cast<std::size_t>(mark)].round;
        } else if (k == 0) {
            const int stimulation = m_markTables.StimulationAt(at.x);
            if (stimulation >= 0)
                round = m_markTables.stimulations[static_cast<std::size_t>(stimulation)].round;
        }
        if (round >= 0)
            m_playback->GotoMark(round);
        return true;
    }
    return false;
}

bool CImageViewerDlg::OnMarkStripRightClick(const MSG& msg)
{
    for (int k = 0; k < 2; ++k) {
        CMarkStripWnd* strip = m_markStrips[k].get();
        if (!strip || msg.hwnd != strip->m_hWnd)
            continue;
        const CPoint at(msg.lParam);
        const int stimulation = k == 0 ? m_markTables.StimulationAt(at.x) : -1;
        // The order is the reverse of the left click: on the upper strip a stimulation wins over a
        // mark at the same place.
        const int mark = stimulation >= 0 ? -1 : m_markTables.MarkAt(at.x, k == 0);
        if (stimulation < 0 && mark < 0)
            return true;
        // Both are set each time and one of them is always -1, so a target from an earlier menu
        // cannot be taken for the current one.
        m_menuStimulation = stimulation;
        m_menuMark = mark;
        CMenu menu;
        if (!menu.LoadMenu(kMarkMenu))
            return true;
        CPoint screen = at;
        strip->ClientToScreen(&screen);
        if (CMenu* popup = menu.GetSubMenu(0))
            popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
        return true;
    }
    return false;
}

void CImageViewerDlg::StoreMarks()
{
    if (!m_pDocument)
        return;
    {
        // The scope ends before RebuildMarkIcons, which goes back to the document by itself.
        auto lists = m_pDocument->Lists();
        m_markTables.Store(*lists);
    }
    RebuildMarkIcons();
}

void CImageViewerDlg::OnMarkRegister()
{
    auto* slider = static_cast<CSliderCtrl*>(m_hWnd ? GetDlgItem(IDC_TIME_SLIDER) : nullptr);
    if (slider)
        slider->SetFocus();
    if (!m_pDocument || m_roundCount <= 0)
        return;
    // The mark goes where the slider stands, which may differ from the current round; ToggleMark
    // is given both.
    const int position = slider ? slider->GetPos() : m_currentRound;
    if (!m_markTables.ToggleMark(position, m_currentRound, RoundX(position, m_roundCount)))
        return;
    StoreMarks();
}

void CImageViewerDlg::OnEditMark()
{
    if (!m_pDialogs)
        return;
    // The dialog edits the entry in the tables through this adapter; StoreMarks then carries the
    // text to the document.
    MarkComment comment(m_markTables, m_menuMark, m_menuStimulation);
    m_pDialogs->RunMarkComment(this, comment);
    StoreMarks();
}

void CImageViewerDlg::OnDeleteMark()
{
    // Same precedence as in MarkComment: a valid mark index first, then the stimulation. If
    // neither fits, nothing is stored.
    if (m_menuMark >= 0 && m_menuMark < static_cast<int>(m_markTables.marks.size()))
        m_markTables.marks.erase(m_markTables.marks.begin() + m_menuMark);
    else if (m_menuStimulation >= 0 && m_menuStimulation < static_cast<int>(m_markTables.stimulations.size()))
        m_markTables.stimulations.erase(m_markTables.stimulations.begin() + m_menuStimulation);
    else
        return;
    // The indexes named entries that moved.
    m_menuMark = m_menuStimulation = -1;
    StoreMarks();
}

// True tells OnCommand that the id is dealt with; false lets it try the next handler.
bool CImageViewerDlg::OnMarkCommand(int id)
{
    switch (id) {
    case IDC_MARK_REGISTER: OnMarkRegister(); return true;
    case kMarkEdit: OnEditMark(); return true;
    case kMarkDelete: OnDeleteMark(); return true;
    default: break;
    }
    if (id >= kKeySpace && id <= kKeySpace + 4) {
        // The five key commands have consecutive ids, so the offset is the stored setting: 32774
        // stores 0 and 32778 stores 4.
        g_settings.Change([key = id - kKeySpace](AppSettings& s) { s.KEY_STIMULATE = key; });
        return true;
    }
    return false;
}
