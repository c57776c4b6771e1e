// The capture strip of live observation: the stills captured from the live view as one row of
// thumbnails, from which they are selected, shown at full size, returned to, merged, deleted and
// saved. The records live in the live document's captured-image list; the strip owns the
// thumbnails, and list column n, image-list entry n and record n always describe one still.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"

#include "model/ObCondition.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CCaptureImage;
class CImageGalleryDlg;
class CImagePopupDlg;
class CxImage;

// What the strip asks of the main window.
class CaptureStripHost {
public:
    virtual ~CaptureStripHost() = default;
    // Stage position (pulses) and well (0 without a four-compartment dish) at this moment.
    virtual void GetCapturePlace(int& x, int& y, int& z, int& well) = 0;
    // The live settings: objective, channel, exposure, gain, resolution code and light level.
    virtual CObCondition GetLiveCondition() = 0;
    // The display palette of the current channel.
    virtual void GetLivePalette(RGBQUAD palette[256]) = 0;
    virtual void MoveToDishPosition(int well, int x, int y, int z, int flags) = 0;
    // Draws the save overlays on a still's picture: settings (plain stills only), position, scale bar.
    virtual void AnnotateStill(CxImage& image, const CCaptureImage& still) = 0;
    // Shows the folder in the file manager.
    virtual void OpenFolder(const std::string& folder) = 0;
};

class CCaptureStripDlg : public CBaseDialog {
public:
    explicit CCaptureStripDlg(CWnd* parent = nullptr);
    ~CCaptureStripDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnShowPanel() override;

    // Appends the frame the live view delivered (16-bit, rows top-down). A frame whose bytes do not
    // cover width x height adds nothing and is logged.
    void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes);
    void SaveImages();
    void SelectAll();
    void DeselectAll();
    // Deletes the selected stills when any is selected and `ask` is off or answered Yes.
    void DeleteSelected(BOOL ask);
    void OnTrashBox();
    void MergeImages();
    void OnGallery();
    void RebuildThumbnails();
    void UpdateButtons();
    void UpdateMergeButton();
    void RefreshViews();

    // A click at (x, y) inside the 144 x 144 thumbnail of still `index`.
    void ClickThumbnail(int index, int x, int y);
    // The Thumbnail menu on still `index`, as a right click brings it up at `screen`.
    void ShowThumbnailMenu(int index, CPoint screen);
    void RunThumbnailCommand(UINT command, int index);

    int GetImageCount();
    CCellListCtrl& List() { return m_list; }
    CImageList& Images() { return m_images; }
    int ColumnCount();

    CaptureStripHost* m_pHost = nullptr;
    // The gallery while it is open; the strip's refreshes keep it in step.
    CImageGalleryDlg* m_pGallery = nullptr;

protected:
    // Turns a thumbnail into a bitmap for the image list; false when it cannot be made.
    virtual bool MakeThumbnailBitmap(const CxImage& thumbnail, CBitmap& bitmap);
    // Shows the popup of a still modally.
    virtual void RunPopup(CImagePopupDlg& popup);
    virtual void RunGallery(CImageGalleryDlg& gallery);

    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnSave();
    afx_msg void OnMerge();
    afx_msg void OnGalleryButton();
    afx_msg void OnTrashBoxButton();
    afx_msg void OnThumbnailCommand(UINT id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void AppendThumbnail(const CCaptureImage& still, bool labels);
    void AppendStill(CCaptureImage still);
    void DeleteImageAt(int index);
    // The list shows one column even without any, so the strip counts the columns it made.
    void InsertThumbnailColumn();
    void DeleteThumbnailColumn(int index);
    void ScrollToEnd();
    void RepaintCell(int index);
    void SetMark(int index, BYTE mark);
    bool AnySelected();

    CCellListCtrl m_list;
    CImageList m_images;
    CHoverButton m_save;
    CHoverButton m_merge;
    CHoverButton m_gallery;
    CHoverButton m_trash;
    CBrush m_white;
    int m_columns = 0;
    int m_menuIndex = -1;
    BYTE m_menuIndexWasSelected = 0;
};
