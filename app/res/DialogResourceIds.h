// Template and control ids of the small dialogs and windows: saturation alert, ratio
// setting, device and error information, preferences and print choice.
#pragma once

constexpr unsigned IDD_SATURATION_ALERT = 235;
constexpr unsigned IDD_RATIO_SETTING = 230;
constexpr unsigned IDD_DEVICE_INFO = 206;
constexpr unsigned IDD_ERROR_INFO = 208;
constexpr unsigned IDD_PREFERENCES = 225;
constexpr unsigned IDD_PRINT_CHANNEL = 226;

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

enum : int {
    // Error information: the group boxes, then one check box per bit (label 1416 beside 1065).
    IDC_ERROR_GROUP = 1423,
    IDC_INIT_ERROR_GROUP = 1458,
    IDC_RUN_ERROR_GROUP = 1496,
    IDC_FOUR_REAM_ERROR_LABEL = 1416,
    // Preferences
    IDC_PREF_DATA_INPUT = 1067,
    IDC_PREF_EXPLORER_CAPTURE = 1096,
    IDC_PREF_EXPLORER_EXPORT = 1097,
    IDC_PREF_UNIT_MSEC = 1294,
    IDC_PREF_UNIT_FRACTIONAL = 1308,
    IDC_PREF_EPI_TRANSMISSION = 1305,
    IDC_PREF_EPI_POSITION = 1301,
    IDC_PREF_DISH_GROUP = 1416,
    IDC_PREF_DISH_TYPE_LABEL = 1523,
    IDC_PREF_DISH_NORMAL = 1297,
    IDC_PREF_DISH_DIVIDED = 1275,
    IDC_PREF_AF_MODE = 1550,
    IDC_PREF_MARK_WINDOW = 1082,
    IDC_PREF_HEATER_GROUP = 1417,
    IDC_PREF_HEATER_LABEL = 1522,
    IDC_PREF_HEATER_ON = 1325,
    IDC_PREF_HEATER_OFF = 1326,
    // Print: panes 1..4 and the intensity graph
    IDC_PRINT_PANE1 = 817,
    IDC_PRINT_GRAPH = 821,
};
