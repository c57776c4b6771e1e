/*
 * Shows the document's captured stills as a single row of thumbnails and lets the user mark, save,
 * merge, enlarge and delete them. The document's captureImages array holds the data; the list's
 * columns and the image list follow it, so index n has to mean the same still in all three.
 * AppendStill and DeleteImageAt keep them in step, and RebuildThumbnails makes the display anew.
 * What Lists() returns is held for short blocks, and stills are copied out before slow or modal
 * work. After a change of marks, UpdateButtons and UpdateMergeButton bring the buttons and an open
 * gallery into line.
 */
#include "CaptureStripDlg.h"

#include "AppMessages.h"
#include "AnnotationFont.h"
#include "CaptureStripRules.h"
#include "CapturedImageSave.h"
#include "Settings.h"
#include "CapturedImagePopup.h"
#include "GalleryDlg.h"
#include "LogFile.h"
#include "ThumbnailFileDialog.h"
#include "WaitUtil.h"

#include "imageops/ImageOps.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"
#include "ui/DialogService.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr DWORD kHideReadOnly = 0x4; // OFN_HIDEREADONLY

struct ButtonPlace {
    int id;
    int y;
    UINT normal, pressed, hover, disabled;
    const char* tip;
};
// OnInitDialog pairs these rows by index with its own array of buttons, so both must keep the same
// order. The buttons stand 46 pixels apart, and the hover picture is the normal one.
constexpr ButtonPlace kButtons[] = {
    {IDC_STRIP_SAVE, 0, IDB_STRIP_SAVE, IDB_STRIP_SAVE_PRESSED, IDB_STRIP_SAVE, IDB_STRIP_SAVE_DISABLED, "save"},
    {IDC_STRIP_MERGE, 46, IDB_STRIP_MERGE, IDB_STRIP_MERGE_PRESSED, IDB_STRIP_MERGE, IDB_STRIP_MERGE_DISABLED, "merge"},
    {IDC_STRIP_GALLERY, 92, IDB_STRIP_GALLERY, IDB_STRIP_GALLERY_PRESSED, IDB_STRIP_GALLERY, IDB_STRIP_GALLERY_DISABLED,
     "gallery"},
    {IDC_STRIP_TRASHBOX, 138, IDB_STRIP_TRASH, IDB_STRIP_TRASH_PRESSED, IDB_STRIP_TRASH, IDB_STRIP_TRASH_DISABLED,
     "delete"},
};

// The magnifier in a thumbnail's bottom-right corner, and the label band along its bottom.
bool OnMagnifier(int x, int y) { return x >= 118 && x <= 140 && y >= 118 && y <= 140; }
// The band overlaps the magnifier, so callers must test OnMagnifier first: (130, 130) lies in both
// and counts as the magnifier, while (60, 130) is on the band alone.
bool OnLabelBand(int y) { return y >= 126; }

} // namespace

