// Removes the lateral drift between the rounds of one point's raw image series: each round is matched
// against the previous one by normalised cross-correlation and every plane of every channel is written,
// cropped at the match, into a new raw file. Knows nothing of experiments or headers: raw 16-bit
// frames at computed offsets, pixels holding their channels one after the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What to correct; output size is filled in by Initialize.
struct BlurCorrectionJob {
    std::string settingsPath;
    std::string inputPath;
    std::string outputPath;
    int channels = 0; // samples per pixel, 1..3
    int planes = 0; // Z planes per round
    int referencePlane = 0; // plane used for matching
    int rounds = 0;
    int width = 0;
    int height = 0;
    int outputWidth = 0;
    int outputHeight = 0;
};

// Section BLUR_CORRECTION of the settings file.
struct BlurSettings {
    double gSigma = -1.0; // Gaussian smoothing only above 0.1
    int maxW = 20; // margin cut on each side, and the largest drift found
    int fastRate = 2; // block size of the coarse search
    double crrThreshold = 0.1; // correlation drop at which a segment is left out
    double areaNum = 1.0; // fewest segments that must remain
    int segmentNum = 1; // segments per side of the matched area

    static constexpr int kMaxSegmentNum = 16;
};

struct BlurResult {
    static constexpr int kMaxSegments = BlurSettings::kMaxSegmentNum * BlurSettings::kMaxSegmentNum;

    double correlation = 0.0;
    // Per segment, row order: its correlation in the last round that kept it, 0 when left out.
    double segmentCorrelation[kMaxSegments] = {};
    int keptSegments = 0;
    int shiftX = 0; // crop position minus MAX_W
    int shiftY = 0;
};

class BlurCorrection {
public:
    BlurCorrection();
    ~BlurCorrection();
    BlurCorrection(const BlurCorrection&) = delete;
    BlurCorrection& operator=(const BlurCorrection&) = delete;

    BlurCorrectionJob& Job() { return m_job; }
    const BlurCorrectionJob& Job() const { return m_job; }
    const BlurSettings& Settings() const { return m_settings; }
    const BlurResult& Result() const { return m_result; }
    int RoundsDone() const { return m_roundsDone; }
    int RoundsTotal() const { return m_roundsTotal; }

    // 0 once round 1 is written (cropped at the centre); -1 for an invalid job or settings outside
    // their working limits, an input shorter than every frame it holds, or a read or write failure.
    int Initialize();
    // 1 when a round was written and more remain, 0 after the last one, -1 on failure or when there
    // is no round to do.
    int ProcessNext();

    // The settings as read from section BLUR_CORRECTION; false when the file exists but cannot be read.
    static bool ReadSettings(const std::string& path, BlurSettings& settings);

    // Row-major image of non-negative samples; the working images of the match.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    struct Work;

private:
    void Release();
    bool ReadFrame(int round, int plane);
    bool WriteFrame(int round, int plane, int cropX, int cropY);
    bool Match();

    BlurCorrectionJob m_job;
    BlurSettings m_settings;
    BlurResult m_result;
    int m_roundsTotal = 0;
    int m_roundsDone = 0;
    int m_matchX = 0;
    int m_matchY = 0;
    int m_input = -1;
    int m_output = -1;
    std::vector<std::uint8_t> m_frameBytes;
    std::vector<std::uint8_t> m_outputBytes;
    Image m_channel[3]; // the frame last read, one image per channel
    Image m_reference;
    Image m_current;
    Image m_kept; // reference plane of the latest round, channel 1, as the next round's reference
    std::unique_ptr<Work> m_work;
};
