// Everything of the core layer in one include.
#pragma once

#include "win/WinTypes.h"
#include "win/Clock.h"
#include "win/Sync.h"
#include "win/Messages.h"
#include "win/Profile.h"
#include "win/Registry.h"
#include "win/Files.h"
#include "win/Debug.h"
#include "win/WinThread.h"
