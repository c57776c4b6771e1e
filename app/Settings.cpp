/*
 * Holds the program's settings in memory and carries them between a profile file and the rest of
 * the program. One static table gives each stored setting its section, key, field accessor, rule,
 * default and range, and the AppSettings constructor, LoadSettings and SaveSettings all walk that
 * same table. Readers take a shared snapshot from g_settings and keep it for as long as they need
 * it; changes are functions handed to g_settings.Change. Loading runs in a fixed order, because
 * the Z-stack rows depend on USE and the overlay positions are sorted out only after their rows
 * are read. The functions at the end answer questions about channels, colours and wavelengths from
 * the current snapshot.
 */
#include "Settings.h"
#include "SettingsTable.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PathUtil.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "win/Profile.h"
#include "win/Registry.h"

// Its constructor already needs the table during static initialisation, which is why Table()
// builds its rows on first call instead of being a global of its own.
SettingsStore g_settings;

namespace {

constexpr const char* kSetting = "SETTING";
constexpr const char* kFilter = "FILTER";
constexpr const char* kFolder = "FOLDER";
constexpr const char* kZStack = "ZSTACK";
constexpr const char* kAf = "AF";
constexpr const char* kGraph = "GRAPH";
constexpr const char* kRate = "RATE";
constexpr const char* kSpeed = "SPEED";

constexpr const char* kEditionKey = "Software\\Corvo Applications\\Olva Nis QX";
// Base resource id; the edition, 0 or 1, is added to it, so the title is string 32782 or 32783.
constexpr UINT kEditionTitleId = 32782;

// Folder values hold at most MAX_PATH - 1 characters, captions 31.
constexpr std::size_t kFolderMax = MAX_PATH - 1;
constexpr std::size_t kCaptionMax = 31;
// Applied both when the file is read and again in ParseRgbText, which can also be called directly.
constexpr std::size_t kRgbTextMax = 255;

// The bounds are reciprocals, so the range is symmetric around 1 on a logarithmic scale. The lower
// one is above zero, as a logarithm such as the one in RatioScaleLabels requires.
constexpr double kRatioLowest = 1.0 / 4096.0;
constexpr double kRatioHighest = 4096.0;

// Unsigned ranges: a negative entry counts as a very large number, so it meets the upper bound where
// there is one and passes a lower bound unchanged.
int ClampUnsigned(long long value, long long low, long long high)
{
    // The cast makes the comparison unsigned: -1 becomes 4294967295, so MIXED_PERCENT=-1 ends at
    // 100, not at 1.
    UINT v = static_cast<UINT>(value);
    if (v < static_cast<UINT>(low))
        v = static_cast<UINT>(low);
    if (v > static_cast<UINT>(high))
        v = static_cast<UINT>(high);
    // Casting back restores the sign of a value that no bound changed. With an upper bound of
    // UINT_MAX, as for AVI_TIME, -5 therefore comes out as -5 while 0 is raised to 1.
    return static_cast<int>(v);
}

// Decimal real as the C library's atof reads it, but independent of the process locale: leading blanks,
// an optional sign, and as much of a number as there is; 0 when there is none.
double ParseReal(const std::string& text)
{
    const char* p = text.c_str();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first. The cast keeps isspace defined for characters above 127.
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    double value = 0.0;
    // Parsing stops at the first character that does not fit, so "0.95abc" gives 0.95. Text
    // without a number and a number outside the range of double both report an error and give 0.
    const auto result = std::from_chars(p, text.c_str() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// Unreadable text arrives here as 0 and so becomes 1/4096, not the row's default.
double ClampRatio(double value)
{
    if (value <= kRatioLowest)
        return kRatioLowest;
    if (value >= kRatioHighest)
        return kRatioHighest;
    return value;
}

// "%lf" without the process locale's decimal separator.
std::string FormatReal(double value)
{
    // The longest possible result has a sign, 309 digits, a point and six decimals, 317 characters
    // in all, so the conversion cannot run out of room and its error code needs no check.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

using settings_table::FieldRef;
using settings_table::Group;
using settings_table::Ref;
using settings_table::Rule;
using settings_table::SettingRow;

template <class T> using Field = Ref<T>;

// Makes an accessor that returns a reference to the field, so one pointer serves for reading and
// writing. The double parentheses make decltype yield a reference type; with single ones the
// lambda would return a copy. The unary plus turns the lambda into a plain function pointer, whose
// type selects the FieldRef alternative for the field.
#define TEVOK_FIELD(f) +[](AppSettings& s) -> decltype((s.f)) { return s.f; }

constexpr bool kSaved = true;
// Such rows are loaded like the others, but SaveSettings leaves their keys in the file alone.
constexpr bool kReadOnly = false;

// The text default stays null here, so a row made this way must not use a rule that reads
// row.text: Name, Folder, Caption, Rate or Ratio. The limits count only for Unsigned, Signed and
// AtLeast; an Unsigned row without them would be forced to 0.
SettingRow Number(const char* section, const char* key, FieldRef field, Rule rule, long long def, bool saved,
                  long long low = 0, long long high = 0)
{
    return {section, key, field, rule, def, nullptr, low, high, saved, Group::Always};
}

// Also used for the real-valued Rate and Ratio rows: their default is kept as text and goes
// through ParseReal just like a value from the file.
SettingRow Text(const char* section, const char* key, FieldRef field, Rule rule, const char* def, bool saved)
{
    return {section, key, field, rule, 0, def, 0, 0, saved, Group::Always};
}

// Moves a row to the second loading pass, and makes both reading and writing it depend on USE.
SettingRow InZStack(SettingRow row)
{
    row.group = Group::ZStack;
    return row;
}

#define F TEVOK_FIELD

// Built once, on the first call. SaveSettings writes in row order. A new setting needs a row here
// to get a default, be loaded and be saved; its rule has to suit the type of its field, because
// the setters skip a field of another type without a message.
const std::vector<SettingRow>& Table()
{
    static const std::vector<SettingRow> rows = {
        Text(kFilter, "PH", F(PH), Rule::Name, "Ph", kSaved),
        Text(kFilter, "FL1", F(FL1), Rule::Name, "Fl1", kSaved),
        Text(kFilter, "FL2", F(FL2), Rule::Name, "Fl2", kSaved),
        Number(kFilter, "PH_COL", F(PH_COL), Rule::Fixed, 0, kSaved),
        Number(kFilter, "FL1_COL", F(FL1_COL), Rule::Int, 1, kSaved),
        Number(kFilter, "FL2_COL", F(FL2_COL), Rule::Int, 2, kSaved),
        Number(kFilter, "PH_CUSTOM_USE", F(PH_CUSTOM_USE), Rule::Fixed, 0, kSaved),
        Number(kFilter, "FL1_CUSTOM_USE", F(FL1_CUSTOM_USE), Rule::Bool, 0, kSaved),
        Number(kFilter, "FL2_CUSTOM_USE", F(FL2_CUSTOM_USE), Rule::Bool, 0, kSaved),
        Number(kFilter, "PH_CUSTOM_COL", F(PH_CUSTOM_COL), Rule::Fixed, 0xFFFFFF, kSaved),
        Number(kFilter, "FL1_CUSTOM_COL", F(FL1_CUSTOM_COL), Rule::Int, 16711680, kSaved),
        Number(kFilter, "FL2_CUSTOM_COL", F(FL2_CUSTOM_COL), Rule::Int, 65280, kSaved),
        Number(kFilter, "PH_PSEUDO_USE", F(PH_PSEUDO_USE), Rule::Fixed, 0, kSaved),
        Number(kFilter, "FL1_PSEUDO_USE", F(FL1_PSEUDO_USE), Rule::Bool, 0, kSaved),
        Number(kFilter, "FL2_PSEUDO_USE", F(FL2_PSEUDO_USE), Rule::Bool, 0, kSaved),
        Number(kFilter, "PH_DM", F(PH_DM), Rule::Fixed, 0, kReadOnly),
        Number(kFilter, "PH_EX", F(PH_EX), Rule::Fixed, 0, kReadOnly),
        Number(kFilter, "PH_BA", F(PH_BA), Rule::Fixed, 0, kReadOnly),
        Number(kFilter, "FL1_DM", F(FL1_DM), Rule::Int, 0, kSaved),
        Number(kFilter, "FL2_DM", F(FL2_DM), Rule::Int, 0, kSaved),
        Number(kFilter, "FL1_EX", F(FL1_EX), Rule::Int, 0, kSaved),
        Number(kFilter, "FL2_EX", F(FL2_EX), Rule::Int, 0, kSaved),
        Number(kFilter, "FL1_BA", F(FL1_BA), Rule::Int, 0, kSaved),
        Number(kFilter, "FL2_BA", F(FL2_BA), Rule::Int, 0, kSaved),

        Text(kFolder, "TIMELAPSE", F(TIMELAPSE), Rule::Folder, "", kSaved),
        Text(kFolder, "TEMP", F(TEMP), Rule::Folder, "", kSaved),
        Text(kFolder, "CAPTURE", F(CAPTURE), Rule::Folder, "", kSaved),
        Text(kFolder, "SETTINGS", F(SETTINGS), Rule::Folder, "", kSaved),
        Text(kFolder, "EXPORT", F(EXPORT), Rule::Folder, "", kSaved),
        Text(kFolder, "MAN", F(MAN), Rule::Folder, "", kSaved),
        Text(kFolder, "WIDEFIELD", F(WIDEFIELD), Rule::Folder, "", kReadOnly),

        Number(kSetting, "MIXED_PERCENT", F(MIXED_PERCENT), Rule::Unsigned, 100, kSaved, 1, 100),
        Number(kSetting, "RATIO_THRESHOLD1", F(RATIO_THRESHOLD1), Rule::Unsigned, 0, kSaved, 0, 4095),
        Number(kSetting, "RATIO_THRESHOLD2", F(RATIO_THRESHOLD2), Rule::Unsigned, 0, kSaved, 0, 4095),
        Text(kSetting, "RATIO_MIN", F(RATIO_MIN), Rule::Ratio, "0.25", kSaved),
        Text(kSetting, "RATIO_MAX", F(RATIO_MAX), Rule::Ratio, "4.0", kSaved),
        Number(kSetting, "AVI_RATE", F(AVI_RATE), Rule::Unsigned, 1, kSaved, 1, 60),
        Number(kSetting, "AVI_TIME", F(AVI_TIME), Rule::Unsigned, 1, kSaved, 1, UINT_MAX),
        Number(kSetting, "AVI_FREQUENCY", F(AVI_FREQUENCY), Rule::Unsigned, 2, kSaved, 1, 99),
        Number(kSetting, "AVI_INPUT_TIME", F(AVI_INPUT_TIME), Rule::Unsigned, 0, kSaved, 0, 1),
        Number(kSetting, "KEY_STIMULATE", F(KEY_STIMULATE), Rule::Int, 0, kSaved),
        Number(kSetting, "INITIAL_Z_POS", F(INITIAL_Z_POS), Rule::Signed, 3000, kSaved, -16000, 9000),
        Number(kSetting, "SHOW_CAPTURE_FOLDER", F(SHOW_CAPTURE_FOLDER), Rule::Bool, 1, kSaved),
        Number(kSetting, "SHOW_EXPORT_FOLDER", F(SHOW_EXPORT_FOLDER), Rule::Bool, 1, kSaved),
        Number(kSetting, "DRAW_SETTING_LIVE", F(DRAW_SETTING_LIVE), Rule::Bool, 1, kSaved),

        Number(kZStack, "USE", F(USE), Rule::Bool, 1, kReadOnly),
        InZStack(Number(kZStack, "ADD", F(ADD), Rule::Bool, 0, kSaved)),
        InZStack(Number(kZStack, "INDEPENDENT", F(INDEPENDENT), Rule::Bool, 0, kSaved)),
        InZStack(Number(kZStack, "STEP", F(STEP), Rule::Unsigned, 10, kSaved, 1, 1999)),
        InZStack(Number(kZStack, "UP_STEPS", F(UP_STEPS), Rule::Unsigned, 2, kSaved, 0, 99)),
        // Read only while INDEPENDENT is 1; otherwise it follows UP_STEPS (see LoadSettings).
        InZStack(Number(kZStack, "DOWN_STEPS", F(DOWN_STEPS), Rule::Unsigned, 2, kSaved, 0, 99)),
        InZStack(Number(kZStack, "ZSTACK_SEQUENCE", F(ZSTACK_SEQUENCE), Rule::Unsigned, 0, kSaved, 0, 1)),

        Number(kSetting, "FILE_DEFAULT_CAPTURE", F(FILE_DEFAULT_CAPTURE), Rule::Int, 0, kSaved),
        Number(kSetting, "FILE_DEFAULT_EXPORT", F(FILE_DEFAULT_EXPORT), Rule::Int, 0, kSaved),
        Number(kSetting, "FILE_DEFAULT_INTENSITY", F(FILE_DEFAULT_INTENSITY), Rule::Int, 0, kSaved),
        Number(kSetting, "UNIT_EXPOSURE", F(UNIT_EXPOSURE), Rule::Unsigned, 0, kSaved, 0, 1),
        Number(kSetting, "UNIT_EPI_LAMP", F(UNIT_EPI_LAMP), Rule::Unsigned, 0, kSaved, 0, 1),
        Number(kSetting, "WRITE_SETTING_OVERLAY", F(WRITE_SETTING_OVERLAY), Rule::Bool, 1, kSaved),
        // Positions become a permutation of 0..3 after loading (see LoadSettings).
        Number(kSetting, "WRITE_SETTING_USE1", F(WRITE_SETTING_USE[0]), Rule::Bool, 1, kSaved),
        Number(kSetting, "WRITE_SETTING_POS1", F(WRITE_SETTING_POS[0]), Rule::Unsigned, 0, kSaved, 0, 3),
        Number(kSetting, "WRITE_SETTING_USE2", F(WRITE_SETTING_USE[1]), Rule::Bool, 1, kSaved),
        Number(kSetting, "WRITE_SETTING_POS2", F(WRITE_SETTING_POS[1]), Rule::Unsigned, 0, kSaved, 0, 3),
        Number(kSetting, "WRITE_SETTING_USE3", F(WRITE_SETTING_USE[2]), Rule::Bool, 1, kSaved),
        Number(kSetting, "WRITE_SETTING_POS3", F(WRITE_SETTING_POS[2]), Rule::Unsigned, 0, kSaved, 0, 3),
        Number(kSetting, "WRITE_SETTING_USE4", F(WRITE_SETTING_USE[3]), Rule::Bool, 1, kSaved),
        Number(kSetting, "WRITE_SETTING_POS4", F(WRITE_SETTING_POS[3]), Rule::Unsigned, 0, kSaved, 0, 3),

        Number(kAf, "AF_MODE", F(AF_MODE), Rule::Bool, 1, kSaved),
        Number(kAf, "MARK_WINDOW", F(MARK_WINDOW), Rule::Bool, 1, kSaved),

        Number(kSetting, "HEATER_ON", F(HEATER_ON), Rule::Bool, 1, kSaved),
        Number(kSetting, "RATIO_COLOR_BAR", F(RATIO_COLOR_BAR), Rule::Bool, 1, kSaved),
        Number(kSetting, "REGIST_WIDE_FIELD", F(REGIST_WIDE_FIELD), Rule::Bool, 0, kSaved),
        Number(kSetting, "APPLY_TONE_CURVE", F(APPLY_TONE_CURVE), Rule::Bool, 1, kSaved),
        Number(kSetting, "WRITE_ROI_TO_IMAGE", F(WRITE_ROI_TO_IMAGE), Rule::Bool, 1, kSaved),

        // Read but never written back.
        Number(kSetting, "TEST_SIMULATION", F(TEST_SIMULATION), Rule::Bool, 0, kReadOnly),
        Text(kRate, "XY", F(RATE_XY), Rule::Rate, "0.95", kReadOnly),
        Text(kRate, "Z", F(RATE_Z), Rule::Rate, "0.05", kReadOnly),
        Number(kSpeed, "XY", F(SPEED_XY), Rule::Int, 7, kReadOnly),
        Number(kSpeed, "Z", F(SPEED_Z), Rule::Int, 8, kReadOnly),
        Number(kGraph, "TIME_MAX", F(TIME_MAX), Rule::Int, 4, kReadOnly),
        Number(kGraph, "INTENSITY_MAX", F(INTENSITY_MAX), Rule::Int, 4, kReadOnly),
        Number(kSetting, "NEIGHBORS", F(NEIGHBORS), Rule::Int, 5, kReadOnly),
        Number(kSetting, "CONCATENATE", F(CONCATENATE), Rule::Int, 5, kReadOnly),
        Number(kSetting, "STIMULATING", F(STIMULATING), Rule::Int, 5, kReadOnly),
        Text(kSetting, "TITLE_TIME", F(TITLE_TIME), Rule::Caption, "Passage of time", kReadOnly),
        Text(kSetting, "TITLE_DATE", F(TITLE_DATE), Rule::Caption, "Photo date", kReadOnly),
        Text(kSetting, "TITLE_ROUND", F(TITLE_ROUND), Rule::Caption, "Number of rounds", kReadOnly),
        Text(kSetting, "TITLE_FILTER", F(TITLE_FILTER), Rule::Caption, "Filter", kReadOnly),
        Text(kSetting, "TITLE_OBJECTIVE", F(TITLE_OBJECTIVE), Rule::Caption, "Objective", kReadOnly),
        Text(kSetting, "TITLE_LIGHT", F(TITLE_LIGHT), Rule::Caption, "Light", kReadOnly),
        Text(kSetting, "TITLE_EXP", F(TITLE_EXP), Rule::Caption, "Exposure time", kReadOnly),
        Text(kSetting, "TITLE_GAIN", F(TITLE_GAIN), Rule::Caption, "Gain", kReadOnly),
        Text(kSetting, "TITLE_RESOLUTION", F(TITLE_RESOLUTION), Rule::Caption, "Resolution", kReadOnly),
        Text(kSetting, "TITLE_ATTENSION", F(TITLE_ATTENSION), Rule::Caption, "Attention", kReadOnly),
        Text(kSetting, "TITLE_STIMULATING", F(TITLE_STIMULATING), Rule::Caption, "Stimulation", kReadOnly),
        Text(kSetting, "TITLE_SAMPLE", F(TITLE_SAMPLE), Rule::Caption, "Sample name", kReadOnly),
        Text(kSetting, "TITLE_CELL", F(TITLE_CELL), Rule::Caption, "Cell name", kReadOnly),
        Text(kSetting, "TITLE_USER", F(TITLE_USER), Rule::Caption, "User name", kReadOnly),
        Text(kSetting, "TITLE_DIMENSION", F(TITLE_DIMENSION), Rule::Caption, "Dimension", kReadOnly),
        // The position overlay's second caption comes from the same key.
        Text(kSetting, "TITLE_DIMENSION", F(TITLE_DIMENSION_XYZ), Rule::Caption, "XYZ", kReadOnly),
        Number(kSetting, "IMPOSE_ROUND_TIME", F(IMPOSE_ROUND_TIME), Rule::Bool, 1, kReadOnly),
        Number(kSetting, "CLIP_COL", F(CLIP_COL), Rule::RgbText, RGB(255, 255, 255), kReadOnly),
        Number(kSetting, "ROI_COL", F(ROI_COL), Rule::RgbText, RGB(255, 255, 0), kReadOnly),
        Number(kSetting, "CALC_ROI_COL", F(CALC_ROI_COL), Rule::RgbText, RGB(255, 0, 0), kReadOnly),
        Number(kSetting, "DRAW_SCALE_VIEWER", F(DRAW_SCALE_VIEWER), Rule::Int, 50, kReadOnly),
        Number(kSetting, "AUTO_MOVE_FIXED_Z", F(AUTO_MOVE_FIXED_Z), Rule::Bool, 1, kReadOnly),
        Number(kSetting, "MARK_PLAY_NUMBER", F(MARK_PLAY_NUMBER), Rule::Int, 5, kReadOnly),
        Number(kSetting, "ENABLE_WIDE_FIELD", F(ENABLE_WIDE_FIELD), Rule::Bool, 1, kReadOnly),
        Number(kSetting, "REPOSITION_TLS", F(REPOSITION_TLS), Rule::Signed, 0, kReadOnly, 0, 2),
        Number(kSetting, "BLUR_LOG", F(BLUR_LOG), Rule::Bool, 1, kReadOnly),
        Number(kZStack, "CAPTURE_RANGE", F(CAPTURE_RANGE), Rule::AtLeast, 20, kReadOnly, 1),
        Number(kZStack, "CAPTURE_STEP", F(CAPTURE_STEP), Rule::AtLeast, 2, kReadOnly, 1),
        Number(kZStack, "CAPTURE_BACK", F(CAPTURE_BACK), Rule::AtLeast, 400, kReadOnly, 0),
        Number(kAf, "AF_RANGE", F(AF_RANGE), Rule::AtLeast, 60, kReadOnly, 1),
        Number(kAf, "AF_RANGE_LSM", F(AF_RANGE_LSM), Rule::AtLeast, 40, kReadOnly, 1),
        Number(kAf, "AF_RANGE_WIDE", F(AF_RANGE_WIDE), Rule::AtLeast, 1000, kReadOnly, 1),
        Number(kAf, "AF_PITCH", F(AF_PITCH), Rule::AtLeast, 4, kReadOnly, 1),
        Number(kAf, "AF_PITCH_WIDE", F(AF_PITCH_WIDE), Rule::AtLeast, 10, kReadOnly, 1),
        Number(kAf, "AF_Z_STACK", F(AF_Z_STACK), Rule::AtLeast, 1000, kReadOnly, 0),
        Number(kAf, "AF_CUTOFF", F(AF_CUTOFF), Rule::AtLeast, 5, kReadOnly, 0),
        Number(kAf, "AF_REPOS", F(AF_REPOS), Rule::Bool, 0, kReadOnly),
        Number(kAf, "ADJUST_STEP", F(ADJUST_STEP), Rule::Unsigned, 2000, kReadOnly, 1, 10000),
        Number(kAf, "ADJUST_STEPS", F(ADJUST_STEPS), Rule::Unsigned, 1, kReadOnly, 0, 2),
        Number(kAf, "AF_LOG", F(AF_LOG), Rule::Bool, 1, kReadOnly),
        Number(kSetting, "TRIGGER_WAIT", F(TRIGGER_WAIT), Rule::Unsigned, 250, kReadOnly, 1, 1000),
        Number(kSetting, "CAPTURE_RETRY", F(CAPTURE_RETRY), Rule::Unsigned, 4, kReadOnly, 0, 100),
        Number(kSetting, "CAPTURE_TIMEOUT", F(CAPTURE_TIMEOUT), Rule::Unsigned, 3000, kReadOnly, 1000, 30000),
        Number(kSetting, "LOG_NOT_DELETE", F(LOG_NOT_DELETE), Rule::Bool, 0, kReadOnly),
        Number(kSetting, "LOG_BULK_LINE", F(LOG_BULK_LINE), Rule::Int, 50, kReadOnly),
        Number(kSetting, "REPOSITION_COUNT", F(REPOSITION_COUNT), Rule::Unsigned, 10, kReadOnly, 1, 10),
        Number(kSetting, "HEATER_ENABLE", F(HEATER_ENABLE), Rule::Bool, 0, kReadOnly),
        Number(kSetting, "TRANSFORM_THREAD_COUNT", F(TRANSFORM_THREAD_COUNT), Rule::Unsigned, 4, kReadOnly, 1, 16),
        Number(kSetting, "USE_LOG_HISTOGRAM", F(USE_LOG_HISTOGRAM), Rule::Bool, 0, kReadOnly),
    };
    return rows;
}

#undef F

// RgbText is absent because its field holds a number, and Rate and Ratio because theirs hold a
// double.
bool IsTextRule(Rule rule) { return rule == Rule::Name || rule == Rule::Folder || rule == Rule::Caption; }

// Stores a number into the row's field, whatever its integer type.
void SetNumber(const SettingRow& row, AppSettings& s, long long value)
{
    std::visit(
        [&](auto ref) {
            using T = std::remove_reference_t<decltype(ref(s))>;
            // Decided at compile time for each field type, so string and double fields compile to
            // no action instead of an invalid cast.
            if constexpr (std::is_integral_v<T>)
                ref(s) = static_cast<T>(value);
        },
        row.field);
}

void SetReal(const SettingRow& row, AppSettings& s, double value)
{
    // get_if gives null when the row's field is not a double; the value is then dropped.
    if (auto* ref = std::get_if<Ref<double>>(&row.field))
        (*ref)(s) = value;
}

void SetText(const SettingRow& row, AppSettings& s, std::string value)
{
    if (auto* ref = std::get_if<Ref<std::string>>(&row.field))
        (*ref)(s) = std::move(value);
}

// Defaults are stored without the clamping that Load does, so each default in the table has to lie
// inside its own range.
void ApplyDefault(const SettingRow& row, AppSettings& s)
{
    if (row.rule == Rule::Rate || row.rule == Rule::Ratio)
        SetReal(row, s, ParseReal(row.text));
    else if (IsTextRule(row.rule))
        SetText(row, s, row.text);
    else
        SetNumber(row, s, row.number);
}

// Values are read the way GetPrivateProfileInt and GetPrivateProfileString read them.
void Load(const SettingRow& row, const win::ProfileData& file, AppSettings& s)
{
    // The row's default is passed along for a missing key. The result is taken as a signed int, so
    // negative entries reach the rules below as negative numbers.
    const auto number = [&] {
        return static_cast<int>(file.GetInt(row.section, row.key, static_cast<INT>(row.number)));
    };
    // A key that is present but blank counts as missing. Text that is not a number does not: it
    // gives 0 and is left to the Rate or Ratio rule.
    const auto real = [&] {
        std::string text = file.GetString(row.section, row.key, row.text);
        return ParseReal(text.empty() ? std::string(row.text) : text);
    };
    switch (row.rule) {
    case Rule::Int: SetNumber(row, s, number()); break;
    // Any non-zero entry, negative ones included, is stored as 1, so code may compare such a field
    // with 1, as LoadSettings does with USE.
    case Rule::Bool: SetNumber(row, s, number() != 0 ? 1 : 0); break;
    case Rule::Unsigned: SetNumber(row, s, ClampUnsigned(number(), row.low, row.high)); break;
    // Compared as signed numbers, unlike Unsigned: INITIAL_Z_POS=-20000 becomes -16000, where the
    // unsigned rule would have given 9000.
    case Rule::Signed: {
        const int v = number();
        SetNumber(row, s, v < row.low ? row.low : (v > row.high ? row.high : v));
        break;
    }
    // Only the lower limit is used; row.high is ignored. CAPTURE_RANGE=-3 becomes 1, and a large
    // entry is kept.
    case Rule::AtLeast: {
        const int v = number();
        SetNumber(row, s, v < row.low ? row.low : v);
        break;
    }
    // The file's entry is not looked at. A saved Fixed row still writes its value, so an edited
    // entry is overwritten at the next save.
    case Rule::Fixed: ApplyDefault(row, s); break;
    case Rule::Rate: {
        // Divided by in the micrometre-to-pulse conversions: anything but a positive finite number
        // takes the default.
        const double v = real();
        // The finite test is needed because from_chars also accepts "inf" and "nan". An entry such
        // as "abc" has become 0 by now and fails the second test.
        SetReal(row, s, (std::isfinite(v) && v > 0.0) ? v : ParseReal(row.text));
        break;
    }
    case Rule::Ratio: SetReal(row, s, ClampRatio(real())); break;
    // A blank entry takes the default, so loading does not leave a filter name empty.
    case Rule::Name: {
        std::string text = file.GetString(row.section, row.key, row.text);
        SetText(row, s, text.empty() ? std::string(row.text) : std::move(text));
        break;
    }
    case Rule::Folder: {
        // The cut comes before the folder search, so FindExistingFolder works on the shortened
        // text and its result is what gets stored.
        std::string text = file.GetString(row.section, row.key, row.text).substr(0, kFolderMax);
        FindExistingFolder(text);
        SetText(row, s, std::move(text));
        break;
    }
    // A blank entry stays blank here, unlike for Name; only a missing key brings the default. The
    // two TITLE_DIMENSION rows show the same text when the key exists, and "Dimension" and "XYZ"
    // when it does not.
    case Rule::Caption: SetText(row, s, file.GetString(row.section, row.key, row.text).substr(0, kCaptionMax)); break;
    case Rule::RgbText: {
        // Asking with an empty default makes a missing or blank key recognisable. Only that case
        // takes the row's colour; an entry that is present but malformed goes to ParseRgbText and
        // gives kButtonFaceColor.
        const std::string text = file.GetString(row.section, row.key, "").substr(0, kRgbTextMax);
        SetNumber(row, s, text.empty() ? row.number : ParseRgbText(text));
        break;
    }
    }
}

// The row's value as written to the file: numbers in signed decimal (colours included), reals with
// six decimals, texts as they are.
std::string ValueText(const SettingRow& row, AppSettings& s)
{
    // The branch for colours has to stand before the general one, since std::to_string would write
    // an unsigned COLORREF unsigned: 0xFFFFFFFF is written as -1, not 4294967295. This matches
    // Load, which reads whole numbers as signed ints.
    return std::visit(
        [&](auto ref) -> std::string {
            using T = std::remove_reference_t<decltype(ref(s))>;
            if constexpr (std::is_same_v<T, std::string>)
                return ref(s);
            else if constexpr (std::is_same_v<T, double>)
                return FormatReal(ref(s));
            else if constexpr (std::is_same_v<T, COLORREF>)
                return std::to_string(static_cast<int>(ref(s)));
            else
                return std::to_string(ref(s));
        },
        row.field);
}

// Gives 1 only when the "Type" value can be read and equals 1; a missing key, a missing value or
// any other number gives 0.
int ReadEdition()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEditionKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    // The call takes the buffer size in and hands the data size back. Data longer than a DWORD
    // makes it fail, which counts as edition 0.
    DWORD size = sizeof(DWORD);
    DWORD value = 0;
    const LONG rc = RegQueryValueEx(key, "Type", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return (rc == ERROR_SUCCESS && value == 1) ? 1 : 0;
}

// For a snapshot (const) or a change in progress.
template <class Settings> auto FilterNameOf(Settings& s, int channel) -> decltype(&s.PH)
{
    // Channels count from 1. The return type follows the argument: a pointer to const for a
    // snapshot, a writable one inside a change. It points into s, so it must not outlive the
    // settings object, and callers have to handle null.
    switch (channel) {
    case 1: return &s.PH;
    case 2: return &s.FL1;
    case 3: return &s.FL2;
    default: return nullptr;
    }
}

template <class Settings> auto WavelengthOf(Settings& s, int channel, int kind) -> decltype(&s.PH_DM)
{
    // Rows are channels and columns are kinds, held as member pointers so that one table serves
    // const and writable settings alike. Channel 2 with kind 1 gives FL1_EX.
    static constexpr int AppSettings::*table[3][3] = {
        {&AppSettings::PH_DM, &AppSettings::PH_EX, &AppSettings::PH_BA},
        {&AppSettings::FL1_DM, &AppSettings::FL1_EX, &AppSettings::FL1_BA},
        {&AppSettings::FL2_DM, &AppSettings::FL2_EX, &AppSettings::FL2_BA},
    };
    // Must come before the lookup: channels start at 1 and kinds at 0, so channel 0 would index
    // row -1.
    if (channel < 1 || channel > 3 || kind < 0 || kind > 2)
        return nullptr;
    return &(s.*table[channel - 1][kind]);
}

// atoi with the result kept inside the int range.
int ParseIntPart(const char* text)
{
    // Reads into 64 bits first, so "3000000000" can be recognised as too large and becomes
    // INT_MAX. strtoll limits still longer numbers itself, and text without digits gives 0.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

// The span refers to the static table, which is not changed once built, so it stays valid while
// the program runs.
std::span<const SettingRow> settings_table::Rows() { return Table(); }

// Gives a complete set of defaults without any file. A field that has no row, such as edition, is
// not set here.
AppSettings::AppSettings()
{
    for (const auto& row : Table())
        ApplyDefault(row, *this);
}

// Starts from the defaults, so there is a snapshot to read even before LoadSettings has run.
SettingsStore::SettingsStore() : m_current(std::make_shared<const AppSettings>()) { }

std::shared_ptr<const AppSettings> SettingsStore::Snapshot() const
{
    // The lock covers only the copying of the pointer. The caller then shares ownership of that
    // version and reads it without a lock; a later Publish does not alter it.
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_current;
}

void SettingsStore::Publish(std::shared_ptr<const AppSettings> next)
{
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        // After the swap, next holds the previous snapshot. A plain assignment could destroy it
        // here, while the mutex is still held.
        m_current.swap(next);
    }
    // The snapshot replaced goes when its last reader lets it go, outside the lock.
}

void LoadSettings(const std::string& path)
{
    // One read of the file; a missing or unreadable one gives every default.
    win::ProfileData file;
    // Starting again from an empty object drops anything a failed read may have left behind.
    if (!win::ReadProfile(path, file))
        file = win::ProfileData();
    const int edition = ReadEdition();
    g_settings.Change([&](AppSettings& s) {
        // First pass: USE belongs to this group and must have its final value before the Z-stack
        // rows are decided.
        for (const auto& row : Table())
            if (row.group == Group::Always)
                Load(row, file, s);
        for (const auto& row : Table()) {
            if (row.group != Group::ZStack)
                continue;
            // With USE off, the Z-stack entries in the file are ignored and the defaults apply,
            // for example STEP 10 and UP_STEPS 2.
            if (s.USE == 1)
                Load(row, file, s);
            else
                ApplyDefault(row, s);
        }
        // With INDEPENDENT at 0, a file holding UP_STEPS=5 and DOWN_STEPS=3 ends with 5 for both.
        // When USE is off the two defaults are equal already.
        if (s.USE == 1 && s.INDEPENDENT != 1)
            s.DOWN_STEPS = s.UP_STEPS;
        // Runs after all positions are loaded; -1 gives no overlay priority. With no entries in
        // the file, the four zeros become 0, 1, 2, 3.
        ArrangeOverlayPositions(s, -1);
        s.edition = edition;
    });
}

bool SaveSettings(const std::string& path)
{
    // Every value written comes from this one version, whatever is changed meanwhile. The variable
    // also keeps alive the object that s refers to below.
    const auto snapshot = g_settings.Snapshot();
    // The rows only read the snapshot; their accessors are written for both directions.
    AppSettings& s = const_cast<AppSettings&>(*snapshot);
    return win::EditProfile(path, [&](win::ProfileData& file) {
        for (const auto& row : Table()) {
            // While USE is off, memory holds defaults for the Z-stack rows. Skipping them keeps
            // the file's own entries, which apply again once USE is on.
            if (!row.saved || (row.group == Group::ZStack && s.USE != 1))
                continue;
            if (!file.Set(row.section, row.key, ValueText(row, s)))
                return false;
        }
        return true;
    });
}

// The flag is no part of AppSettings or the table. It is read straight from the file on each call,
// and a missing key counts as 0.
int GetExecFlag(const std::string& path)
{
    return GetPrivateProfileInt(kSetting, "EXEC_FLAG", 0, path.c_str()) != 0 ? 1 : 0;
}

bool SetExecFlag(const std::string& path, int flag)
{
    return WritePrivateProfileString(kSetting, "EXEC_FLAG", flag != 0 ? "1" : "0", path.c_str()) != FALSE;
}

std::string GetEditionTitle() { return LoadResourceString(kEditionTitleId + static_cast<UINT>(g_settings->edition)); }

void ArrangeOverlayPositions(int n)
{
    g_settings.Change([n](AppSettings& s) { ArrangeOverlayPositions(s, n); });
}

// Resolves positions claimed twice. Overlay n keeps its position, then the others in index order
// keep theirs if still free, and the rest take the lowest free one. With n = 2, {0, 1, 1, 3}
// becomes {0, 2, 1, 3}. The position of an n in 0..3 is kept as it stands, so it has to be within
// 0..3 already.
void ArrangeOverlayPositions(AppSettings& settings, int n)
{
    int* pos = settings.WRITE_SETTING_POS;
    bool settled[4] = {false, false, false, false};
    bool used[4] = {false, false, false, false};
    // A position outside 0..3 is treated as taken by nobody, so that overlay gets a free corner.
    auto valid = [](int p) { return p >= 0 && p <= 3; };

    // Marked before the loop below, so an overlay with a lower index cannot claim the same
    // position first.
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
    // Runs only after every valid claim is marked; filling gaps earlier could hand out a position
    // that a later overlay rightly holds.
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

// Expects three decimal numbers separated by commas; fewer than two commas give kButtonFaceColor.
// "255,255,0" gives 0x0000FFFF, since a COLORREF keeps red in its lowest byte.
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
    // Takes everything after the second comma; number parsing stops at a further comma, so
    // "1,2,3,4" gives blue 3.
    const std::string blue = copy.substr(second + 1);
    // The mask keeps the low eight bits and so wraps instead of limiting: 256 becomes 0, 300
    // becomes 44 and -1 becomes 255.
    return RGB(ParseIntPart(red.c_str()) & 0xFF, ParseIntPart(green.c_str()) & 0xFF, ParseIntPart(blue.c_str()) & 0xFF);
}

std::string GetFilterName(int channel)
{
    // Held in a variable because name points into the snapshot; the text is copied out before it
    // is released.
    const auto s = g_settings.Snapshot();
    const std::string* name = FilterNameOf(*s, channel);
    return name != nullptr ? *name : std::string();
}

void SetFilterName(int channel, const std::string& name)
{
    // Changes memory only; the file follows when SaveSettings runs. An unknown channel leaves the
    // names as they are.
    g_settings.Change([&](AppSettings& s) {
        if (std::string* target = FilterNameOf(s, channel))
            *target = name;
    });
}

int GetChannelColorIndex(int channel)
{
    const auto s = g_settings.Snapshot();
    switch (channel) {
    case 1: return s->PH_COL;
    case 2: return s->FL1_COL;
    case 3: return s->FL2_COL;
    default: break;
    }
    // Any other channel gets the lowest index from 1 to 3 that neither FL1_COL nor FL2_COL uses.
    // Those two can block at most two of the three, so one is always found; the default colours 1
    // and 2 leave 3.
    for (int index = 1; index <= 3; ++index) {
        if (s->FL1_COL != index && s->FL2_COL != index)
            return index;
    }
    return channel;
}

COLORREF GetChannelColor(int channel)
{
    // COLORREF stores blue in the high byte, so 0xFF0000 is blue and 0x0000FF is red, in step with
    // the button bitmaps for indices 1 and 3.
    switch (GetChannelColorIndex(channel)) {
    case 0: return GetPhaseGrey();
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0x0000FF;
    default: return 0xFFFFFF;
    }
}

COLORREF GetPhaseGrey()
{
    // Multiplying before the integer division keeps the precision: 50 gives 12750 / 100 = 127,
    // while 50 / 100 first would give 0. The checks below keep the result within a byte for a
    // percentage outside the loaded range.
    const int v = g_settings->MIXED_PERCENT * 255 / 100;
    if (v <= 0)
        return RGB(0, 0, 0);
    if (v >= 255)
        return RGB(255, 255, 255);
    return RGB(v, v, v);
}

BOOL GetChannelButtonBitmaps(int channel, UINT& normal, UINT& checked, UINT& pushed)
{
    // Bitmap ids (normal, checked, disabled) by colour index; grey and unknown indices share one set.
    static constexpr UINT bitmaps[4][3] = {{IDB_CHANNEL_GREY, IDB_CHANNEL_GREY_CHECKED, IDB_CHANNEL_GREY_DISABLED},
                                           {IDB_CHANNEL_BLUE, IDB_CHANNEL_BLUE_CHECKED, IDB_CHANNEL_BLUE_DISABLED},
                                           {IDB_CHANNEL_GREEN, IDB_CHANNEL_GREEN_CHECKED, IDB_CHANNEL_GREEN_DISABLED},
                                           {IDB_CHANNEL_RED, IDB_CHANNEL_RED_CHECKED, IDB_CHANNEL_RED_DISABLED}};
    const int index = GetChannelColorIndex(channel);
    // The range test guards the lookup, since FL1_COL and FL2_COL are loaded without limits and
    // may hold any number.
    const UINT* ids = bitmaps[(index >= 1 && index <= 3) ? index : 0];
    normal = ids[0];
    checked = ids[1];
    pushed = ids[2];
    return TRUE;
}

std::string GetSettingsFilterWavelengthText(int channel, int kind)
{
    const auto s = g_settings.Snapshot();
    // Points into s, which therefore has to live until the text is formatted. An unknown channel
    // or kind gives an empty text.
    const int* value = WavelengthOf(*s, channel, kind);
    return value != nullptr ? FormatWavelength(*value, false) : std::string();
}

void SetSettingsFilterWavelength(int channel, int kind, int nanometres)
{
    // The number is stored as given, without a range check; an unknown channel or kind changes
    // nothing.
    g_settings.Change([&](AppSettings& s) {
        if (int* value = WavelengthOf(s, channel, kind))
            *value = nanometres;
    });
}
