// Edits of a loaded plan that make it fit the stand it will run on.
#pragma once

class CExperimentDoc;

// Without the fibre illumination only Ph can be captured: the channel flags become Ph only, every
// other condition goes with its two tones, and a point left without conditions goes too.
// Nothing changes when the illumination is mounted.
void DropUnavailableChannels(CExperimentDoc& document, bool epiMounted);
// On the four-compartment dish a point outside wells 1..4 goes to well 1; on any other dish every
// point's well becomes 0.
void NormaliseWells(CExperimentDoc& document, bool fourWellDish);
