#pragma once

#include <cstdint>
#include <string>

#include "win/WinTypes.h"

// Process-wide settings store. Filled once by LoadSettings before the main window exists, written back in
// part by SaveSettings when it closes; between the two it is the only copy in use. Written on the
// interface thread only, read from every thread without locking.
struct AppSettings
{
    int TEST_SIMULATION = 0;

    // micrometres per stage pulse
    double RATE_XY = 0.95;
    double RATE_Z = 0.05;
    int SPEED_XY = 7;
    int SPEED_Z = 8;

    // Channel names and per-channel display and filter values (Ph, FL1, FL2). The Ph entries are fixed
    // at every start and never read from the file.
    std::string PH = "Ph";
    std::string FL1 = "Fl1";
    std::string FL2 = "Fl2";
    int PH_COL = 0;
    int FL1_COL = 1;
    int FL2_COL = 2;
    int PH_CUSTOM_USE = 0;
    int FL1_CUSTOM_USE = 0;
    int FL2_CUSTOM_USE = 0;
    COLORREF PH_CUSTOM_COL = 0xFFFFFF;
    COLORREF FL1_CUSTOM_COL = 16711680;
    COLORREF FL2_CUSTOM_COL = 65280;
    int PH_PSEUDO_USE = 0;
    int FL1_PSEUDO_USE = 0;
    int FL2_PSEUDO_USE = 0;
    int PH_DM = 0;
    int FL1_DM = 0;
    int FL2_DM = 0;
    int PH_EX = 0;
    int FL1_EX = 0;
    int FL2_EX = 0;
    int PH_BA = 0;
    int FL1_BA = 0;
    int FL2_BA = 0;

    // Folders, each ending in "/" after loading.
    std::string TIMELAPSE;
    std::string TEMP;
    std::string CAPTURE;
    std::string SETTINGS;
    std::string EXPORT;
    std::string MAN;
    std::string WIDEFIELD;

    int TIME_MAX = 4;
    int INTENSITY_MAX = 4;

    int AVI_RATE = 1;
    int AVI_TIME = 1;
    int AVI_FREQUENCY = 2;
    int AVI_INPUT_TIME = 0;
    int NEIGHBORS = 5;
    int CONCATENATE = 5;
    int STIMULATING = 5;

    // Captions, at most 31 characters each.
    std::string TITLE_TIME = "Passage of time";
    std::string TITLE_DATE = "Photo date";
    std::string TITLE_ROUND = "Number of rounds";
    std::string TITLE_FILTER = "Filter";
    std::string TITLE_OBJECTIVE = "Objective";
    std::string TITLE_LIGHT = "Light";
    std::string TITLE_EXP = "Exposure time";
    std::string TITLE_GAIN = "Gain";
    std::string TITLE_RESOLUTION = "Resolution";
    std::string TITLE_ATTENSION = "Attention";
    std::string TITLE_STIMULATING = "Stimulation";
    std::string TITLE_SAMPLE = "Sample name";
    std::string TITLE_CELL = "Cell name";
    std::string TITLE_USER = "User name";
    std::string TITLE_DIMENSION = "Dimension";
    // Second caption of the position overlay; read from the same key as TITLE_DIMENSION.
    std::string TITLE_DIMENSION_XYZ = "XYZ";

    int IMPOSE_ROUND_TIME = 1;
    int MIXED_PERCENT = 100;
    std::int16_t RATIO_THRESHOLD1 = 0;
    std::int16_t RATIO_THRESHOLD2 = 0;
    double RATIO_MIN = 0.25;
    double RATIO_MAX = 4.0;
    COLORREF CLIP_COL = RGB(255, 255, 255);
    COLORREF ROI_COL = RGB(255, 255, 0);
    COLORREF CALC_ROI_COL = RGB(255, 0, 0);
    int SHOW_CAPTURE_FOLDER = 1;
    int SHOW_EXPORT_FOLDER = 1;
    int DRAW_SETTING_LIVE = 1;
    int DRAW_SCALE_VIEWER = 50;
    int AUTO_MOVE_FIXED_Z = 1;
    int MARK_PLAY_NUMBER = 5;
    int KEY_STIMULATE = 0;
    int ENABLE_WIDE_FIELD = 1;
    int INITIAL_Z_POS = 3000;
    int REPOSITION_TLS = 0;
    int BLUR_LOG = 1;

