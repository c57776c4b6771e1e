// The focus buttons of the stage panels: picture buttons that drive Z while held. The panel gets
// the press and release notices of its notify id; a held button that loses the mouse before the
// button goes up (a modal box, the panel disabled while busy) reports that as its release, since
// the drive would otherwise run on to its limit.
#pragma once

#include "BitmapButtons.h"

#include <functional>

class MicroscopeControl;

class ZMoveButton : public CHoverButton {
public:
    BOOL IsHeld() const { return m_bHeld; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg LRESULT OnCaptureChangedMessage(WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bHeld = FALSE;
};

// The Z move of a focus button's notify id: direction (0 up, 1 down) and speed code; false for
// another id.
bool ZButtonMove(int notifyId, int& direction, int& speedCode);

// A focus button's press and release notices as the stage panels handle them: the press drives Z
// by the button's move, after `beforeMove` (the panel's undo point); the release stops Z. Other ids
// and a missing microscope do nothing.
void StartZButtonDrive(MicroscopeControl* microscope, LPARAM notifyId, const std::function<void()>& beforeMove);
void StopZButtonDrive(MicroscopeControl* microscope, LPARAM notifyId);

// Focus button ids, which are also their notify ids.
constexpr int IDC_Z_DOWN = 1018;
constexpr int IDC_Z_DOWN_FAST = 1019;
constexpr int IDC_Z_UP = 1053;
constexpr int IDC_Z_UP_FAST = 1054;

// The focus scroll bar's new position for a scroll event (the bar runs from -Zmax to -Zmin, so up is
// higher Z): a line is one pulse, a page one micrometre in pulses at `zRate` (µm per pulse), the
// thumb its track position, top and bottom the range's ends; the result stays in the range.
// SB_ENDSCROLL and other codes keep the position.
int ZScrollPosition(UINT code, int trackPos, int current, int minPos, int maxPos, double zRate);
