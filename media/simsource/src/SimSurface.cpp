/*
 * Draws one line of text into a 24-bit picture in memory and copies that picture out as packed
 * rows. Recreate must have made a surface first; without one, drawing and copying do nothing. Draw
 * clears the bits, works out a centred position and sends every lit glyph pixel through PutWhite,
 * which clips it and turns top-down coordinates into bottom-up rows. Rows are padded inside the
 * surface and lose the padding in CopyRows.
 */
#include "SimSurface.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Our own 5 x 7 glyphs for the characters of the caption; rows top-down, bit 4 the left column.
struct Glyph {
    char c;
    std::array<BYTE, 7> rows;
};

constexpr Glyph kGlyphs[] = {
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x15}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

const Glyph* GlyphOf(char c)
{
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return &g;
    return nullptr; // drawn as a space
}

constexpr LONG kGlyphWidth = 5;
constexpr LONG kGlyphHeight = 7;
// Five glyph columns and one blank column between characters.
constexpr LONG kAdvance = 6;

} // namespace

std::string SimulationCaption(LONG width, LONG height, int frameNumber)
{
    // The longest possible text, with three 11-character numbers, is 54 characters, so it fits
    // with its terminator.
    char text[96];
    std::snprintf(text, sizeof text, "Simulation Live %dx%d : #%d", static_cast<int>(width), static_cast<int>(height),
                  frameNumber);
    return text;
}

void SimSurface::Recreate(LONG width, LONG height)
{
    // The old surface is dropped before the size is tested, so a refused size leaves Exists false
    // and all dimensions zero.
    m_bits.clear();
    m_width = m_height = 0;
    m_stride = 0;
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    // Rounds the row up to a multiple of four: a width of 322 needs 966 bytes and gets 968.
    m_stride = ((static_cast<std::size_t>(width) * 3 + 3) / 4) * 4;
    m_bits.assign(m_stride * static_cast<std::size_t>(height), 0);
}

void SimSurface::PutWhite(LONG x, LONG yFromTop)
{
    // The only clipping in the drawing path; Draw passes coordinates outside the picture and
    // relies on this test to keep writes inside m_bits.
    if (x < 0 || x >= m_width || yFromTop < 0 || yFromTop >= m_height)
        return;
    // Bottom-up rows: the top of the picture is the last row in memory.
    const std::size_t row = static_cast<std::size_t>(m_height - 1 - yFromTop);
    std::memset(&m_bits[row * m_stride + static_cast<std::size_t>(x) * 3], 0xFF, 3);
}

void SimSurface::Draw(std::string_view text)
{
    if (!Exists())
        return;
    std::memset(m_bits.data(), 0, m_bits.size());
    // Twice the glyph size where the picture is wide enough for a readable caption.
    const LONG scale = m_width >= 480 ? 2 : 1;
    // The gap after the last character is taken off so that the visible text is centred.
    // "Simulation Live 640x480 : #1" has 28 characters: (28 * 6 - 1) * 2 = 334 pixels, which puts
    // left at (640 - 334) / 2 = 153. Text wider than the picture gives a negative left and loses
    // both ends.
    const LONG textWidth = (static_cast<LONG>(text.size()) * kAdvance - (kAdvance - kGlyphWidth)) * scale;
    const LONG textHeight = kGlyphHeight * scale;
    const LONG left = (m_width - textWidth) / 2;
    const LONG top = (m_height - textHeight) / 2;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const Glyph* g = GlyphOf(text[n]);
        if (!g)
            continue;
        // The position comes from the character's index, so one without a glyph is skipped but
        // still takes up its cell.
        const LONG x0 = left + static_cast<LONG>(n) * kAdvance * scale;
        // The mask starts at 0x10 for the left column and reaches 0x01 at gx 4. Each set bit fills
        // a scale x scale block: at scale 2, column 3 covers x0 + 6 and x0 + 7.
        for (LONG gy = 0; gy < kGlyphHeight; ++gy)
            for (LONG gx = 0; gx < kGlyphWidth; ++gx)
                if (g->rows[static_cast<std::size_t>(gy)] & (0x10 >> gx))
                    for (LONG sy = 0; sy < scale; ++sy)
                        for (LONG sx = 0; sx < scale; ++sx)
                            PutWhite(x0 + gx * scale + sx, top + gy * scale + sy);
    }
}

std::size_t SimSurface::CopyRows(BYTE* dst, std::size_t size) const
{
    if (!Exists())
        return 0;
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    // Exists guarantees a width of at least one, so the division is by a nonzero row size. For 640
    // x 480, 921600 bytes hold all 480 rows, and one byte less holds 479.
    std::size_t rows = std::min(static_cast<std::size_t>(m_height), size / rowBytes);
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(dst + y * rowBytes, &m_bits[y * m_stride], rowBytes);
    return rows * rowBytes;
}
