// Numeric ids of the program's resources as the code uses them.
#pragma once

// Dialog templates
constexpr unsigned IDD_TEVOK_DIALOG = 102;
constexpr unsigned IDD_STATUS_MESSAGE = 251;

// Controls
constexpr int IDC_MODE_LIVE = 1285;
constexpr int IDC_MODE_SETTING = 1309;
constexpr int IDC_MODE_IN_PROCESS = 1302;
constexpr int IDC_MODE_ACQUIRED = 1306;
constexpr int IDC_OPEN = 1035;
constexpr int IDC_PANEL_FRAME = 1396;
constexpr int IDC_MESSAGE_LABEL = 1471;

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

// Strings: the edition titles
constexpr unsigned IDS_TITLE_FIRST_EDITION = 32782;
constexpr unsigned IDS_TITLE_SECOND_EDITION = 32783;
