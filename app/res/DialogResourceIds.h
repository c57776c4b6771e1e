// Template, control and bitmap ids of the small dialogs and windows: saturation alert, ratio
// setting, device and error information, preferences, print choice and the start-up pictures.
#pragma once

constexpr unsigned IDD_SATURATION_ALERT = 235;
constexpr unsigned IDD_RATIO_SETTING = 230;
constexpr unsigned IDD_DEVICE_INFO = 206;
constexpr unsigned IDD_ERROR_INFO = 208;
constexpr unsigned IDD_PREFERENCES = 225;
constexpr unsigned IDD_PRINT_CHANNEL = 226;

// Start-up pictures of the first and the second edition.
constexpr unsigned IDB_SPLASH = 775;
constexpr unsigned IDB_SPLASH_SECOND = 776;

enum : int {
    // Saturation alert
    IDC_SATURATION_LIST = 1213,
    // Ratio setting
    IDC_RATIO_CHANNEL_LABEL = 1486,
    IDC_RATIO_DIRECTION = 875,
    IDC_RATIO_RANGE_LABEL = 1487,
    IDC_RATIO_LOWER = 1172,
    IDC_RATIO_DASH = 1455,
    IDC_RATIO_UPPER = 1171,
    IDC_RATIO_FIT = 827,
    IDC_RATIO_THRESHOLD_GROUP = 1446,
    IDC_RATIO_FL1_NAME = 1437,
    IDC_RATIO_FL2_NAME = 1440,
    IDC_RATIO_FL1_FRAME = 1223,
    IDC_RATIO_FL2_FRAME = 1224,
    IDC_RATIO_FL1_THRESHOLD = 1173,
    IDC_RATIO_FL2_THRESHOLD = 1174,
    IDC_RATIO_FL1_SLIDER = 1351,
    IDC_RATIO_FL2_SLIDER = 1352,
    // Device information
    IDC_DEVICE_LIST = 1210,
};
