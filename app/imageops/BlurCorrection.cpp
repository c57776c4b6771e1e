/*
 * Lines up the rounds of a 16-bit image series and writes every frame cropped by a margin of maxW
 * per side. Initialize checks the job, opens both files and copies round 0 with a centred crop;
 * each ProcessNext matches one plane's first channel with that of the previous round and crops all
 * planes at the place found. Match first searches segments one by one to choose the usable ones,
 * then searches the whole grid with the others masked out. Shift and segment correlations in
 * m_result carry over, so rounds run strictly in order.
 */
#include "BlurCorrection.h"

#include "win/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <new>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Image = BlurCorrection::Image;

constexpr const char* kSection = "BLUR_CORRECTION";

// An image as the search reads it: its samples, and row prefix sums of the samples and of their
// squares, so that a window's sums over one row cost two lookups. The image must outlive it.
struct Searchable {
    int width = 0;
    int height = 0;
    // One more than the width, because each row of sums starts with a 0: the sum over columns [a,
    // b) is then sum[b] - sum[a], even for a = 0.
    int stride = 0;
    const std::uint32_t* values = nullptr;
    std::vector<std::uint64_t> sum;
    std::vector<std::uint64_t> squares;

    // Buffers keep their capacity from round to round: fresh pages of this size cost more than the search.
    void Assign(const Image& image)
    {
        width = image.width;
        height = image.height;
        stride = image.width + 1;
        // Borrowed from the image: resizing its pixels makes this pointer stale until the next
        // Assign.
        values = image.pixels.data();
        sum.resize(std::size_t(stride) * image.height);
        squares.resize(std::size_t(stride) * image.height);
        for (int y = 0; y < image.height; ++y) {
            const std::uint32_t* row = &image.pixels[std::size_t(y) * image.width];
            std::uint64_t* s = &sum[std::size_t(y) * stride];
            std::uint64_t* q = &squares[std::size_t(y) * stride];
            s[0] = q[0] = 0;
            // A row of 3, 5, 2 gives the sums 0, 3, 8, 10, so columns 1 and 2 add up to 10 - 3 =
            // 7.
            for (int x = 0; x < image.width; ++x) {
                s[x + 1] = s[x] + row[x];
                q[x + 1] = q[x] + std::uint64_t(row[x]) * row[x];
            }
        }
    }
};

// A template with its mask folded in: samples multiplied by the mask, the mask as runs of ones per
// row, and the template's own sums over those ones. Without a mask the samples are the image's own,
// which must outlive it.
struct Template {
    // Columns begin to end - 1 of one template row, all of them inside the mask.
    struct Run {
        int row, begin, end;
    };
    int width = 0;
    int height = 0;
    const std::uint32_t* values = nullptr;
    std::vector<std::uint32_t> masked;
    std::vector<Run> runs;
    // The pixels inside the mask, which is the n of the correlation.
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;

    void Assign(const Image& t, const std::vector<std::uint8_t>* mask)
    {
        width = t.width;
        height = t.height;
        runs.clear();
        count = sum = squares = 0;
        if (mask) {
            masked.resize(t.pixels.size());
            // With zeros outside the mask, the dot product can run over whole rows and still count
            // only masked pixels. The image's own sums have no such zeros, so they are taken run
            // by run.
            for (std::size_t i = 0; i < masked.size(); ++i)
                masked[i] = (*mask)[i] ? t.pixels[i] : 0;
            values = masked.data();
        } else {
            values = t.pixels.data();
        }
        for (int y = 0; y < height; ++y) {
            int x = 0;
            // A mask row of 0 1 1 0 1 gives the runs [1, 3) and [4, 5) and adds 3 to the count.
            while (x < width) {
                if (mask && !(*mask)[std::size_t(y) * width + x]) {
                    ++x;
                    continue;
                }
                const int begin = x;
                while (x < width && (!mask || (*mask)[std::size_t(y) * width + x])) {
                    const std::uint64_t v = values[std::size_t(y) * width + x];
                    sum += v;
                    squares += v * v;
                    ++x;
                }
                runs.push_back({y, begin, x});
                count += std::uint64_t(x - begin);
            }
        }
    }
};