BEGIN_MESSAGE_MAP(CCaptureStripDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_WM_CONTEXTMENU()
ON_BN_CLICKED(IDC_STRIP_SAVE, OnSave)
ON_BN_CLICKED(IDC_STRIP_MERGE, OnMerge)
ON_BN_CLICKED(IDC_STRIP_GALLERY, OnGalleryButton)
ON_BN_CLICKED(IDC_STRIP_TRASHBOX, OnTrashBoxButton)
ON_COMMAND_RANGE(ID_THUMB_SAVE_THIS, ID_THUMB_DELETE_SELECTED, OnThumbnailCommand)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCaptureStripDlg::CCaptureStripDlg(CWnd* parent) : CBaseDialog(IDD_CAPTURE_STRIP, parent), m_white(kWhite) { }

CCaptureStripDlg::~CCaptureStripDlg() = default;

BOOL CCaptureStripDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_STRIP_LIST, this);
    m_images.Create(kThumbnailSize, kThumbnailSize, ILC_COLOR32, 0, 1);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    // The list has one item for good; each still is a column of item 0.
    m_list.SetItemCount(1);
    m_list.LoadBitmap(IDB_STRIP_MAGNIFIER);
    m_list.MoveWindow(7, 0, 756, 174);
    CHoverButton* buttons[] = {&m_save, &m_merge, &m_gallery, &m_trash};
    for (int i = 0; i < 4; ++i) {
        const ButtonPlace& b = kButtons[i];
        buttons[i]->SubclassDlgItem(b.id, this);
        buttons[i]->LoadBitmaps(b.normal, b.pressed, b.hover, b.disabled);
        buttons[i]->SetToolTipText(b.tip);
        buttons[i]->SetBackgroundColor(kWhite);
        CRect r;
        buttons[i]->GetWindowRect(&r);
        buttons[i]->MoveWindow(770, b.y, r.Width(), r.Height());
    }
    // Records already in the document (a strip made again) get their thumbnails.
    if (m_pDocument) {
        // The stills are copied out first so that the lists are not held while the thumbnails are
        // made.
        std::vector<CCaptureImage> stills;
        {
            auto lists = m_pDocument->Lists();
            for (int i = 0; i < lists->captureImages.GetSize(); ++i)
                stills.push_back(lists->captureImages[i]);
        }
        for (const CCaptureImage& still : stills)
            AppendThumbnail(still, true);
    }
    UpdateButtons();
    UpdateMergeButton();
    return TRUE;
}

BOOL CCaptureStripDlg::PreTranslateMessage(MSG* msg)
{
    // The dialog's default handling would turn Enter and Escape into OK and Cancel and close the
    // strip.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_LBUTTONDOWN && msg->hwnd == m_list.m_hWnd)
        ::SetFocus(msg->hwnd);
    return CBaseDialog::PreTranslateMessage(msg);
}

void CCaptureStripDlg::OnShowPanel() { RebuildThumbnails(); }

int CCaptureStripDlg::GetImageCount()
{
    if (!m_pDocument)
        return 0;
    auto lists = m_pDocument->Lists();
    return lists->captureImages.GetSize();
}

int CCaptureStripDlg::ColumnCount() { return m_columns; }

// Adds at the right end and counts by hand: m_columns is both the number of columns and the index
// of the next one. AppendThumbnail must add an image-list entry to match.
void CCaptureStripDlg::InsertThumbnailColumn()
{
    m_list.InsertColumn(m_columns, "", LVCFMT_CENTER, kStripColumnWidth);
    ++m_columns;
}

void CCaptureStripDlg::DeleteThumbnailColumn(int index)
{
    if (index < 0 || index >= m_columns)
        return;
    m_list.DeleteColumn(index);
    --m_columns;
}

bool CCaptureStripDlg::MakeThumbnailBitmap(const CxImage& thumbnail, CBitmap& bitmap)
{
    const int w = static_cast<int>(thumbnail.GetWidth());
    const int h = static_cast<int>(thumbnail.GetHeight());
    // The copy below reads three bytes a pixel, so any other depth is refused; AppendThumbnail
    // then uses its black picture.
    if (!thumbnail.IsValid() || thumbnail.GetBpp() != 24)
        return false;
    // Top-down rows of blue, green, red and a spare byte.
    std::vector<BYTE> bits(static_cast<std::size_t>(w) * h * 4);
    // CxImage keeps its bottom row first while CreateBitmap wants the top row first. With a height
    // of 100, y = 0 reads row 99.
    for (int y = 0; y < h; ++y) {
        const BYTE* src = thumbnail.GetBits(static_cast<DWORD>(h - 1 - y));
        BYTE* dst = bits.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            dst[4 * x] = src[3 * x];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x + 2];
            dst[4 * x + 3] = 0xFF;
        }
    }
    return bitmap.CreateBitmap(w, h, 1, 32, bits.data()) != FALSE;
}

void CCaptureStripDlg::RunPopup(CImagePopupDlg& popup) { popup.DoModal(); }

