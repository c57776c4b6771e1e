/*
 * Connects WM_OPEN_MODAL_BOX to the host window's handler that runs a self-closing box.
 */
#include "ControlsTestSupport.h"

namespace controlstest {

BEGIN_MESSAGE_MAP(HostWnd, CDialog)
ON_MESSAGE(WM_OPEN_MODAL_BOX, OnOpenModalBox)
END_MESSAGE_MAP()

} // namespace controlstest
