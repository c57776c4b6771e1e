// Window messages and watcher ids shared by the device wrappers, the watchers and the main window.
#pragma once

#include "win/WinTypes.h"

// A watched device property changed: from a notifier to its watcher (lParam the kind of change),
// from a watcher to the main window (wParam the watcher id, lParam 0).
constexpr UINT WM_DEVICE_CHANGED = 0x465;
// Posted once to the main window when the first temperatures were read (wParam 0, lParam 0).
constexpr UINT WM_START_TEMPERATURE_LOG = 0x5F5;
// Posted by the camera event sink to the live panel (wParam 0, lParam the reason).
constexpr UINT WM_TEVOK_STREAM_STOPPED = 0x4C9;
// The time-lapse round engine's messages to the main window (no parameters).
constexpr UINT WM_ROUND_CAPTURE_FINISH = 0x52D;
constexpr UINT WM_ROUND_CAPTURE_START = 0x52E;
constexpr UINT WM_ROUND_CAPTURE_ERROR = 0x52F;
// The main window's timers: the temperature sampling tick and the end of a stream round.
constexpr UINT_PTR TIMER_TEMPERATURE_LOG = 120;
constexpr UINT_PTR TIMER_STREAM_ROUND_END = 190;

// Notifier kinds in lParam of WM_DEVICE_CHANGED.
constexpr LPARAM kNoticeValueChanged = 1;
constexpr LPARAM kNoticeAttributesChanged = 2;

enum WatcherId {
    WATCH_NOSEPIECE_POSITION = 1,
    WATCH_OBSERVATION_MODE = 2,
    WATCH_X_POSITION = 3,
    WATCH_Y_POSITION = 4,
    WATCH_Z_POSITION = 5,
    WATCH_LAMP_POSITION = 6,
    WATCH_FIBER_POSITION = 7,
    WATCH_FIBER_INTERNAL_OPENED = 8,
    WATCH_CHAMBER_TEMPERATURE_A = 9,
    WATCH_WATER_TEMPERATURE = 10,
    WATCH_OUTSIDE_TEMPERATURE = 11,
    WATCH_TEMPERATURE_STABLE = 12,
    WATCH_EXPOSURE_TIME = 13,
    WATCH_GAIN = 14,
    WATCH_EXPOSURE_MODE = 15,
    WATCH_LAMP_ON = 16,
    WATCH_FIBER_MOUNTED = 17,
    WATCH_DETAILED_GAIN = 18,
    WATCH_MEMORIZE_TRIGGER = 19,
    WATCH_CAPTURING_TRIGGER = 20,
    WATCH_RESOLUTION = 21,
    WATCH_SCAN_MODE = 22,
    WATCH_DISH_POSITION = 23,
    WATCH_DETAILED_TIME = 24,
    WATCH_CHAMBER_TEMPERATURE_B = 25,
};
constexpr int kWatcherCount = 25;