void CCaptureStripDlg::AppendThumbnail(const CCaptureImage& still, bool labels)
{
    InsertThumbnailColumn();
    CxImage thumbnail;
    const LOGFONT font = GetAnnotationFont();
    CBitmap bitmap;
    bool made = MakeThumbnail(still, labels, &font, thumbnail) && MakeThumbnailBitmap(thumbnail, bitmap);
    if (!made) {
        // A black stand-in keeps image-list entry n with column n and record n.
        g_appLog.Write("CaptureStrip", "The thumbnail of a captured image could not be made.", 1);
        // Frees whatever the failed attempt may have left, because the object can hold only one
        // bitmap handle.
        bitmap.DeleteObject();
        std::vector<BYTE> black(static_cast<std::size_t>(kThumbnailSize) * kThumbnailSize * 4, 0);
        made = bitmap.CreateBitmap(kThumbnailSize, kThumbnailSize, 1, 32, black.data()) != FALSE;
    }
    // The image list takes a copy of the pixels, so the local bitmap may go when the method ends.
    if (made)
        m_images.Add(&bitmap, static_cast<CBitmap*>(nullptr));
}

// Puts the record into the document first and then shows it, so the new column finds its record
// when it is painted. The document must be set; both callers in this class test for it.
void CCaptureStripDlg::AppendStill(CCaptureImage still)
{
    // The original is moved into the array, so the thumbnail is made from this copy, after the
    // lists have been let go.
    const CCaptureImage copy = still;
    {
        auto lists = m_pDocument->Lists();
        lists->captureImages.Add(std::move(still));
    }
    AppendThumbnail(copy, true);
    ScrollToEnd();
}

void CCaptureStripDlg::ScrollToEnd()
{
    // The width of all columns is at least the distance still left to the right end, wherever the
    // strip stands now.
    if (m_list.GetSafeHwnd())
        m_list.Scroll(CSize(ColumnCount() * kStripColumnWidth, 0));
}

// Makes a still from a live frame: checks the buffer, asks the host for stage position, well,
// condition and palette, and then stores the samples as 16-bit grey. A missing document, null
// pixels or a byte count that does not fit the size is logged and adds nothing.
void CCaptureStripDlg::AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes)
{
    if (!m_pDocument || !pixels || !IsWholeFrame(width, height, bytes)) {
        g_appLog.Write("CaptureStrip",
                       "A captured frame of " + std::to_string(bytes) + " bytes does not hold " +
                           std::to_string(width) + " x " + std::to_string(height) + " pixels: not added.",
                       1);
        return;
    }
    CCaptureImage still;
    if (m_pHost) {
        m_pHost->GetCapturePlace(still.stageX, still.stageY, still.stageZ, still.well);
        still.condition = m_pHost->GetLiveCondition();
    }
    // A plain grey ramp, entry i being (i, i, i), serves when there is no host; otherwise the host
    // gets the table to fill in its own.
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    if (m_pHost)
        m_pHost->GetLivePalette(palette);
    still.SetFrame(width, height, kStillGrey16, reinterpret_cast<const BYTE*>(pixels), palette);
    AppendStill(std::move(still));
    UpdateButtons();
}

bool CCaptureStripDlg::AnySelected()
{
    if (!m_pDocument)
        return false;
    auto lists = m_pDocument->Lists();
    for (int i = 0; i < lists->captureImages.GetSize(); ++i)
        if (lists->captureImages[i].selected)
            return true;
    return false;
}

// Save and delete need at least one marked still, the gallery just needs a still. An open gallery
// is refreshed too. Before OnInitDialog has attached the buttons the call does nothing.
void CCaptureStripDlg::UpdateButtons()
{
    if (!m_save.GetSafeHwnd())
        return;
    const BOOL selected = AnySelected() ? TRUE : FALSE;
    m_save.EnableWindow(selected);
    m_trash.EnableWindow(selected);
    m_gallery.EnableWindow(GetImageCount() > 0);
    if (m_pGallery)
        m_pGallery->Refresh();
}

// IsMergeAllowed judges the whole array, so this has to run after any change of marks or records.
// The gallery's own merge button gets the same answer.
void CCaptureStripDlg::UpdateMergeButton()
{
    if (!m_merge.GetSafeHwnd() || !m_pDocument)
        return;
    bool allowed = false;
    {
        auto lists = m_pDocument->Lists();
        allowed = IsMergeAllowed(lists->captureImages);
    }
    m_merge.EnableWindow(allowed ? TRUE : FALSE);
    if (m_pGallery)
        m_pGallery->EnableMerge(allowed ? TRUE : FALSE);
}