// Samples have 16 bits, so every product is an integer below 2^32 and every partial sum of a row
// shorter than 2^21 an integer below 2^53: exact in doubles, whatever the order of summation.
constexpr int kExactRow = 1 << 20;

// The portable kernel. Its four sums are added in another order than DotWide's, but as both stay
// exact, both return the same number.
double DotPlain(const std::uint32_t* a, const std::uint32_t* b, int n)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += double(a[i]) * double(b[i]);
        s1 += double(a[i + 1]) * double(b[i + 1]);
        s2 += double(a[i + 2]) * double(b[i + 2]);
        s3 += double(a[i + 3]) * double(b[i + 3]);
    }
    for (; i < n; ++i)
        s0 += double(a[i]) * double(b[i]);
    return (s0 + s1) + (s2 + s3);
}

#if defined(__x86_64__)
// Samples below 2^16 convert the same as signed 32-bit integers.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d LoadSamples(const std::uint32_t* p)
{
    // Four samples become four doubles. The load is unaligned because the search moves the image
    // pointer by one sample at a time.
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Built for AVX2 and FMA whatever the flags of the rest of the program, so it may run only after
// ChooseDot has found both on the processor.
__attribute__((target("avx2,fma"))) double DotWide(const std::uint32_t* a, const std::uint32_t* b, int n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd(), s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
    int i = 0;
    // Four registers of four lanes take 16 samples a pass; the plain loop at the end adds the
    // remaining n % 16.
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_fmadd_pd(LoadSamples(a + i), LoadSamples(b + i), s0);
        s1 = _mm256_fmadd_pd(LoadSamples(a + i + 4), LoadSamples(b + i + 4), s1);
        s2 = _mm256_fmadd_pd(LoadSamples(a + i + 8), LoadSamples(b + i + 8), s2);
        s3 = _mm256_fmadd_pd(LoadSamples(a + i + 12), LoadSamples(b + i + 12), s3);
    }
    const __m256d t = _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3));
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, t);
    double s = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < n; ++i)
        s += double(a[i]) * double(b[i]);
    return s;
}
#endif

using DotFunction = double (*)(const std::uint32_t*, const std::uint32_t*, int);

DotFunction ChooseDot()
{
#if defined(__x86_64__)
    // Runs from a static initialiser, possibly before the compiler's own CPU probe.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return DotWide;
#endif
    return DotPlain;
}

// Chosen once for the process. As the kernels agree exactly, the choice affects the speed of a
// match and not its outcome.
const DotFunction Dot = ChooseDot();

std::uint64_t ExactDot(const std::uint32_t* a, const std::uint32_t* b, int n)
{
    std::uint64_t s = 0;
    // Each piece is converted to an integer while it is still exact. An n of 2,500,000 is cut into
    // two pieces of 1,048,576 and one of 402,848.
    for (int i = 0; i < n; i += kExactRow)
        s += std::uint64_t(Dot(a + i, b + i, std::min(n - i, kExactRow)));
    return s;
}

// The Pearson coefficient from plain sums, so no pixel is visited again. For the window 1, 2, 3
// and the template 2, 4, 6, the means are 2 and 4, the variances 0.667 and 2.667 and the
// covariance 28 / 3 - 8 = 1.333, which gives 1.
double Correlation(std::uint64_t n, std::uint64_t sumI, std::uint64_t squaresI, std::uint64_t sumT,
                   std::uint64_t squaresT, std::uint64_t sumIT)
{
    if (n == 0)
        return 0.00001;
    const double dn = double(n);
    const double meanI = double(sumI) / dn;
    const double meanT = double(sumT) / dn;
    const double varI = double(squaresI) / dn - meanI * meanI;
    const double varT = double(squaresT) / dn - meanT * meanT;
    // A flat window or template has no variance to divide by. The small positive result still
    // exceeds a search that starts at 0.0, so flat data yield the first position and not a failed
    // search.
    if (!(varI * varT > 1e-7))
        return 0.00001;
    return (double(sumIT) / dn - meanI * meanT) / std::sqrt(varI * varT);
}

// `value` starts as the bar the first candidate must exceed, so the caller's initial value is part
// of the search; x and y mean something only once `found` is set.
struct Best {
    double value;
    int x = 0;
    int y = 0;
    bool found = false;
};

