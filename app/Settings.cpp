#include "Settings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PathUtil.h"
#include "res/StringTable.h"
#include "win/Profile.h"
#include "win/Registry.h"

AppSettings g_settings;

namespace {

constexpr const char* kSetting = "SETTING";
constexpr const char* kFilter = "FILTER";
constexpr const char* kFolder = "FOLDER";
constexpr const char* kZStack = "ZSTACK";
constexpr const char* kAf = "AF";

constexpr const char* kEditionKey = "Software\\Corvo Applications\\Olva Nis QX";
constexpr UINT kEditionTitleId = 32782;

// Folder values hold at most MAX_PATH - 1 characters, captions 31.
constexpr DWORD kFolderBuffer = MAX_PATH;
constexpr DWORD kCaptionBuffer = 32;
constexpr std::size_t kRgbTextMax = 255;

constexpr double kRatioLowest = 1.0 / 4096.0;
constexpr double kRatioHighest = 4096.0;

int ReadInt(const char* section, const char* key, int def, const std::string& path)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, def, path.c_str()));
}

int ReadBool(const char* section, const char* key, int def, const std::string& path)
{
    return ReadInt(section, key, def, path) != 0 ? 1 : 0;
}

// Unsigned ranges: a negative entry counts as a very large number, so it meets the upper bound where
// there is one and passes a lower bound unchanged.
int ClampUnsigned(int value, UINT low, UINT high)
{
    UINT v = static_cast<UINT>(value);
    if (v < low)
        v = low;
    if (v > high)
        v = high;
    return static_cast<int>(v);
}

int AtLeastUnsigned(int value, UINT low)
{
    return static_cast<UINT>(value) < low ? static_cast<int>(low) : value;
}