    int CAPTURE_RANGE = 20;
    int CAPTURE_STEP = 2;
    int CAPTURE_BACK = 400;

    int AF_RANGE = 60;
    int AF_RANGE_LSM = 40;
    int AF_RANGE_WIDE = 1000;
    int AF_PITCH = 4;
    int AF_PITCH_WIDE = 10;
    int AF_Z_STACK = 1000;
    int AF_CUTOFF = 5;
    int AF_REPOS = 0;
    int AF_MODE = 1;
    int MARK_WINDOW = 1;
    int ADJUST_STEP = 2000;
    int ADJUST_STEPS = 1;
    int AF_LOG = 1;

    // Point-registration Z stack; read and written only while USE is 1.
    int USE = 1;
    int ADD = 0;
    int INDEPENDENT = 0;
    int STEP = 10;
    int UP_STEPS = 2;
    int DOWN_STEPS = 2;
    int ZSTACK_SEQUENCE = 0;

    int TRIGGER_WAIT = 250;
    int CAPTURE_RETRY = 4;
    int CAPTURE_TIMEOUT = 3000;
    int LOG_NOT_DELETE = 0;
    int LOG_BULK_LINE = 50;
    int REPOSITION_COUNT = 10;
    int FILE_DEFAULT_CAPTURE = 0;
    int FILE_DEFAULT_EXPORT = 0;
    int FILE_DEFAULT_INTENSITY = 0;
    int UNIT_EXPOSURE = 0;
    int UNIT_EPI_LAMP = 0;
    int WRITE_SETTING_OVERLAY = 1;
    // Overlays 1..4 at indices 0..3: switch and corner (0 left-upper, 1 left-lower, 2 right-upper,
    // 3 right-lower).
    int WRITE_SETTING_USE[4] = {1, 1, 1, 1};
    int WRITE_SETTING_POS[4] = {0, 0, 0, 0};
    int HEATER_ENABLE = 0;
    int HEATER_ON = 1;
    int TRANSFORM_THREAD_COUNT = 4;
    int RATIO_COLOR_BAR = 1;
    int REGIST_WIDE_FIELD = 0;
    int APPLY_TONE_CURVE = 1;
    int WRITE_ROI_TO_IMAGE = 1;
    int USE_LOG_HISTOGRAM = 0;

    // 0 first edition, 1 second edition (registry value "Type" equal to 1).
    int edition = 0;
    // Magnifications of objectives 1..3 of the connected nosepiece (InitObjectiveTable).
    int objectiveMagnification[3] = {0, 0, 0};
};

extern AppSettings g_settings;

// The system's button-face colour; ParseRgbText gives it for a text that is no colour list.
constexpr COLORREF kButtonFaceColor = RGB(240, 240, 240);

void LoadSettings(const std::string& path);
void SaveSettings(const std::string& path);

// Crash marker: set while the program runs, so a marker found at start tells of an unclean end.
int GetExecFlag(const std::string& path);
void SetExecFlag(const std::string& path, int flag);

std::string GetEditionTitle();

// n: the overlay just changed (0..3), or -1 when none; the four positions become a permutation of 0..3.
void ArrangeOverlayPositions(int n);
COLORREF ParseRgbText(const std::string& text);

// Channels 1..3: Ph, FL1, FL2.
std::string GetFilterName(int channel);
void SetFilterName(int channel, const std::string& name);
int GetChannelColorIndex(int channel);
COLORREF GetChannelColor(int channel);
COLORREF GetPhaseGrey();
BOOL GetChannelButtonBitmaps(int channel, UINT& normal, UINT& checked, UINT& pushed);

// Kind 0 dichroic mirror, 1 excitation filter, 2 barrier filter.
std::string GetSettingsFilterWavelengthText(int channel, int kind);
void SetSettingsFilterWavelength(int channel, int kind, int nanometres);
