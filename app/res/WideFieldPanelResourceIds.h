// Ids of the wide-field side panel (template 256) and the browse panel (template 257).
#pragma once

// Supplies the numbers by which two panels' templates, controls and pictures are found; there are
// no types or functions here. Ids must stay unique within a panel, and they have to match those in
// the templates and picture tables.
constexpr unsigned IDD_WIDE_FIELD_PANEL = 256;
constexpr unsigned IDD_WIDE_FIELD_BROWSE = 257;

// Side panel controls.
constexpr int IDC_WFP_CHANNEL_PH = 1300;
// The channel ids are not a run: Ph is 1300 while FL1 and FL2 are 1279 and 1280, so adding a
// channel index to a base does not work.
constexpr int IDC_WFP_CHANNEL_FL1 = 1279;
constexpr int IDC_WFP_CHANNEL_FL2 = 1280;
constexpr int IDC_WFP_USE_PH = 1089;
constexpr int IDC_WFP_USE_FL1 = 1072;
constexpr int IDC_WFP_USE_FL2 = 1074;
constexpr int IDC_WFP_USE_OBJECTIVE1 = 1086;
constexpr int IDC_WFP_USE_OBJECTIVE2 = 1087;
constexpr int IDC_WFP_USE_OBJECTIVE3 = 1088;
constexpr int IDC_WFP_OBJECTIVE1 = 1287;
constexpr int IDC_WFP_OBJECTIVE2 = 1288;
constexpr int IDC_WFP_OBJECTIVE3 = 1289;
constexpr int IDC_WFP_REGIST_FACE = 1290;
constexpr int IDC_WFP_REGIST_WIDE_FIELD = 1090;
constexpr int IDC_WFP_FIELD1 = 1464;
constexpr int IDC_WFP_FIELD2 = 1465;
constexpr int IDC_WFP_FIELD3 = 1466;
constexpr int IDC_WFP_WIDE_FIELD_TEXT = 1467;
constexpr int IDC_WFP_ZOOM_FULL = 1317;
constexpr int IDC_WFP_ZOOM_2X = 1257;
constexpr int IDC_WFP_ZOOM_4X = 1259;
// The objective zooms alternate with the fixed ones. Adding 1 to 1256 gives 1257, the 2x button,
// and not objective 2, which is 1258.
constexpr int IDC_WFP_ZOOM_OBJECTIVE1 = 1256;
constexpr int IDC_WFP_ZOOM_OBJECTIVE2 = 1258;
constexpr int IDC_WFP_ZOOM_OBJECTIVE3 = 1260;
constexpr int IDC_WFP_ZOOM_CAPTION_FULL = 1530;
constexpr int IDC_WFP_ZOOM_CAPTION_2X = 1383;
constexpr int IDC_WFP_ZOOM_CAPTION_4X = 1387;
// Captions are spaced unevenly, 1381, 1385 and 1388, so each needs its own name.
constexpr int IDC_WFP_ZOOM_CAPTION_OBJECTIVE1 = 1381;
constexpr int IDC_WFP_ZOOM_CAPTION_OBJECTIVE2 = 1385;
constexpr int IDC_WFP_ZOOM_CAPTION_OBJECTIVE3 = 1388;
// Well n, counted from 1, is this id plus n - 1; well 4 is 1324.
constexpr int IDC_WFP_WELL1 = 1321; // 1321..1324
constexpr int IDC_WFP_WELL_LABEL = 1416;
constexpr int IDC_WFP_X_TEXT = 1531;
constexpr int IDC_WFP_Y_TEXT = 1532;
constexpr int IDC_WFP_NEW_POINT_ONLY = 1511;

// Browse panel controls.
constexpr int IDC_WFB_CLEAR = 1011;
constexpr int IDC_WFB_BROWSE = 1266;
constexpr int IDC_WFB_BROWSE_ALL = 1267;
constexpr int IDC_WFB_SAVE = 1012;
constexpr int IDC_WFB_REGIST = 1013;

// Pictures: the side panel's ground, zoom faces (Full, other) normal and checked, the register face.
constexpr unsigned IDB_WFP_BACKGROUND = 755;
constexpr unsigned IDB_WFP_ZOOM_FULL = 454;
constexpr unsigned IDB_WFP_ZOOM_FULL_CHECKED = 455;
constexpr unsigned IDB_WFP_ZOOM = 456;
constexpr unsigned IDB_WFP_ZOOM_CHECKED = 457;
constexpr unsigned IDB_WFP_REGIST_FACE = 740;
// The browse panel's buttons: normal, pressed, disabled (check buttons: normal, checked, disabled).
constexpr unsigned IDB_WFB_CLEAR = 458;
constexpr unsigned IDB_WFB_CLEAR_PRESSED = 459;
constexpr unsigned IDB_WFB_CLEAR_DISABLED = 460;
constexpr unsigned IDB_WFB_BROWSE = 461;
// Normal plus 2, the middle number being the checked picture's place; 464 and 466 follow the same
// pattern.
constexpr unsigned IDB_WFB_BROWSE_DISABLED = 463;
constexpr unsigned IDB_WFB_BROWSE_ALL = 464;
constexpr unsigned IDB_WFB_BROWSE_ALL_DISABLED = 466;
constexpr unsigned IDB_WFB_RUNNING = 636;
constexpr unsigned IDB_WFB_SAVE = 730;
constexpr unsigned IDB_WFB_SAVE_PRESSED = 731;
constexpr unsigned IDB_WFB_SAVE_DISABLED = 732;
constexpr unsigned IDB_WFB_REGIST = 737;
constexpr unsigned IDB_WFB_REGIST_PRESSED = 738;
constexpr unsigned IDB_WFB_REGIST_DISABLED = 739;
