// Ids of the point lists, the schedule pane and editor, and the position guide.
#pragma once

// Gives names to the numbers that tie dialog templates, their controls and button pictures to the
// code that uses them. Templates, controls and bitmaps are separate number spaces, and a control
// id has to be unique only inside its own dialog. Several control values are therefore used twice
// on purpose of layout, such as 1010, 1009 and 1015, and are told apart by the dialog they arrive
// from. Changing a value here changes it in every table built from this header.
constexpr unsigned IDD_SETTING_POINT_LIST = 224;
constexpr unsigned IDD_POINT_INFO = 223;
constexpr unsigned IDD_POINT_COMMENT = 215;
constexpr unsigned IDD_POINT_TEXT_LIST = 222;
constexpr unsigned IDD_SETTING_TIME_LIST = 250;
constexpr unsigned IDD_TIME_LAPSE_ENTRY = 252;
constexpr unsigned IDD_GUIDE = 212;

// The setting pane and the in-process pane both give their list this id, and IDC_TIME_LIST is
// shared in the same way. The parent window tells the two lists apart.
constexpr int IDC_POINT_LIST = 1212;
constexpr int IDC_TIME_LIST = 1215;
constexpr int IDC_LIST_CLEAR = 1010;
constexpr int IDC_TIME_NEW = 1041;

// Images of the lists' delete column: deletable, not deletable.
constexpr unsigned IDB_LIST_DELETE = 597;
// The locked picture is one below the deletable one, whereas the pressed and checked pictures in
// this header are one above their normal face. Adding 1 to IDB_LIST_DELETE does not reach it.
constexpr unsigned IDB_LIST_DELETE_LOCKED = 596;
constexpr unsigned IDB_CLEAR = 680;
constexpr unsigned IDB_CLEAR_PRESSED = 681;
constexpr unsigned IDB_NEW = 452;
constexpr unsigned IDB_NEW_PRESSED = 453;

// Faces of the editors' buttons and of the point information's objective radios.
constexpr unsigned IDB_DELETE = 608;
constexpr unsigned IDB_DELETE_PRESSED = 609;
constexpr unsigned IDB_ADD = 641;
constexpr unsigned IDB_ADD_PRESSED = 642;
constexpr unsigned IDB_GO = 668;
constexpr unsigned IDB_GO_PRESSED = 669;
constexpr unsigned IDB_EDIT_COMMENT = 735;
constexpr unsigned IDB_EDIT_COMMENT_PRESSED = 736;
// The objective radios' faces (defined with the condition panel's pictures).
constexpr unsigned IDB_OBJECTIVE_10X = 346;
// The 10x pair is 346 and 347, but the next pair starts at 363, so an objective's picture cannot
// be computed from 10x by a fixed step.
constexpr unsigned IDB_OBJECTIVE_10X_CHECKED = 347;
constexpr unsigned IDB_OBJECTIVE_20X = 363;
constexpr unsigned IDB_OBJECTIVE_20X_CHECKED = 364;
constexpr unsigned IDB_OBJECTIVE_40X = 365;
constexpr unsigned IDB_OBJECTIVE_40X_CHECKED = 366;
constexpr unsigned IDB_OBJECTIVE_80X = 367;
constexpr unsigned IDB_OBJECTIVE_80X_CHECKED = 368;

// Point information.
constexpr int IDC_INFO_PH = 1300;
constexpr int IDC_INFO_FL1 = 1279;
constexpr int IDC_INFO_FL2 = 1280;
// There are three radio positions but faces for four magnifications, so a position number does not
// by itself name a magnification.
constexpr int IDC_INFO_OBJECTIVE1 = 1287;
constexpr int IDC_INFO_OBJECTIVE2 = 1288;
constexpr int IDC_INFO_OBJECTIVE3 = 1289;
constexpr int IDC_INFO_FOV1 = 1464;
constexpr int IDC_INFO_FOV2 = 1465;
constexpr int IDC_INFO_FOV3 = 1466;
constexpr int IDC_INFO_FRAME = 1446;
constexpr int IDC_INFO_DIA_LABEL = 1413;
constexpr int IDC_INFO_DIA_VALUE = 1414;
constexpr int IDC_INFO_DIA_SLIDER = 1348;
constexpr int IDC_INFO_EPI_LABEL = 1473;
constexpr int IDC_INFO_EPI_VALUE = 1474;
constexpr int IDC_INFO_EPI_SLIDER = 1350;
constexpr int IDC_INFO_EXPOSURE_LABEL = 1424;
constexpr int IDC_INFO_EXPOSURE = 1155;
constexpr int IDC_INFO_GAIN_LABEL = 1449;
constexpr int IDC_INFO_GAIN_VALUE = 1451;
constexpr int IDC_INFO_GAIN_SLIDER = 1349;
constexpr int IDC_INFO_RESOLUTION_LABEL = 1489;
constexpr int IDC_INFO_RESOLUTION = 1175;
constexpr int IDC_INFO_DISH_LABEL = 1416;
constexpr int IDC_INFO_DISH = 1148;
constexpr int IDC_INFO_X_LABEL = 1531;
constexpr int IDC_INFO_X = 1187;
constexpr int IDC_INFO_Y_LABEL = 1532;
constexpr int IDC_INFO_Y = 1188;
constexpr int IDC_INFO_Z_LABEL = 1533;
constexpr int IDC_INFO_Z = 1189;
constexpr int IDC_COMMENT_LABEL = 1410;
constexpr int IDC_COMMENT = 1147;
// Same value as IDC_LIST_CLEAR. The two never sit in one template, so a handler must know which
// window sent 1010.
constexpr int IDC_INFO_EDIT = 1010;
constexpr int IDC_INFO_GO = 1009;
constexpr int IDC_INFO_DELETE = 1015;

// Schedule entry editor.
constexpr int IDC_ENTRY_CYCLE_LABEL = 1459;
constexpr int IDC_ENTRY_CYCLE = 1166;
constexpr int IDC_ENTRY_CYCLE_UNIT = 1122;
constexpr int IDC_ENTRY_TOTAL_LABEL = 1420;
constexpr int IDC_ENTRY_TOTAL = 1151;
constexpr int IDC_ENTRY_TOTAL_UNIT = 1114;
constexpr int IDC_ENTRY_ROUNDS_LABEL = 1495;
constexpr int IDC_ENTRY_ROUNDS = 1494;
constexpr int IDC_ENTRY_STREAM_GROUP = 1536;
constexpr int IDC_ENTRY_STREAM = 1107;
constexpr int IDC_ENTRY_STREAM_LABEL = 1496;
constexpr int IDC_ENTRY_STREAM_TIME = 1158;
constexpr int IDC_ENTRY_STREAM_UNIT = 1503;
constexpr int IDC_ENTRY_HINT = 1453;
constexpr int IDC_ENTRY_WARNING = 1526;
// Shares 1009 with IDC_INFO_GO, and IDC_ENTRY_DELETE shares 1015 with IDC_INFO_DELETE. A handler
// common to both dialogs could not separate them by id.
constexpr int IDC_ENTRY_SAVE = 1009;
constexpr int IDC_ENTRY_DELETE = 1015;

// Position guide.
constexpr int IDC_GUIDE_FRAME = 1225;
