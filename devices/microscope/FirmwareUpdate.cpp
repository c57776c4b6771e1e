#include "FirmwareUpdate.h"

#include "AccessoryBase.h"
#include "Orlan2sDevice.h"

#include "win/Clock.h"

#include <fstream>

namespace tevokmic {

namespace {

constexpr std::size_t kRecordLimit = 255; // characters of one record line
constexpr int kBatchSize = 10;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte of the two hexadecimal digits at `at`, -1 when they are no such digits.
int HexByte(const std::string& line, std::size_t at)
{
    const int high = HexValue(line[at]);
    const int low = HexValue(line[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Empty when the record is sound; else what is wrong with it.
std::string CheckRecord(const std::string& line, int lineNumber)
{
    if (line.size() > kRecordLimit)
        return Format("Record Too Long! line = %d, nLen = %d", lineNumber, static_cast<int>(line.size()));
    const int count = HexByte(line, 2);
    if (count < 0 || static_cast<int>(line.size()) != 2 * count + 4)
        return Format("Data Bytes Error! line = %d. nByte = %d, nLen = %d", lineNumber, count,
                      static_cast<int>(line.size()));
    // The count, address and data bytes, and the check byte that completes their sum to 0xFF.
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const int byte = HexByte(line, 2 + 2 * static_cast<std::size_t>(i));
        if (byte < 0)
            return Format("Hex Digit Error! line = %d", lineNumber);
        sum += byte;
    }
    const int check = HexByte(line, line.size() - 2);
    if (check < 0 || (check + sum) % 256 != 255)
        return Format("Check Sum Error! line = %d, nChk = %d, nSum = %d(%d)", lineNumber, check, 255 - sum % 256, sum);
    return {};
}

// A reply of the write exchange: "a", "n", "o" or "q" ends the wait; status lines and busy
// notices are read past, up to 30 of them.
HRESULT ReadFinalReply(COrlan2sDevice& port, std::string& reply) TEVOK_REQUIRES(port.CommandLock())
{
    char buffer[kReplyBufferSize];
    for (int passed = 0;; ++passed) {
        const int length = port.DeviceReadLine(buffer, sizeof buffer);
        if (length <= 0)
            return MicError(TEVOKMIC_ERROR_TRANSMITFAIL);
        reply.assign(buffer, static_cast<std::size_t>(length));
        if (length < 4)
            return MicError(TEVOKMIC_ERROR_BADRESPONSE);
        switch (buffer[0]) {
        case 'a':
        case 'n':
        case 'o':
        case 'q': return S_OK;
        case 's':
        case 'x':
            if (passed == 30)
                return MicError(TEVOKMIC_ERROR_PORTTIMEOUT);
            break;
        default: return MicError(TEVOKMIC_ERROR_BADRESPONSE);
        }
    }
}

// One batch line; 0 written (send the next), 1 the controller finished, else an error.
HRESULT SendFirmwareRecords(COrlan2sDevice& port, const std::vector<std::string>& batch)
    TEVOK_REQUIRES(port.CommandLock())
{
    std::string line;
    for (const std::string& record : batch)
        line += record + "\r";
    if (!port.WriteLine(line))
        return MicError(TEVOKMIC_ERROR_TRANSMITFAIL);
    std::string reply;
    if (const HRESULT hr = ReadFinalReply(port, reply); FAILED(hr))
        return hr;
    const std::string head = reply.substr(0, 5);
    if (head == "oWPG1")
        return 0;
    if (head == "oWPG2")
        return 1;
    if (head == "nWPG1")
        return MicError(TEVOKMIC_ERROR_BUSY);
    if (head == "nWPG2")
        return MicError(TEVOKMIC_ERROR_DEVICE);
    return MicError(TEVOKMIC_ERROR_BADRESPONSE);
}

// A busy controller gets the same batch again after a pause, a bounded number of times.
HRESULT SendBatch(COrlan2sDevice& port, const std::vector<std::string>& batch) TEVOK_REQUIRES(port.CommandLock())
{
    HRESULT hr = SendFirmwareRecords(port, batch);
    for (int retry = 0; hr == MicError(TEVOKMIC_ERROR_BUSY) && retry < kFirmwareBusyRetries; ++retry) {
        Sleep(kFirmwareBusyPauseMs);
        hr = SendFirmwareRecords(port, batch);
    }
    return hr;
}

HRESULT UpdateFirmware(COrlan2sDevice& port, const std::string& fileName)
{
    std::string text;
    const HRESULT hr = [&]() -> HRESULT {
        CCommandExchange exchange(port.CommandLock());
        if (!port.EnsurePortOpen())
            return MicError(TEVOKMIC_ERROR_TRANSMITFAIL);
        // The whole file is checked before the controller leaves its normal mode.
        FirmwareRecords file = ReadFirmwareRecords(fileName);
        if (!file.opened)
            return MicError(TEVOKMIC_ERROR_INVALIDARG);
        if (!file.error.empty()) {
            text = file.error;
            port.Log("UpdateFirmware", text, 2);
            return MicError(TEVOKMIC_ERROR_INVALIDARG);
        }
        if (!port.WriteLine("fWPG\r"))
            return MicError(TEVOKMIC_ERROR_TRANSMITFAIL);
        std::string reply;
        if (FAILED(ReadFinalReply(port, reply)) || reply.rfind("qWPGA", 0) != 0)
            return MicError(TEVOKMIC_ERROR_BADRESPONSE);
        HRESULT result = 0;
        for (std::size_t first = 0; first < file.records.size() && result == 0; first += kBatchSize) {
            const std::size_t last = std::min(file.records.size(), first + kBatchSize);
            const std::vector<std::string> batch(file.records.begin() + static_cast<std::ptrdiff_t>(first),
                                                 file.records.begin() + static_cast<std::ptrdiff_t>(last));
            result = SendBatch(port, batch);
        }
        return result == 1 ? S_OK : result;
    }();
    return port.ReportError(hr, text);
}

// Installed when the module is loaded.
const bool g_installed = [] {
    SetFirmwareUpdateHandler(&UpdateFirmware);
    return true;
}();

} // namespace

FirmwareRecords ReadFirmwareRecords(const std::string& fileName)
{
    FirmwareRecords file;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return file;
    file.opened = true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Read as text: a line may end in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 10 || line[0] != 'S')
            continue;
        if (std::string error = CheckRecord(line, number); !error.empty()) {
            file.error = std::move(error);
            file.records.clear();
            return file;
        }
        file.records.push_back(line);
    }
    return file;
}

} // namespace tevokmic
