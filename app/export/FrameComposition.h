// What the still and movie writers share: one point's frame of a channel combination, its palettes,
// and the stitched canvas. Works on frames the caller has read; the document's lists are copied
// under its lock and never written.
#pragma once

#include "imaging/CxImage.h"
#include "model/ObCondition.h"
#include "model/RoundImage.h"
#include "model/TransformParam.h"

class CExperimentDoc;
class CIcsImageFile;

// What one frame of a point needs of the document, copied under its lock.
struct FrameRecords {
    bool found = false;
    CRoundImage image;
    CObCondition condition;
    TransformParam transform;
    bool clipOn = false;
};

// The single-channel palettes of a point and objective (Ph never tinted; FL1 and FL2 tinted with
// their pseudo colour when `colour` is set), built once on copies of the point's tones.
class ChannelPalettes {
public:
    ChannelPalettes() = default;
    ChannelPalettes(CExperimentDoc& document, int point, int objective, bool colour);
    // Channel 1..3; null when the channel has no palette (tone range off).
    const RGBQUAD* Get(int channel) const { return m_have[channel - 1] ? m_entries[channel - 1] : nullptr; }

private:
    RGBQUAD m_entries[3][256]{};
    bool m_have[3] = {false, false, false};
};

struct ComposedFrame {
    CxImage image;
    FrameRecords records[3];
    // The components the code keeps (Ph, FL1, FL2), after the ratio took the place of some.
    bool kept[3] = {false, false, false};
    bool clipOn = false;
    // The condition of the last component read, for the scale bar.
    CObCondition scaleCondition;

    const CRoundImage* Kept(int channel) const;
    const CObCondition* FirstKeptCondition() const;
};

// The frame of ChannelSelectionCode `code` (1..23) from the frames `reader` holds for round, point
// (1-based) and objective: components at the delivered frame size, the ratio image for codes from 8
// (odd FL2/FL1, even FL1/FL2), mixed. With apply tone the components take `palettes`, or the
// composite tone ramps when it is null. 0, or 1 when nothing could be composed.
int ComposeFrame(CIcsImageFile& reader, CExperimentDoc& document, int round, int point, int objective, int code,
                 bool applyTone, const ChannelPalettes* palettes, ComposedFrame& out);

// The channel a stitched composite tile reads its registered plane for: the code's first channel.
int FirstChannelOfCode(int code);
// The Z-stack step registered for a point (0-based) on an objective and channel; 0 when none.
int RegisteredPlane(CExperimentDoc& document, int pointIndex, int objective, int channel);

// The black canvas of columns x rows tiles, each the first tile's size divided by max(columns, rows),
// at the first tile's depth (8 bits with its palette).
bool StartCanvas(CxImage& canvas, const CxImage& firstTile, int columns, int rows, long& tileWidth, long& tileHeight);
// Resamples tile `index` and pastes it row-major from the top left.
bool PlaceTile(CxImage& canvas, CxImage& tile, int index, int columns, int rows, long tileWidth, long tileHeight);
