// Numeric ids of the setting panel's resources and of the panes and dialogs it opens.
#pragma once

// Dialog templates
constexpr unsigned IDD_CELL_NAME_PANE = 202;
constexpr unsigned IDD_CELL_NAME = 203;
constexpr unsigned IDD_DIMENSION = 207;
constexpr unsigned IDD_CONFIRMATION = 204;

// Names pane (template 202)
constexpr int IDC_NAMES_LIST = 1209;
constexpr int IDC_QUADRANT_LIST = 1211;
constexpr int IDC_NAMES_SEPARATOR = 1397;
constexpr int IDC_DIMENSION_LABEL = 1415;
constexpr int IDC_DIMENSION_FRAME = 1406;

// Names and dimension editors (templates 203 and 207)
constexpr int IDC_EDITOR_FRAME = 1446;
constexpr int IDC_CHANGE = 1009;
constexpr int IDC_SAMPLE_NAME = 1176;
constexpr int IDC_CELL_NAME = 1145;
constexpr int IDC_USER_NAME = 1185;
constexpr int IDC_SAMPLE_LABEL = 1497;
constexpr int IDC_CELL_LABEL = 1401;
constexpr int IDC_USER_LABEL = 1525;
constexpr int IDC_QUADRANT_NAME_FIRST = 1140; // to 1143
constexpr int IDC_QUADRANT_LABEL_FIRST = 1380; // 1380, 1382, 1384, 1386

// Confirmation window (template 204)
constexpr int IDC_CONFIRM_LIST = 1212;
constexpr int IDC_CONFIRM_ROUNDS_LABEL = 1495;
constexpr int IDC_CONFIRM_ROUNDS = 1494;
constexpr int IDC_CONFIRM_TIME_LABEL = 1517;
constexpr int IDC_CONFIRM_TIME = 1516;
constexpr int IDC_CONFIRM_SIZE = 1551;

// Bitmaps
constexpr unsigned IDB_CLOSE = 606;
constexpr unsigned IDB_CLOSE_PRESSED = 607;
constexpr unsigned IDB_CHANGE = 610;
constexpr unsigned IDB_CHANGE_PRESSED = 611;