// Every position of [xBegin, xEnd) x [yBegin, yEnd) at which the template lies inside the image, Y
// outer, X inner; a later position wins only with a strictly larger value. For one Y the template
// rows run outside the positions, so a row pair is read once from cache for all X.
void Scan(const Searchable& image, const Template& t, int xBegin, int xEnd, int yBegin, int yEnd, Best& best,
          std::vector<std::uint64_t>& products)
{
    // Callers may pass ranges that reach past the image. A template wider than the image brings
    // xEnd to 0 or below and ends the call; one that is too high leaves the outer loop without a
    // pass.
    xBegin = std::max(xBegin, 0);
    yBegin = std::max(yBegin, 0);
    xEnd = std::min(xEnd, image.width - t.width + 1);
    yEnd = std::min(yEnd, image.height - t.height + 1);
    if (xBegin >= xEnd)
        return;
    products.resize(std::size_t(xEnd - xBegin));
    for (int y = yBegin; y < yEnd; ++y) {
        std::fill(products.begin(), products.end(), 0);
        for (int r = 0; r < t.height; ++r) {
            const std::uint32_t* row = &image.values[std::size_t(y + r) * image.width];
            const std::uint32_t* trow = &t.values[std::size_t(r) * t.width];
            // Entry i collects the dot product for position xBegin + i, one template row at a
            // time, and is complete only after the last row.
            for (int x = xBegin; x < xEnd; ++x)
                products[std::size_t(x - xBegin)] += ExactDot(row + x, trow, t.width);
        }
        for (int x = xBegin; x < xEnd; ++x) {
            std::uint64_t sumI = 0, squaresI = 0;
            // The image sums under the mask take two lookups per run and table, however long the
            // run is.
            for (const Template::Run& run : t.runs) {
                const std::size_t row = std::size_t(y + run.row) * image.stride;
                sumI += image.sum[row + x + run.end] - image.sum[row + x + run.begin];
                squaresI += image.squares[row + x + run.end] - image.squares[row + x + run.begin];
            }
            const double r = Correlation(t.count, sumI, squaresI, t.sum, t.squares, products[std::size_t(x - xBegin)]);
            if (r > best.value) {
                best.value = r;
                best.x = x;
                best.y = y;
                best.found = true;
            }
        }
    }
}

// Integer block means of b x b blocks; remainder rows and columns are dropped.
void Shrink(const Image& image, int b, Image& out)
{
    if (b == 1) {
        out = image;
        return;
    }
    // A width of 101 with b = 2 gives 50 columns, and column 100 is not read.
    out.width = image.width / b;
    out.height = image.height / b;
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    const std::uint64_t area = std::uint64_t(b) * b;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::uint64_t s = 0;
            for (int dy = 0; dy < b; ++dy) {
                const std::uint32_t* row = &image.pixels[std::size_t(y * b + dy) * image.width + std::size_t(x) * b];
                for (int dx = 0; dx < b; ++dx)
                    s += row[dx];
            }
            // Integer division drops the fraction: a block of 1, 2, 2, 2 sums to 7 and gives 1.
            out.pixels[std::size_t(y) * out.width + x] = std::uint32_t(s / area);
        }
}

// The top-left value of each b x b block.
void ShrinkMask(const std::vector<std::uint8_t>& mask, int width, int height, int b, std::vector<std::uint8_t>& out)
{
    // The same sizes as Shrink computes for the image, so the reduced mask and the reduced
    // template share their indexes.
    const int w = width / b, h = height / b;
    out.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * w + x] = mask[std::size_t(y) * b * width + std::size_t(x) * b];
}

// Copies a rectangle into `out`, or returns false and leaves `out` as it was when any part would
// lie outside the image. The limits are compared by subtraction, so a large x or y cannot overflow
// a sum.
bool Cut(const Image& image, int x, int y, int width, int height, Image& out)
{
    if (x < 0 || y < 0 || width < 1 || height < 1 || x > image.width - width || y > image.height - height)
        return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * height);
    for (int r = 0; r < height; ++r)
        std::copy_n(&image.pixels[std::size_t(y + r) * image.width + x], width, &out.pixels[std::size_t(r) * width]);
    return true;
}

