// Ids of the save dialogs' templates and controls.
#pragma once

constexpr unsigned IDD_ICS_SAVE = 236;
constexpr unsigned IDD_SAVE_IMAGE = 239;
constexpr unsigned IDD_SAVE_SETTINGS = 243;

// The time-range block the save and export dialogs share.
constexpr int IDC_RANGE_GROUP = 1485;
constexpr int IDC_RANGE_ALL = 1264;
constexpr int IDC_RANGE_ONE_SHOT = 1298;
constexpr int IDC_RANGE_NEIGHBORS = 1296;
constexpr int IDC_RANGE_MARKS = 1272;
constexpr int IDC_RANGE_INPUT = 1283;
constexpr int IDC_BLOCK_ROW_LABEL = 1537;
constexpr int IDC_BLOCK_FROM = 1190;
constexpr int IDC_BLOCK_FROM_SPIN = 1373;
constexpr int IDC_BLOCK_TO_LABEL = 1538;
constexpr int IDC_BLOCK_TO = 1191;
constexpr int IDC_BLOCK_TO_SPIN = 1374;
constexpr int IDC_ROUND_ROW_LABEL = 1544;
constexpr int IDC_ROUND_FROM = 1178;
constexpr int IDC_ROUND_FROM_SPIN = 1367;
constexpr int IDC_ROUND_TO_LABEL = 1545;
constexpr int IDC_ROUND_TO = 1153;
constexpr int IDC_ROUND_TO_SPIN = 1361;
constexpr int IDC_TIME_ROW_LABEL = 1516;
constexpr int IDC_TIME_FROM = 1177;
constexpr int IDC_TIME_TO_LABEL = 1546;
constexpr int IDC_TIME_TO = 1152;

// The ICS/IDS save.
constexpr int IDC_SAVE_FOLDER = 1161;
constexpr int IDC_SAVE_BROWSE = 1027;
constexpr int IDC_SAVE_FILENAME = 1157;
constexpr int IDC_SAVE_POINTS_GROUP = 1539;
constexpr int IDC_SAVE_ALL_POINTS = 1062;
constexpr int IDC_SAVE_POINT_LIST = 1212;
constexpr int IDC_SAVE_TONE_CURVE = 1102;
constexpr int IDC_SAVE_ROI = 1090;
constexpr int IDC_SAVE_START = 1046;
