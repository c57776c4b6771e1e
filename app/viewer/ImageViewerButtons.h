// The rules behind the viewer's channel and tool button states, apart from the windows: colour
// families of the channel buttons, captions, the channel-mix code, the swap of point-slot colours
// and the entries of the Z-step list.
#pragma once

#include "win/WinTypes.h"

#include <array>
#include <string>
#include <vector>

struct ChannelSwitches;

namespace viewer_buttons {

// The three bitmaps of a channel button: normal, checked, pushed.
struct BitmapFamily {
    UINT normal;
    UINT checked;
    UINT pushed;
    bool operator==(const BitmapFamily&) const = default;
};
// By display colour index: 1 blue, 2 green, 3 red, any other grey.
BitmapFamily ChannelFamily(int colourIndex);
// The ratio-direction buttons show this one picture in every state.
constexpr UINT kRatioDirectionBitmap = 659;

// "FL1/FL2" with the channels' names, FL2 first for direction 1.
std::string RatioCaption(const std::string& fl1Name, const std::string& fl2Name, int direction);

// The channel mix of the switches without the ratio: 7 all three, 4 Ph+FL1, 5 Ph+FL2, 6 FL1+FL2,
// 1 Ph, 2 FL1, 3 FL2, -1 none.
int MixChannelCode(const ChannelSwitches& switches);

// The picture of a point button for a slot colour code (0 grey, 1 blue, 2 green, 3 red); the
// pressed picture is the next id.
UINT PointButtonBitmap(int colourCode);

// After slot `slot` took a new colour: the first other slot that has that colour takes `oldColour`.
// Returns that slot, or -1 when no other slot had the colour.
int SwapSlotColour(std::array<int, 4>& colours, int slot, int oldColour);

// The channel the first pane-name button names: with the zoom at fit the enlarged-pane channel when
// it is 1..3, else 1; zoomed, 1 with four panes, else the enlarged pane's index + 1.
int NameButtonChannel(int zoomIndex, int enlargedChannel, int enlargedPane);

// Saturation threshold of a display record by the condition's resolution code.
int SaturationThresholdFor(int resolution);

// The entries of the Z-step list after "Focus", from the last step down to the first: the step's Z
// in micrometres and, for every step but the focus one, its offset from the focus step. A focus
// index outside the steps lists no offsets.
struct ZListEntry {
    std::string text;
    int step;
    bool operator==(const ZListEntry&) const = default;
};
std::vector<ZListEntry> ZStepEntries(const std::vector<int>& zPulses, int focus);
// The slider position of a step; the slider runs opposite to the step number.
inline int ZSliderPositionOfStep(int steps, int step) { return steps - 1 - step; }

} // namespace viewer_buttons
