// The pictures of the viewer's channel buttons (one family per display colour), of its ratio
// direction buttons and of its point buttons (one swatch per slot colour), joined to the program's
// tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// Sized to the panel's rows of channel buttons. Light tints of the display colours, so that the
// caption the button draws stays legible.
constexpr COLORREF kBlueFace = Rgb(120, 160, 240);
constexpr COLORREF kGreenFace = Rgb(120, 210, 120);
constexpr COLORREF kRedFace = Rgb(240, 120, 120);
constexpr COLORREF kGreyFace = Rgb(190, 190, 190);
constexpr COLORREF kInk = Rgb(255, 255, 255);
constexpr COLORREF kDirectionFace = Rgb(225, 228, 236);
constexpr COLORREF kDirectionInk = Rgb(70, 70, 90);
// The swatches show the display colour itself.
constexpr COLORREF kBlueSwatch = Rgb(0, 0, 255);
constexpr COLORREF kGreenSwatch = Rgb(0, 255, 0);
constexpr COLORREF kRedSwatch = Rgb(255, 0, 0);
constexpr COLORREF kGreySwatch = Rgb(160, 160, 160);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

constexpr ui::BitmapTemplate Channel(UINT id, BitmapState state, COLORREF face)
{
    return {id, 40, 24, Glyph::None, state, BitmapShape::Rounded, face, kInk, nullptr};
}
constexpr ui::BitmapTemplate Swatch(UINT id, BitmapState state, COLORREF face)
{
    return {id, 24, 24, Glyph::None, state, BitmapShape::Rounded, face, kInk, nullptr};
}

constexpr ui::BitmapTemplate kViewerButtonBitmaps[] = {
    // Channel families: normal, checked, pushed.
    Channel(489, BitmapState::Normal, kBlueFace),
    Channel(490, BitmapState::Checked, kBlueFace),
    Channel(491, BitmapState::Pressed, kBlueFace),
    Channel(492, BitmapState::Normal, kGreenFace),
    Channel(493, BitmapState::Checked, kGreenFace),
    Channel(494, BitmapState::Pressed, kGreenFace),
    Channel(495, BitmapState::Normal, kRedFace),
    Channel(496, BitmapState::Checked, kRedFace),
    Channel(497, BitmapState::Pressed, kRedFace),
    Channel(498, BitmapState::Normal, kGreyFace),
    Channel(499, BitmapState::Checked, kGreyFace),
    Channel(500, BitmapState::Pressed, kGreyFace),
    // Ratio direction: one picture in every state, the caption drawn over it.
    {659, 60, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kDirectionFace, kDirectionInk, nullptr},
    // Point buttons by slot colour code (1 blue, 2 green, 0 grey, 3 red), each with its pressed picture.
    Swatch(588, BitmapState::Normal, kBlueSwatch),
    Swatch(589, BitmapState::Pressed, kBlueSwatch),
    Swatch(590, BitmapState::Normal, kGreenSwatch),
    Swatch(591, BitmapState::Pressed, kGreenSwatch),
    Swatch(592, BitmapState::Normal, kGreySwatch),
    Swatch(593, BitmapState::Pressed, kGreySwatch),
    Swatch(594, BitmapState::Normal, kRedSwatch),
    Swatch(595, BitmapState::Pressed, kRedSwatch),
};

} // namespace

const ResourcePart kViewerButtonResources = {nullptr, 0, kViewerButtonBitmaps, std::size(kViewerButtonBitmaps)};
