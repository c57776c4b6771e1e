// Device error results: internal codes 0xE0000000 | low word become the server's HRESULT form
// with a message text from the installed message catalogue, raised as COM error information.
#pragma once

#include "framework/FrameworkExport.h"
#include "framework/ServerProfile.h"

#include "com/ComBase.h"

#include <string>

// Low words of the internal codes, by the suffixes under which the servers publish them
// (TEVOKCAM_ + suffix, TEVOKMIC_ + suffix); a namespace of their own keeps them apart from the
// platform's error numbers of the same names.
namespace deverr {
enum DeviceErrorCode : WORD {
    DEVICE_ERROR_BASE = 0x04B0,
    ERROR_DRIVER = 0x04B1,
    ERROR_TRANSFER = 0x04B2,
    ERROR_BUSY = 0x04B3,
    ERROR_OVERFLOW = 0x04B4,
    ERROR_BADRESPONSE = 0x04B5,
    ERROR_DEVICE = 0x04B6,
    ERROR_PORTTIMEOUT = 0x04B7,
    ERROR_NOTCONNECTED = 0x04B8,
    ERROR_NODEVICE = 0x04B9,
    ERROR_INVALIDCMD = 0x04BA,
    ERROR_INVALIDARG = 0x04BB,
    ERROR_NOACCESSORY = 0x04BC,
    ERROR_SENDOVERFLOW = 0x04BD,
    ERROR_UNSAFE = 0x04BE,
    ERROR_TRANSMITFAIL = 0x04BF,
    ERROR_NODEVICES = 0x04C0,
    DATABASE_ERROR_BASE = 0x0514,
    ERROR_NOTCUSTOM = 0x0515,
    ERROR_DATABASEFULL = 0x0516,
    ERROR_CONSTANT = 0x0517,
    ERROR_BADPOSITION = 0x0518,
    ERROR_BADCODE = 0x0519,
    ERROR_NOTMOUNTED = 0x051A,
    ERROR_DIRECTSHOW = 0x0578,
    ERROR_INVALID_FORMAT = 0x0579,
    ERROR_GET_IMAGESIZE = 0x057A,
    ERROR_GET_IMAGE = 0x057B,
    ERROR_GRAPH_RUNNING = 0x057C,
    ERROR_INVALID_HANDLE = 0x05DC,
    ERROR_CREATE_FILE = 0x05DD,
};
} // namespace deverr

// The internal code of a low word.
constexpr HRESULT InternalDeviceError(WORD lowWord) { return static_cast<HRESULT>(0xE0000000u | lowWord); }

// Code 0 answers 0; a code outside 0xE0000000-0xEFFFFFFF passes unchanged and leaves the message
// alone; otherwise the message becomes the caller's text, else the catalogue's text (empty when
// there is none), and the answer is facility | low word.
FRAMEWORK_EXPORT HRESULT FormatDeviceError(HRESULT code, const std::string& text, std::string& message,
                                           HRESULT facility, const ServerProfile& profile);
FRAMEWORK_EXPORT HRESULT FormatCameraError(HRESULT code, const std::string& text, std::string& message);
// The microscope server's form: a message reading exactly "Connected." is emptied first.
FRAMEWORK_EXPORT HRESULT FormatDeviceErrorText(HRESULT code, const std::string& text, std::string& message,
                                               HRESULT facility);

// The body of every class's ReportError: formats into the object's status text (or message) and,
// when the answer is not 0, raises error information with the class's ProgID as source.
FRAMEWORK_EXPORT HRESULT ReportDeviceError(HRESULT code, const std::string& text, std::string& message,
                                           HRESULT facility, const ServerProfile& profile, REFCLSID clsid, REFIID iid);
