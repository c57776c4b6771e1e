// Auxiliary records that panels keep in model lists: filter-block table entries, guide-map
// points, confirmation rows and a font description.
#pragma once

#include "ObCondition.h"
#include "RecordArray.h"

#include "GdiTypes.h"

#include <cstdint>
#include <string>

class CFilterBlock
{
public:
    virtual ~CFilterBlock() = default;

    std::string name;
    std::int32_t colorIndex = 1;
    COLORREF colorCustom = 0xFF0000;
    std::int32_t useCustom = 0;
    std::int32_t dm = 0;
    std::int32_t ex = 0;
    std::int32_t ba = 0;
};

class CGuidePoint
{
public:
    virtual ~CGuidePoint() = default;

    std::int32_t pointX = 0;
    std::int32_t pointY = 0;
    std::int32_t viewX = 0;
    std::int32_t viewY = 0;
    CObROI labelRect;
    std::string label;
    std::string labelTip;
    std::int32_t labelPlaced = 0;
    std::int32_t highlighted = 0;
    std::int32_t pointDish = 0;
};

class CConfirmRow
{
public:
    virtual ~CConfirmRow() = default;

    CRecordArray<std::string> texts;
    // -1 leaves the first cell unfilled.
    COLORREF firstCellBackground = 0;
};

class CLogFont : public LOGFONT
{
public:
    CLogFont();
    virtual ~CLogFont() = default;
    CLogFont(const CLogFont&) = default;
    CLogFont& operator=(const CLogFont&) = default;

    void SetLogFont(const LOGFONT& font);
    double GetPointSize(int dotsPerInch) const;
};