int ClampSigned(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

int AtLeastSigned(int value, int low)
{
    return value < low ? low : value;
}

// Reads a value cut to size - 1 characters.
std::string ReadText(const char* section, const char* key, const char* def, const std::string& path, DWORD size)
{
    std::vector<char> buffer(size, '\0');
    const DWORD copied = GetPrivateProfileString(section, key, def, buffer.data(), size, path.c_str());
    return std::string(buffer.data(), copied);
}

// Reads a value of any length.
std::string ReadLongText(const char* section, const char* key, const char* def, const std::string& path)
{
    for (DWORD size = 1024;; size *= 4) {
        std::vector<char> buffer(size, '\0');
        const DWORD copied = GetPrivateProfileString(section, key, def, buffer.data(), size, path.c_str());
        if (copied + 1 < size || size >= (1u << 24))
            return std::string(buffer.data(), copied);
    }
}

// Decimal real as the C library's atof reads it, but independent of the process locale: leading blanks,
// an optional sign, and as much of a number as there is; 0 when there is none.
double ParseReal(const std::string& text)
{
    const char* p = text.c_str();
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, text.c_str() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

double ReadReal(const char* section, const char* key, const char* def, const std::string& path)
{
    std::string text = ReadLongText(section, key, def, path);
    if (text.empty())
        text = def;
    return ParseReal(text);
}

// The stage scales are divided by in the micrometre-to-pulse conversions: anything but a positive
// finite number takes the default.
double ReadRate(const char* key, const char* def, const std::string& path)
{
    const double value = ReadReal("RATE", key, def, path);
    return (std::isfinite(value) && value > 0.0) ? value : ParseReal(def);
}

double ClampRatio(double value)
{
    if (value <= kRatioLowest)
        return kRatioLowest;
    if (value >= kRatioHighest)
        return kRatioHighest;
    return value;
}

std::string ReadName(const char* key, const char* def, const std::string& path)
{
    std::string text = ReadLongText(kFilter, key, def, path);
    return text.empty() ? std::string(def) : text;
}

std::string ReadFolder(const char* key, const std::string& path)
{
    std::string text = ReadText(kFolder, key, "", path, kFolderBuffer);
    FindExistingFolder(text);
    return text;
}

std::string ReadCaption(const char* key, const char* def, const std::string& path)
{
    return ReadText(kSetting, key, def, path, kCaptionBuffer);
}

COLORREF ReadColorText(const char* key, COLORREF def, const std::string& path)
{
    const std::string text = ReadText(kSetting, key, "", path, kRgbTextMax + 1);
    return text.empty() ? def : ParseRgbText(text);
}

void WriteText(const char* section, const char* key, const std::string& value, const std::string& path)
{
    WritePrivateProfileString(section, key, value.c_str(), path.c_str());
}

void WriteInt(const char* section, const char* key, long long value, const std::string& path)
{
    WriteText(section, key, std::to_string(value), path);
}

// "%lf" without the process locale's decimal separator.
void WriteReal(const char* section, const char* key, double value, const std::string& path)
{
    std::array<char, 512> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    WriteText(section, key, std::string(buffer.data(), result.ptr), path);
}

int ReadEdition()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEditionKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = sizeof(DWORD);
    DWORD value = 0;
    const LONG rc = RegQueryValueEx(key, "Type", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return (rc == ERROR_SUCCESS && value == 1) ? 1 : 0;
}

std::string* FilterNameOf(int channel)
{
    switch (channel) {
    case 1:
        return &g_settings.PH;
    case 2:
        return &g_settings.FL1;
    case 3:
        return &g_settings.FL2;
    default:
        return nullptr;
    }
}

int* WavelengthOf(int channel, int kind)
{
    static constexpr int AppSettings::*table[3][3] = {
        {&AppSettings::PH_DM, &AppSettings::PH_EX, &AppSettings::PH_BA},
        {&AppSettings::FL1_DM, &AppSettings::FL1_EX, &AppSettings::FL1_BA},
        {&AppSettings::FL2_DM, &AppSettings::FL2_EX, &AppSettings::FL2_BA},
    };
    if (channel < 1 || channel > 3 || kind < 0 || kind > 2)
        return nullptr;
    return &(g_settings.*table[channel - 1][kind]);
}

// atoi with the result kept inside the int range.
int ParseIntPart(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void LoadSettings(const std::string& path)
{
    AppSettings& s = g_settings;

    s.TEST_SIMULATION = ReadBool(kSetting, "TEST_SIMULATION", 0, path);
    s.RATE_XY = ReadRate("XY", "0.95", path);
    s.RATE_Z = ReadRate("Z", "0.05", path);
    s.SPEED_XY = ReadInt("SPEED", "XY", 7, path);
    s.SPEED_Z = ReadInt("SPEED", "Z", 8, path);

    s.PH = ReadName("PH", "Ph", path);
    s.FL1 = ReadName("FL1", "Fl1", path);
    s.FL2 = ReadName("FL2", "Fl2", path);
    s.PH_COL = 0;
    s.PH_CUSTOM_USE = 0;
    s.PH_CUSTOM_COL = 0xFFFFFF;
    s.PH_PSEUDO_USE = 0;
    s.PH_DM = 0;
    s.PH_EX = 0;
    s.PH_BA = 0;
    s.FL1_COL = ReadInt(kFilter, "FL1_COL", 1, path);
    s.FL2_COL = ReadInt(kFilter, "FL2_COL", 2, path);
    s.FL1_CUSTOM_USE = ReadBool(kFilter, "FL1_CUSTOM_USE", 0, path);
    s.FL2_CUSTOM_USE = ReadBool(kFilter, "FL2_CUSTOM_USE", 0, path);
    s.FL1_CUSTOM_COL = static_cast<COLORREF>(ReadInt(kFilter, "FL1_CUSTOM_COL", 16711680, path));
    s.FL2_CUSTOM_COL = static_cast<COLORREF>(ReadInt(kFilter, "FL2_CUSTOM_COL", 65280, path));
    s.FL1_PSEUDO_USE = ReadBool(kFilter, "FL1_PSEUDO_USE", 0, path);
    s.FL2_PSEUDO_USE = ReadBool(kFilter, "FL2_PSEUDO_USE", 0, path);
    s.FL1_DM = ReadInt(kFilter, "FL1_DM", 0, path);
    s.FL2_DM = ReadInt(kFilter, "FL2_DM", 0, path);
    s.FL1_EX = ReadInt(kFilter, "FL1_EX", 0, path);
    s.FL2_EX = ReadInt(kFilter, "FL2_EX", 0, path);
    s.FL1_BA = ReadInt(kFilter, "FL1_BA", 0, path);
    s.FL2_BA = ReadInt(kFilter, "FL2_BA", 0, path);

    s.TIMELAPSE = ReadFolder("TIMELAPSE", path);
    s.TEMP = ReadFolder("TEMP", path);
    s.CAPTURE = ReadFolder("CAPTURE", path);
    s.SETTINGS = ReadFolder("SETTINGS", path);
    s.EXPORT = ReadFolder("EXPORT", path);
    s.MAN = ReadFolder("MAN", path);
    s.WIDEFIELD = ReadFolder("WIDEFIELD", path);

    s.TIME_MAX = ReadInt("GRAPH", "TIME_MAX", 4, path);
    s.INTENSITY_MAX = ReadInt("GRAPH", "INTENSITY_MAX", 4, path);

    s.AVI_RATE = ClampUnsigned(ReadInt(kSetting, "AVI_RATE", 1, path), 1, 60);
    s.AVI_TIME = AtLeastUnsigned(ReadInt(kSetting, "AVI_TIME", 1, path), 1);
    s.AVI_FREQUENCY = ClampUnsigned(ReadInt(kSetting, "AVI_FREQUENCY", 2, path), 1, 99);
    s.AVI_INPUT_TIME = ClampUnsigned(ReadInt(kSetting, "AVI_INPUT_TIME", 0, path), 0, 1);
    s.NEIGHBORS = ReadInt(kSetting, "NEIGHBORS", 5, path);
    s.CONCATENATE = ReadInt(kSetting, "CONCATENATE", 5, path);
    s.STIMULATING = ReadInt(kSetting, "STIMULATING", 5, path);

    s.TITLE_TIME = ReadCaption("TITLE_TIME", "Passage of time", path);
    s.TITLE_DATE = ReadCaption("TITLE_DATE", "Photo date", path);
    s.TITLE_ROUND = ReadCaption("TITLE_ROUND", "Number of rounds", path);
    s.TITLE_FILTER = ReadCaption("TITLE_FILTER", "Filter", path);
    s.TITLE_OBJECTIVE = ReadCaption("TITLE_OBJECTIVE", "Objective", path);
    s.TITLE_LIGHT = ReadCaption("TITLE_LIGHT", "Light", path);
    s.TITLE_EXP = ReadCaption("TITLE_EXP", "Exposure time", path);
    s.TITLE_GAIN = ReadCaption("TITLE_GAIN", "Gain", path);
    s.TITLE_RESOLUTION = ReadCaption("TITLE_RESOLUTION", "Resolution", path);
    s.TITLE_ATTENSION = ReadCaption("TITLE_ATTENSION", "Attention", path);
    s.TITLE_STIMULATING = ReadCaption("TITLE_STIMULATING", "Stimulation", path);
    s.TITLE_SAMPLE = ReadCaption("TITLE_SAMPLE", "Sample name", path);
    s.TITLE_CELL = ReadCaption("TITLE_CELL", "Cell name", path);
    s.TITLE_USER = ReadCaption("TITLE_USER", "User name", path);
    s.TITLE_DIMENSION = ReadCaption("TITLE_DIMENSION", "Dimension", path);
    s.TITLE_DIMENSION_XYZ = ReadCaption("TITLE_DIMENSION", "XYZ", path);

    s.IMPOSE_ROUND_TIME = ReadBool(kSetting, "IMPOSE_ROUND_TIME", 1, path);
    s.MIXED_PERCENT = ClampUnsigned(ReadInt(kSetting, "MIXED_PERCENT", 100, path), 1, 100);
    s.RATIO_THRESHOLD1 =
        static_cast<std::int16_t>(ClampUnsigned(ReadInt(kSetting, "RATIO_THRESHOLD1", 0, path), 0, 4095));
    s.RATIO_THRESHOLD2 =
        static_cast<std::int16_t>(ClampUnsigned(ReadInt(kSetting, "RATIO_THRESHOLD2", 0, path), 0, 4095));
    s.RATIO_MIN = ClampRatio(ReadReal(kSetting, "RATIO_MIN", "0.25", path));
    s.RATIO_MAX = ClampRatio(ReadReal(kSetting, "RATIO_MAX", "4.0", path));
    s.CLIP_COL = ReadColorText("CLIP_COL", RGB(255, 255, 255), path);
    s.ROI_COL = ReadColorText("ROI_COL", RGB(255, 255, 0), path);
    s.CALC_ROI_COL = ReadColorText("CALC_ROI_COL", RGB(255, 0, 0), path);
    s.SHOW_CAPTURE_FOLDER = ReadBool(kSetting, "SHOW_CAPTURE_FOLDER", 1, path);
    s.SHOW_EXPORT_FOLDER = ReadBool(kSetting, "SHOW_EXPORT_FOLDER", 1, path);
    s.DRAW_SETTING_LIVE = ReadBool(kSetting, "DRAW_SETTING_LIVE", 1, path);
    s.DRAW_SCALE_VIEWER = ReadInt(kSetting, "DRAW_SCALE_VIEWER", 50, path);
    s.AUTO_MOVE_FIXED_Z = ReadBool(kSetting, "AUTO_MOVE_FIXED_Z", 1, path);
    s.MARK_PLAY_NUMBER = ReadInt(kSetting, "MARK_PLAY_NUMBER", 5, path);
    s.KEY_STIMULATE = ReadInt(kSetting, "KEY_STIMULATE", 0, path);
    s.ENABLE_WIDE_FIELD = ReadBool(kSetting, "ENABLE_WIDE_FIELD", 1, path);
    s.INITIAL_Z_POS = ClampSigned(ReadInt(kSetting, "INITIAL_Z_POS", 3000, path), -16000, 9000);
    s.REPOSITION_TLS = ClampSigned(ReadInt(kSetting, "REPOSITION_TLS", 0, path), 0, 2);
    s.BLUR_LOG = ReadBool(kSetting, "BLUR_LOG", 1, path);

    s.edition = ReadEdition();

    s.CAPTURE_RANGE = AtLeastSigned(ReadInt(kZStack, "CAPTURE_RANGE", 20, path), 1);
    s.CAPTURE_STEP = AtLeastSigned(ReadInt(kZStack, "CAPTURE_STEP", 2, path), 1);
    s.CAPTURE_BACK = AtLeastSigned(ReadInt(kZStack, "CAPTURE_BACK", 400, path), 0);

    s.AF_RANGE = AtLeastSigned(ReadInt(kAf, "AF_RANGE", 60, path), 1);
    s.AF_RANGE_LSM = AtLeastSigned(ReadInt(kAf, "AF_RANGE_LSM", 40, path), 1);
    s.AF_RANGE_WIDE = AtLeastSigned(ReadInt(kAf, "AF_RANGE_WIDE", 1000, path), 1);
    s.AF_PITCH = AtLeastSigned(ReadInt(kAf, "AF_PITCH", 4, path), 1);
    s.AF_PITCH_WIDE = AtLeastSigned(ReadInt(kAf, "AF_PITCH_WIDE", 10, path), 1);
    s.AF_Z_STACK = AtLeastSigned(ReadInt(kAf, "AF_Z_STACK", 1000, path), 0);
    s.AF_CUTOFF = AtLeastSigned(ReadInt(kAf, "AF_CUTOFF", 5, path), 0);
    s.AF_REPOS = ReadBool(kAf, "AF_REPOS", 0, path);
    s.AF_MODE = ReadBool(kAf, "AF_MODE", 1, path);
    s.MARK_WINDOW = ReadBool(kAf, "MARK_WINDOW", 1, path);
    s.ADJUST_STEP = ClampUnsigned(ReadInt(kAf, "ADJUST_STEP", 2000, path), 1, 10000);
    s.ADJUST_STEPS = ClampUnsigned(ReadInt(kAf, "ADJUST_STEPS", 1, path), 0, 2);
    s.AF_LOG = ReadBool(kAf, "AF_LOG", 1, path);

    s.USE = ReadBool(kZStack, "USE", 1, path);
    if (s.USE == 1) {
        s.ADD = ReadBool(kZStack, "ADD", 0, path);
        s.INDEPENDENT = ReadBool(kZStack, "INDEPENDENT", 0, path);
        s.STEP = ClampUnsigned(ReadInt(kZStack, "STEP", 10, path), 1, 1999);
        s.UP_STEPS = ClampUnsigned(ReadInt(kZStack, "UP_STEPS", 2, path), 0, 99);
        s.DOWN_STEPS = s.INDEPENDENT == 1 ? ClampUnsigned(ReadInt(kZStack, "DOWN_STEPS", 2, path), 0, 99)
                                          : s.UP_STEPS;
        s.ZSTACK_SEQUENCE = ClampUnsigned(ReadInt(kZStack, "ZSTACK_SEQUENCE", 0, path), 0, 1);
    } else {
        s.ADD = 0;
        s.INDEPENDENT = 0;
        s.STEP = 10;
        s.UP_STEPS = 2;
        s.DOWN_STEPS = 2;
        s.ZSTACK_SEQUENCE = 0;
    }

    s.TRIGGER_WAIT = ClampUnsigned(ReadInt(kSetting, "TRIGGER_WAIT", 250, path), 1, 1000);
    s.CAPTURE_RETRY = ClampUnsigned(ReadInt(kSetting, "CAPTURE_RETRY", 4, path), 0, 100);
    s.CAPTURE_TIMEOUT = ClampUnsigned(ReadInt(kSetting, "CAPTURE_TIMEOUT", 3000, path), 1000, 30000);
    s.LOG_NOT_DELETE = ReadBool(kSetting, "LOG_NOT_DELETE", 0, path);
    s.LOG_BULK_LINE = ReadInt(kSetting, "LOG_BULK_LINE", 50, path);
    s.REPOSITION_COUNT = ClampUnsigned(ReadInt(kSetting, "REPOSITION_COUNT", 10, path), 1, 10);
    s.FILE_DEFAULT_CAPTURE = ReadInt(kSetting, "FILE_DEFAULT_CAPTURE", 0, path);
    s.FILE_DEFAULT_EXPORT = ReadInt(kSetting, "FILE_DEFAULT_EXPORT", 0, path);
    s.FILE_DEFAULT_INTENSITY = ReadInt(kSetting, "FILE_DEFAULT_INTENSITY", 0, path);
    s.UNIT_EXPOSURE = ClampUnsigned(ReadInt(kSetting, "UNIT_EXPOSURE", 0, path), 0, 1);
    s.UNIT_EPI_LAMP = ClampUnsigned(ReadInt(kSetting, "UNIT_EPI_LAMP", 0, path), 0, 1);
    s.WRITE_SETTING_OVERLAY = ReadBool(kSetting, "WRITE_SETTING_OVERLAY", 1, path);
    for (int n = 1; n <= 4; ++n)
        s.WRITE_SETTING_USE[n - 1] = ReadBool(kSetting, ("WRITE_SETTING_USE" + std::to_string(n)).c_str(), 1, path);
    for (int n = 1; n <= 4; ++n)
        s.WRITE_SETTING_POS[n - 1] =
            ClampUnsigned(ReadInt(kSetting, ("WRITE_SETTING_POS" + std::to_string(n)).c_str(), 0, path), 0, 3);
    ArrangeOverlayPositions(-1);
    s.HEATER_ENABLE = ReadBool(kSetting, "HEATER_ENABLE", 0, path);
    s.HEATER_ON = ReadBool(kSetting, "HEATER_ON", 1, path);
    s.TRANSFORM_THREAD_COUNT = ClampUnsigned(ReadInt(kSetting, "TRANSFORM_THREAD_COUNT", 4, path), 1, 16);
    s.RATIO_COLOR_BAR = ReadBool(kSetting, "RATIO_COLOR_BAR", 1, path);
    s.REGIST_WIDE_FIELD = ReadBool(kSetting, "REGIST_WIDE_FIELD", 0, path);
    s.APPLY_TONE_CURVE = ReadBool(kSetting, "APPLY_TONE_CURVE", 1, path);
    s.WRITE_ROI_TO_IMAGE = ReadBool(kSetting, "WRITE_ROI_TO_IMAGE", 1, path);
    s.USE_LOG_HISTOGRAM = ReadBool(kSetting, "USE_LOG_HISTOGRAM", 0, path);
}

void SaveSettings(const std::string& path)
{
    const AppSettings& s = g_settings;

    WriteText(kFilter, "PH", s.PH, path);
    WriteText(kFilter, "FL1", s.FL1, path);
    WriteText(kFilter, "FL2", s.FL2, path);
    WriteInt(kFilter, "PH_COL", s.PH_COL, path);
    WriteInt(kFilter, "FL1_COL", s.FL1_COL, path);
    WriteInt(kFilter, "FL2_COL", s.FL2_COL, path);
    WriteInt(kFilter, "PH_CUSTOM_USE", s.PH_CUSTOM_USE, path);
    WriteInt(kFilter, "FL1_CUSTOM_USE", s.FL1_CUSTOM_USE, path);
    WriteInt(kFilter, "FL2_CUSTOM_USE", s.FL2_CUSTOM_USE, path);
    // Colours go out in the same signed decimal form as every other number.
    WriteInt(kFilter, "PH_CUSTOM_COL", static_cast<int>(s.PH_CUSTOM_COL), path);
    WriteInt(kFilter, "FL1_CUSTOM_COL", static_cast<int>(s.FL1_CUSTOM_COL), path);
    WriteInt(kFilter, "FL2_CUSTOM_COL", static_cast<int>(s.FL2_CUSTOM_COL), path);
    WriteInt(kFilter, "PH_PSEUDO_USE", s.PH_PSEUDO_USE, path);
    WriteInt(kFilter, "FL1_PSEUDO_USE", s.FL1_PSEUDO_USE, path);
    WriteInt(kFilter, "FL2_PSEUDO_USE", s.FL2_PSEUDO_USE, path);
    WriteInt(kFilter, "FL1_DM", s.FL1_DM, path);
    WriteInt(kFilter, "FL2_DM", s.FL2_DM, path);
    WriteInt(kFilter, "FL1_EX", s.FL1_EX, path);
    WriteInt(kFilter, "FL2_EX", s.FL2_EX, path);
    WriteInt(kFilter, "FL1_BA", s.FL1_BA, path);
    WriteInt(kFilter, "FL2_BA", s.FL2_BA, path);

    WriteText(kFolder, "TIMELAPSE", s.TIMELAPSE, path);
    WriteText(kFolder, "TEMP", s.TEMP, path);
    WriteText(kFolder, "CAPTURE", s.CAPTURE, path);
    WriteText(kFolder, "SETTINGS", s.SETTINGS, path);
    WriteText(kFolder, "EXPORT", s.EXPORT, path);
    WriteText(kFolder, "MAN", s.MAN, path);

    WriteInt(kSetting, "MIXED_PERCENT", s.MIXED_PERCENT, path);
    WriteInt(kSetting, "RATIO_THRESHOLD1", s.RATIO_THRESHOLD1, path);
    WriteInt(kSetting, "RATIO_THRESHOLD2", s.RATIO_THRESHOLD2, path);
    WriteReal(kSetting, "RATIO_MIN", s.RATIO_MIN, path);
    WriteReal(kSetting, "RATIO_MAX", s.RATIO_MAX, path);
    WriteInt(kSetting, "AVI_RATE", s.AVI_RATE, path);
    WriteInt(kSetting, "AVI_TIME", s.AVI_TIME, path);
    WriteInt(kSetting, "AVI_FREQUENCY", s.AVI_FREQUENCY, path);
    WriteInt(kSetting, "AVI_INPUT_TIME", s.AVI_INPUT_TIME, path);
    WriteInt(kSetting, "KEY_STIMULATE", s.KEY_STIMULATE, path);
    WriteInt(kSetting, "INITIAL_Z_POS", s.INITIAL_Z_POS, path);
    WriteInt(kSetting, "SHOW_CAPTURE_FOLDER", s.SHOW_CAPTURE_FOLDER, path);
    WriteInt(kSetting, "SHOW_EXPORT_FOLDER", s.SHOW_EXPORT_FOLDER, path);
    WriteInt(kSetting, "DRAW_SETTING_LIVE", s.DRAW_SETTING_LIVE, path);

    if (s.USE == 1) {
        WriteInt(kZStack, "ADD", s.ADD, path);
        WriteInt(kZStack, "INDEPENDENT", s.INDEPENDENT, path);
        WriteInt(kZStack, "STEP", s.STEP, path);
        WriteInt(kZStack, "UP_STEPS", s.UP_STEPS, path);
        WriteInt(kZStack, "DOWN_STEPS", s.DOWN_STEPS, path);
        WriteInt(kZStack, "ZSTACK_SEQUENCE", s.ZSTACK_SEQUENCE, path);
    }

    WriteInt(kSetting, "FILE_DEFAULT_CAPTURE", s.FILE_DEFAULT_CAPTURE, path);
    WriteInt(kSetting, "FILE_DEFAULT_EXPORT", s.FILE_DEFAULT_EXPORT, path);
    WriteInt(kSetting, "FILE_DEFAULT_INTENSITY", s.FILE_DEFAULT_INTENSITY, path);
    WriteInt(kSetting, "UNIT_EXPOSURE", s.UNIT_EXPOSURE, path);
    WriteInt(kSetting, "UNIT_EPI_LAMP", s.UNIT_EPI_LAMP, path);
    WriteInt(kSetting, "WRITE_SETTING_OVERLAY", s.WRITE_SETTING_OVERLAY, path);
    for (int n = 1; n <= 4; ++n) {
        WriteInt(kSetting, ("WRITE_SETTING_USE" + std::to_string(n)).c_str(), s.WRITE_SETTING_USE[n - 1], path);
        WriteInt(kSetting, ("WRITE_SETTING_POS" + std::to_string(n)).c_str(), s.WRITE_SETTING_POS[n - 1], path);
    }

    WriteInt(kAf, "AF_MODE", s.AF_MODE, path);
    WriteInt(kAf, "MARK_WINDOW", s.MARK_WINDOW, path);

    WriteInt(kSetting, "HEATER_ON", s.HEATER_ON, path);
    WriteInt(kSetting, "RATIO_COLOR_BAR", s.RATIO_COLOR_BAR, path);
    WriteInt(kSetting, "REGIST_WIDE_FIELD", s.REGIST_WIDE_FIELD, path);
    WriteInt(kSetting, "APPLY_TONE_CURVE", s.APPLY_TONE_CURVE, path);
    WriteInt(kSetting, "WRITE_ROI_TO_IMAGE", s.WRITE_ROI_TO_IMAGE, path);
}

int GetExecFlag(const std::string& path)
{
    return ReadBool(kSetting, "EXEC_FLAG", 0, path);
}

void SetExecFlag(const std::string& path, int flag)
{
    WriteText(kSetting, "EXEC_FLAG", flag != 0 ? "1" : "0", path);
}

std::string GetEditionTitle()
{
    return LoadResourceString(kEditionTitleId + static_cast<UINT>(g_settings.edition));
}

void ArrangeOverlayPositions(int n)
{
    int* pos = g_settings.WRITE_SETTING_POS;
    bool settled[4] = {false, false, false, false};
    bool used[4] = {false, false, false, false};
    // A position outside 0..3 is treated as taken by nobody, so that overlay gets a free corner.
    auto valid = [](int p) { return p >= 0 && p <= 3; };

    if (n >= 0 && n <= 3) {
        settled[n] = true;
        if (valid(pos[n]))
            used[pos[n]] = true;
    }
    for (int i = 0; i < 4; ++i) {
        if (!settled[i] && valid(pos[i]) && !used[pos[i]]) {
            used[pos[i]] = true;
            settled[i] = true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (settled[i])
            continue;
        for (int p = 0; p < 4; ++p) {
            if (!used[p]) {
                pos[i] = p;
                used[p] = true;
                settled[i] = true;
                break;
            }
        }
    }
}

COLORREF ParseRgbText(const std::string& text)
{
    const std::string copy = text.substr(0, kRgbTextMax);
    const std::size_t first = copy.find(',');
    if (first == std::string::npos)
        return kButtonFaceColor;
    const std::size_t second = copy.find(',', first + 1);
    if (second == std::string::npos)
        return kButtonFaceColor;
    const std::string red = copy.substr(0, first);
    const std::string green = copy.substr(first + 1, second - first - 1);
    const std::string blue = copy.substr(second + 1);
    return RGB(ParseIntPart(red.c_str()) & 0xFF, ParseIntPart(green.c_str()) & 0xFF,
               ParseIntPart(blue.c_str()) & 0xFF);
}

std::string GetFilterName(int channel)
{
    const std::string* name = FilterNameOf(channel);
    return name != nullptr ? *name : std::string();
}

void SetFilterName(int channel, const std::string& name)
{
    if (std::string* target = FilterNameOf(channel))
        *target = name;
}

int GetChannelColorIndex(int channel)
{
    switch (channel) {
    case 1:
        return g_settings.PH_COL;
    case 2:
        return g_settings.FL1_COL;
    case 3:
        return g_settings.FL2_COL;
    default:
        break;
    }
    for (int index = 1; index <= 3; ++index) {
        if (g_settings.FL1_COL != index && g_settings.FL2_COL != index)
            return index;
    }
    return channel;
}

COLORREF GetChannelColor(int channel)
{
    switch (GetChannelColorIndex(channel)) {
    case 0:
        return GetPhaseGrey();
    case 1:
        return 0xFF0000;
    case 2:
        return 0x00FF00;
    case 3:
        return 0x0000FF;
    default:
        return 0xFFFFFF;
    }
}

COLORREF GetPhaseGrey()
{
    const int v = g_settings.MIXED_PERCENT * 255 / 100;
    if (v <= 0)
        return RGB(0, 0, 0);
    if (v >= 255)
        return RGB(255, 255, 255);
    return RGB(v, v, v);
}

BOOL GetChannelButtonBitmaps(int channel, UINT& normal, UINT& checked, UINT& pushed)
{
    // Bitmap ids (normal, checked, disabled) by colour index; grey and unknown indices share one set.
    static constexpr UINT bitmaps[4][3] = {{351, 352, 353}, {348, 349, 350}, {354, 355, 356}, {360, 361, 362}};
    const int index = GetChannelColorIndex(channel);
    const UINT* ids = bitmaps[(index >= 1 && index <= 3) ? index : 0];
    normal = ids[0];
    checked = ids[1];
    pushed = ids[2];
    return TRUE;
}

std::string GetSettingsFilterWavelengthText(int channel, int kind)
{
    const int* value = WavelengthOf(channel, kind);
    return value != nullptr ? FormatWavelength(*value, false) : std::string();
}

void SetSettingsFilterWavelength(int channel, int kind, int nanometres)
{
    if (int* value = WavelengthOf(channel, kind))
        *value = nanometres;
}
