// What the classes of the camera server share inside the module: its log and error form, text
// helpers, the command helpers every camera object sends through, the status-block readers, the
// process-wide simulated camera and the driver's property sets and events.
#pragma once

#include "tevokcam/TevokCamDevice.h"

#include "framework/LogWriter.h"
#include "framework/ServerProfile.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

struct IBaseFilter;

// The framework's templates instantiated for this server's interfaces.
struct CamBinding {
    using Device = IDevice;
    using Link = _IDeviceLink;
    static constexpr const IID* DeviceEvents = &DIID__IDeviceEvents;
    static constexpr const ServerProfile* Profile = &kCameraServerProfile;
};

// ---- Log and errors -------------------------------------------------------------------------------
// "TevokCam.txt", opened when the module is loaded.
CLogWriter& CamLog();

// The internal code of a low word (0xE0000000 | low word); ReportError turns it into the answered
// form 0xE0040000 | low word.
constexpr HRESULT CamError(long lowWord) { return static_cast<HRESULT>(0xE0000000u | (lowWord & 0xFFFF)); }
// The controller raises the window and file errors under these low words (published as 0x05DC
// and 0x05DD).
constexpr long kCamRaisedInvalidHandle = 0x04DC;
constexpr long kCamRaisedCreateFile = 0x04DD;

// The server's ReportError body: converts an internal code into the server's form with its text in
// `message` and raises the error information of the class.
HRESULT CamReportError(HRESULT code, const std::string& text, std::string& message, REFCLSID clsid, REFIID iid);

// ---- Text -----------------------------------------------------------------------------------------
// A BSTR as the ANSI (UTF-8) text the controller is sent; empty for null.
std::string ToAnsi(BSTR text);
// A new BSTR of the text (E_POINTER for a null out, E_OUTOFMEMORY).
HRESULT CopyToBstr(const std::string& text, BSTR* out);
// Frees *out, then stores a new BSTR of the text.
HRESULT ReplaceBstr(const std::string& text, BSTR* out);
// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one limit of a still file's path, in characters, for every object that takes one.
constexpr std::size_t kMaxStillPath = 259;

// ---- Command helpers ------------------------------------------------------------------------------
// SendStringData with an empty lock cookie, the command and an empty argument.
HRESULT SendDeviceCommand(IDevice* device, const std::string& command);
// "command value" (decimal), sent as one command text: the acknowledgement echoes it whole.
std::string BuildNumericCommand(const std::string& command, long value);
// "command argument", or the command alone when the argument is empty.
std::string BuildTextCommand(const std::string& command, const std::string& argument);
// _GetSupportedFormat of the device (as IC1Device).
HRESULT QuerySupportedFormat(IDevice* device, LONG* support);
// The value after "name: " in a reply (up to the next blank, line feed or the end): its start and
// length; false when the text has no colon followed by a blank.
bool FindReplyValue(std::string_view text, std::size_t* start, std::size_t* length);

// ---- Status block ---------------------------------------------------------------------------------
// The "r_INFS" reply: the prefix and a separator, then rows of 32 characters; fields of 4
// hexadecimal digits at fixed places, up to character 326.
constexpr std::size_t kStatusPrefixLength = 7;
// Shorter replies lack fields: they are bad responses to the readers.
constexpr std::size_t kMinStatusBlockLength = 327;
constexpr int kStatusFieldCount = 58;
// The first character of field n, or -1 for the field without a place (24) and numbers out of range.
int StatusFieldOffset(int field);
// The field as a signed 16-bit value (parsing stops at the first character that is not a
// hexadecimal digit); 0 when the block is too short for it.
LONG GetStatusField(std::string_view block, int field);
// Queries "r_INFS" through GetStringData and reads one field; the query's error, or
// TEVOKCAM_ERROR_BADRESPONSE for a block too short, leaves *value unchanged.
HRESULT ReadStatusField(IDevice* device, int field, LONG* value);
// Fields 54 and 55 combined: (55 << 16) ^ (54 & 0xFFFF).
LONG CombinedDetailedTime(std::string_view block);

// ---- Simulated camera -----------------------------------------------------------------------------
// Process-wide values of the status block that the setting objects write on every put, for real
// and simulated controllers alike, and that the simulated controller reports.
struct SimulatedCamera {
    std::atomic<LONG> headType{21}; // field 33; the settings' SIMULATION Model once a camera object exists
    std::atomic<LONG> gain{0}; // field 7
    std::atomic<LONG> scanCode{1}; // field 1
    std::atomic<LONG> format{6}; // field 27: 0 RGB, 3 RAW, 4 Y8, 6 Y16
    std::atomic<LONG> width{0}; // field 49
    std::atomic<LONG> height{0}; // field 50
    std::atomic<LONG> timeIndex{19}; // field 32
    std::atomic<LONG> detailedGain{100}; // field 45, gain x 100
    std::atomic<LONG> detailedTime{1000}; // field 54, ms
};
extern SimulatedCamera SimulatedCameraState;
// Set by every Connect to whether the connecting controller is the simulated one: the capture
// manager then draws simulated pictures for every grabbed sample.
extern std::atomic<bool> CaptureSimulationActive;

// The simulated controller's "r_INFS" block for the given state.
std::string SimulatedStatusBlock(const SimulatedCamera& state);
// The built-in reply of a query ("r_INFS", "Uname", "r_cspmd 1".."r_cspmd 4", "r_mcs"); none for
// any other text.
std::optional<std::string> SimulatedReply(const std::string& command, const SimulatedCamera& state);

// ---- Driver ---------------------------------------------------------------------------------------
namespace camxfer {
COM_DEFINE_GUID(PROPSETID_CAMERA_TRANSFER, "AC7FCCA1-6862-447B-8B9D-30390214677C")
COM_DEFINE_GUID(PROPSETID_CAMERA_STATUS, "549A3C7A-49AC-4E69-8AF2-7BF8FF2C10B2")
constexpr DWORD GET_FRAME_DATA = 1;
constexpr DWORD GET_COMMAND_RESPONSE = 2;
constexpr DWORD GET_BULK_TRANS_STATUS = 3;
constexpr DWORD GET_DEVICE_NUMBER = 5;
constexpr DWORD SET_COMMAND = 0x1001;
constexpr DWORD SET_FRAME_TRANSFER_START = 0x1002;
constexpr DWORD SET_FRAME_TRANSFER_STOP = 0x1003;
constexpr DWORD GET_LAST_STATUS = 1; // of PROPSETID_CAMERA_STATUS
constexpr std::size_t kResponseBufferSize = 4096;
constexpr std::size_t kCommandPieceSize = 4096;

// The driver's events, named with the USB number appended.
constexpr const char* kStopEvent = "CORVO_USB_CAM_STOP_EVENT";
constexpr const char* kChangeEvent = "CORVO_USB_CAM_CHANGE_EVENT";
constexpr const char* kLargeEvent = "CORVO_USB_CAM_LARGE_EVENT";
constexpr const char* kSmallEvent = "CORVO_USB_CAM_SMALL_EVENT";
} // namespace camxfer

// Opens the driver's event `baseName` + USB number for waiting, through the capture filter's own
// device handle (the events are private to the device's clients); nullptr when the filter or the
// event is missing. Close it with CloseHandle.
HANDLE OpenDriverEvent(IBaseFilter* filter, const char* baseName, long usbNumber);
// One property get or set through the filter's IKsPropertySet, taken for the call.
HRESULT GetFilterProperty(IBaseFilter* filter, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned);
HRESULT SetFilterProperty(IBaseFilter* filter, REFGUID set, DWORD id, const void* data, DWORD size);
