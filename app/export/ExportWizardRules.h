// The rules of the export wizards' save pages, apart from their windows: the format list, the
// movie timing block, the Z planes a save writes, and the output names.
#pragma once

#include "ImageWriters.h"

#include <string>
#include <vector>

// The movie row of ExportFormatTable.
constexpr int kExportMovieFormatId = 5;

// The row of ExportFormatTable with that id; nullptr for an unknown id.
const ExportFormat* FindExportFormat(int id);

// No movie for one shot of the current time or fewer than two frames.
bool IsMovieAllowed(int timeRange, int frames);
// "Frequency every" is offered for "All" and "Input time range" only.
bool IsFrequencyOffered(int timeRange);
// The ids the format list shows, in table order; the large-image page shows no 16-bit row.
std::vector<int> ExportFormatIds(bool movieAllowed, bool largeImage);
// The id preselected: the remembered one when listed, else the first.
int PreselectedFormat(const std::vector<int>& ids, int remembered);

// The movie timing block: the stored frame rate and total time and the rate text shown beside them.
struct MovieTiming {
    int frameRate = 1;
    int totalTime = 1;
    std::string rateText;
};

// Frame rate given: total time = frames / rate, kept within 1 .. frames.
MovieTiming TimingFromRate(int frames, int frameRate);
// Total time given: rate = frames / total within 1 .. 60; the text shows the exact quotient.
MovieTiming TimingFromTotal(int frames, int totalTime);

// The timing a save page opens with from the remembered AVI_RATE, AVI_TIME and AVI_INPUT_TIME;
// `inputTime` comes back 0 when there are fewer frames than AVI_TIME.
struct OpeningTiming {
    MovieTiming timing;
    int inputTime = 0;
    bool frequencyOn = false;
    int frequency = 2;
};
OpeningTiming OpenMovieTiming(int frames, int aviRate, int aviTime, int aviInputTime, int aviFrequency);

// The Z-range lists: "0.0", "+%.2lf" or "%.2lf" micrometres of an offset in drive pulses.
std::string ZOffsetText(int pulses);

// A condition's Z-stack entries as offsets from its focus entry, in entry order.
struct ZStackOffsets {
    std::vector<int> offsets;
    // 0-based index of the focus entry.
    int focusEntry = 0;
};

// The planes one save writes for a point and objective (1-based entry numbers; 0 reads the plane
// recorded with each round). Z stack off: the focus entry; Z mode 0: plane 0; Z mode 1: every
// entry whose offset lies within fromOffset .. toOffset.
std::vector<int> ExportPlanes(const ZStackOffsets& stack, bool saveZStack, int zMode, int fromOffset, int toOffset);

// A name read from an experiment file or the settings made safe as one path part: separators and
// control characters become '_', as do "." and "..".
std::string SanitizePathPart(const std::string& name);

// The single-point page's default names for Ph, Fl1, Fl2, Multi ch ("%s_ch%d" numbered among the
// chosen channels), time-lapse log, intensity and marks; "" for an option not chosen.
struct SingleExportNames {
    std::string channel[4];
    std::string timeLapseLog;
    std::string intensity;
    std::string marks;
};
SingleExportNames DefaultSingleExportNames(const std::string& base, const bool channels[4], bool timeLapseLog,
                                           bool intensity, bool marks);

// The first refusal of a single-point save's names, or "" when they pass: a chosen option
// without a name, then two image channels of one name or two tables written to one file.
std::string CheckSingleExportNames(const SingleExportNames& names, const bool channels[4], bool timeLapseLog,
                                   bool marks, bool intensity, bool intensityAsImage);

// Whether a channel selection code (1..23) shows channel 1 Ph, 2 FL1 or 3 FL2.
bool SelectionCodeShows(int code, int channel);

// The multi-point outputs of point j (1-based) under an objective: the stem "B_Pj_O", with a Z
// position above 0 "B_Pj_Zz_O"; the image folder is folder + stem of one plane + "/". The base,
// objective and channel names are made one path part each.
std::string MultiExportStem(const std::string& base, int point, int zPosition, const std::string& objective);
std::string MultiExportPointFolder(const std::string& folder, const std::string& base, int point,
                                   const std::string& objective);
// channel "" is the multi-channel output ("Mch"); round 0 names a movie.
std::string MultiExportFile(const std::string& where, const std::string& stem, const std::string& channel, int round,
                            const std::string& extension);

// The large-image grid: columns, rows and the order the points were registered in (1: rows from
// the top, each left to right; 2: as 1, odd rows right to left; 3 and 4: as 1 and 2 from the bottom).
struct TilingProposal {
    int columns = 4;
    int rows = 4;
    int type = 1;
};
// The lists offer at most this grid.
constexpr int kMaxTileColumns = 15;
constexpr int kMaxTileRows = 20;
// The tile list holds at most this many points.
constexpr int kMaxTiles = 99;

struct StagePoint {
    int x = 0;
    int y = 0;
};

// The grid the stage positions suggest from the target (0-based) with fields of fieldWidth x
// fieldHeight pulses; a step matches a field when it is off by at most a tenth of it. The result
// stays within what the lists can select.
TilingProposal DetectTiling(const std::vector<StagePoint>& points, int target, int fieldWidth, int fieldHeight,
                            TilingProposal current);

// The 0-based point of every tile of the stitched image, rows from the top, each from the left.
std::vector<int> BuildTileList(int target, int columns, int rows, int type);
