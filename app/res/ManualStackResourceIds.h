// Ids of the manual-stack export's template. The time-range block's ids are those of the save
// dialogs (SaveResourceIds.h).
#pragma once

#include "res/SaveResourceIds.h"

constexpr unsigned IDD_MAN_EXPORT = 240;

constexpr int IDC_MAN_POINT = 1115;
constexpr int IDC_MAN_CHANNEL_GROUP = 1540;
constexpr int IDC_MAN_PH = 1089;
constexpr int IDC_MAN_FL1 = 1072;
constexpr int IDC_MAN_FL2 = 1074;
constexpr int IDC_MAN_FOLDER = 1161;
constexpr int IDC_MAN_BROWSE = 1027;
constexpr int IDC_MAN_FILENAME = 1167;
constexpr int IDC_MAN_SAVE = 1046;
