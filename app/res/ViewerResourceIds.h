// Ids of the viewer panel's template and its controls.
#pragma once

constexpr unsigned IDD_IMAGE_VIEWER = 253;

// View mode, zoom, mouse modes
constexpr int IDC_VIEW_POINTS = 869;
constexpr int IDC_VIEW_CHANNELS = 816;
constexpr int IDC_ZOOM_MINUS = 801;
constexpr int IDC_ZOOM_PLUS = 802;
constexpr int IDC_ZOOM_COMBO = 800;
constexpr int IDC_ZOOM_GROUP = 803;
constexpr int IDC_MODE_CLIPPING = 822;
constexpr int IDC_MODE_SCROLL = 826;

// Objectives and their field-of-view texts
constexpr int IDC_OBJECTIVE1 = 804;
constexpr int IDC_OBJECTIVE2 = 805;
constexpr int IDC_OBJECTIVE3 = 806;
constexpr int IDC_FOV1 = 1393;
constexpr int IDC_FOV2 = 1394;
constexpr int IDC_FOV3 = 1395;

// Points-view row
constexpr int IDC_PH_P = 851;
constexpr int IDC_FL1_P = 829;
constexpr int IDC_FL2_P = 832;
constexpr int IDC_RATIO_P = 877;
constexpr int IDC_RATIO_DIR_P = 880;
// Combined-pane row (Channels view)
constexpr int IDC_PH_C = 850;
constexpr int IDC_FL1_C = 828;
constexpr int IDC_FL2_C = 831;
constexpr int IDC_RATIO_C = 876;
constexpr int IDC_RATIO_DIR_C = 236;
constexpr int IDC_MULTI_LABEL = 848;
// Enlarged-pane row (Channels view)
constexpr int IDC_PH_L = 852;
constexpr int IDC_FL1_L = 830;
constexpr int IDC_FL2_L = 833;
constexpr int IDC_RATIO_L = 878;

// Pane corner buttons
constexpr int IDC_CHANNEL_NAME0 = 813;
constexpr int IDC_CHANNEL_NAME1 = 814;
constexpr int IDC_CHANNEL_NAME2 = 815;
constexpr int IDC_POINT_BUTTON0 = 864; // 864..867 panes 0-3
constexpr int IDC_POINT_BUTTON_LARGE = 868;

// Panes
constexpr int IDC_PANE0 = 853;
constexpr int IDC_PANE1 = 854;
constexpr int IDC_PANE2 = 855;
constexpr int IDC_PANE3 = 856;
constexpr int IDC_PANE_LARGE = 1230;

// Spread (901..904) and reduce
constexpr int IDC_SPREAD0 = 901;
constexpr int IDC_REDUCE = 905;

// Pane tool columns: five ids each, panes 0..3 then the large pane
constexpr int IDC_TOOL_SCALE = 888; // "Display scale" 888-892
constexpr int IDC_TOOL_AUTO = 807; // "Auto adjustment" 807-811
constexpr int IDC_TOOL_MIX_AUTO = 817; // mixed-image auto 817-821
constexpr int IDC_TOOL_MANUAL = 839; // "Manual adjustment" 839-843
constexpr int IDC_TOOL_NONE = 834; // "No adjustment" 834-838
constexpr int IDC_TOOL_SATURATION = 883; // 883-887
constexpr int IDC_TOOL_SCREENING = 893; // 893-897
constexpr int IDC_TOOL_PSEUDO = 870; // 870-874
// Mixed-image manual adjustment: panes 0..3 and the large pane.
constexpr int IDC_TOOL_MIX_MANUAL[5] = {844, 845, 909, 912, 913};

// Scroll bars, ratio scales
constexpr int IDC_SCROLL_H = 1334;
constexpr int IDC_SCROLL_V = 898;
constexpr int IDC_RATIO_SCALE_SMALL = 1408;
constexpr int IDC_RATIO_SCALE_LARGE = 1409;

// Calculate, playback, marks
constexpr int IDC_CALCULATE = 812;
constexpr int IDC_PLAY_PAUSE = 849;
constexpr int IDC_PLAY_SLOW_REVERSE = 900;
constexpr int IDC_PLAY_SLOW = 899;
constexpr int IDC_PLAY = 857;
constexpr int IDC_PLAY_FAST = 863;
constexpr int IDC_PLAY_MARK = 861;
constexpr int IDC_PLAY_AB = 858;
constexpr int IDC_MARK_REGISTER = 847;
constexpr int IDC_STIMULATE_MARK = 906;
constexpr int IDC_MARK_STRIP_UPPER = 846;
constexpr int IDC_MARK_STRIP_LOWER = 823;

// Time
constexpr int IDC_TIME_SLIDER = 862;
constexpr int IDC_ROUND_PREV = 859;
constexpr int IDC_ROUND_NEXT = 860;
constexpr int IDC_ROUND_LABEL = 1493;
constexpr int IDC_ROUND_NUMBER = 1492;
constexpr int IDC_AB_STRIP_A = 881;
constexpr int IDC_AB_STRIP_B = 882;
constexpr int IDC_TIME_CURSOR_STRIP = 907;

// Stream blocks
constexpr int IDC_BLOCK_LABEL = 1494;
constexpr int IDC_BLOCK_NUMBER = 1495;
constexpr int IDC_BLOCK_PREV = 875;
constexpr int IDC_BLOCK_NEXT = 908;

// Z-stack
constexpr int IDC_Z_COMBO = 910;
constexpr int IDC_Z_SLIDER = 911;
constexpr int IDC_Z_LABEL = 1533;
constexpr int IDC_Z_FOCUS_MARK = 1026;
constexpr int IDC_Z_FOCUS_GRAPH = 1020;
constexpr int IDC_Z_MULTI_CH = 1057;
constexpr int IDC_MULTI_CH_Z = 1058;

// The image window inside each pane static.
constexpr int IDC_PANE_IMAGE = 0xFFFF;
