// The rules of the manual-stack export: which points it writes, their plate positions, the file
// names and the lines of the ".man" index an outside analysis tool loads as a plate of wells.
#pragma once

#include <string>
#include <vector>

// At most this many points fit the plate (rows A to H, columns 1 to 12).
constexpr int kManualStackMaxPoints = 96;

// One condition of a point: objective 1..3, channel 1 Ph, 2 FL1, 3 FL2, and its Z-stack entries.
struct ManualStackCondition {
    int objective = 1;
    int channel = 1;
    int zCount = 1;
};

struct ManualStackPoint {
    int index = 0; // 0-based point index
    int zCount = 0;
};

// The points written for a point part (0 all points, else a 1-based point number) and objective: those
// with every checked channel on the objective, each with the Z count of its last condition there.
std::vector<ManualStackPoint> SelectManualStackPoints(const std::vector<std::vector<ManualStackCondition>>& points,
                                                      int pointPart, int objective, const bool checked[3]);

// The channel checks of a point part: one point checks and enables what it has on the objective; all
// points check a channel every point with the objective has, and enable it when any has it.
void ManualStackChannelChecks(const std::vector<std::vector<ManualStackCondition>>& points, int pointPart,
                              int objective, bool checked[3], bool enabled[3]);

// Row letter and column of the n-th written point (0-based); false from the 97th on.
bool ManualStackPlate(int n, char& row, int& column);

// "ph", "fl1" or "fl2".
const char* ManualStackChannelWord(int channel);

// Folder F (ending in '/'), name N, the point's sequence number among the written points, channel,
// 1-based Z plane and the image's sequence number.
std::string ManualStackImagePath(const std::string& folder, const std::string& name, int pointNumber, int channel,
                                 int z, int sequence);

// '&', '<', '>' and '"' as entities, so any name keeps the index well formed.
std::string EscapeXmlAttribute(const std::string& value);

// The index lines, without their line ends.
std::vector<std::string> ManualStackIndexHead();
std::vector<std::string> ManualStackImageLines(const std::string& path, char row, int column, int channel, int sequence,
                                               int seconds, int z);
std::vector<std::string> ManualStackIndexTail();
