// Numeric ids of the program's resources as the code uses them.
#pragma once

// Dialog templates
constexpr unsigned IDD_TEVOK_DIALOG = 102;
constexpr unsigned IDD_STATUS_MESSAGE = 251;
constexpr unsigned IDD_TIME_GRAPH = 211;

// Controls
constexpr int IDC_MODE_LIVE = 1285;
constexpr int IDC_MODE_SETTING = 1309;
constexpr int IDC_MODE_IN_PROCESS = 1302;
constexpr int IDC_MODE_ACQUIRED = 1306;
constexpr int IDC_OPEN = 1035;
constexpr int IDC_PANEL_FRAME = 1396;
constexpr int IDC_MESSAGE_LABEL = 1471;
// Time-course panel (template 211)
constexpr int IDC_GRAPH_TIME_LABEL = 909;
constexpr int IDC_GRAPH_TIME_RANGE = 908;
constexpr int IDC_GRAPH_INTENSITY_LABEL = 845;
constexpr int IDC_GRAPH_INTENSITY_RANGE = 844;
constexpr int IDC_GRAPH_READOUT = 825;
constexpr int IDC_GRAPH_GRID = 1282;
constexpr int IDC_GRAPH_VIEW = 1452;
constexpr int IDC_GRAPH_VALUE_SCROLL = 1335;
constexpr int IDC_GRAPH_TIME_SCROLL = 1334;

// Icons
constexpr unsigned IDR_MAINFRAME = 128; // the main window's big and small icon

// Bitmaps
constexpr unsigned IDB_MODE_LIVE = 300;
constexpr unsigned IDB_MODE_LIVE_CHECKED = 301;
constexpr unsigned IDB_MODE_LIVE_DISABLED = 302;
constexpr unsigned IDB_MODE_SETTING = 643;
constexpr unsigned IDB_MODE_SETTING_CHECKED = 644;
constexpr unsigned IDB_MODE_SETTING_DISABLED = 305;
constexpr unsigned IDB_MODE_IN_PROCESS = 653;
constexpr unsigned IDB_MODE_IN_PROCESS_CHECKED = 654;
constexpr unsigned IDB_MODE_IN_PROCESS_DISABLED = 655;
constexpr unsigned IDB_MODE_ACQUIRED = 656;
constexpr unsigned IDB_MODE_ACQUIRED_CHECKED = 657;
constexpr unsigned IDB_MODE_ACQUIRED_DISABLED = 658;
constexpr unsigned IDB_OPEN = 582;
constexpr unsigned IDB_OPEN_PRESSED = 583;
constexpr unsigned IDB_FRAME_FULL = 751;
constexpr unsigned IDB_FRAME_NARROW = 756;
constexpr unsigned IDB_RATIO_SCALE = 774;
// Channel buttons by display colour: normal, checked, disabled.
constexpr unsigned IDB_CHANNEL_BLUE = 348;
constexpr unsigned IDB_CHANNEL_BLUE_CHECKED = 349;
constexpr unsigned IDB_CHANNEL_BLUE_DISABLED = 350;
constexpr unsigned IDB_CHANNEL_GREY = 351;
constexpr unsigned IDB_CHANNEL_GREY_CHECKED = 352;
constexpr unsigned IDB_CHANNEL_GREY_DISABLED = 353;
constexpr unsigned IDB_CHANNEL_GREEN = 354;
constexpr unsigned IDB_CHANNEL_GREEN_CHECKED = 355;
constexpr unsigned IDB_CHANNEL_GREEN_DISABLED = 356;
constexpr unsigned IDB_CHANNEL_RED = 360;
constexpr unsigned IDB_CHANNEL_RED_CHECKED = 361;
constexpr unsigned IDB_CHANNEL_RED_DISABLED = 362;
// Grid switch of the time-course panel: normal and pushed, checked.
constexpr unsigned IDB_GRAPH_GRID = 511;
constexpr unsigned IDB_GRAPH_GRID_CHECKED = 512;
// Start-up splash and About box picture, by edition.
constexpr unsigned IDB_SPLASH_FIRST_EDITION = 775;
constexpr unsigned IDB_SPLASH_SECOND_EDITION = 776;

// Strings: the edition titles
constexpr unsigned IDS_TITLE_FIRST_EDITION = 32782;
constexpr unsigned IDS_TITLE_SECOND_EDITION = 32783;