void CCaptureStripDlg::RefreshViews()
{
    if (m_list.GetSafeHwnd())
        m_list.Invalidate();
    if (m_pGallery)
        m_pGallery->Refresh();
}

void CCaptureStripDlg::RepaintCell(int index)
{
    if (m_list.GetSafeHwnd())
        m_list.RedrawCellImages(0, 0, index, FALSE);
}

// Changes the record and nothing on screen: callers repaint the cell and update the buttons
// themselves. An index out of range is ignored, but the document must be set.
void CCaptureStripDlg::SetMark(int index, BYTE mark)
{
    auto lists = m_pDocument->Lists();
    if (index >= 0 && index < lists->captureImages.GetSize())
        lists->captureImages[index].selected = mark;
}

void CCaptureStripDlg::SelectAll()
{
    if (!m_pDocument)
        return;
    {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            lists->captureImages[i].selected = 1;
    }
    RefreshViews();
    UpdateButtons();
    UpdateMergeButton();
}

void CCaptureStripDlg::DeselectAll()
{
    if (!m_pDocument)
        return;
    {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            lists->captureImages[i].selected = 0;
    }
    RefreshViews();
    UpdateButtons();
    UpdateMergeButton();
}

// Asks nothing and does nothing when no still is marked, which covers a missing document. The
// question is put here alone; OnTrashBox deletes without one.
void CCaptureStripDlg::DeleteSelected(BOOL ask)
{
    if (!AnySelected())
        return;
    if (ask && MessageBox("Delete captured image?", nullptr, MB_YESNO) != IDYES)
        return;
    OnTrashBox();
}

// Takes the same index out of the array, the columns and the image list, so that what follows
// moves down by one in all three: after deleting 2 of 5, the old still 3 is number 2 everywhere.
// The document must be set.
void CCaptureStripDlg::DeleteImageAt(int index)
{
    {
        auto lists = m_pDocument->Lists();
        if (index < 0 || index >= lists->captureImages.GetSize())
            return;
        lists->captureImages.RemoveAt(index);
    }
    DeleteThumbnailColumn(index);
    m_images.Remove(index);
    UpdateButtons();
    UpdateMergeButton();
}

void CCaptureStripDlg::OnTrashBox()
{
    if (!m_pDocument)
        return;
    // Runs backwards because a removal shifts the stills behind it. With 1 and 3 marked, 3 goes
    // first and 1 keeps its index; forwards, the second one would be missed or mistaken.
    for (int i = GetImageCount() - 1; i >= 0; --i) {
        bool selected = false;
        {
            auto lists = m_pDocument->Lists();
            selected = lists->captureImages[i].selected != 0;
        }
        if (selected)
            DeleteImageAt(i);
    }
    RefreshViews();
}

