// Ids of the export wizards' templates and controls. The time-range block's ids are those of the
// save dialogs (SaveResourceIds.h).
#pragma once

#include "res/SaveResourceIds.h"

constexpr unsigned IDD_EXPORT_SINGLE = 237;

// The first pages' channel block and buttons.
constexpr int IDC_CHANNEL_GROUP = 1540;
constexpr int IDC_CHANNEL_PH = 1089;
constexpr int IDC_CHANNEL_FL1 = 1072;
constexpr int IDC_CHANNEL_FL2 = 1074;
constexpr int IDC_CHANNEL_MULTI = 1084;
constexpr int IDC_PSEUDO_FL1_LABEL = 1436;
constexpr int IDC_PSEUDO_FL1 = 1073;
constexpr int IDC_PSEUDO_FL2_LABEL = 1439;
constexpr int IDC_PSEUDO_FL2 = 1075;
constexpr int IDC_WIZARD_NEXT = 1046;

// The single-point first page.
constexpr int IDC_SINGLE_POINT = 1115;
constexpr int IDC_TABLE_INTENSITY = 1081;
constexpr int IDC_TABLE_LOG = 1101;
constexpr int IDC_TABLE_MARK = 1082;
