// The media-graph layer: include this for everything.
#pragma once

#include "dshow/BaseClasses.h"
#include "dshow/DShowInterfaces.h"
#include "dshow/DShowTypes.h"
#include "dshow/MediaType.h"
#include "dshow/Registration.h"