// Mixes the marked single-channel stills into one colour still and appends it; the sources stay.
// The first source sets the size, stage position, well, objective and resolution of the result. If
// a channel image cannot be made, resampled or mixed, the method returns before anything is added.
void CCaptureStripDlg::MergeImages()
{
    if (!m_pDocument)
        return;
    std::vector<CCaptureImage> sources;
    {
        auto lists = m_pDocument->Lists();
        for (int index : MergeSources(lists->captureImages))
            sources.push_back(lists->captureImages[index]);
    }
    if (sources.empty())
        return;
    const CCaptureImage& reference = sources.front();
    CxImage channels[3];
    bool taken[3] = {};
    for (const CCaptureImage& still : sources) {
        // Filters 1 to 3 become channels 0 to 2. MergeSources has to deliver only these, since the
        // number is used as an array index unchecked.
        const int c = still.condition.filter - 1;
        CxImage& image = channels[c];
        if (!MakeStillImage(still, image))
            return;
        // The mixer takes a single width and height for its channels, so a still of another size
        // is brought to the first one's.
        if (still.width != reference.width || still.height != reference.height)
            if (!image.Resample(reference.width, reference.height, 1))
                return;
        taken[c] = true;
    }
    CxImage result;
    const CFilterSettings filters = m_pDocument->filterSettings;
    // A channel without a source is passed as null. The result must have 24 bits, because the copy
    // below takes three bytes a pixel.
    if (!MixChannelsAutoLevel(static_cast<DWORD>(reference.width), static_cast<DWORD>(reference.height),
                              taken[0] ? &channels[0] : nullptr, taken[1] ? &channels[1] : nullptr,
                              taken[2] ? &channels[2] : nullptr, nullptr, &result, filters) ||
        !result.IsValid() || result.GetBpp() != 24)
        return;
    CCaptureImage merged;
    merged.stageX = reference.stageX;
    merged.stageY = reference.stageY;
    merged.stageZ = reference.stageZ;
    merged.well = reference.well;
    merged.mergedChannels = MergeCode(taken[0], taken[1], taken[2]);
    merged.condition.objective = reference.condition.objective;
    merged.condition.resolution = reference.condition.resolution;
    // Packed rows, bottom-up, as the colour kind keeps them.
    const int w = reference.width;
    const int h = reference.height;
    std::vector<BYTE> packed(static_cast<std::size_t>(w) * h * 3);
    // Copied row by row because CxImage pads its rows to a multiple of four bytes: 5 pixels use 15
    // bytes but the next row begins after 16. The packed buffer has no such gaps.
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + static_cast<std::size_t>(y) * w * 3, result.GetBits(static_cast<DWORD>(y)),
                    static_cast<std::size_t>(w) * 3);
    merged.SetFrame(w, h, kStillColour24, packed.data());
    AppendStill(std::move(merged));
    UpdateButtons();
    RefreshViews();
}

void CCaptureStripDlg::RebuildThumbnails()
{
    // The costly rebuild runs only when the document says its stills changed. While the list has
    // no window the flag stays set, so a later call still does the work.
    if (m_pDocument && m_pDocument->captureImagesChanged != 0 && m_list.GetSafeHwnd()) {
        for (int i = ColumnCount() - 1; i >= 0; --i)
            DeleteThumbnailColumn(i);
        // Emptied together with the columns; entries left over would shift every new thumbnail
        // away from its column.
        while (m_images.GetImageCount() > 0)
            m_images.Remove(m_images.GetImageCount() - 1);
        std::vector<CCaptureImage> stills;
        {
            auto lists = m_pDocument->Lists();
            for (int i = 0; i < lists->captureImages.GetSize(); ++i)
                stills.push_back(lists->captureImages[i]);
        }
        for (const CCaptureImage& still : stills)
            AppendThumbnail(still, true);
        ScrollToEnd();
        m_pDocument->captureImagesChanged = 0;
    }
    UpdateButtons();
    UpdateMergeButton();
}

// Acts on a click at a position inside the thumbnail: the magnifier opens the enlarged picture,
// the label band moves the stage to where the still was taken, and anywhere else toggles the mark.
// A click beside the picture or on a column without a record does nothing.
void CCaptureStripDlg::ClickThumbnail(int index, int x, int y)
{
    if (!m_pDocument || x < 0 || y < 0 || x >= kThumbnailSize || y >= kThumbnailSize)
        return;
    CCaptureImage still;
    {
        auto lists = m_pDocument->Lists();
        if (index < 0 || index >= lists->captureImages.GetSize())
            return;
        // A copy, so that the modal popup and the stage move run without holding the lists.
        still = lists->captureImages[index];
    }
    if (OnMagnifier(x, y)) {
        CImagePopupDlg popup;
        CxImage image;
        MakeStillImage(still, image);
        popup.SetImage(image);
        popup.SetPositionText(still.well, still.stageX, still.stageY, still.stageZ);
        RunPopup(popup);
    } else if (OnLabelBand(y)) {
        CWaitCursor wait;
        if (m_pHost)
            m_pHost->MoveToDishPosition(still.well, still.stageX, still.stageY, still.stageZ, 0);
    } else {
        // The new mark comes from the copy taken above. Only this cell is repainted, but both
        // button updates are needed because the selection has changed.
        SetMark(index, still.selected ? 0 : 1);
        RepaintCell(index);
        UpdateButtons();
        UpdateMergeButton();
    }
}

