// Frame formats and recognisable frames for the movie writer's tests.
#pragma once

#include "vfw/Vfw.h"

#include <cstring>
#include <string>
#include <vector>

// Builds deterministic uncompressed frames and the picture a decoder should give back for them.
// Make lays out the format block and the frame size, Frame fills a buffer of that size from the
// frame number alone, and Picture regenerates that frame and turns it into BGR rows. Picture
// handles 8-bit frames through the palette and treats every other depth as three bytes per pixel.
// Both dimensions must be positive, since Picture divides by the height and counts rows down from
// it.
struct TestMovie {
    std::vector<BYTE> format; // header, then the grey palette for 8-bit frames
    DWORD frameSize = 0;

    static TestMovie Make(LONG width, LONG height, WORD bits)
    {
        TestMovie m;
        BITMAPINFOHEADER bi{};
        bi.biSize = sizeof bi;
        bi.biWidth = width;
        bi.biHeight = height;
        bi.biPlanes = 1;
        bi.biBitCount = bits;
        bi.biCompression = BI_RGB;
        bi.biSizeImage = DibImageSize(bi);
        bi.biClrUsed = bits == 8 ? 256 : 0;
        m.format.resize(sizeof bi + (bits == 8 ? 1024 : 0));
        std::memcpy(m.format.data(), &bi, sizeof bi);
        for (int i = 0; bits == 8 && i < 256; ++i) {
            const RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            std::memcpy(m.format.data() + sizeof bi + 4 * i, &q, 4);
        }
        m.frameSize = bi.biSizeImage;
        return m;
    }
    std::vector<BYTE> Frame(int n) const
    {
        std::vector<BYTE> f(frameSize);
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = static_cast<BYTE>(i * 3 + n * 17);
        return f;
    }
    // Frame `n` as a decoder shows it: top-down rows of BGR pixels without row padding.
    std::string Picture(int n) const
    {
        BITMAPINFOHEADER bi{};
        std::memcpy(&bi, format.data(), sizeof bi);
        const std::size_t width = static_cast<std::size_t>(bi.biWidth);
        const std::size_t height = static_cast<std::size_t>(bi.biHeight);
        // Taken from the whole frame size, so it includes any row padding.
        const std::size_t stride = frameSize / height;
        const std::vector<BYTE> f = Frame(n);
        std::string picture;
        for (std::size_t y = height; y-- > 0;) {
            const BYTE* row = f.data() + y * stride;
            for (std::size_t x = 0; x < width; ++x) {
                if (bi.biBitCount == 8) {
                    const BYTE* q = format.data() + sizeof bi + 4 * row[x];
                    picture.append(reinterpret_cast<const char*>(q), 3);
                } else {
                    picture.append(reinterpret_cast<const char*>(row + 3 * x), 3);
                }
            }
        }
        return picture;
    }
};
