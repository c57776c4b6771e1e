// Debug output: text sent to the debugger goes to standard error here.
#pragma once

#include "win/WinTypes.h"

WINAPI_EXPORT void OutputDebugString(LPCSTR text);
