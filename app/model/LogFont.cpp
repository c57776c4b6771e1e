#include "LogFont.h"

#include <cmath>
#include <cstring>

CLogFont::CLogFont() : LOGFONT{} { lfCharSet = 1; }

void CLogFont::SetLogFont(const LOGFONT& font)
{
    static_cast<LOGFONT&>(*this) = font;
    // A face name without its terminator must not run past the field.
    lfFaceName[LF_FACESIZE - 1] = '\0';
}

double CLogFont::GetPointSize(int dotsPerInch) const
{
    return std::fabs(static_cast<double>(lfHeight) * 72.0 / dotsPerInch);
}
