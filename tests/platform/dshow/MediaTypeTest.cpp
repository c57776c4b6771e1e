/*
 * Checks how media types are copied, compared, matched and derived from bitmap headers. VideoType
 * builds a fully specified video type, which the copy test and the matching test use as their
 * reference. The subtype test needs no media type and passes bare bitmap headers to
 * GetBitmapSubtype.
 */
#include "dshow/MediaType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CMediaType VideoType(LONG width, LONG height, WORD bits, const GUID& subtype)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    // The image size is worked out from the header, so width, height and bit count must be set
    // first; 640 x 480 at 24 bits gives 921600 bytes.
    vih->bmiHeader.biSizeImage = DibImageSize(vih->bmiHeader);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

TEST(MediaType, CopiesOwnTheirFormatBlock)
{
    CMediaType a = VideoType(640, 480, 24, MEDIASUBTYPE_RGB24);
    CMediaType b = a;
    ASSERT_NE(a.Format(), b.Format());
    EXPECT_TRUE(a == b);
    reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 320;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(a.Format())->bmiHeader.biWidth, 640);

    AM_MEDIA_TYPE* heap = CreateMediaType(&a);
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(heap->pbFormat, a.Format());
    EXPECT_EQ(heap->cbFormat, sizeof(VIDEOINFOHEADER));
    // The temporary is a second copy with its own format block, so the heap type still has to be
    // freed below.
    EXPECT_TRUE(CMediaType(*heap) == a);
    DeleteMediaType(heap);
}

TEST(MediaType, PartialTypesMatchWhereSpecified)
{
    const CMediaType rgb = VideoType(640, 480, 24, MEDIASUBTYPE_RGB24);
    struct Case {
        const char* name;
        GUID major;
        GUID sub;
        bool matches;
    } cases[] = {
        {"nothing given", GUID_NULL, GUID_NULL, true},
        {"video", MEDIATYPE_Video, GUID_NULL, true},
        {"video rgb24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, true},
        {"video y8", MEDIATYPE_Video, MEDIASUBTYPE_Y8, false},
        {"audio", MEDIATYPE_Audio, GUID_NULL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaType partial;
        partial.SetType(&c.major);
        partial.SetSubtype(&c.sub);
        // No format type is set, so even the case with both major type and subtype still counts as
        // partial.
        EXPECT_TRUE(partial.IsPartiallySpecified());
        EXPECT_EQ(bool(rgb.MatchesPartial(&partial)), c.matches);
    }
}

TEST(MediaType, BitmapSubtypes)
{
    struct Case {
        WORD bits;
        DWORD compression;
        GUID expected;
    } cases[] = {
        {8, BI_RGB, MEDIASUBTYPE_RGB8},       {16, BI_RGB, MEDIASUBTYPE_RGB555}, {24, BI_RGB, MEDIASUBTYPE_RGB24},
        {32, BI_RGB, MEDIASUBTYPE_RGB32},     {8, 0x20203859u, MEDIASUBTYPE_Y8}, {16, 0x30363159u, MEDIASUBTYPE_Y160},
        {24, 0x47504A4Du, MEDIASUBTYPE_MJPG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        BITMAPINFOHEADER bi{};
        bi.biBitCount = c.bits;
        bi.biCompression = c.compression;
        // Bit depth alone does not decide the subtype: 8 bits gives RGB8 with BI_RGB but Y8 with
        // the other compression value, and 24 bits gives RGB24 or MJPG.
        EXPECT_TRUE(GetBitmapSubtype(&bi) == c.expected);
    }
}

} // namespace
