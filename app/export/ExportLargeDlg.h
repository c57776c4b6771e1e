// "Export large images (Multi points)": a grid of points registered one field apart, stitched round
// by round into one image or movie per channel. The page proposes the grid from the stage positions
// and previews the registration order.
#pragma once

#include "ExportFirstPage.h"
#include "ExportWizardRules.h"
#include "TileGridWnd.h"

#include <vector>

class CExportLargeDlg : public CExportFirstPage {
public:
    explicit CExportLargeDlg(CWnd* parent = nullptr);
    ~CExportLargeDlg() override;

    BOOL OnInitDialog() override;

    // The target (1-based point) and objective; 0 when no item is selected.
    int TargetPoint() const { return m_target / 10; }
    int TargetObjective() const { return m_target % 10; }
    const TilingProposal& Tiling() const { return m_tiling; }
    // Built by "Next" and kept while the save page runs: the 0-based point of each tile.
    const std::vector<int>& Tiles() const { return m_tiles; }
    const TileGridWnd& Preview() const { return m_preview; }

    // The grid the stage positions suggest for the current target, starting from `current`.
    TilingProposal DetectTiling(TilingProposal current);

protected:
    void FillPointChoice() override;
    void ChannelAvailability(bool available[kExportChannels]) override;
    bool AnyOptionChosen() const override;
    bool PointArguments(ExportRoundRequest& request) override;
    INT_PTR RunSavePage(bool& completed) override;

    afx_msg void OnTargetChanged();
    afx_msg void OnGridChanged();
    DECLARE_MESSAGE_MAP()

private:
    void ReadTarget();
    void ShowTiling();
    void ReadTiling();

    int m_target = 0;
    TilingProposal m_tiling;
    std::vector<int> m_tiles;
    TileGridWnd m_preview;
};