// Four doubles handled as one value; arithmetic on it works lane by lane.
typedef double SmoothLanes __attribute__((vector_size(32)));

// One output row's window sums. Each pixel's sum runs over its window in row order, as a plain loop's
// would, and without fused multiply-add, so that it rounds the same; 16 pixels are summed at once.
// The thread sanitizer's runtime is not up when the loader resolves a cloned function's variant: its
// builds take the one default variant.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEVOK_SMOOTH_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(TEVOK_SMOOTH_NO_CLONES)
#define TEVOK_SMOOTH_CLONES
#else
// The loader picks the variant for the processor. The avx2 target does not include FMA, so both
// variants round alike.
#define TEVOK_SMOOTH_CLONES __attribute__((target_clones("avx2", "default")))
#endif
// `rows` points at the top-left sample of the first window, `width` is the distance between rows,
// and `acc` receives `inner` sums.
TEVOK_SMOOTH_CLONES void SmoothRow(const double* rows, int width, const double* weights, int side, double* acc,
                                   int inner)
{
    int i = 0;
    for (; i + 16 <= inner; i += 16) {
        SmoothLanes a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int ky = 0; ky < side; ++ky) {
            const double* row = rows + std::size_t(ky) * width + i;
            for (int kx = 0; kx < side; ++kx) {
                const double w = weights[std::size_t(ky) * side + kx];
                SmoothLanes x0, x1, x2, x3;
                // Copied rather than dereferenced, because row + kx need not have the 32-byte
                // alignment of the vector type.
                std::memcpy(&x0, row + kx, sizeof x0);
                std::memcpy(&x1, row + kx + 4, sizeof x1);
                std::memcpy(&x2, row + kx + 8, sizeof x2);
                std::memcpy(&x3, row + kx + 12, sizeof x3);
                a0 += w * x0;
                a1 += w * x1;
                a2 += w * x2;
                a3 += w * x3;
            }
        }
        std::memcpy(acc + i, &a0, sizeof a0);
        std::memcpy(acc + i + 4, &a1, sizeof a1);
        std::memcpy(acc + i + 8, &a2, sizeof a2);
        std::memcpy(acc + i + 12, &a3, sizeof a3);
    }
    // The pixels left over from the groups of 16: with `inner` 50, the last two.
    for (; i < inner; ++i) {
        double sum = 0.0;
        for (int ky = 0; ky < side; ++ky)
            for (int kx = 0; kx < side; ++kx)
                sum += weights[std::size_t(ky) * side + kx] * rows[std::size_t(ky) * width + i + kx];
        acc[i] = sum;
    }
}

// Weighted mean over a (2R+1)^2 Gaussian window, truncated, for every pixel at least R from each edge;
// the border keeps its values. Each pixel's sum runs over the window in row order.
void Smooth(Image& image, double sigma, std::vector<double>& source, std::vector<double>& acc)
{
    // A sigma of 1.5 gives a radius of 4 and a window of 9 x 9.
    const int radius = int(3.0 * sigma);
    const int side = 2 * radius + 1;
    // An image smaller than one window is left unsmoothed, and that is not an error.
    if (image.width < side || image.height < side)
        return;
    std::vector<double> weights(std::size_t(side) * side);
    // Dividing by this total makes up for the tails cut off the Gaussian, so a uniform area keeps
    // its level.
    double total = 0.0;
    for (int ky = -radius; ky <= radius; ++ky)
        for (int kx = -radius; kx <= radius; ++kx) {
            const double w =
                std::exp(-(kx * kx + ky * ky) / (2.0 * sigma * sigma)) / (2.0 * std::numbers::pi * sigma * sigma);
            weights[std::size_t(ky + radius) * side + (kx + radius)] = w;
            total += w;
        }
    const int width = image.width;
    // The windows of later rows reach back over rows already overwritten, so all sums read this
    // copy.
    source.assign(image.pixels.begin(), image.pixels.end());
    const int inner = width - 2 * radius;
    acc.resize(std::size_t(inner));
    for (int y = radius; y < image.height - radius; ++y) {
        SmoothRow(&source[std::size_t(y - radius) * width], width, weights.data(), side, acc.data(), inner);
        std::uint32_t* out = &image.pixels[std::size_t(y) * width + radius];
        for (int i = 0; i < inner; ++i)
            out[i] = std::uint32_t(acc[i] / total);
    }
}

} // namespace

