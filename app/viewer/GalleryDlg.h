// The captured image gallery: the capture strip's stills as a resizable grid of thumbnails. Every
// operation is the strip's; the gallery keeps its grid, buttons and repaint in step with it.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "GalleryLayout.h"

class CCaptureStripDlg;

// The layer's frame parts as the gallery's sizes use them.
GalleryFrameMetrics CurrentGalleryMetrics();

class CImageGalleryDlg : public CBaseDialog {
public:
    explicit CImageGalleryDlg(CCaptureStripDlg* strip);
    ~CImageGalleryDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Columns of the grid, repaint, and the Save and TrashBox buttons.
    void Refresh();
    void EnableMerge(BOOL enable);
    // Lays the grid out for that many cells; at start the window takes the grid's size.
    void LayoutGrid(int columns, int rows, bool start);
    // A frame drag: the dragged rectangle becomes whole cells, the edge dragged moving.
    void OnSizing(UINT edge, RECT* rect);
    void OnGetMinMaxInfo(MINMAXINFO* info);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    CCellListCtrl& Grid() { return m_grid; }
    // The still a grid cell shows, -1 for none.
    int ImageAt(int row, int column) const;

protected:
    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSave();
    afx_msg void OnMerge();
    afx_msg void OnTrashBox();
    afx_msg void OnThumbnailCommand(UINT id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateColumns();
    int ImageCount() const;

    CCaptureStripDlg* m_pStrip;
    CCellListCtrl m_grid;
    CHoverButton m_save;
    CHoverButton m_merge;
    CHoverButton m_trash;
    CHoverButton m_close;
    CBrush m_white;
    int m_columns = 5;
    int m_rows = 4;
    int m_gridColumns = 0;
    bool m_laidOut = false;
};
