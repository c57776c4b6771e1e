// Labels of the vertical ratio scale, evenly spaced on a logarithmic scale from max down to min.
#pragma once

#include <array>
#include <string>

std::array<std::string, 5> RatioScaleLabels(double ratioMax, double ratioMin);
