// One row of a confirmation list: its cell texts and the background of the first cell.
#pragma once

#include "RecordArray.h"

#include "GdiTypes.h"

#include <string>

class CConfirmRow {
public:
    virtual ~CConfirmRow() = default;

    CRecordArray<std::string> texts;
    // -1 leaves the first cell unfilled.
    COLORREF firstCellBackground = 0;
};
