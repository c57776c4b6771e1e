/*
 * Turns a status code and its arguments into the line to display, and gives the window size,
 * anchor and redraw interval for the same code. The two functions share no state. A code without
 * its own case gets the general text or the default layout; codes 14 and 15, for example, have a
 * layout of their own but the general text.
 */
#include "StatusMessageText.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // A longer result is cut to 511 characters, which a long name in codes 5 and 13 can reach.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

} // namespace

std::string StatusMessageText(int code, int a, int b, const char* name)
{
    // The index counts from zero and is shown from one: a = 2, b = 5 reads (3/5). A negative index
    // or a count of zero selects the wording without numbers.
    const bool counted = a >= 0 && b > 0;
    const bool named = counted && name != nullptr;
    switch (code) {
    case 1: return "Waiting a round...";
    case 2: return "Abort Time-lapse...";
    case 3:
        // For this code a and b are switches for a camera and a microscope error, not index and
        // count.
        if (a && b)
            return "Camera and Microscope error occurred. Abort Time-lapse...";
        if (a)
            return "Camera error occurred. Abort Time-lapse...";
        if (b)
            return "Microscope error occurred. Abort Time-lapse...";
        return "Error occurred. Abort Time-lapse...";
    case 4: return counted ? Format("Calculate (%d/%d)...", a + 1, b) : "Calculating...";
    case 5:
        if (named)
            return Format("Writing %s (%d/%d)...", name, a + 1, b);
        return counted ? Format("Writing (%d/%d)...", a + 1, b) : "Writing...";
    case 6:
        if (b >= 0)
            return Format("Registration of point %d-%d ...", a + 1, b + 1);
        return a >= 0 ? Format("Registration of point %d ...", a + 1) : "Registration of new point...";
    case 7: return a >= 0 ? Format("Move to point %d ...", a + 1) : "Move to point...";
    case 9: return "Move to browse point...";
    // The well number already counts from one, so 0 or less means focus adjustment.
    case 10: return a > 0 ? Format("Moving well %d ...", a) : "Adjust multi-well focus...";
    case 11: return "Move to reference mark position...";
    case 12: return "Image loading...";
    case 13:
        if (named)
            return Format("Repair ids file of point %s (%d/%d)...", name, a + 1, b);
        return counted ? Format("Repair ids file (%d/%d)...", a + 1, b) : "Repair ids file...";
    default: return "Please wait...";
    }
}

StatusMessageLayout StatusMessageLayoutFor(int code)
{
    StatusMessageLayout layout{367, 165, StatusAnchor::CentreOfParent, 500};
    if (code == 5) {
        layout.width = 200;
        layout.height = 50;
    } else if (code == 14) {
        layout.width = 373;
        layout.height = 168;
    }
    switch (code) {
    case 6:
    case 7:
    case 10:
    case 12:
    case 15: layout.anchor = StatusAnchor::SettingPanel; break;
    case 14: layout.anchor = StatusAnchor::ConditionPanel; break;
    default: break;
    }
    if (code == 15)
        layout.redrawIntervalMs = 10;
    return layout;
}
