#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "win/ThreadSafety.h"
#include "win/WinTypes.h"

// The station's settings. The values, their keys, defaults and limits are described by one table
// (SettingsTable.h); a default-constructed AppSettings holds the table's defaults.
struct AppSettings {
    AppSettings();

    int TEST_SIMULATION{};

    // micrometres per stage pulse
    double RATE_XY{};
    double RATE_Z{};
    int SPEED_XY{};
    int SPEED_Z{};

    // Channel names and per-channel display and filter values (Ph, FL1, FL2). The Ph entries are fixed
    // at every start and never read from the file.
    std::string PH;
    std::string FL1;
    std::string FL2;
    int PH_COL{};
    int FL1_COL{};
    int FL2_COL{};
    int PH_CUSTOM_USE{};
    int FL1_CUSTOM_USE{};
    int FL2_CUSTOM_USE{};
    COLORREF PH_CUSTOM_COL{};
    COLORREF FL1_CUSTOM_COL{};
    COLORREF FL2_CUSTOM_COL{};
    int PH_PSEUDO_USE{};
    int FL1_PSEUDO_USE{};
    int FL2_PSEUDO_USE{};
    int PH_DM{};
    int FL1_DM{};
    int FL2_DM{};
    int PH_EX{};
    int FL1_EX{};
    int FL2_EX{};
    int PH_BA{};
    int FL1_BA{};
    int FL2_BA{};

    // Folders, each ending in "/" after loading.
    std::string TIMELAPSE;
    std::string TEMP;
    std::string CAPTURE;
    std::string SETTINGS;
    std::string EXPORT;
    std::string MAN;
    std::string WIDEFIELD;

    int TIME_MAX{};
    int INTENSITY_MAX{};

    int AVI_RATE{};
    int AVI_TIME{};
    int AVI_FREQUENCY{};
    int AVI_INPUT_TIME{};
    int NEIGHBORS{};
    int CONCATENATE{};
    int STIMULATING{};

    // Captions, at most 31 characters each.
    std::string TITLE_TIME;
    std::string TITLE_DATE;
    std::string TITLE_ROUND;
    std::string TITLE_FILTER;
    std::string TITLE_OBJECTIVE;
    std::string TITLE_LIGHT;
    std::string TITLE_EXP;
    std::string TITLE_GAIN;
    std::string TITLE_RESOLUTION;
    std::string TITLE_ATTENSION;
    std::string TITLE_STIMULATING;
    std::string TITLE_SAMPLE;
    std::string TITLE_CELL;
    std::string TITLE_USER;
    std::string TITLE_DIMENSION;
    // Second caption of the position overlay; read from the same key as TITLE_DIMENSION.
    std::string TITLE_DIMENSION_XYZ;

    int IMPOSE_ROUND_TIME{};
    int MIXED_PERCENT{};
    std::int16_t RATIO_THRESHOLD1{};
    std::int16_t RATIO_THRESHOLD2{};
    double RATIO_MIN{};
    double RATIO_MAX{};
    COLORREF CLIP_COL{};
    COLORREF ROI_COL{};
    COLORREF CALC_ROI_COL{};
    int SHOW_CAPTURE_FOLDER{};
    int SHOW_EXPORT_FOLDER{};
    int DRAW_SETTING_LIVE{};
    int DRAW_SCALE_VIEWER{};
    int AUTO_MOVE_FIXED_Z{};
    int MARK_PLAY_NUMBER{};
    int KEY_STIMULATE{};
    int ENABLE_WIDE_FIELD{};
    int INITIAL_Z_POS{};
    int REPOSITION_TLS{};
    int BLUR_LOG{};

    int CAPTURE_RANGE{};
    int CAPTURE_STEP{};
    int CAPTURE_BACK{};

    int AF_RANGE{};
    int AF_RANGE_LSM{};
    int AF_RANGE_WIDE{};
    int AF_PITCH{};
    int AF_PITCH_WIDE{};
    int AF_Z_STACK{};
    int AF_CUTOFF{};
    int AF_REPOS{};
    int AF_MODE{};
    int MARK_WINDOW{};
    int ADJUST_STEP{};
    int ADJUST_STEPS{};
    int AF_LOG{};