// Answers the list's question of what to draw in a cell: the column number serves as the still's
// index and the image-list entry, and a marked still gets a frame.
LRESULT CCaptureStripDlg::OnListCell(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<CListCellInfo*>(lParam);
    const int column = info->GetSubItem();
    if (!m_pDocument || info->GetItem() != 0)
        return 0;
    auto lists = m_pDocument->Lists();
    // DeleteImageAt removes the record before the column, so a cell may be asked for that has no
    // record any more.
    if (column < 0 || column >= lists->captureImages.GetSize())
        return 0;
    info->imageIndex = column;
    info->imageList = &m_images;
    info->imageOverlay = true;
    info->imageFrame = lists->captureImages[column].selected != 0;
    return 0;
}

LRESULT CCaptureStripDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const auto* hit = reinterpret_cast<const CellHit*>(lParam);
    if (hit && hit->onImage)
        ClickThumbnail(hit->subItem, hit->x, hit->y);
    return 0;
}

void CCaptureStripDlg::OnContextMenu(CWnd*, CPoint point)
{
    CRect listRect;
    m_list.GetWindowRect(&listRect);
    if (!listRect.PtInRect(point))
        return;
    // The point arrives in screen coordinates, as the rectangle test and the menu want it; the hit
    // test needs it relative to the list.
    CPoint client(point);
    m_list.ScreenToClient(&client);
    CellHit hit{};
    if (!m_list.HitTestCell(client, hit) || hit.subItem < 0 || hit.subItem >= GetImageCount())
        return;
    ShowThumbnailMenu(hit.subItem, point);
}

