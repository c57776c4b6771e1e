// The "Points" page of the acquired-images panel: the experiment's points with the viewer's check
// boxes; a click elsewhere on a row shows the point's information read only.
#pragma once

#include "ProcessPointList.h"

constexpr UINT IDD_ACQUIRED_POINT_LIST = 233;

class AcquiredPointListDlg : public ProcessPointListPane {
public:
    explicit AcquiredPointListDlg(CWnd* parent = nullptr) : ProcessPointListPane(IDD_ACQUIRED_POINT_LIST, parent) { }
};
