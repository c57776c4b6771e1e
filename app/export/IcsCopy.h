// The experiment copy that the ICS/IDS save writes: the ticked points and the chosen rounds of an
// experiment, renumbered and re-timed so that the copy is a complete experiment of its own.
#pragma once

#include <vector>

class CExperimentDoc;

// On a copy whose experiment path is already the target and whose unticked points were removed:
// the rounds keep only the ticked points' entries and only the flagged rounds (the first starting
// at 0), setting blocks, marks, run times and the temperature log follow, images take the copy's
// names, clippings become image sizes, and ROIs and tone switches go unless asked to stay.
// `ticked`: the source's point indices in order; `roundFlags`: one per source round.
void AdjustExperimentCopy(CExperimentDoc& copy, const std::vector<int>& ticked, const std::vector<unsigned>& roundFlags,
                          bool withToneCurve, bool withRoi);
