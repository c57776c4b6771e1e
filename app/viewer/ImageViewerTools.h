// The rules behind the viewer's pane display tools, apart from the windows: which channel a pane's
// tool acts on, the frame size of a resolution code and the channels of a mix code.
#pragma once

#include "ui/Afx.h"

struct ChannelSwitches;

namespace viewer_tools {

// What a Points-view pane's slot holds.
struct PaneContents {
    bool ph = false;
    bool fl1 = false;
    bool fl2 = false;
    bool ratio = false;
};

// The channel (1 Ph, 2 FL1, 3 FL2; 0 none) the tone tools of a pane (0..3) act on: in Channels view
// panes 0..2 their own channel, the combined pane the one switched channel without the ratio; in
// Points view the one channel the pane shows, when it shows no ratio.
int ToneToolChannel(bool channelsView, int pane, const ChannelSwitches& switches, const PaneContents& shown);
// Saturation, screening and pseudo colour act on a fluorescence channel only.
int FluorescenceToolChannel(int toneChannel);
// 2: 1600 x 1200, 5: 1280 x 960, 3 and 4: 640 x 480, any other 800 x 600.
CSize FrameSizeOfCode(int code);

struct MixChannels {
    bool ph = false;
    bool fl1 = false;
    bool fl2 = false;
};
// 4 Ph+FL1, 5 Ph+FL2, 6 FL1+FL2, 7 all three; any other code mixes nothing.
MixChannels ChannelsOfMix(int code);

} // namespace viewer_tools
