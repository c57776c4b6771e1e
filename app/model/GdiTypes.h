// The drawing structures the records carry (palette entries, font descriptions).
#pragma once

#include "win/GdiRecords.h"
