// The whole COM layer in one include.
#pragma once

#include "com/ComBase.h"
#include "com/OleAuto.h"
#include "com/ComApi.h"
#include "com/DispArgs.h"
#include "com/Atl.h"
#include "com/ComPtr.h"
