/*
 * Holds the fixed tables that translate between the controller's status codes, its command texts,
 * the values of the properties and the captions shown for them, with the lookups over those
 * tables. A status code is first turned into a property value, which then selects a command or a
 * caption; what a head supports is chosen by its head number. Lookups are linear scans that answer
 * -1, a null pointer, an empty optional or an empty span for an unknown key, except that the size
 * and format lists fall back to a default. Nothing here changes at run time, so the calls need no
 * order or lock.
 */
#include "CameraTables.h"

namespace tevokcam::tables {

namespace {
// Fills in the values that all descriptors here share. The arguments are not in the order of the
// structure: units and format come last because few members have them.
constexpr ZelParamDescriptor Member(const char* name, LONG dispid, DWORD flags, const char* units = nullptr,
                                    const char* format = nullptr)
{
    return ZelParamDescriptor{name, units, 0.0, 1.0, format, dispid, flags, ""};
}
constexpr DWORD kViaOwner = 0x18000; // reads and writes through the hidden property
constexpr DWORD kReadOnly = 0x10010; // reads through the hidden property, refuses writes
constexpr DWORD kDisplayNumber = 0x118000; // as kViaOwner; the extra bit has no behaviour
constexpr DWORD kResolutionFlags = 0x158000; // as kViaOwner; the extra bits have no behaviour
} // namespace

// ---- Levels and effects ---------------------------------------------------------------------------
const ZelParamDescriptor kLevelsGain = Member("Gain", 0xDF, kViaOwner);
const ZelParamDescriptor kLevelsContrast = Member("Contrast", 0xF1, kViaOwner);
const ZelParamDescriptor kLevelsTone = Member("Tone", 0xF3, kViaOwner);
// The numbers are the default, lowest, highest and step: gain starts at 100 and runs from 20 to
// 260 in ones.
const LongRange kLevelsGainRange{100, 20, 260, 1};
const LongRange kLevelsContrastRange{0, -50, 50, 1};
const LongRange kLevelsToneRange{1, 1, 8, 1};

const ZelParamDescriptor kEffectsNoiseReductionEnabled = Member("NoiseReductionEnabled", 0xF9, kViaOwner);
const ZelParamDescriptor kEffectsShadingCorrection = Member("ShadingCorrection", 0xFD, kViaOwner);
// The null text marks the end of an item list, not the value -1, which also belongs to the real
// first entry. The value beside the null text differs from list to list.
const ZelItemTableEntry kEnabledItems[] = {{-1, "Status Unknown"}, {0, "Disabled"}, {1, "Enabled"}, {-1, nullptr}};
const LongRange kShadingCorrectionRange{0, 0, 6, 1};

// ---- Exposure -------------------------------------------------------------------------------------
const ZelParamDescriptor kExposureMode = Member("Mode", 0xDD, kViaOwner);
const ZelParamDescriptor kExposureMeteringMode = Member("MeteringMode", 0xDF, kViaOwner);
const ZelParamDescriptor kExposureBias = Member("Bias", 0xE1, kViaOwner);
const ZelParamDescriptor kExposureTime = Member("Time", 0xE3, kViaOwner);
const ZelParamDescriptor kExposureGain = Member("Gain", 0xE5, kViaOwner);
const ZelParamDescriptor kExposureIsLocked = Member("IsLocked", 0xE7, kViaOwner);
const ZelParamDescriptor kExposurePreset = Member("Preset", 0xE9, kViaOwner);
const ZelParamDescriptor kExposureMeteringArea = Member("MeteringArea", 0xEB, kViaOwner);
const ZelParamDescriptor kExposureIsSuspended = Member("IsSuspended", 0xED, kViaOwner);
const ZelParamDescriptor kExposureLapseOfTime = Member("LapseOfTime", 0xEF, kReadOnly, "sec", "%.lf");
const ZelParamDescriptor kExposureStatus = Member("Status", 0xF1, kReadOnly);
// Two decimals go with the 0.01 step of kDetailedGainRange and with status field 45, which carries
// the gain times 100: a field of 150 is a gain of 1.50.
const ZelParamDescriptor kExposureDetailedGain = Member("DetailedGain", 0xF5, kViaOwner, "x", "%.2lf");
const ZelParamDescriptor kExposureDetailedTime = Member("DetailedTime", 0x1E7, kViaOwner, "msec", "%.lf");

const ZelItemTableEntry kExposureModeItems[] = {{-1, "Status Unknown"}, {0, "Auto-exposure"}, {1, "Shutter Auto"},
                                                {2, "Manual"},          {3, "Focus Auto"},    {-1, nullptr}};
const ZelItemTableEntry kMeteringModeItems[] = {{-1, "Status Unknown"}, {0, "Average"}, {1, "Peak"}, {-1, nullptr}};
const ZelItemTableEntry kLockedItems[] = {{-1, "Status Unknown"}, {0, "Unlocked"}, {1, "Locked"}, {-1, nullptr}};
// Holds no preset of its own, only the unknown entry and the end mark.
const ZelItemTableEntry kPresetItems[] = {{-1, "Status Unknown"}, {-1, nullptr}};
const ZelItemTableEntry kMeteringAreaItems[] = {{-1, "Status Unknown"}, {0, "Small Area"},           {1, "Medium Area"},
                                                {2, "Large Area"},      {3, "User definition area"}, {-1, nullptr}};
const ZelItemTableEntry kExposureStatusItems[] = {
    {-1, "Status Unknown"}, {0, "Correct"}, {1, "Over"}, {2, "Under"}, {-1, nullptr}};
// The default 7 is the middle of 1 to 13, leaving six steps each way.
const LongRange kBiasRange{7, 1, 13, 1};
const LongRange kExposureGainRange{0, 0, 22, 1};
const LongRange kLapseOfTimeRange{1, 1, 3600, 1};
// In milliseconds; the upper end equals the longest entry of kExposureTimes, 600 s.
const LongRange kDetailedTimeRange{1, 1, 600000, 1};
const DoubleRange kDetailedGainRange{1.0, 1.0, 46.0, 0.01};

// Each row is caption, command and milliseconds. A caption with "s" is in seconds, one without is
// the divisor of a second: "1.5s" is 1500 ms, but "1.5" is 1/1.5 s, or 667 ms. Milliseconds are
// rounded and never below 1, so the last six rows all hold 1 and cannot be told apart by time. The
// first seven rows send seconds with s_CLSP; from row 7 on, s_CSPD takes the row number less 7, so
// row 19 ("1s") sends 12. Row numbers are the values in kExposureTimeItems, so both tables must
// change together.
const ExposureTime kExposureTimes[kExposureTimeCount] = {
    {"600s", "s_CLSP 600", 600000}, {"480s", "s_CLSP 480", 480000}, {"360s", "s_CLSP 360", 360000},
    {"240s", "s_CLSP 240", 240000}, {"180s", "s_CLSP 180", 180000}, {"120s", "s_CLSP 120", 120000},
    {"90s", "s_CLSP 90", 90000},    {"60s", "s_CSPD 0", 60000},     {"45s", "s_CSPD 1", 45000},
    {"30s", "s_CSPD 2", 30000},     {"20s", "s_CSPD 3", 20000},     {"15s", "s_CSPD 4", 15000},
    {"12s", "s_CSPD 5", 12000},     {"8s", "s_CSPD 6", 8000},       {"6s", "s_CSPD 7", 6000},
    {"4s", "s_CSPD 8", 4000},       {"3s", "s_CSPD 9", 3000},       {"2s", "s_CSPD 10", 2000},
    {"1.5s", "s_CSPD 11", 1500},    {"1s", "s_CSPD 12", 1000},      {"1.5", "s_CSPD 13", 667},
    {"2", "s_CSPD 14", 500},        {"3", "s_CSPD 15", 333},        {"4", "s_CSPD 16", 250},
    {"6", "s_CSPD 17", 167},        {"7", "s_CSPD 18", 143},        {"10", "s_CSPD 19", 100},
    {"15", "s_CSPD 20", 67},        {"20", "s_CSPD 21", 50},        {"30", "s_CSPD 22", 33},
    {"40", "s_CSPD 23", 25},        {"60", "s_CSPD 24", 17},        {"90", "s_CSPD 25", 11},
    {"125", "s_CSPD 26", 8},        {"180", "s_CSPD 27", 6},        {"250", "s_CSPD 28", 4},
    {"350", "s_CSPD 29", 3},        {"500", "s_CSPD 30", 2},        {"700", "s_CSPD 31", 1},
    {"1000", "s_CSPD 32", 1},       {"1500", "s_CSPD 33", 1},       {"2000", "s_CSPD 34", 1},
    {"3000", "s_CSPD 35", 1},       {"4000", "s_CSPD 36", 1},
};

// The static list of the descriptor: the 44 times, shortest first.
const ZelItemTableEntry kExposureTimeItems[] = {
    {43, "4000"}, {42, "3000"}, {41, "2000"}, {40, "1500"}, {39, "1000"}, {38, "700"}, {37, "500"}, {36, "350"},
    {35, "250"},  {34, "180"},  {33, "125"},  {32, "90"},   {31, "60"},   {30, "40"},  {29, "30"},  {28, "20"},
    {27, "15"},   {26, "10"},   {25, "7"},    {24, "6"},    {23, "4"},    {22, "3"},   {21, "2"},   {20, "1.5"},
    {19, "1s"},   {18, "1.5s"}, {17, "2s"},   {16, "3s"},   {15, "4s"},   {14, "6s"},  {13, "8s"},  {12, "12s"},
    {11, "15s"},  {10, "20s"},  {9, "30s"},   {8, "45s"},   {7, "60s"},   {6, "90s"},  {5, "120s"}, {4, "180s"},
    {3, "240s"},  {2, "360s"},  {1, "480s"},  {0, "600s"},  {19, nullptr}};

// ---- Image stream ---------------------------------------------------------------------------------
const ZelParamDescriptor kStreamResolution = Member("Resolution", 0xE1, kResolutionFlags);
const ZelParamDescriptor kStreamFormat = Member("Format", 0xE3, kViaOwner);
const ZelParamDescriptor kStreamPixelSize = Member("PixelSize", 0xEB, kReadOnly);
const ZelParamDescriptor kStreamIsInAutoFocus = Member("IsInAutoFocus", 0xED, kReadOnly);
const ZelParamDescriptor kStreamSaturation = Member("Saturation", 0xF7, kViaOwner);
const ZelParamDescriptor kStreamScreening = Member("Screening", 0xF9, kViaOwner);
const ZelParamDescriptor kStreamHistogram = Member("Histogram", 0xFB, kViaOwner);
const ZelParamDescriptor kStreamSaturationColor = Member("SaturationColor", 0xFD, kDisplayNumber);
const ZelParamDescriptor kStreamScreeningColor = Member("ScreeningColor", 0xFF, kDisplayNumber);
const ZelParamDescriptor kStreamSaturationThreshold = Member("SaturationThreshold", 0x101, kDisplayNumber);
const ZelParamDescriptor kStreamScreeningLow = Member("ScreeningLow", 0x103, kDisplayNumber);
const ZelParamDescriptor kStreamScreeningHigh = Member("ScreeningHigh", 0x105, kDisplayNumber);
const ZelParamDescriptor kStreamHistogramLow = Member("HistogramLow", 0x107, kDisplayNumber);
const ZelParamDescriptor kStreamHistogramHigh = Member("HistogramHigh", 0x109, kDisplayNumber);
const ZelParamDescriptor kStreamDrawBox = Member("DrawBox", 0x111, kViaOwner);
const ZelParamDescriptor kStreamBoxLeft = Member("BoxLeft", 0x113, kDisplayNumber);
const ZelParamDescriptor kStreamBoxTop = Member("BoxTop", 0x115, kDisplayNumber);
const ZelParamDescriptor kStreamBoxRight = Member("BoxRight", 0x117, kDisplayNumber);
const ZelParamDescriptor kStreamBoxBottom = Member("BoxBottom", 0x119, kDisplayNumber);
const ZelParamDescriptor kStreamHistogramMin = Member("HistogramMin", 0x11F, kDisplayNumber);
const ZelParamDescriptor kStreamHistogramMax = Member("HistogramMax", 0x121, kDisplayNumber);
const ZelParamDescriptor kStreamTriggerMode = Member("TriggerMode", 0x247, kViaOwner);
const ZelParamDescriptor kStreamPseudo = Member("Pseudo", 0x493, kViaOwner);
const ZelParamDescriptor kStreamPseudoColor = Member("PseudoColor", 0x495, kDisplayNumber);

// The values are the size numbers of kSizes, and the five sizes are those of kOtherSizes;
// ResolutionItemsForHead gives the list that fits the head.
const ZelItemTableEntry kResolutionItems[] = {{-1, "Status Unknown"}, {517, "400 x 280"}, {515, "400 x 300"},
                                              {514, "800 x 560"},     {513, "800 x 600"}, {512, "1600 x 1200"},
                                              {-1, nullptr}};
// These are property values, not status codes: RGB is 1 here but 0 in the status block, and RAW is
// 0 here but 3 there. kFormats links the two.
const ZelItemTableEntry kFormatItems[] = {{-1, "Status Unknown"}, {1, "RGB"}, {0, "RAW"}, {8, "Y8"}, {16, "Y16"},
                                          {-1, nullptr}};
// The end mark carries 0, the same value as "Disabled", so a reader has to stop at the null text.
const ZelItemTableEntry kDisplaySwitchItems[] = {{-1, "Status Unknown"}, {0, "Disabled"}, {1, "Enabled"}, {0, nullptr}};
// Unlike most lists here, this one has no unknown entry.
const ZelItemTableEntry kTriggerModeItems[] = {
    {0, "Trigger Off"}, {1, "Trigger Pulse"}, {2, "Trigger Level"}, {0, nullptr}};
const DoubleRange kPixelSizeRange{0.0, 0.0, 100.0, 0.1};
const LongRange kIsInAutoFocusRange{0, 0, 100, 1};
const LongRange kSaturationColorRange{255, 0, 0xFFFFFF, 1};
const LongRange kScreeningColorRange{0xFF0000, 0, 0xFFFFFF, 1};
// This range and the next differ only in their default: 0 suits the lower end of a span and 255
// the upper, which together cover all 8-bit levels.
const LongRange kLevelRange{0, 0, 255, 1};
const LongRange kLevelHighRange{255, 0, 255, 1};
const LongRange kBoxRange{0, 0, 9999, 1};

namespace {
// Each row is size number, command, width, height and a last figure that halves as the width
// doubles in the first four rows, from 27.2 at 320 to 3.4 at 2560. It is 0.0 from size 518 on. No
// two rows share both width and height, so the order of rows does not affect SizeFromStatus.
constexpr ImageSize kSizes[] = {
    {54, "t_UH320X240", 320, 240, 27.2},     {52, "t_UH640X480", 640, 480, 13.6},
    {65, "t_UH1280X960", 1280, 960, 6.8},    {70, "t_UH2560X1920", 2560, 1920, 3.4},
    {512, "t_UH1600X1200", 1600, 1200, 4.4}, {513, "t_UH800X600", 800, 600, 8.8},
    {514, "t_UH800X560", 800, 560, 4.4},     {515, "t_UH400X300", 400, 300, 17.6},
    {517, "t_UH400X280", 400, 280, 8.8},     {518, "t_UH1280X1024", 1280, 1024, 0.0},
    {519, "t_UH640X512", 640, 512, 0.0},     {520, "t_UH320X256", 320, 256, 0.0},
    {521, "t_UH1280X720", 1280, 720, 0.0},
};
// Each row is the property value, the command and the status code; FindImageFormat searches by the
// first and FormatFromStatus by the last.
constexpr ImageFormat kFormats[] = {
    {0, "t_UORAW", 3},
    {1, "t_UORGB", 0},
    {8, "t_UOY8", 4},
    {16, "t_UOY16", 6},
};
// These lists need no end mark, since they are handed out as spans that carry their length.
constexpr ListItem kRm4Sizes[] = {{-1, "Size Unknown"}, {518, "1280 x 1024"}, {519, "640 x 512"}, {52, "640 x 480"},
                                  {520, "320 x 256"},   {54, "320 x 240"},    {521, "1280 x 720"}};
constexpr ListItem kOtherSizes[] = {{-1, "Size Unknown"}, {517, "400 x 280"}, {515, "400 x 300"},
                                    {514, "800 x 560"},   {513, "800 x 600"}, {512, "1600 x 1200"}};
// The order matters: FormatItemsForHead cuts this list after its third entry, so the monochrome
// formats have to stay last.
constexpr ListItem kAllFormats[] = {{-1, "Format Unknown"}, {1, "RGB"}, {0, "RAW"}, {8, "Y8"}, {16, "Y16"}};
constexpr LONG kRm4Head = 21;
constexpr LONG kColourOnlyHead = 5;
} // namespace

const std::span<const ImageSize> kImageSizes(kSizes);
const std::span<const ImageFormat> kImageFormats(kFormats);

LONG SizeFromStatus(LONG width, LONG height)
{
    // A reported height one line above the nominal one is accepted too: 800 x 601 gives 513 just
    // as 800 x 600 does, while 800 x 599 gives -1.
    for (const ImageSize& s : kSizes)
        if (s.width == width && (s.height == height || s.height + 1 == height))
            return s.size;
    return -1;
}

// The pointer leads into the static table and stays valid; it is null for an unlisted number,
// including the -1 that SizeFromStatus gives.
const ImageSize* FindImageSize(LONG size)
{
    for (const ImageSize& s : kSizes)
        if (s.size == size)
            return &s;
    return nullptr;
}

const ImageFormat* FindImageFormat(LONG format)
{
    for (const ImageFormat& f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// Code 3 gives 0 (RAW) and code 0 gives 1 (RGB). As 0 is a real format, callers must test for -1
// and not for zero.
LONG FormatFromStatus(LONG code)
{
    for (const ImageFormat& f : kFormats)
        if (f.code == code)
            return f.format;
    return -1;
}

std::span<const ListItem> ResolutionItemsForHead(LONG head)
{
    if (head == kRm4Head)
        return kRm4Sizes;
    // An unknown head gets this list as well, whereas ScanModesForHead gives such a head nothing.
    return kOtherSizes;
}

// The monochrome formats exist on every head but the colour-only one.
std::span<const ListItem> FormatItemsForHead(LONG head)
{
    std::span<const ListItem> all(kAllFormats);
    // Three entries leave "Format Unknown", RGB and RAW. The span is local but its elements are
    // static, so the result outlives the call.
    return head == kColourOnlyHead ? all.first(3) : all;
}

// ---- Camera ---------------------------------------------------------------------------------------
const ZelParamDescriptor kCameraModel = Member("Model", 0xC9, kReadOnly);
const ZelParamDescriptor kCameraScanMode = Member("ScanMode", 0xCB, kViaOwner);
const ZelParamDescriptor kCameraCoolingMode = Member("CoolingMode", 0x19B, kViaOwner);

// The values are what ModelOf returns. Models 10 and 11 are listed although kHeads has no head
// that leads to them.
const ZelItemTableEntry kModelItems[] = {{-1, "Status Unknown"}, {4, "KS-3Hv-C2"},    {5, "KS-3Hv-P2"},
                                         {6, "KS-3HN-C2"},       {7, "KS-3HN-P2"},    {8, "KS-3HNc-C2"},
                                         {9, "KS-3HNc-P2"},      {10, "KS-Tx5-C2"},   {11, "KS-Tx5-P2"},
                                         {12, "KS-Rm4Mc-C2"},    {13, "KS-Rm4Mc-P2"}, {-1, nullptr}};
// Captions do not identify a value: 1 and 5 share one, and so do 4 and 7. The per-head lists below
// also word some values differently, such as 4, which is "1 Megapixel Progressive" on head 21.
const ZelItemTableEntry kScanModeItems[] = {{-1, "Status Unknown"},
                                            {0, "5 Megapixel Interlaced"},
                                            {4, "2 Megapixel Progressive"},
                                            {2, "1.3 Megapixel Interlaced"},
                                            {6, "1.3 Megapixel Interlaced(Only Tx5)"},
                                            {1, "1.3 Megapixel Progressive"},
                                            {5, "1.3 Megapixel Progressive"},
                                            {3, "Center Scan"},
                                            {7, "2 Megapixel Progressive"},
                                            {8, "0.5 Megapixel Progressive"},
                                            {9, "2x2 Binning"},
                                            {10, "4x4 Binning"},
                                            {-1, nullptr}};
// The blank before -5 makes both captions equally wide.
const ZelItemTableEntry kCoolingModeItems[] = {{-1, "Status Unknown"}, {0, " -5"}, {1, "-10"}, {0, nullptr}};

namespace {
struct Head {
    LONG head;
    const char* name;
    LONG modelC2; // controller type 5
    LONG modelP2; // controller type 4
};
constexpr Head kHeads[] = {
    {5, "KS-3Hv", 4, 5},
    {6, "KS-3HN", 6, 7},
    {7, "KS-3HNc", 8, 9},
    {21, "KS-Rm4Mc", 12, 13},
};
// Shared by HeadName and ModelOf, so a head added to kHeads becomes known to both; its scan modes,
// sizes and formats are chosen separately by number.
const Head* FindHead(LONG head)
{
    for (const Head& h : kHeads)
        if (h.head == head)
            return &h;
    return nullptr;
}

// Item-list order: the first entry of each family is also the list's first real item.
constexpr ScanEntry kHeadFamilyScans[] = {
    {4, 1, "s_CMFUL", "2 Megapixel Progressive"},
    {1, 0, "s_CMDFA", "0.5 Megapixel Progressive"},
    {5, 2, "s_CMDFT", "Center Scan Wide"},
    {3, 3, "s_CMCN3", "Center Scan"},
};
// Each row is property value, status code, command and caption. The codes overlap with those of
// the other family but mean other modes: code 0 is scan mode 9 here and 1 there.
constexpr ScanEntry kRm4Scans[] = {
    {4, 1, "s_CMFUL", "1 Megapixel Progressive"}, {9, 0, "s_CMDFA", "2x2 Binning"},
    {10, 2, "s_CMDFA4", "4x4 Binning"},           {7, 19, "s_CMROI1", "Frame ROI Medium"},
    {8, 3, "s_CMROI3", "Full Frame ROI"},
};
} // namespace

std::optional<std::string> HeadName(LONG head)
{
    if (const Head* h = FindHead(head))
        return std::string(h->name);
    return std::nullopt;
}

// Needs both numbers: head 7 is model 8 on controller type 5 and model 9 on type 4. An unknown
// head or any other type gives -1.
LONG ModelOf(LONG controllerType, LONG head)
{
    const Head* h = FindHead(head);
    if (!h)
        return -1;
    if (controllerType == 5)
        return h->modelC2;
    if (controllerType == 4)
        return h->modelP2;
    return -1;
}

std::span<const ScanEntry> ScanModesForHead(LONG head)
{
    if (head == kRm4Head)
        return kRm4Scans;
    // Heads 5, 6 and 7 share one list. For other heads the empty span makes the loop in
    // ScanFromStatus end at once, with -1.
    if (head >= 5 && head <= 7)
        return kHeadFamilyScans;
    return {};
}

// The head is needed because a code alone is ambiguous: code 3 gives scan mode 3 on heads 5 to 7
// but 8 on head 21, and code 19 is known only to head 21.
LONG ScanFromStatus(LONG head, LONG code)
{
    for (const ScanEntry& e : ScanModesForHead(head))
        if (e.code == code)
            return e.scan;
    return -1;
}

std::string ScanModeCaption(LONG scanMode, LONG resolution)
{
    static const char* const kSuffix[4] = {"Fine", "Normal", "Normal", "CenterScan"};
    // This test also guards the indexing of both four-entry arrays below, so it has to come first.
    if (scanMode < 0 || scanMode > 3)
        return "----";
    struct Caption {
        LONG resolution;
        const char* text[4]; // by scan mode 0..3; null: "----" and the suffix
    };
    // Keyed by the size numbers of kSizes. Sizes from 518 on have no row, so they get the dashes
    // and a suffix.
    static const Caption kCaptions[] = {
        {52, {"640x480 Fine", "640x480 Normal", "640x480 Normal", "640x480 CenterScan"}},
        {54, {"320x240 Fine", "320x240 Normal", "320x240 Normal", "320x240 CenterScan"}},
        {65, {"1280x960 Fine", "1280x960 Normal", "1280x960 Normal", "1280x960 CenterScan"}},
        {70, {"2560x1920 Fine", "2560x1920 Normal", "2560x1920 Normal", "2560x1920 CenterScan"}},
        {512, {nullptr, "1600x1200 Fine", nullptr, nullptr}},
        {513, {"800x600 Normal", "800x600 Fine", nullptr, nullptr}},
        {514, {nullptr, nullptr, "800x560 Normal", "800x560 CenterScan"}},
        {515, {"400x300 Normal", "400x300 Fine", nullptr, nullptr}},
        {517, {nullptr, nullptr, "400x280 Normal", "400x280 CenterScan"}},
    };
    // A missing text is treated like a missing row: mode 1 at size 512 gives "1600x1200 Fine", but
    // mode 0 there falls through to "---- Fine".
    for (const Caption& c : kCaptions)
        if (c.resolution == resolution && c.text[scanMode])
            return c.text[scanMode];
    // The suffix follows the mode alone, while a row may word it otherwise: mode 0 is "Fine" here
    // but "800x600 Normal" at size 513.
    return std::string("---- ") + kSuffix[scanMode];
}

} // namespace tevokcam::tables
