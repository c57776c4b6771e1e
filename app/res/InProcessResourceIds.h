// Numeric ids of the in-process panel and its list panes.
#pragma once

// Dialog templates
constexpr unsigned IDD_IN_PROCESS_PANEL = 227;
constexpr unsigned IDD_IN_PROCESS_POINT_LIST = 228;
constexpr unsigned IDD_IN_PROCESS_TIME_LIST = 229;

// In-process panel (template 227)
constexpr int IDC_PROC_FILE_LABEL = 1428;
constexpr int IDC_PROC_FILE = 1427;
constexpr int IDC_PROC_TAB_POINTS = 1311;
constexpr int IDC_PROC_TAB_TIME = 1313;
constexpr int IDC_PROC_TAB_CELL_NAME = 1314;
constexpr int IDC_PROC_TAB_DRUG = 1315;
constexpr int IDC_PROC_PAGE_FRAME = 1484;
constexpr int IDC_PROC_START = 1509;
constexpr int IDC_PROC_FINISH = 1431;
constexpr int IDC_PROC_LINE_START = 1510;
constexpr int IDC_PROC_LINE_END = 1432;
constexpr int IDC_PROC_LINE_LABEL = 1518;
constexpr int IDC_PROC_PROGRESS = 1249;
constexpr int IDC_PROC_ROUNDS_LABEL = 1495;
constexpr int IDC_PROC_ROUNDS = 1494;
constexpr int IDC_PROC_PASSAGE_LABEL = 1517;
constexpr int IDC_PROC_PASSAGE = 1516;
constexpr int IDC_PROC_STATUS = 1475;
constexpr int IDC_PROC_STATUS2 = 1476;
constexpr int IDC_PROC_TEMPERATURE_LABEL = 1513;
constexpr int IDC_PROC_TEMPERATURE_LOG = 1051;
constexpr int IDC_PROC_AF_OFF = 1514;
constexpr int IDC_PROC_SATURATION_LABEL = 1499;
constexpr int IDC_PROC_SATURATION_ICON = 1500;
constexpr int IDC_PROC_PAUSE = 1299;
constexpr int IDC_PROC_STOP = 1000;
constexpr int IDC_PROC_PRINT = 1043;
constexpr int IDC_PROC_SAVE = 1046;

// Bitmaps of the in-process and acquired panels
constexpr unsigned IDB_PROC_BACKGROUND = 754;
constexpr unsigned IDB_SATURATION_ICON = 578;
constexpr unsigned IDB_TIME_LINE_MARK = 759;
constexpr unsigned IDB_TAB_DRUG = 620;
constexpr unsigned IDB_TAB_DRUG_CHECKED = 619;
constexpr unsigned IDB_TEMPERATURE_LOG = 572;
constexpr unsigned IDB_TEMPERATURE_LOG_PRESSED = 573;
constexpr unsigned IDB_PAUSE = 574;
constexpr unsigned IDB_PAUSE_CHECKED = 575;
constexpr unsigned IDB_STOP = 576;
constexpr unsigned IDB_STOP_PRESSED = 577;
constexpr unsigned IDB_PRINT = 565;
constexpr unsigned IDB_PRINT_PRESSED = 566;
constexpr unsigned IDB_SAVE_IMAGES = 567;
constexpr unsigned IDB_SAVE_IMAGES_PRESSED = 568;

// Pictures of the point list's Delete column: stop the point, resume it, and a spare face.
constexpr unsigned IDB_POINT_STOP = 569;
constexpr unsigned IDB_POINT_RESUME = 634;
constexpr unsigned IDB_POINT_SPARE = 571;
// Pictures of the schedule's state column: done, current, pending.
constexpr unsigned IDB_BLOCK_DONE = 599;
constexpr unsigned IDB_BLOCK_CURRENT = 600;
constexpr unsigned IDB_BLOCK_PENDING = 601;
