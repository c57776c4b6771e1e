// Texts and placement of the status message window by message code, so the wording lives in one
// place and the rules can be checked without a window.
#pragma once

#include "win/WinTypes.h"

#include <string>

// The text of a code with its index (a) and count (b) arguments; `name` (may be null) is used by
// codes 5 and 13 when a >= 0 and b > 0.
std::string StatusMessageText(int code, int a, int b, const char* name = nullptr);

enum class StatusAnchor { CentreOfParent, SettingPanel, ConditionPanel };

struct StatusMessageLayout {
    int width;
    int height;
    StatusAnchor anchor;
    UINT redrawIntervalMs;
};
StatusMessageLayout StatusMessageLayoutFor(int code);
