// What differs between the two device servers built on the framework.
#pragma once

#include "com/ComBase.h"

#include <cstddef>

struct ServerProfile {
    const char* logFileName;
    // Facility word every class of the server adds to an internal code.
    HRESULT facility;
    // The message catalogue is read only when its path is shorter than this.
    std::size_t catalogPathLimit;
    // The microscope server empties a status text reading "Connected." before formatting an error.
    bool emptiesConnectedText;
};

inline constexpr ServerProfile kCameraServerProfile{"TevokCam.txt", static_cast<HRESULT>(0xE0040000u), 260, false};
inline constexpr ServerProfile kMicroscopeServerProfile{"TevokMic.txt", static_cast<HRESULT>(0xE00A0000u), 512, true};
// The microscope's fibre-illumination accessory answers in a facility of its own.
inline constexpr HRESULT kFiberIlluminationFacility = static_cast<HRESULT>(0xE0050000u);
