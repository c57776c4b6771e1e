// Ids of the save dialogs' templates and controls.
#pragma once

// Gives names to the template, control and picture numbers of the three save dialogs, so that the
// templates and the code that handles the controls agree on them. The time-range ids are shared
// with the manual-stack export, so changing one affects both. Control numbers need to be unique
// only within a dialog: 1046 is the start button of one dialog and a choice in another.
constexpr unsigned IDD_ICS_SAVE = 236;
constexpr unsigned IDD_SAVE_IMAGE = 239;
constexpr unsigned IDD_SAVE_SETTINGS = 243;

// The time-range block the save and export dialogs share.
constexpr int IDC_RANGE_GROUP = 1485;
// The numbers do not follow the order on screen. A range from All (1264) to Input (1283) takes in
// Marks (1272) but misses One shot (1298) and Neighbors (1296), so the buttons have to be handled
// by name.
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

// The save settings dialog.
constexpr int IDC_SETTINGS_OBJECTIVE_LABEL = 1478;
constexpr int IDC_SETTINGS_OBJECTIVE = 1477;
constexpr int IDC_SETTINGS_FILTER_LABEL = 1430;
constexpr int IDC_SETTINGS_FILTER = 1429;
constexpr int IDC_SETTINGS_LIGHT_LABEL = 1463;
constexpr int IDC_SETTINGS_LIGHT = 1462;
constexpr int IDC_SETTINGS_EXPOSURE_LABEL = 1426;
constexpr int IDC_SETTINGS_EXPOSURE = 1424;
constexpr int IDC_SETTINGS_GAIN_LABEL = 1450;
constexpr int IDC_SETTINGS_GAIN = 1449;
constexpr int IDC_SETTINGS_RESOLUTION_LABEL = 1490;
constexpr int IDC_SETTINGS_RESOLUTION = 1489;
constexpr int IDC_SETTINGS_TO_FILE = 1277;
constexpr int IDC_SETTINGS_TO_SIMPLE = 1310;
// The same holds for these three: Dark (1273) lies between Bright (1265) and Middle (1293).
constexpr int IDC_SETTINGS_BRIGHT = 1265;
constexpr int IDC_SETTINGS_MIDDLE = 1293;
constexpr int IDC_SETTINGS_DARK = 1273;
// Bitmap ids are a number space apart from control ids, so they cannot clash with the controls
// above.
constexpr unsigned IDB_SAVE_SETTINGS = 639;
constexpr unsigned IDB_SAVE_SETTINGS_PRESSED = 640;

// The save image chooser.
constexpr int IDC_CHOOSER_ICS = 1046;
constexpr int IDC_CHOOSER_MAN = 1037;
constexpr int IDC_CHOOSER_SINGLE = 1023;
constexpr int IDC_CHOOSER_MULTI = 1024;
constexpr int IDC_CHOOSER_LARGE = 1025;
