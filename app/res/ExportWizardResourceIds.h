// Ids of the export wizards' templates and controls. The time-range block's ids are those of the
// save dialogs (SaveResourceIds.h).
#pragma once

#include "res/SaveResourceIds.h"

// Template ids and control ids are separate sets of numbers; a control id has to be unique only
// within its own template.
constexpr unsigned IDD_EXPORT_SINGLE = 237;

// The first pages' channel block and buttons.
constexpr int IDC_CHANNEL_GROUP = 1540;
// The channel ids are neither consecutive nor in channel order, so going from a channel to its
// check box takes a lookup, not an addition.
constexpr int IDC_CHANNEL_PH = 1089;
constexpr int IDC_CHANNEL_FL1 = 1072;
constexpr int IDC_CHANNEL_FL2 = 1074;
constexpr int IDC_CHANNEL_MULTI = 1084;
constexpr int IDC_PSEUDO_FL1_LABEL = 1436;
constexpr int IDC_PSEUDO_FL1 = 1073;
constexpr int IDC_PSEUDO_FL2_LABEL = 1439;
constexpr int IDC_PSEUDO_FL2 = 1075;
// Equal to IDC_EXPORT_SAVE. Command 1046 means "Next" on a first page and "Save" on a save page,
// so a handler has to know which page sent it.
constexpr int IDC_WIZARD_NEXT = 1046;

// The single-point first page.
constexpr int IDC_SINGLE_POINT = 1115;
constexpr int IDC_TABLE_INTENSITY = 1081;
constexpr int IDC_TABLE_LOG = 1101;
constexpr int IDC_TABLE_MARK = 1082;

// The save pages.
constexpr unsigned IDD_SAVE_SINGLE = 241;
// The folder, format, AVI and z-stack ids are used by both save templates, single-point and
// multi-point, so code that works on these blocks can serve either page.
constexpr int IDC_EXPORT_FOLDER = 1161;
constexpr int IDC_EXPORT_BROWSE = 1027;
constexpr int IDC_EXPORT_FORMAT = 1119;
constexpr int IDC_AVI_GROUP = 1392;
constexpr int IDC_AVI_BY_RATE = 1284;
constexpr int IDC_AVI_RATE = 1162;
constexpr int IDC_AVI_RATE_SPIN = 1364;
constexpr int IDC_AVI_RATE_LABEL = 1445;
constexpr int IDC_AVI_BY_TOTAL = 1316;
constexpr int IDC_AVI_TOTAL = 1184;
constexpr int IDC_AVI_TOTAL_SPIN = 1371;
constexpr int IDC_AVI_TOTAL_LABEL = 1503;
// A read-only edit at the same place as IDC_AVI_RATE, created hidden; only one of the two should
// be visible at a time.
constexpr int IDC_AVI_RATE_TEXT = 1163;
constexpr int IDC_AVI_FREQUENCY_ON = 1076;
constexpr int IDC_AVI_FREQUENCY = 1164;
constexpr int IDC_AVI_FREQUENCY_LABEL = 1447;
constexpr int IDC_Z_SAVE = 1106;
constexpr int IDC_Z_BY_FOCUS = 1281;
constexpr int IDC_Z_BY_RANGE = 1304;
constexpr int IDC_Z_FROM_LABEL = 1448;
constexpr int IDC_Z_FROM = 1121;
constexpr int IDC_Z_TO_LABEL = 1519;
constexpr int IDC_Z_TO = 1133;
constexpr int IDC_EXPORT_ADVANCED = 1047;
constexpr int IDC_EXPORT_SAVE = 1046;

// The single-point save page.
constexpr int IDC_NAME_PH = 1170;
// The FL1 and FL2 name labels have ids of their own and so can be reached from code; the Ph and
// multi-channel labels are plain IDC_STATIC.
constexpr int IDC_NAME_FL1_LABEL = 1435;
constexpr int IDC_NAME_FL1 = 1159;
constexpr int IDC_NAME_FL2_LABEL = 1438;
constexpr int IDC_NAME_FL2 = 1160;
constexpr int IDC_NAME_MULTI = 1169;
constexpr int IDC_INTENSITY_GROUP = 1542;
constexpr int IDC_INTENSITY_FORMAT = 1120;
constexpr int IDC_NAME_INTENSITY = 1165;
constexpr int IDC_NAME_LOG = 1182;
constexpr int IDC_NAME_MARK = 1168;

// The advanced save settings.
constexpr unsigned IDD_SAVE_ADVANCED = 260;
constexpr int IDC_ADV_TONE = 1102;
constexpr int IDC_ADV_ROI = 1090;
constexpr int IDC_ADV_COLOR_BAR = 1097;
constexpr int IDC_ADV_OVERLAY = 1091;
// The template adds 0 to 3 to this id and to IDC_ADV_POS1, so both runs must stay consecutive: the
// third group uses 1092 + 2 = 1094 and 1126 + 2 = 1128. A fifth group would collide with 1096 and
// 1130, which are taken by the font settings.
constexpr int IDC_ADV_USE1 = 1092; // groups 1..4: 1092..1095
constexpr int IDC_ADV_POS1 = 1126; // corners of groups 1..4: 1126..1129
constexpr int IDC_ADV_USE_FONT = 1096;
constexpr int IDC_ADV_FONT_NAME = 1123;
constexpr int IDC_ADV_FONT_SIZE = 1130;
constexpr int IDC_ADV_FONT_SCRIPT = 1131;
constexpr int IDC_ADV_COLOR = 1012;
constexpr int IDC_ADV_DEFAULT = 1014;

// The multi-point pages.
constexpr unsigned IDD_EXPORT_MULTI = 238;
constexpr unsigned IDD_SAVE_MULTI = 242;
constexpr int IDC_MULTI_GROUP = 1543;
constexpr int IDC_MULTI_ALL_POINTS = 1062;
constexpr int IDC_MULTI_POINT_LIST = 1212;
// The multi-point save page has this one name field in place of the single-point page's field for
// each output.
constexpr int IDC_MULTI_BASE_NAME = 1156;

// The large-image first page; its save page is template 242 under its own caption.
constexpr unsigned IDD_EXPORT_LARGE = 261;
constexpr int IDC_LARGE_TARGET = 1552;
constexpr int IDC_LARGE_ORDER = 1553;
constexpr int IDC_LARGE_COLUMNS = 1554;
constexpr int IDC_LARGE_ROWS = 1555;
constexpr int IDC_LARGE_TARGET_LABEL = 1556;
constexpr int IDC_LARGE_ORDER_LABEL = 1557;
// The main window's template also has controls 1531 and 1532; look these labels up through their
// own dialog.
constexpr int IDC_LARGE_COLUMNS_LABEL = 1531;
constexpr int IDC_LARGE_ROWS_LABEL = 1532;
constexpr int IDC_LARGE_PREVIEW = 1558;
constexpr int IDC_LARGE_PREVIEW_LABEL = 1559;
