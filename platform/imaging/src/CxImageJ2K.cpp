// JPEG 2000 files through OpenJPEG on a CxFile: the JP2 file format and the bare codestream. Images
// are written losslessly (reversible wavelet, one quality layer), grey images as one component and
// everything else as red, green and blue.
#include "imaging/CxImage.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Moves pictures between the bitmap and OpenJPEG's components, which hold one array of integers
// per colour with the top row first. The callbacks put the library's input and output on a CxFile
// passed as the user pointer, so that file must outlive the stream. Encoding fills the components
// and then starts, encodes and ends in that order; decoding picks the codec from the first bytes,
// reads header and data, checks the components and brings the samples to 8 bits. Errors are
// counted in an integer of the caller, and success requires that it stays zero.
CxFile* FileOf(void* user) { return static_cast<CxFile*>(user); }

OPJ_SIZE_T ReadProc(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    const size_t got = FileOf(user)->Read(buffer, 1, bytes);
    // The library takes -1 as the end of the stream.
    return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

OPJ_SIZE_T WriteProc(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    // The library retries a short write for ever; a store that takes less is full, so it fails.
    return FileOf(user)->Write(buffer, 1, bytes) == bytes ? bytes : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipProc(OPJ_OFF_T bytes, void* user)
{
    // The library expects the number of bytes skipped, or -1 for failure, not a plain yes or no.
    return FileOf(user)->Seek(static_cast<long>(bytes), SEEK_CUR) ? bytes : -1;
}

OPJ_BOOL SeekProc(OPJ_OFF_T position, void* user)
{
    return FileOf(user)->Seek(static_cast<long>(position), SEEK_SET) ? OPJ_TRUE : OPJ_FALSE;
}

// Messages of the library: errors fail the operation through its results, so they are only counted.
void OnError(const char*, void* user) { ++*static_cast<int*>(user); }
// Warnings and notes are dropped and do not fail the operation, unlike the warnings counted when a
// JPEG is decoded.
void OnQuiet(const char*, void*) { }

// These deleters let every early return release the library's objects; unique_ptr does not call
// them for null.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

StreamPtr StreamOn(CxFile* file, bool input)
{
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!stream)
        return stream;
    // No release function is given, so destroying the stream leaves the file to its owner.
    opj_stream_set_user_data(stream.get(), file, nullptr);
    if (input) {
        const long size = file->Size() - file->Tell();
        // The library needs to know how much input is left. The maximum keeps a negative
        // difference from turning into a huge unsigned length.
        opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(std::max(size, 0L)));
        opj_stream_set_read_function(stream.get(), ReadProc);
    } else {
        opj_stream_set_write_function(stream.get(), WriteProc);
    }
    opj_stream_set_skip_function(stream.get(), SkipProc);
    opj_stream_set_seek_function(stream.get(), SeekProc);
    return stream;
}

CodecPtr CodecFor(bool compress, OPJ_CODEC_FORMAT format, int& errors)
{
    CodecPtr codec(compress ? opj_create_compress(format) : opj_create_decompress(format));
    if (codec) {
        // The handler keeps the address of the counter, so that variable must live as long as the
        // codec is used.
        opj_set_error_handler(codec.get(), OnError, &errors);
        opj_set_warning_handler(codec.get(), OnQuiet, nullptr);
        opj_set_info_handler(codec.get(), OnQuiet, nullptr);
    }
    return codec;
}

// One component value as an 8-bit sample.
BYTE ToByte(const opj_image_comp_t& comp, OPJ_INT32 value)
{
    // Signed samples are moved up to start at zero: at 8 bits 128 is added, so -128 becomes 0 and
    // 127 becomes 255.
    if (comp.sgnd)
        value += 1 << (comp.prec - 1);
    // Wider samples keep their upper bits, so 4095 at 12 bits gives 4095 >> 4 = 255. Narrower ones
    // are stretched over the full range: 7 at 4 bits gives 7 * 255 / 15 = 119, and 1 at 1 bit
    // gives 255.
    if (comp.prec > 8)
        value >>= comp.prec - 8;
    else if (comp.prec < 8)
        value = value * 255 / ((1 << comp.prec) - 1);
    // Values outside the stated precision are held at the ends instead of wrapping round.
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

} // namespace

