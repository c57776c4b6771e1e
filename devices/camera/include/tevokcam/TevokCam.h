// The camera server TevokCam as its clients include it: the controller and its list, and the
// camera object with its setting objects.
#pragma once

#include "tevokcam/TevokCamDevice.h"

#if __has_include("tevokcam/TevokCamSettings.h")
#include "tevokcam/TevokCamSettings.h"
#endif
