// What differs between the two device servers built on the framework.
#pragma once

#include "com/ComBase.h"

#include <cstddef>
#include <span>

// A server's own text for the low word of an internal code.
struct DeviceMessageText {
    WORD lowWord;
    const char* text;
};

struct ServerProfile {
    const char* logFileName;
    // Facility word every class of the server adds to an internal code.
    HRESULT facility;
    // The message catalogue is read only when its path is shorter than this.
    std::size_t catalogPathLimit;
    // The microscope server empties a status text reading "Connected." before formatting an error.
    bool emptiesConnectedText;
    // Texts for the codes the server raises, used when the catalogue lacks the entry or cannot be
    // read, so that no error reaches a client without a description.
    std::span<const DeviceMessageText> fallbackTexts;
};

// The device errors both servers raise.
#define TEVOK_DEVICE_ERROR_TEXTS                                                                                       \
    {0x04B0, "A device error occurred."}, {0x04B1, "The device driver reported an error."},                            \
        {0x04B2, "The data transfer with the device failed."}, {0x04B3, "The device is busy."},                        \
        {0x04B4, "The device reported an overflow."}, {0x04B5, "The device sent an unexpected response."},             \
        {0x04B6, "The device reported an error."}, {0x04B7, "The device did not answer in time."},                     \
        {0x04B8, "The device is not connected."}, {0x04B9, "No device is available."},                                 \
        {0x04BA, "The device does not accept this command."}, {0x04BB, "An argument is out of range for the device."}, \
        {0x04BC, "The accessory is not installed."}, {0x04BD, "The command is too long for the device."},              \
        {0x04BE, "The operation is not safe in the device's current state."},                                          \
        {0x04BF, "The command could not be sent to the device."},                                                      \
    {                                                                                                                  \
        0x04C0, "No devices were found."                                                                               \
    }

inline constexpr DeviceMessageText kCameraFallbackTexts[] = {
    TEVOK_DEVICE_ERROR_TEXTS,
    {0x04DC, "No valid window was given for rendering."},
    {0x04DD, "The file for rendering has no usable path or could not be written."},
    {0x0578, "The image stream reported an error."},
    {0x0579, "The image format is not valid."},
    {0x057A, "The image size could not be read."},
    {0x057B, "The image could not be read."},
    {0x057C, "The image stream is running."},
    {0x05DC, "The file handle is not valid."},
    {0x05DD, "The file could not be created."},
};

inline constexpr DeviceMessageText kMicroscopeFallbackTexts[] = {
    TEVOK_DEVICE_ERROR_TEXTS,
    {0x0514, "A database error occurred."},
    {0x0515, "The entry is not a custom entry."},
    {0x0516, "The database is full."},
    {0x0517, "The entry is a constant and cannot be changed."},
    {0x0518, "The position is not valid."},
    {0x0519, "The code is not valid."},
    {0x051A, "The item is not mounted."},
};
#undef TEVOK_DEVICE_ERROR_TEXTS

inline constexpr ServerProfile kCameraServerProfile{"TevokCam.txt", static_cast<HRESULT>(0xE0040000u), 260, false,
                                                    kCameraFallbackTexts};
inline constexpr ServerProfile kMicroscopeServerProfile{"TevokMic.txt", static_cast<HRESULT>(0xE00A0000u), 512, true,
                                                        kMicroscopeFallbackTexts};
// The microscope's fibre-illumination accessory answers in a facility of its own.
inline constexpr HRESULT kFiberIlluminationFacility = static_cast<HRESULT>(0xE0050000u);