bool CxImageJ2K::Encode(CxFile* file, const CxImage& image, bool codestream)
{
    const DWORD width = image.GetWidth();
    const DWORD height = image.GetHeight();
    const WORD bpp = image.GetBpp();
    if (!file || !image.IsValid() || (bpp != 8 && bpp != 24))
        return false;
    // Any palette made only of greys qualifies, because the samples are looked up in it and not
    // taken from the indices.
    const bool grey = bpp == 8 && image.IsGrayScale();
    const OPJ_UINT32 components = grey ? 1 : 3;

    opj_image_cmptparm_t parms[3]{};
    for (OPJ_UINT32 c = 0; c < components; ++c) {
        // Steps of 1 mean that every component has the full resolution.
        parms[c].dx = 1;
        parms[c].dy = 1;
        parms[c].w = width;
        parms[c].h = height;
        parms[c].prec = 8;
        parms[c].sgnd = 0;
    }
    ImagePtr out(opj_image_create(components, parms, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!out)
        return false;
    out->x0 = 0;
    out->y0 = 0;
    // With the origin at 0 and steps of 1, the end coordinates are simply the width and height.
    out->x1 = width;
    out->y1 = height;
    // Top row first; the bitmap keeps its rows bottom-up.
    for (DWORD y = 0; y < height; ++y) {
        const DWORD row = height - 1 - y;
        for (DWORD x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (grey) {
                out->comps[0].data[at] = image.GetPaletteColor(image.GetPixelIndex(x, row)).rgbRed;
            } else {
                const RGBQUAD c = image.GetPixelColor(x, row);
                out->comps[0].data[at] = c.rgbRed;
                out->comps[1].data[at] = c.rgbGreen;
                out->comps[2].data[at] = c.rgbBlue;
            }
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One lossless layer; small pictures get fewer wavelet levels, as each level halves the picture.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 0;
    // The colour transform works across three components, so a grey image must go without it.
    parameters.tcp_mct = components == 3 ? 1 : 0;
    int levels = 1;
    // The full picture counts as the first resolution: a shorter side of 5 gives 3, as 5 >> 1 and
    // 5 >> 2 are above zero and 5 >> 3 is not. The count stops at 6.
    while (levels < 6 && (std::min(width, height) >> levels) > 0)
        ++levels;
    parameters.numresolution = levels;

    int errors = 0;
    CodecPtr codec = CodecFor(true, codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2, errors);
    StreamPtr stream = StreamOn(file, false);
    if (!codec || !stream || !opj_setup_encoder(codec.get(), &parameters, out.get()))
        return false;
    // Each step needs the one before it, so the first failure skips the rest.
    const bool encoded = opj_start_compress(codec.get(), out.get(), stream.get()) &&
        opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    stream.reset();
    return encoded && errors == 0 && file->Flush();
}

bool CxImageJ2K::Decode(CxFile* file, CxImage& image)
{
    image.Destroy();
    if (!file)
        return false;
    unsigned char magic[4] = {};
    const long start = file->Tell();
    // The position goes back so that the library reads these bytes again as part of the file.
    if (file->Read(magic, 1, sizeof magic) != sizeof magic || !file->Seek(start, SEEK_SET))
        return false;
    const bool codestream = magic[0] == 0xFF && magic[1] == 0x4F && magic[2] == 0xFF && magic[3] == 0x51;

    int errors = 0;
    CodecPtr codec = CodecFor(false, codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2, errors);
    StreamPtr stream = StreamOn(file, true);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!codec || !stream || !opj_setup_decoder(codec.get(), &parameters))
        return false;
    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    // Ownership is taken before the result is tested, so an image handed out along with a failure
    // is freed too.
    ImagePtr in(raw);
    if (!header || !in || !opj_decode(codec.get(), stream.get(), in.get()) ||
        !opj_end_decompress(codec.get(), stream.get()) || errors != 0)
        return false;

    // Whole-resolution components of 1 to 16 bits only: one for grey, three or more for colour.
    const OPJ_UINT32 components = in->numcomps >= 3 ? 3 : (in->numcomps >= 1 ? 1 : 0);
    // With two components only the first is used, as grey; beyond three, the rest are ignored.
    if (components == 0)
        return false;
    const OPJ_UINT32 width = in->comps[0].w;
    const OPJ_UINT32 height = in->comps[0].h;
    for (OPJ_UINT32 c = 0; c < components; ++c) {
        const opj_image_comp_t& comp = in->comps[c];
        // The loops below use one width and height for all components, and ToByte needs a
        // precision of at least 1 for its shifts.
        if (!comp.data || comp.w != width || comp.h != height || comp.dx != 1 || comp.dy != 1 || comp.prec < 1 ||
            comp.prec > 16)
            return false;
    }
    // For one component the grey ramp set by Create lets the samples serve directly as indices.
    if (!image.Create(width, height, components == 1 ? 8 : 24))
        return false;
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        BYTE* dst = image.GetBits(height - 1 - y);
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (components == 1) {
                dst[x] = ToByte(in->comps[0], in->comps[0].data[at]);
            } else {
                // Component 0 is stored as red and component 2 as blue, so they change places for
                // the bitmap's blue-first order.
                dst[3 * x] = ToByte(in->comps[2], in->comps[2].data[at]);
                dst[3 * x + 1] = ToByte(in->comps[1], in->comps[1].data[at]);
                dst[3 * x + 2] = ToByte(in->comps[0], in->comps[0].data[at]);
            }
        }
    }
    return true;
}
