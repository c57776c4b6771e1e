#pragma once

#include <string>

#include "win/WinTypes.h"

// The program's string resources by id; an unknown id gives an empty text.
std::string LoadResourceString(UINT id);
