// Ids of the capture strip, its popup, its gallery and its save panel.
#pragma once

// Numbers that tie the capture strip's templates, menu and pictures to the code that uses them. A
// control id has to be unique only within its own dialog, which lets the strip and the gallery
// share the ids of the list and of the save, merge and trash buttons.
constexpr unsigned IDD_IMAGE_POPUP = 209;
constexpr unsigned IDD_IMAGE_GALLERY = 210;
constexpr unsigned IDD_THUMBNAIL_SAVE_PANEL = 244;
constexpr unsigned IDD_CAPTURE_STRIP = 249;
constexpr unsigned IDR_THUMBNAIL_MENU = 137;

constexpr int IDC_STRIP_TRASHBOX = 1015;
constexpr int IDC_STRIP_GALLERY = 1030;
constexpr int IDC_STRIP_MERGE = 1031;
constexpr int IDC_STRIP_SAVE = 1046;
constexpr int IDC_STRIP_LIST = 1214;
constexpr int IDC_POPUP_VIEW = 1226;
constexpr int IDC_POPUP_VSCROLL = 898;
constexpr int IDC_POPUP_HSCROLL = 1334;
constexpr int IDC_THUMB_BPP_LABEL = 1398;
constexpr int IDC_THUMB_8BIT = 1261;
constexpr int IDC_THUMB_8BIT_LABEL = 1389;
constexpr int IDC_THUMB_16BIT = 1255;
constexpr int IDC_THUMB_16BIT_LABEL = 1379;

constexpr unsigned ID_THUMB_SAVE_THIS = 32788;
constexpr unsigned ID_THUMB_SAVE_SELECTED = 32789;
constexpr unsigned ID_THUMB_DELETE_THIS = 32790;
constexpr unsigned ID_THUMB_DELETE_SELECTED = 32791;

// Button pictures take consecutive ids for normal, pressed and disabled, as 339, 340 and 341 for
// save. The gallery's close button has no disabled picture, and the magnifier is a single one.
constexpr unsigned IDB_STRIP_SAVE = 339;
constexpr unsigned IDB_STRIP_SAVE_PRESSED = 340;
constexpr unsigned IDB_STRIP_SAVE_DISABLED = 341;
constexpr unsigned IDB_STRIP_TRASH = 342;
constexpr unsigned IDB_STRIP_TRASH_PRESSED = 343;
constexpr unsigned IDB_STRIP_TRASH_DISABLED = 344;
constexpr unsigned IDB_STRIP_MAGNIFIER = 345;
constexpr unsigned IDB_STRIP_GALLERY = 696;
constexpr unsigned IDB_STRIP_GALLERY_PRESSED = 697;
constexpr unsigned IDB_STRIP_GALLERY_DISABLED = 698;
constexpr unsigned IDB_GALLERY_CLOSE = 721;
constexpr unsigned IDB_GALLERY_CLOSE_PRESSED = 722;
constexpr unsigned IDB_STRIP_MERGE = 724;
constexpr unsigned IDB_STRIP_MERGE_PRESSED = 725;
constexpr unsigned IDB_STRIP_MERGE_DISABLED = 726;
