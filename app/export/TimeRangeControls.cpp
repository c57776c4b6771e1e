/*
 * Routes control ids to the SetRange functions, which do the clamping and keep the three rows in
 * step. Typed values come in a struct of their own, so `rows` still holds the earlier values to
 * compare them with, while a spin's delta is added to the row itself. ShowTimeRangeSpins carries
 * the resulting rounds and blocks back to the spins.
 */
#include "TimeRangeControls.h"

#include "res/SaveResourceIds.h"
#include "ui/Afx.h"

bool ApplyTypedTimeRange(TimeRangeValues& rows, const TimeRangeValues& typed, const TimeRangeRounds& rounds, int id)
{
    // True tells that the id belongs to the block, even when the typed time or block changed
    // nothing.
    switch (id) {
    case IDC_TIME_FROM: SetRangeTime(rows, rounds, RangeSide::From, typed.timeFrom); return true;
    case IDC_TIME_TO: SetRangeTime(rows, rounds, RangeSide::To, typed.timeTo); return true;
    case IDC_ROUND_FROM: SetRangeRound(rows, rounds, RangeSide::From, typed.roundFrom); return true;
    case IDC_ROUND_TO: SetRangeRound(rows, rounds, RangeSide::To, typed.roundTo); return true;
    case IDC_BLOCK_FROM: SetRangeBlock(rows, rounds, RangeSide::From, typed.blockFrom, true); return true;
    case IDC_BLOCK_TO: SetRangeBlock(rows, rounds, RangeSide::To, typed.blockTo, true); return true;
    default: return false;
    }
}

void StepTimeRange(TimeRangeValues& rows, const TimeRangeRounds& rounds, int id, int delta)
{
    switch (id) {
    case IDC_ROUND_FROM_SPIN: SetRangeRound(rows, rounds, RangeSide::From, rows.roundFrom + delta); break;
    case IDC_ROUND_TO_SPIN: SetRangeRound(rows, rounds, RangeSide::To, rows.roundTo + delta); break;
    // Passing false derives round and time again even when clamping leaves the block as it was.
    case IDC_BLOCK_FROM_SPIN: SetRangeBlock(rows, rounds, RangeSide::From, rows.blockFrom + delta, false); break;
    case IDC_BLOCK_TO_SPIN: SetRangeBlock(rows, rounds, RangeSide::To, rows.blockTo + delta, false); break;
    default: break;
    }
}

void ShowTimeRangeSpins(CWnd& dialog, const TimeRangeValues& rows)
{
    const auto setPos = [&dialog](int id, int pos) {
        // A spin the dialog does not have is skipped.
        if (auto* spin = static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(id)))
            spin->SetPos(pos);
    };
    setPos(IDC_ROUND_FROM_SPIN, rows.roundFrom);
    setPos(IDC_ROUND_TO_SPIN, rows.roundTo);
    setPos(IDC_BLOCK_FROM_SPIN, rows.blockFrom);
    setPos(IDC_BLOCK_TO_SPIN, rows.blockTo);
}
