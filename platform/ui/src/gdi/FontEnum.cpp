// Font enumeration over the toolkit's font database: faces, the scripts they cover as character
// sets, and the sizes a chooser offers.
#include "GdiCore.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Reports the fonts of Qt's database to a caller's callback, one call for each combination of
// family and character set, and of size too when a face is named. EnumFontFamiliesEx picks the
// families, ScriptsOf narrows each to the character sets asked for, and Fill builds the two
// records the callback receives. The records are reused from call to call, and a zero answer from
// the callback ends the enumeration at once.
struct Script {
    QFontDatabase::WritingSystem system;
    BYTE charSet;
    const char* name;
};

// The character sets a writing system stands for; Latin covers the European sets beside Western.
constexpr Script kScripts[] = {
    {QFontDatabase::Latin, ANSI_CHARSET, "Western"},
    {QFontDatabase::Latin, EASTEUROPE_CHARSET, "Central European"},
    {QFontDatabase::Cyrillic, RUSSIAN_CHARSET, "Cyrillic"},
    {QFontDatabase::Greek, GREEK_CHARSET, "Greek"},
    {QFontDatabase::Latin, TURKISH_CHARSET, "Turkish"},
    {QFontDatabase::Hebrew, HEBREW_CHARSET, "Hebrew"},
    {QFontDatabase::Arabic, ARABIC_CHARSET, "Arabic"},
    {QFontDatabase::Latin, BALTIC_CHARSET, "Baltic"},
    {QFontDatabase::Vietnamese, VIETNAMESE_CHARSET, "Vietnamese"},
    {QFontDatabase::Thai, THAI_CHARSET, "Thai"},
    {QFontDatabase::Japanese, SHIFTJIS_CHARSET, "Japanese"},
    {QFontDatabase::SimplifiedChinese, GB2312_CHARSET, "CHINESE_GB2312"},
    {QFontDatabase::Korean, HANGUL_CHARSET, "Hangul"},
    {QFontDatabase::TraditionalChinese, CHINESEBIG5_CHARSET, "CHINESE_BIG5"},
    {QFontDatabase::Symbol, SYMBOL_CHARSET, "Symbol"},
};

// DEFAULT_CHARSET acts as a wildcard: a family that covers only Latin then yields four entries,
// Western, Central European, Turkish and Baltic, in table order. Any other value keeps just the
// matching entry, and the result is empty if the family lacks that script. The pointers refer to
// the static table, so they outlive the vector.
std::vector<const Script*> ScriptsOf(const QString& family, BYTE wanted)
{
    std::vector<const Script*> scripts;
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    for (const Script& s : kScripts)
        if (systems.contains(s.system) && (wanted == DEFAULT_CHARSET || wanted == s.charSet))
            scripts.push_back(&s);
    // A face that names no known script still draws Western text.
    if (scripts.empty() && (wanted == DEFAULT_CHARSET || wanted == ANSI_CHARSET))
        scripts.push_back(&kScripts[0]);
    return scripts;
}

// Falls back to 96 when there is no DC or it reports no positive resolution, so the point
// conversions never work with zero.
int DpiOf(HDC hdc)
{
    CDC* dc = hdc ? CDC::FromHandle(hdc) : nullptr;
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : 96;
}

void Fill(ENUMLOGFONTEX& font, NEWTEXTMETRICEX& metric, const QString& family, const Script& script, int pixels)
{
    // Both records are cleared first because the caller passes the same pair each time; nothing
    // from the previous font, or written by the callback, carries over.
    font = ENUMLOGFONTEX{};
    metric = NEWTEXTMETRICEX{};
    const QByteArray name = family.toUtf8();
    std::snprintf(font.elfLogFont.lfFaceName, sizeof(font.elfLogFont.lfFaceName), "%s", name.constData());
    std::snprintf(font.elfFullName, sizeof(font.elfFullName), "%s", name.constData());
    std::snprintf(font.elfStyle, sizeof(font.elfStyle), "%s", "Regular");
    std::snprintf(font.elfScript, sizeof(font.elfScript), "%s", script.name);
    font.elfLogFont.lfCharSet = script.charSet;
    font.elfLogFont.lfWeight = FW_NORMAL;
    font.elfLogFont.lfPitchAndFamily = QFontDatabase::isFixedPitch(family) ? FIXED_PITCH : VARIABLE_PITCH;
    QFont qfont(family);
    // Qt rejects a pixel size of zero or less, so the size is held at 1 or more.
    qfont.setPixelSize(pixels > 0 ? pixels : 1);
    const QFontMetrics fm(qfont);
    // The same split of the height as GetTextMetrics gives: the em is the height less the leading.
    metric.ntmTm = TEXTMETRIC{fm.height(),  fm.ascent(),           fm.descent(),  fm.height() - qfont.pixelSize(),
                              fm.leading(), fm.averageCharWidth(), fm.maxWidth(), FW_NORMAL};
    // Positive, so LogFontToQFont reads it as a cell height and scales it back to about the em
    // size used here.
    font.elfLogFont.lfHeight = metric.ntmTm.tmHeight;
}

} // namespace

// Returns the callback's last answer, 1 if nothing matched and the callback never ran, or 0 for a
// null argument. The final parameter is ignored.
int EnumFontFamiliesEx(HDC hdc, LOGFONT* lf, FONTENUMPROC proc, LPARAM lParam, DWORD)
{
    if (!lf || !proc)
        return 0;
    const BYTE wanted = lf->lfCharSet;
    const int dpi = DpiOf(hdc);
    int answer = 1;
    ENUMLOGFONTEX font;
    NEWTEXTMETRICEX metric;
    if (lf->lfFaceName[0] == '\0') {
        for (const QString& family : QFontDatabase::families()) {
            const DWORD type = QFontDatabase::isScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
            for (const Script* script : ScriptsOf(family, wanted)) {
                // Without a face name each family is shown at one nominal size, 12 points: 16
                // pixels at 96 dpi.
                Fill(font, metric, family, *script, MulDiv(12, dpi, 72));
                if ((answer = proc(&font, &metric, type, lParam)) == 0)
                    return answer;
            }
        }
        return answer;
    }
    const QString family = QString::fromUtf8(lf->lfFaceName);
    // The name is looked up as given, without the substitutions of MapFaceName; an unknown family
    // leaves the answer at 1.
    if (!QFontDatabase::hasFamily(family))
        return answer;
    const DWORD type = QFontDatabase::isScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    for (const Script* script : ScriptsOf(family, wanted)) {
        // Sizes vary fastest: a family with 3 scripts and 10 sizes gives 10 calls for the first
        // script, then 10 for the next, 30 in all.
        for (int points : QFontDatabase::pointSizes(family)) {
            Fill(font, metric, family, *script, MulDiv(points, dpi, 72));
            if ((answer = proc(&font, &metric, type, lParam)) == 0)
                return answer;
        }
    }
    return answer;
}