    // Point-registration Z stack; read and written only while USE is 1.
    int USE{};
    int ADD{};
    int INDEPENDENT{};
    int STEP{};
    int UP_STEPS{};
    int DOWN_STEPS{};
    int ZSTACK_SEQUENCE{};

    int TRIGGER_WAIT{};
    int CAPTURE_RETRY{};
    int CAPTURE_TIMEOUT{};
    int LOG_NOT_DELETE{};
    int LOG_BULK_LINE{};
    int REPOSITION_COUNT{};
    int FILE_DEFAULT_CAPTURE{};
    int FILE_DEFAULT_EXPORT{};
    int FILE_DEFAULT_INTENSITY{};
    int UNIT_EXPOSURE{};
    int UNIT_EPI_LAMP{};
    int WRITE_SETTING_OVERLAY{};
    // Overlays 1..4 at indices 0..3: switch and corner (0 left-upper, 1 left-lower, 2 right-upper,
    // 3 right-lower).
    int WRITE_SETTING_USE[4]{};
    int WRITE_SETTING_POS[4]{};
    int HEATER_ENABLE{};
    int HEATER_ON{};
    int TRANSFORM_THREAD_COUNT{};
    int RATIO_COLOR_BAR{};
    int REGIST_WIDE_FIELD{};
    int APPLY_TONE_CURVE{};
    int WRITE_ROI_TO_IMAGE{};
    int USE_LOG_HISTOGRAM{};

    // 0 first edition, 1 second edition (registry value "Type" equal to 1).
    int edition = 0;
    // Magnifications of objectives 1..3 of the connected nosepiece (InitObjectiveTable).
    int objectiveMagnification[3] = {0, 0, 0};
};

// The settings in force, published as immutable snapshots. Written on the interface thread by
// copy-modify-publish; read from any thread. A reader holds the snapshot it took for as long as it
// needs consistent values (a worker for its whole round), so it never sees a half-written setting.
class SettingsStore {
public:
    SettingsStore();

    std::shared_ptr<const AppSettings> Snapshot() const TEVOK_EXCLUDES(m_mutex);
    // One value from the snapshot in force: g_settings->RATE_XY.
    std::shared_ptr<const AppSettings> operator->() const { return Snapshot(); }

    // Copies the settings in force, lets `change` modify the copy and publishes it. Writers follow one
    // another, so no change is lost; readers wait for no writer.
    template <class F> void Change(F&& change) TEVOK_EXCLUDES(m_writeMutex, m_mutex)
    {
        win::LockGuard<win::Mutex> writer(m_writeMutex);
        auto next = std::make_shared<AppSettings>(*Snapshot());
        change(*next);
        Publish(std::move(next));
    }
    void Replace(const AppSettings& all)
    {
        Change([&all](AppSettings& s) { s = all; });
    }

private:
    void Publish(std::shared_ptr<const AppSettings> next) TEVOK_REQUIRES(m_writeMutex) TEVOK_EXCLUDES(m_mutex);

    mutable win::Mutex m_mutex;
    std::shared_ptr<const AppSettings> m_current TEVOK_GUARDED_BY(m_mutex);
    win::Mutex m_writeMutex;
};

extern SettingsStore g_settings;

// The system's button-face colour; ParseRgbText gives it for a text that is no colour list.
constexpr COLORREF kButtonFaceColor = RGB(240, 240, 240);

// Reads the settings file once (a missing or unreadable file gives the defaults) and publishes the result.
void LoadSettings(const std::string& path);
// Writes the saved settings with one replacement of the file; false (last error set) when the file
// could not be read or replaced, which leaves it as it was.
bool SaveSettings(const std::string& path);

// Crash marker: set while the program runs, so a marker found at start tells of an unclean end.
int GetExecFlag(const std::string& path);
bool SetExecFlag(const std::string& path, int flag);

std::string GetEditionTitle();

// n: the overlay just changed (0..3), or -1 when none; the four positions become a permutation of 0..3.
void ArrangeOverlayPositions(AppSettings& settings, int n);
// The same on the settings in force.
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