void CCaptureStripDlg::ShowThumbnailMenu(int index, CPoint screen)
{
    if (!m_pDocument || index < 0 || index >= GetImageCount())
        return;
    // The menu's command carries no still number, so OnThumbnailCommand reads the index from here
    // when the command arrives.
    m_menuIndex = index;
    {
        auto lists = m_pDocument->Lists();
        m_menuIndexWasSelected = lists->captureImages[index].selected;
    }
    if (!m_menuIndexWasSelected) {
        SetMark(index, 1);
        RepaintCell(index);
    }
    CMenu menu;
    if (!menu.LoadMenu(IDR_THUMBNAIL_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // The still under the click counts as selected while the menu is open.
    const UINT selectedOnly = MF_BYCOMMAND | MF_ENABLED;
    popup->EnableMenuItem(ID_THUMB_SAVE_SELECTED, selectedOnly);
    popup->EnableMenuItem(ID_THUMB_DELETE_SELECTED, selectedOnly);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    // The menu is closed and its command only posted: the mark goes back before the command runs.
    if (!m_menuIndexWasSelected && index < GetImageCount()) {
        // The count was looked up again because messages are dispatched while the menu is open and
        // may have removed stills.
        SetMark(index, 0);
        RepaintCell(index);
    }
}

void CCaptureStripDlg::OnThumbnailCommand(UINT id) { RunThumbnailCommand(id, m_menuIndex); }

void CCaptureStripDlg::RunThumbnailCommand(UINT command, int index)
{
    if (!m_pDocument || index < 0 || index >= GetImageCount())
        return;
    // Leaves just the clicked still marked. The old marks are kept in the records themselves, so
    // they stay right when a record is removed: from marks 1, 0, 1, deleting the middle still and
    // restoring gives 1, 1.
    auto backUpAndSelectOnly = [&] {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i) {
            CCaptureImage& still = lists->captureImages[i];
            still.savedSelected = still.selected;
            still.selected = i == index ? 1 : 0;
        }
    };
    auto restore = [&] {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            lists->captureImages[i].selected = lists->captureImages[i].savedSelected;
    };
    switch (command) {
    case ID_THUMB_SAVE_THIS:
        backUpAndSelectOnly();
        RefreshViews();
        SaveImages();
        restore();
        RefreshViews();
        break;
    case ID_THUMB_SAVE_SELECTED:
        // ShowThumbnailMenu has already taken its temporary mark back, so the clicked still is
        // marked again to belong to the selection. This time the mark stays.
        SetMark(index, 1);
        SaveImages();
        break;
    case ID_THUMB_DELETE_THIS:
        backUpAndSelectOnly();
        OnTrashBox();
        restore();
        RefreshViews();
        break;
    case ID_THUMB_DELETE_SELECTED:
        SetMark(index, 1);
        OnTrashBox();
        break;
    default: return;
    }
    // Needed after restore(), which changes marks only; the buttons could otherwise still show the
    // state of the temporary selection.
    UpdateButtons();
    UpdateMergeButton();
}

// Writes the marked stills as numbered files. It copies them, asks for folder, name and type,
// checks that the numbers suffice, and then makes and writes one file after another. Folder and
// type are remembered only when every file was written; after an error the files already written
// stay, with their records marked as saved.
void CCaptureStripDlg::SaveImages()
{
    if (!m_pDocument)
        return;
    std::vector<CCaptureImage> stills;
    std::vector<int> indices;
    bool anyGrey8 = false;
    {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize(); ++i)
            if (lists->captureImages[i].selected) {
                stills.push_back(lists->captureImages[i]);
                // The position in the document is kept beside the copy so that the record can be
                // marked as saved later.
                indices.push_back(i);
                anyGrey8 = anyGrey8 || lists->captureImages[i].bytesPerPixel == kStillGrey8;
            }
    }
    if (stills.empty())
        return;
    // A remembered value of 4 or more means TIFF with 16 bits, below that it is the type itself.
    // As soon as one marked still has 8-bit samples, 16 bits are not offered and plain TIFF is
    // preselected.
    int remembered = g_settings->FILE_DEFAULT_CAPTURE;
    if (anyGrey8 && remembered >= 4)
        remembered = kCaptureSaveTiff;
    const std::string filter = CaptureSaveFilter();
    CThumbnailFileDialog dialog(FALSE, nullptr, nullptr, kHideReadOnly, filter.c_str(), this);
    dialog.m_initialFolder = g_settings->CAPTURE;
    dialog.m_nTypeIndex = remembered >= 4 ? kCaptureSaveTiff : std::clamp(remembered, 0, 3);
    // The dialog counts its filters from 1, the types here count from 0.
    dialog.m_nFilterIndex = dialog.m_nTypeIndex + 1;
    dialog.m_nBitDepth = remembered >= 4 ? 2 : 1;
    dialog.m_bAllow16Bit = anyGrey8 ? FALSE : TRUE;
    if (dialog.DoModal() != IDOK)
        return;
    const int type = std::clamp(dialog.m_nTypeIndex, 0, kCaptureSaveTypeCount - 1);
    // The bit depth matters for TIFF alone; with another type a chosen depth of 2 is ignored.
    const bool sixteen = dialog.m_nBitDepth == 2 && type == kCaptureSaveTiff;
    const std::string extension = kCaptureSaveTypes[type].extension;
    const CaptureSaveName name = SplitCaptureSavePath(dialog.GetPathName());
    int number = FirstCaptureNumber(name.folder, name.base, extension);
    // Refused before anything is written: with a limit of 9999, three stills starting at 9998
    // would need 10000. The loop below checks again, since numbers can be taken in the meantime.
    if (number + static_cast<int>(stills.size()) - 1 > kCaptureNumberLimit) {
        MessageBox("The file number exceeds 9999.", nullptr, MB_OK);
        return;
    }
    // The overlays name and colour the channels as they are set now, not as when the document was made.
    m_pDocument->filterSettings.LoadFromSettings();
    const bool overlays = g_settings->DRAW_SETTING_LIVE != 0;
    for (std::size_t k = 0; k < stills.size(); ++k) {
        const CCaptureImage& still = stills[k];
        CxImage image;
        // Raw 16-bit samples go to the file untouched, without pseudo-colour or overlays. Other
        // stills in the same save, such as merged colour ones, take the ordinary path through an
        // image.
        const bool raw16 = sixteen && still.bytesPerPixel == kStillGrey16;
        if (!raw16) {
            MakeStillImage(still, image);
            // Type 1 alone gets the still's palette applied; a 24-bit still has its colours
            // already. This comes before the overlays, so that they are drawn on the coloured
            // picture.
            if (type == 1 && still.bytesPerPixel != kStillColour24)
                ApplyPseudoColor(&image, still.palette);
            if (overlays && m_pHost)
                m_pHost->AnnotateStill(image, still);
        }
        auto write = [&](const std::string& target) {
            if (raw16)
                return CxImage::SaveY16Tiff(
                    target.c_str(), static_cast<DWORD>(still.width), static_cast<DWORD>(still.height),
                    reinterpret_cast<const WORD*>(still.frame.data()), CxImage::SaveMode::CreateNew);
            return image.IsValid() &&
                image.Save(target.c_str(), kCaptureSaveTypes[type].format, CxImage::SaveMode::CreateNew);
        };
        // A file made since the scan keeps its name; the still takes the next number.
        ExclusiveWrite result = ExclusiveWrite::Exists;
        std::string path;
        while (result == ExclusiveWrite::Exists && number <= kCaptureNumberLimit) {
            path = name.folder + NumberedCaptureName(name.base, number, extension);
            result = WriteFileExclusively(path, write);
            if (result == ExclusiveWrite::Exists)
                ++number;
        }
        if (result == ExclusiveWrite::Exists) {
            MessageBox("The file number exceeds 9999.", nullptr, MB_OK);
            return;
        }
        if (result == ExclusiveWrite::Failed) {
            const std::string text = "File write error [" + path + "].";
            MessageBox(text.c_str(), nullptr, MB_OK);
            return;
        }
        {
            auto lists = m_pDocument->Lists();
            // The position dates from before the dialog, so it is checked against the array as it
            // is now.
            if (indices[k] < lists->captureImages.GetSize())
                lists->captureImages[indices[k]].saved = 1;
        }
        ++number;
    }
    g_settings.Change([&](AppSettings& s) {
        s.CAPTURE = name.folder;
        // Matches the reading at the start of this method: 4 stands for 16-bit TIFF, lower values
        // are the type index.
        s.FILE_DEFAULT_CAPTURE = sixteen ? 4 : type;
    });
    if (g_settings->SHOW_CAPTURE_FOLDER && m_pHost)
        m_pHost->OpenFolder(name.folder);
}