// Work buffers of the match, kept from round to round.
struct BlurCorrection::Work {
    // Points into m_current, as `shrunk` does into shrunkImage; both must be assigned again in
    // each round before a search.
    Searchable current;
    Searchable shrunk;
    Image shrunkImage;
    Image segment;
    Image grid;
    Image small;
    // The templates may point into segment, grid or small, so each Assign has to follow the Cut or
    // Shrink that fills its source.
    Template full;
    Template coarse;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> smallMask;
    std::vector<std::uint64_t> products;
    std::vector<double> smoothSource;
    std::vector<double> smoothSum;
};

namespace {

// Segment search: coarse on block means over [xBegin, xEnd) x [yBegin, yEnd) divided by the block
// size, then every full-resolution position within one block of the coarse best.
bool SearchSegment(BlurCorrection::Work& w, int b, int xBegin, int xEnd, int yBegin, int yEnd, Best& result)
{
    // A segment with a side shorter than b shrinks to nothing, which counts as not found.
    Shrink(w.segment, b, w.small);
    if (w.small.width < 1 || w.small.height < 1)
        return false;
    w.coarse.Assign(w.small, nullptr);
    // Starting at 0.0, the coarse pass accepts positive correlations only.
    Best coarse{0.0};
    Scan(w.shrunk, w.coarse, std::max(xBegin / b, 0), std::min(xEnd / b, w.shrunk.width), std::max(yBegin / b, 0),
         std::min(yEnd / b, w.shrunk.height), coarse, w.products);
    if (!coarse.found)
        return false;
    // Starts lower than the coarse pass, so a negative correlation can still be the result at full
    // resolution.
    result = Best{-1.0};
    w.full.Assign(w.segment, nullptr);
    // With b = 2, a coarse best at x = 12 has columns 22 to 25 searched. The bounds are those of
    // the image, so the result may lie slightly outside [xBegin, xEnd).
    Scan(w.current, w.full, std::max(b * coarse.x - b, 0), std::min(b * coarse.x + b, w.current.width),
         std::max(b * coarse.y - b, 0), std::min(b * coarse.y + b, w.current.height), result, w.products);
    return result.found;
}

// Masked search of the grid over the whole image; the coarse pass leaves out the position at which the
// template ends exactly at the image edge.
bool SearchMasked(BlurCorrection::Work& w, int b, Best& result)
{
    Shrink(w.grid, b, w.small);
    if (w.small.width < 1 || w.small.height < 1)
        return false;
    // Reduced by the same block size as the grid, so that each coarse sample has its mask entry.
    ShrinkMask(w.mask, w.grid.width, w.grid.height, b, w.smallMask);
    w.coarse.Assign(w.small, &w.smallMask);
    Best coarse{0.0};
    Scan(w.shrunk, w.coarse, 0, w.shrunk.width - w.small.width, 0, w.shrunk.height - w.small.height, coarse,
         w.products);
    if (!coarse.found)
        return false;
    // Unlike in the segment search, the final correlation must be positive here too.
    result = Best{0.0};
    w.full.Assign(w.grid, &w.mask);
    Scan(w.current, w.full, std::max(b * coarse.x - b, 0), std::min(b * coarse.x + b, w.current.width),
         std::max(b * coarse.y - b, 0), std::min(b * coarse.y + b, w.current.height), result, w.products);
    return result.found;
}

// Goes on after short reads and interrupted calls until `size` bytes have arrived. Reaching the
// end of the file first is a failure, as half a frame is of no use.
bool ReadAll(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// The counterpart for writing; a call that writes nothing is treated as a failure, so the loop
// cannot run on without progress.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// a * b * ..., false when the product leaves 64 bits.
bool Multiply(std::initializer_list<std::uint64_t> factors, std::uint64_t& product)
{
    product = 1;
    for (std::uint64_t f : factors)
        if (__builtin_mul_overflow(product, f, &product))
            return false;
    return true;
}

} // namespace

// The buffers exist from construction on, as Release assigns to *m_work without a test.
BlurCorrection::BlurCorrection() : m_work(std::make_unique<Work>()) { }

BlurCorrection::~BlurCorrection() { Release(); }

// Closes the files and empties the buffers, but leaves m_job, m_settings and m_result as they are.
// With m_roundsDone at 0, ProcessNext refuses to run until Initialize has succeeded again.
void BlurCorrection::Release()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
    // Set to -1 so that a second Release, such as the destructor's, does not close the same
    // descriptors again.
    m_input = m_output = -1;
    m_roundsTotal = m_roundsDone = 0;
    m_frameBytes = {};
    m_outputBytes = {};
    for (Image& c : m_channel)
        c = {};
    m_reference = {};
    m_current = {};
    m_kept = {};
    *m_work = Work{};
}

