// Numeric ids of the setting panel's resources and of the panes and dialogs it opens.
#pragma once

// Dialog templates
constexpr unsigned IDD_CELL_NAME_PANE = 202;
// The pop-up editor, while 202 above is a child pane. The two templates share no control ids.
constexpr unsigned IDD_CELL_NAME = 203;
constexpr unsigned IDD_DIMENSION = 207;
constexpr unsigned IDD_CONFIRMATION = 204;
constexpr unsigned IDD_ZSTACK_PANE = 258;
constexpr unsigned IDD_TIMELAPSE_SETTING = 231;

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
// This id and 1401 below also occur in the acquired-images panel, template 232, where they belong
// to value fields. Code that handles both panels has to look a control up through its own parent
// window.
constexpr int IDC_SAMPLE_LABEL = 1497;
constexpr int IDC_CELL_LABEL = 1401;
constexpr int IDC_USER_LABEL = 1525;
// Quadrant i, counted from 0, has its edit at this id plus i, so the fourth is 1140 + 3 = 1143.
// The template builds the ids by this sum, so the run must stay unbroken.
constexpr int IDC_QUADRANT_NAME_FIRST = 1140; // to 1143
// The labels step by two where the edits step by one: quadrant i has 1380 + 2 * i, so the third is
// 1384.
constexpr int IDC_QUADRANT_LABEL_FIRST = 1380; // 1380, 1382, 1384, 1386

// Confirmation window (template 204)
constexpr int IDC_CONFIRM_LIST = 1212;
constexpr int IDC_CONFIRM_ROUNDS_LABEL = 1495;
constexpr int IDC_CONFIRM_ROUNDS = 1494;
constexpr int IDC_CONFIRM_TIME_LABEL = 1517;
constexpr int IDC_CONFIRM_TIME = 1516;
constexpr int IDC_CONFIRM_SIZE = 1551;

// Z-stack pane (template 258); the fixed labels have ids of their own so that they can be placed.
constexpr int IDC_ZSTACK_ADD = 1068;
constexpr int IDC_ZSTACK_INDEPENDENT = 1079;
constexpr int IDC_ZSTACK_STEP = 1179;
constexpr int IDC_ZSTACK_DOWN = 1180;
constexpr int IDC_ZSTACK_UP = 1181;
constexpr int IDC_ZSTACK_STEP_SPIN = 1368;
constexpr int IDC_ZSTACK_DOWN_SPIN = 1369;
constexpr int IDC_ZSTACK_UP_SPIN = 1370;
constexpr int IDC_ZSTACK_LOWEST = 1448;
constexpr int IDC_ZSTACK_HIGHEST = 1519;
constexpr int IDC_ZSTACK_SEQUENCE_ZFIRST = 1320;
constexpr int IDC_ZSTACK_SEQUENCE_CHFIRST = 1295;
constexpr int IDC_ZSTACK_MESSAGE = 1526;
constexpr int IDC_ZSTACK_SEQUENCE_LABEL = 1548;
constexpr int IDC_ZSTACK_STEP_LABEL = 2581;
constexpr int IDC_ZSTACK_STEP_UNIT = 2582;
constexpr int IDC_ZSTACK_DOWN_LABEL = 2583;
constexpr int IDC_ZSTACK_DOWN_UNIT = 2584;
constexpr int IDC_ZSTACK_UP_LABEL = 2585;
constexpr int IDC_ZSTACK_UP_UNIT = 2586;
constexpr int IDC_ZSTACK_FROM_LABEL = 2587;
constexpr int IDC_ZSTACK_FROM_UNIT = 2588;
constexpr int IDC_ZSTACK_TO_LABEL = 2589;
constexpr int IDC_ZSTACK_TO_UNIT = 2590;

// Time-lapse setting panel (template 231)
constexpr int IDC_EXECUTE = 1021;
constexpr int IDC_LOAD = 1035;
constexpr int IDC_SAVE = 1046;
constexpr int IDC_REGISTER = 1001;
// The tab buttons run from 1311 to 1314. Template 232 also uses 1311, 1313 and 1314 for buttons of
// its own.
constexpr int IDC_TAB_POINTS = 1311;
constexpr int IDC_TAB_TIME = 1312;
constexpr int IDC_TAB_CELL_NAME = 1313;
constexpr int IDC_TAB_ZSTACK = 1314;
constexpr int IDC_WARNING_ICON = 1391;
constexpr int IDC_PANE_FRAME = 1488;

// Bitmaps
constexpr unsigned IDB_CLOSE = 606;
// A pressed picture takes the id after its normal one, here 606 and 607, and the same holds for
// Change with 610 and 611.
constexpr unsigned IDB_CLOSE_PRESSED = 607;
constexpr unsigned IDB_CHANGE = 610;
constexpr unsigned IDB_CHANGE_PRESSED = 611;
constexpr unsigned IDB_WARNING_ICON = 444;
constexpr unsigned IDB_PANE_FRAME = 612;
// For the two sequence buttons the checked picture follows the unchecked one, 704 then 705 and 706
// then 707. The tab pictures in the bitmap table run the other way, checked first.
constexpr unsigned IDB_ZSTACK_FIRST = 704;
constexpr unsigned IDB_ZSTACK_FIRST_CHECKED = 705;
constexpr unsigned IDB_CHANNEL_FIRST = 706;
constexpr unsigned IDB_CHANNEL_FIRST_CHECKED = 707;