// Runs the gallery on the same document. m_pGallery points to a local object and is set only while
// the gallery runs, so that mark and button changes reach it.
void CCaptureStripDlg::OnGallery()
{
    CImageGalleryDlg gallery(this);
    gallery.m_pMainDlg = m_pMainDlg;
    gallery.m_pDocument = m_pDocument;
    m_pGallery = &gallery;
    RunGallery(gallery);
    // Cleared before the updates below, which would otherwise call into a gallery that has closed.
    m_pGallery = nullptr;
    RefreshViews();
    UpdateButtons();
    UpdateMergeButton();
}

void CCaptureStripDlg::RunGallery(CImageGalleryDlg& gallery) { gallery.DoModal(); }

void CCaptureStripDlg::OnSave() { SaveImages(); }
void CCaptureStripDlg::OnMerge() { MergeImages(); }
void CCaptureStripDlg::OnGalleryButton() { OnGallery(); }
void CCaptureStripDlg::OnTrashBoxButton() { OnTrashBox(); }

HBRUSH CCaptureStripDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The system uses the returned brush after this call, so it is a member that lives as long as
    // the dialog and not a local one.
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_BTN)
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Takes down the display and also empties the document's array of stills, so stills that were not
// saved to files are gone with the strip. The columns go first, while the list window still
// exists.
void CCaptureStripDlg::OnDestroy()
{
    if (m_list.GetSafeHwnd())
        for (int i = ColumnCount() - 1; i >= 0; --i)
            DeleteThumbnailColumn(i);
    m_images.DeleteImageList();
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        lists->captureImages.RemoveAll();
    }
    CBaseDialog::OnDestroy();
}