bool BlurCorrection::ReadSettings(const std::string& path, BlurSettings& settings)
{
    win::ProfileData profile;
    if (!win::ReadProfile(path, profile))
        return false;
    settings = BlurSettings{};
    // The default of -1.0 turns smoothing off, since Match smooths only above 0.1. Real numbers
    // are read as text and converted; text that is no number becomes 0.
    settings.gSigma = std::strtod(profile.GetString(kSection, "G_SIGMA", "-1.0").c_str(), nullptr);
    settings.maxW = int(profile.GetInt(kSection, "MAX_W", 20));
    settings.fastRate = int(profile.GetInt(kSection, "FAST_RATE", 2));
    settings.crrThreshold = std::strtod(profile.GetString(kSection, "CRR_THRESHOLD", "0.1").c_str(), nullptr);
    settings.areaNum = std::strtod(profile.GetString(kSection, "AREA_NUM", "1").c_str(), nullptr);
    settings.segmentNum = int(profile.GetInt(kSection, "SEGMENT_NUM", 1));
    return true;
}

int BlurCorrection::Initialize()
{
    // Refers to m_job itself, so the output sizes stored below are seen through j as well.
    const BlurCorrectionJob& j = m_job;
    if (j.channels < 1 || j.channels > 3 || j.planes < 1 || j.referencePlane < 0 || j.referencePlane >= j.planes ||
        j.rounds < 2 || j.width < 1 || j.height < 1 || j.settingsPath.empty() || j.inputPath.empty() ||
        j.outputPath.empty())
        return -1;
    // Placed after the job check: a rejected job leaves a series in progress untouched. If a later
    // step fails, opened files stay open until the next Release.
    Release();
    m_roundsTotal = j.rounds;
    m_roundsDone = 0;
    if (!ReadSettings(j.settingsPath, m_settings))
        return -1;
    const BlurSettings& s = m_settings;
    // Doubled in 64 bits, so a huge margin cannot overflow. The strict comparison leaves at least
    // one output pixel in each direction.
    if (s.fastRate < 1 || s.segmentNum < 1 || s.segmentNum > BlurSettings::kMaxSegmentNum || s.maxW < 1 ||
        2 * std::int64_t(s.maxW) >= j.width || 2 * std::int64_t(s.maxW) >= j.height)
        return -1;
    // A width of 512 with maxW 20 leaves 472.
    m_job.outputWidth = j.width - 2 * s.maxW;
    m_job.outputHeight = j.height - 2 * s.maxW;
    m_result = BlurResult{};

    std::uint64_t frameBytes = 0, outputBytes = 0, inputNeeded = 0;
    // The factor 2 is the bytes per sample: 512 x 512 pixels with 3 channels take 1,572,864 bytes
    // a frame. Checking the whole series here also keeps the later frame offsets within 64 bits.
    if (!Multiply({std::uint64_t(j.width), std::uint64_t(j.height), std::uint64_t(j.channels), 2}, frameBytes) ||
        !Multiply({frameBytes, std::uint64_t(j.planes), std::uint64_t(j.rounds)}, inputNeeded) ||
        !Multiply({std::uint64_t(j.outputWidth), std::uint64_t(j.outputHeight), std::uint64_t(j.channels), 2},
                  outputBytes) ||
        frameBytes > SIZE_MAX / 2)
        return -1;

    m_input = ::open(j.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_input < 0)
        return -1;
    struct stat st { };
    // Tested before the output is opened, so an input that is too short does not create an output
    // file.
    if (::fstat(m_input, &st) != 0 || std::uint64_t(st.st_size) < inputNeeded)
        return -1;
    // Not truncated: frames are written at their own offsets.
    m_output = ::open(j.outputPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_output < 0)
        return -1;

    try {
        m_frameBytes.resize(frameBytes);
        m_outputBytes.resize(outputBytes);
        for (int z = 0; z < j.planes; ++z) {
            if (!ReadFrame(0, z) || !WriteFrame(0, z, s.maxW, s.maxW))
                return -1;
            // The first channel of this plane is what round 1 will be compared with.
            if (z == j.referencePlane)
                m_kept = m_channel[0];
        }
    } catch (const std::bad_alloc&) {
        std::fputs("Memory Allocation Error! (image_info)", stdout);
        return -1;
    }
    // A crop at maxW stands for a shift of 0.
    m_matchX = m_matchY = s.maxW;
    m_roundsDone = 1;
    return 0;
}

