// Text forms of values in the program's XML files, independent of the C locale (the user
// interface may switch it): "%d", "%.2lf" and "%lf" as the files have always held them.
#pragma once

#include <cstdint>
#include <string>

std::string FormatFixed(double value, int decimals);
// Leading blanks and sign, then digits; no digits gives 0; out-of-range values saturate.
std::int32_t ParseInt(const std::string& text);
// Leading blanks, then the longest number; no number gives 0.
double ParseDouble(const std::string& text);
