// Ids of the tone-curve and screening editors' templates and controls.
#pragma once

constexpr unsigned IDD_TONE_CURVE = 213;
constexpr unsigned IDD_INTENSITY_SCREENING = 245;
constexpr unsigned IDD_CHANNEL_TONE_CURVE = 262;

enum : int {
    // Used by both the tone-curve and the screening template; they are separate dialogs, so the id
    // stays unique in each.
    IDC_EDITOR_ENABLE = 1069,
    IDC_TONE_HISTOGRAM = 1454,
    IDC_TONE_PREVIEW = 1456,
    IDC_SCREENING_PREVIEW = 1457,
    IDC_SCREENING_GRAPH = 1502,
    IDC_MIX_PH_BUTTON = 850,
    IDC_MIX_FL1_BUTTON = 828,
    IDC_MIX_FL2_BUTTON = 831,
    IDC_MIX_PH_PREVIEW = 1559,
    IDC_MIX_PH_CURVE = 1560,
    // FL1 and FL2 number the curve before the preview, Ph the other way round.
    IDC_MIX_FL1_CURVE = 1561,
    IDC_MIX_FL1_PREVIEW = 1562,
    IDC_MIX_FL2_CURVE = 1563,
    IDC_MIX_FL2_PREVIEW = 1564,
    IDC_MIX_STATUS = 1565,
    IDC_MIX_COMPOSITE = 1566,
};