// Returns 1 while rounds remain, 0 after the last one and -1 on failure or when there is nothing
// to process.
int BlurCorrection::ProcessNext()
{
    // Also true after a failed round, because `fail` sets the counter to 0.
    if (m_roundsDone < 1 || m_roundsDone >= m_roundsTotal)
        return -1;
    const int round = m_roundsDone;
    // A failed round ends the series: the buffers no longer hold a consistent previous round.
    const auto fail = [this] {
        m_roundsDone = 0;
        return -1;
    };
    try {
        // The previous round becomes the reference without a copy; the buffer that m_kept gets in
        // exchange is overwritten after the match.
        std::swap(m_reference, m_kept);
        if (!ReadFrame(round, m_job.referencePlane))
            return fail();
        // Copied out, because the loop over the planes below reuses m_channel for every frame.
        m_current = m_channel[0];
        if (!Match())
            return fail();
        m_kept = m_current;
        // The reference plane is read again like the others, so the output gets the file's samples
        // and not those Match may have smoothed.
        for (int z = 0; z < m_job.planes; ++z)
            if (!ReadFrame(round, z) || !WriteFrame(round, z, m_matchX, m_matchY))
                return fail();
    } catch (const std::bad_alloc&) {
        std::fputs("Memory Allocation Error! (image_info)", stdout);
        return fail();
    }
    ++m_roundsDone;
    return m_roundsDone < m_roundsTotal ? 1 : 0;
}

bool BlurCorrection::ReadFrame(int round, int plane)
{
    // Frames are stored round by round: with 5 planes, plane 3 of round 2 is frame 2 * 5 + 3 = 13.
    const std::uint64_t offset = (std::uint64_t(round) * std::uint64_t(m_job.planes) + std::uint64_t(plane)) *
        std::uint64_t(m_frameBytes.size());
    if (!ReadAll(m_input, m_frameBytes.data(), m_frameBytes.size(), offset))
        return false;
    const int channels = m_job.channels;
    const std::size_t pixels = std::size_t(m_job.width) * m_job.height;
    for (int c = 0; c < channels; ++c) {
        Image& image = m_channel[c];
        image.width = m_job.width;
        image.height = m_job.height;
        image.pixels.resize(pixels);
        // Channels alternate pixel by pixel, low byte first: with 3 channels the step is 6 bytes
        // and channel 1 starts at byte 2.
        const std::uint8_t* b = &m_frameBytes[std::size_t(c) * 2];
        const std::size_t step = std::size_t(channels) * 2;
        for (std::size_t p = 0; p < pixels; ++p, b += step)
            image.pixels[p] = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8);
    }
    return true;
}

bool BlurCorrection::WriteFrame(int round, int plane, int cropX, int cropY)
{
    // The crop is the top-left corner of the output within the full frame.
    const int ow = m_job.outputWidth, oh = m_job.outputHeight, channels = m_job.channels;
    // A grid narrower than the output (sides not divisible by SEGMENT_NUM) can match where the output
    // would leave the frame.
    if (cropX < 0 || cropY < 0 || cropX > m_job.width - ow || cropY > m_job.height - oh)
        return false;
    std::uint8_t* out = m_outputBytes.data();
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const std::size_t p = std::size_t(cropY + y) * m_job.width + std::size_t(cropX + x);
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = m_channel[c].pixels[p];
                *out++ = std::uint8_t(v);
                *out++ = std::uint8_t(v >> 8);
            }
        }
    // The same frame numbering as in the input, with the smaller frame size.
    const std::uint64_t offset = (std::uint64_t(round) * std::uint64_t(m_job.planes) + std::uint64_t(plane)) *
        std::uint64_t(m_outputBytes.size());
    return WriteAll(m_output, m_outputBytes.data(), m_outputBytes.size(), offset);
}

