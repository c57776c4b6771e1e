/*
 * Answers controller commands from a SimulatedCamera's state, without a device. SimulatedReply
 * matches the whole command text and returns a status block, a fixed text or an exposure menu
 * built for the requested tag. The status block is one fixed-width text whose placeholders sit
 * where GetStatusField looks for the matching fields, so template and field table must change
 * together.
 */
#include "CamServer.h"

#include <array>

namespace {

// Each %04x fills exactly one four-character column. The first one starts at character 55, which
// is row 1, column 4, the place of status field 33. Adding or dropping a character shifts the
// fields after it.
constexpr const char* kStatusTemplate =
    "r_INFS KS-C2: 001.006.1700.000DEMO     05000A0007800003%04x00050000000000000017%04x000700000003000000030000"
    "0001000000010064006400640064006400640064000000410001000000010000000000000000%04x0002000000000034%04x00010000"
    "00000000%04x%04x%04x00000000%04x00000000000000000000000000000000006400640064000000000000000000000000%04x000000"
    "00";

// Labels of the exposure-time menu entries 8..44 (arguments "C1 0".."C1 36").
constexpr std::array<const char*, 37> kShortLabels{
    "60",    "45",    "30",     "20",     "15",     "12",     "8",     "6",     "4",     "3",
    "2",     "1.5",   "1",      "1/1.5",  "1/2",    "1/3",    "1/4",   "1/6",   "1/7",   "1/10",
    "1/15",  "1/20",  "1/30",   "1/40",   "1/60",   "1/90",   "1/125", "1/180", "1/250", "1/350",
    "1/500", "1/700", "1/1000", "1/1500", "1/2000", "1/3000", "1/4000"};
constexpr std::array<const char*, 7> kLongSeconds{"600", "480", "360", "240", "180", "120", "90"};

// Appends "argument,label," pairs after a header: first the seven C2 times, such as "C2 600,600,",
// then the C1 entries, starting with "C1 0,60,". The tag changes the header and a few labels,
// never the arguments.
std::string ExposureMenu(const std::string& tag)
{
    std::string menu = "/T=" + tag + "/C1=s_CSPD,C2=s_CLSP/N=37_2/U=C,STR/D=,";
    for (const char* seconds : kLongSeconds)
        menu += std::string("C2 ") + seconds + "," + seconds + ",";
    for (int i = 0; i < static_cast<int>(kShortLabels.size()); ++i) {
        // The seven long times come first, so index 0 is entry 8 and index 14 is entry 22.
        const int entry = i + 8;
        std::string label = kShortLabels[static_cast<std::size_t>(i)];
        if (tag == "C5M13I" && entry >= 23 && entry <= 26) {
            static constexpr const char* kInterlaced[] = {"1/2", "1/3", "1/3", "1/6"};
            // Entries 23 to 26 would otherwise read 1/3, 1/4, 1/6 and 1/7.
            label = kInterlaced[entry - 23];
        } else if (tag == "C5M5MI" && (entry == 24 || entry == 25)) {
            label = entry == 24 ? "1/3" : "1/7";
        }
        // The controller's menus write entry 22's argument without its blank.
        const std::string argument = entry == 22 ? "C114" : "C1 " + std::to_string(i);
        menu += argument + "," + label + ",";
    }
    return menu;
}

} // namespace

std::string SimulatedStatusBlock(const SimulatedCamera& state)
{
    // The mask keeps a negative value to four digits: -1 prints as ffff rather than ffffffff,
    // which would shift later fields. The atomics are loaded one by one, so a concurrent change
    // may show in part of the block.
    auto h = [](const std::atomic<LONG>& v) { return static_cast<unsigned>(v.load()) & 0xFFFFu; };
    return Format(kStatusTemplate, h(state.headType), h(state.gain), h(state.scanCode), h(state.format), h(state.width),
                  h(state.height), h(state.timeIndex), h(state.detailedGain), h(state.detailedTime));
}

std::optional<std::string> SimulatedReply(const std::string& command, const SimulatedCamera& state)
{
    if (command == "r_INFS")
        return SimulatedStatusBlock(state);
    if (command == "Uname")
        return std::string("KS-C2: Ver=001.006.1700.000DEMO");
    if (command == "r_cspmd 1")
        return ExposureMenu("C5M13P");
    if (command == "r_cspmd 2")
        return ExposureMenu("C5M13I");
    if (command == "r_cspmd 3")
        return ExposureMenu("C5M5MI");
    if (command == "r_cspmd 4")
        return ExposureMenu("C5MCNT");
    if (command == "r_mcs")
        return std::string(
            "E3,B3,11/Wafer IC-chip,12/Metal Ceramic,13/Circuit Board,21/Fluorescence,22/Brightfield,23/DIC PH");
    // Distinguishes a command with no simulated answer from one whose reply is a text.
    return std::nullopt;
}
