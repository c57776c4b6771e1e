// One image set of a point and objective: a text header (".ics") written through libics with the
// program's history and sensor lines, and a raw pixel file (".ids") of 12-bit samples stored
// shifted right by 4, one block per round and Z plane, channel fastest, then x, then y.
//
// An object lives for one operation on the caller's thread; the ".ids" is opened exclusively, so
// a second opener (another thread or program) fails at once and decides whether to retry.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CExperimentDoc;
class CObCondition;
class CRoundImage;
class CRoundPoint;

// The window that runs an export copy: its save state (2: the user asked to cancel) is read before
// each plane, and the copy reports its progress to it.
class IIcsExportOwner {
public:
    virtual ~IIcsExportOwner() = default;
    virtual int GetSaveState() const = 0;
    virtual void ShowExportProgress(int round, int rounds, const std::string& text) = 0;
};

class CIcsImageFile {
public:
    explicit CIcsImageFile(CExperimentDoc* doc = nullptr);
    virtual ~CIcsImageFile();
    CIcsImageFile(const CIcsImageFile&) = delete;
    CIcsImageFile& operator=(const CIcsImageFile&) = delete;

    // A frame of width x height camera samples, row by row from the top; empty when none.
    using Frame = std::vector<std::uint16_t>;

    void FreeBuffers();
    // Empties every frame and mean, as a new reader has them, but keeps their storage for the next
    // read, so a series of reads on one object allocates its buffers once.
    void ReleaseFrames();
    // Objective and channel 1..3.
    Frame& GetBufferSlot(int objective, int channel) { return m_frames[objective - 1][channel - 1]; }
    std::uint16_t GetMean(int objective, int channel) const { return m_means[objective - 1][channel - 1]; }
    // The size of the frame read into a slot (0 x 0 when none): a set stores every channel of an
    // objective at one size, which need not be the size its records give.
    int GetFrameWidth(int objective, int channel) const { return m_sizes[objective - 1][channel - 1][0]; }
    int GetFrameHeight(int objective, int channel) const { return m_sizes[objective - 1][channel - 1][1]; }

    // Objective filters: 1..3 one objective, any other value all three. 1 on success, 0 on failure.
    int WriteRound(int round, int point, int plane, int objectiveFilter);
    int WriteHeaders(int round, int point, int objectiveFilter);
    int WriteData(int round, int point, int plane, int objectiveFilter);
    int ReadBlock(int round, int point, int plane, int objectiveFilter, bool crop);

    // 0 done, 1 failed or nothing written, 2 cancelled. round is the last round to consider.
    int ExportPoint(int round, int point, int objectiveFilter, const int* channelMask,
                    const std::vector<std::uint8_t>& roundSelection, bool withToneCurve, bool withRoi,
                    const std::string& targetPath);
    int ExportObjectiveData(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                            const std::string& targetPath);

    // 1 when the document was rebuilt from a lone header (and its ".ids"); 0 leaves an empty experiment.
    int ImportExperiment(const std::string& icsPath);

    // channelMask: three flags for channels 1..3 (null: all); roundSelection: one flag per round
    // (empty: all); an empty target writes the set's own header.
    int WriteHeader(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                    bool withToneCurve, bool withRoi, const std::string& targetPath);
    int WriteObjectiveData(int objective);
    int ReadObjectiveData(int objective, bool crop);

    static void SplitFields(const std::string& text, std::vector<std::string>& fields);
    static std::string FormatObSettings(int segment, const CObCondition& condition);

    IIcsExportOwner* owner = nullptr;
    CExperimentDoc* document = nullptr;
    std::int32_t round = 0;
    std::int32_t point = 0;
    std::int32_t plane = 0;
    std::int32_t readSkipped = 0;

private:
    bool CheckRoundPoint(int round, int point) const;
    void ResetDocument(const std::string& icsPath, std::int64_t modified);
    // The header text of one objective; false when there is nothing to write (no image, no plane).
    bool BuildHeader(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                     bool withToneCurve, bool withRoi, const std::string& targetPath, std::string& path,
                     std::string& text, bool& failed);

    // The copy into a target ".ids" already created (and closed by the caller).
    int ExportInto(int objective, const int* channelMask, const std::vector<std::uint8_t>& roundSelection,
                   HANDLE target);

    // The storage of a frame of a new read: a released frame's when it can hold `samples`.
    Frame TakeFrameStorage(int objective, int channel, std::size_t samples);

    Frame m_frames[3][3];
    std::uint16_t m_means[3][3] = {};
    int m_sizes[3][3][2] = {};
    Frame m_spare[3][3];
    // The raw block of the last read, kept for the next one.
    std::unique_ptr<std::uint16_t[]> m_block;
    std::size_t m_blockSamples = 0;
};
