// A font description as the panels keep it.
#pragma once

#include "GdiTypes.h"

class CLogFont : public LOGFONT {
public:
    CLogFont();
    virtual ~CLogFont() = default;
    CLogFont(const CLogFont&) = default;
    CLogFont& operator=(const CLogFont&) = default;

    void SetLogFont(const LOGFONT& font);
    double GetPointSize(int dotsPerInch) const;
};
