/*
 * Gives a quadrant's own name, its Roman numeral when unnamed, or nothing outside 0..3.
 */
#include "DividedDish.h"

std::string CDividedDish::GetQuadrantName(int quadrant) const
{
    static const char* const kRoman[4] = {"I", "II", "III", "IV"};
    if (quadrant < 0 || quadrant > 3)
        return std::string();
    return name[quadrant].empty() ? kRoman[quadrant] : name[quadrant];
}
