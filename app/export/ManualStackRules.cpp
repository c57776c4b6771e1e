/*
 * Turns points and their captured conditions into the parts of the manual-stack index: the points
 * to write, a well for each, the image file names and the XML lines. The functions work on their
 * arguments alone and open no file, so the caller does the writing and keeps the order.
 * ManualStackChannelChecks and SelectManualStackPoints skip points by the same point part rule, so
 * the checks of the first can go straight into the second. The index is well formed when the head
 * comes first, then the image lines, then the tail, because the head leaves two elements open for
 * the tail to close.
 */
#include "ManualStackRules.h"

#include <cstdio>

std::vector<ManualStackPoint> SelectManualStackPoints(const std::vector<std::vector<ManualStackCondition>>& points,
                                                      int pointPart, int objective, const bool checked[3])
{
    std::vector<ManualStackPoint> chosen;
    for (std::size_t p = 0; p < points.size(); ++p) {
        if (pointPart != 0 && static_cast<int>(p) != pointPart - 1)
            continue;
        bool has[3] = {};
        int zCount = 0;
        for (const ManualStackCondition& c : points[p]) {
            if (c.objective != objective || c.channel < 1 || c.channel > 3)
                continue;
            has[c.channel - 1] = true;
            // The last condition on the objective wins, even one of an unchecked channel: Z counts
            // of 5 and then 7 give 7.
            zCount = c.zCount;
        }
        // An unchecked channel excludes no point. With nothing checked, a point without the
        // objective passes too, with a Z count of 0.
        bool all = true;
        for (int c = 0; c < 3; ++c)
            all = all && (!checked[c] || has[c]);
        if (all)
            chosen.push_back({static_cast<int>(p), zCount});
    }
    return chosen;
}

void ManualStackChannelChecks(const std::vector<std::vector<ManualStackCondition>>& points, int pointPart,
                              int objective, bool checked[3], bool enabled[3])
{
    int withObjective = 0;
    int counts[3] = {};
    for (std::size_t p = 0; p < points.size(); ++p) {
        if (pointPart != 0 && static_cast<int>(p) != pointPart - 1)
            continue;
        bool has[3] = {}, any = false;
        for (const ManualStackCondition& c : points[p])
            if (c.objective == objective && c.channel >= 1 && c.channel <= 3) {
                has[c.channel - 1] = true;
                any = true;
            }
        // Points without the objective stay out of the comparison. With three points, two on the
        // objective, both having Ph and one FL1, the counts are 2, 1, 0 against 2: Ph is checked
        // and enabled, FL1 enabled, FL2 neither.
        if (!any)
            continue;
        ++withObjective;
        for (int c = 0; c < 3; ++c)
            counts[c] += has[c];
    }
    for (int c = 0; c < 3; ++c) {
        // Without the first test, 0 == 0 would check all channels when no point has the objective.
        checked[c] = withObjective > 0 && counts[c] == withObjective;
        enabled[c] = pointPart == 0 ? counts[c] > 0 : checked[c];
    }
}

bool ManualStackPlate(int n, char& row, int& column)
{
    if (n < 0 || n >= kManualStackMaxPoints)
        return false;
    // The plate fills row by row: n = 13 gives B 2 and n = 95 gives H 12.
    row = static_cast<char>('A' + n / 12);
    column = n % 12 + 1;
    return true;
}

const char* ManualStackChannelWord(int channel) { return channel == 1 ? "ph" : channel == 2 ? "fl1" : "fl2"; }

std::string ManualStackImagePath(const std::string& folder, const std::string& name, int pointNumber, int channel,
                                 int z, int sequence)
{
    char tail[64];
    // Point 2, channel 1, plane 3, sequence 7 gives "_P2_ph_z3_00007.tif". Folder and name have no
    // fixed length, so they are joined outside the buffer.
    std::snprintf(tail, sizeof tail, "_P%d_%s_z%d_%05d.tif", pointNumber, ManualStackChannelWord(channel), z, sequence);
    return folder + name + tail;
}

std::string EscapeXmlAttribute(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    // One pass over the input keeps the '&' of an entity just written from being escaped again:
    // "a&<" becomes "a&amp;&lt;".
    for (char c : value)
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    return out;
}

std::vector<std::string> ManualStackIndexHead()
{
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\"?>",
        "<ManualStack version=\"2.0\">",
        "    <Stack Name=\"Translator file man\" Type=\"XDCE\"/>",
        "    <StandardParams>",
    };
    // ManualStackImageLines writes a parameter under each of these seven names, so a name changed
    // here must change there too.
    const char* standard[7][2] = {
        {"Emission Filter", "string"}, {"Excitation Filter", "string"}, {"Z Stack", "integer"}, {"Row", "string"},
        {"Column", "integer"},         {"Field / Site", "integer"},     {"Time", "string"}};
    for (const auto& s : standard)
        lines.push_back(std::string("        <Standard Name=\"") + s[0] + "\" Exist=\"true\" Type=\"" + s[1] + "\"/>");
    lines.push_back("    </StandardParams>");
    lines.push_back("    <Locators/>");
    lines.push_back("    <Images>");
    return lines;
}

std::vector<std::string> ManualStackImageLines(const std::string& path, char row, int column, int channel, int sequence,
                                               int seconds, int z)
{
    const std::string word = ManualStackChannelWord(channel);
    const auto param = [](const std::string& name, const std::string& value) {
        return "            <Param Name=\"" + name + "\" Value=\"" + EscapeXmlAttribute(value) + "\"/>";
    };
    return {
        "        <Image Path=\"" + EscapeXmlAttribute(path) + "\">",
        param("Row", std::string(1, row)),
        param("Column", std::to_string(column)),
        param("Field / Site", "1"),
        param("Excitation Filter", word),
        param("Emission Filter", word),
        param("Time", std::to_string(sequence) + " - " + std::to_string(seconds)),
        param("Z Stack", std::to_string(z)),
        "        </Image>",
    };
}

std::vector<std::string> ManualStackIndexTail() { return {"    </Images>", "</ManualStack>"}; }