bool BlurCorrection::Match()
{
    const BlurSettings& s = m_settings;
    Work& work = *m_work;
    // Both images are smoothed in place, before anything is cut from them or summed.
    if (s.gSigma > 0.1) {
        Smooth(m_reference, s.gSigma, work.smoothSource, work.smoothSum);
        Smooth(m_current, s.gSigma, work.smoothSource, work.smoothSum);
    }
    const int n = s.segmentNum, b = s.fastRate, w = s.maxW;
    // With a width of 512, maxW 20 and n = 3, d is 472 / 3 = 157 and the grid 471 wide, one column
    // less than the output.
    const int d = (m_job.width - 2 * w) / n;
    const int f = (m_job.height - 2 * w) / n;
    const int gridWidth = n * d, gridHeight = n * f;

    // Assigned after the smoothing, as it sums the samples of m_current and points at them.
    work.current.Assign(m_current);
    Shrink(m_current, b, work.shrunkImage);
    work.shrunk.Assign(work.shrunkImage);

    // Every segment starts as usable; the loop clears those whose correlation has dropped.
    work.mask.assign(std::size_t(gridWidth) * gridHeight, 1);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The last shift tells where the scene lay in the previous round, so cutting there
            // follows the same part of it from round to round. A shift that takes a segment out of
            // the frame ends the match.
            if (!Cut(m_reference, j * d + m_result.shiftX + w, i * f + m_result.shiftY + w, d, f, work.segment)) {
                std::fputs("エラー：対象物トリミング範囲外\n", stdout);
                return false;
            }
            // Searched around its own place, as the single segment is.
            Best found;
            // Unshifted, the segment lies at j * d + w, so the range covers shifts from -w to w -
            // 1. With d = 157, w = 20 and j = 1, columns 157 to 196 are tried around 177.
            if (!SearchSegment(work, b, j * d, j * d + 2 * w, i * f, i * f + 2 * w, found)) {
                std::fputs("エラー：テンプレートマッチング失敗\n", stdout);
                return false;
            }
            // On entry this is the segment's correlation from the previous round.
            double& stored = m_result.segmentCorrelation[i * n + j];
            // Only a drop counts, not the level: with a threshold of 0.1, going from 0.95 to 0.90
            // keeps the segment, going to 0.80 masks it out.
            if (stored - found.value < s.crrThreshold) {
                stored = found.value;
                ++kept;
            } else {
                for (int y = i * f; y < (i + 1) * f; ++y)
                    std::fill_n(&work.mask[std::size_t(y) * gridWidth + std::size_t(j) * d], d, std::uint8_t(0));
                // With 0.0 to compare with next time, a segment left out now is taken back as soon
                // as it correlates at all with the usual threshold.
                stored = 0.0;
            }
        }
    if (kept < s.areaNum) {
        std::printf("エラー：マッチングできる領域が取れない: %d箇所\n", kept);
        return false;
    }
    // Cut with the same shift as the segments, so the mask built above fits the grid pixel by
    // pixel.
    if (!Cut(m_reference, m_result.shiftX + w, m_result.shiftY + w, gridWidth, gridHeight, work.grid)) {
        std::fputs("エラー：マスク有りテンプレートのトリミング失敗\n", stdout);
        return false;
    }
    Best found;
    if (!SearchMasked(work, b, found)) {
        std::fputs("エラー：マスク有りテンプレートマッチング失敗\n", stdout);
        return false;
    }
    // The place found is the crop itself: with w = 20, x = 23 crops from column 23 and stores a
    // shift of 3, from which the next round's segments are cut.
    m_matchX = found.x;
    m_matchY = found.y;
    m_result.correlation = found.value;
    m_result.keptSegments = kept;
    m_result.shiftX = found.x - w;
    m_result.shiftY = found.y - w;
    return true;
}
