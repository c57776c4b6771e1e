#pragma once

#include <string>

// A gain given to hundredths, read from its decimal text: the digits after the second decimal are
// dropped (rounding down, as floor(v * 100) / 100 means), but from the text itself, so that a value
// like 1.16, which a binary double holds as 1.15999..., keeps its last hundredth. Leading blanks and
// a sign are accepted; text that is not a plain decimal (an exponent, "inf") is read as a number
// first; no number at all gives 0.
double ParseGainHundredths(const std::string& text);
