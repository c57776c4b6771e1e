// The camera controller's status block as the model keeps it: 58 fields answered to "r_INFS" as
// "r_INFS", a blank, row 0 (the controller name, ": " and the firmware version, padded with blanks
// to 32 characters) and rows 1 to 9 of 8 fields of 4 hexadecimal digits each (327 characters in
// all). Commands the controller acknowledges update the fields they change; "Uname" and "r_UFRATE"
// are answered from the same state.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace camera {

constexpr int kStatusFieldCount = 58;
constexpr std::size_t kStatusPrefixLength = 7; // "r_INFS" and a blank
constexpr std::size_t kStatusRowLength = 32;
constexpr std::size_t kStatusBlockLength = kStatusPrefixLength + 10 * kStatusRowLength; // 327

// Where field n stands: row 1..9 and column 0..7; field 24 has no place (row and column -1). Some
// fields share a place (37, 38, 39 and 40 stand on 7, 8, 20 and 21).
struct StatusFieldPlace {
    int row;
    int column;
};
StatusFieldPlace StatusFieldPlaceOf(int field);
// The first character of field n in the reply text (prefix included); -1 for field 24 and outside.
int StatusFieldOffset(int field);

// The field values, kept by place: fields that share a place share their value.
class StatusFields {
public:
    // As the camera server reads it: the 4 digits as a signed 16-bit number ("FFFF" is -1); 0 for
    // field 24 and outside 0..57.
    int Get(int field) const;
    // The same 16 bits unsigned ("800A" is 32778).
    int Word(int field) const { return Get(field) & 0xFFFF; }
    // Stores the low 16 bits; ignored for field 24 and outside 0..57.
    void Set(int field, int value);

private:
    std::array<std::array<int, 8>, 10> m_places{}; // row 0 holds no fields
};

class StatusBlockModel {
public:
    // A head-21 camera of controller type 5 in Y16 at 1280 x 1024, transfer mode 1, scan code 1,
    // exposure index 19 (1 s) at gain 1.00, picture on target.
    StatusBlockModel();

    StatusFields& Fields() { return m_fields; }
    const StatusFields& Fields() const { return m_fields; }
    // Row 0 and "Uname": "<name>: <version>" and "<name>: Ver=<version>".
    void SetController(const std::string& name, const std::string& version);
    // The rate "r_UFRATE" reports ("Frame rate is <rate>").
    void SetFrameRate(int rate) { m_frameRate = rate; }
    // Called before each "r_INFS" answer with the fields, which it may change (and the changes stay).
    void SetHook(std::function<void(StatusFields&)> hook) { m_hook = std::move(hook); }

    // A command the controller acknowledged: word and argument (empty when none).
    void Apply(const std::string& word, const std::string& argument);
    // The value text of a query the model answers ("r_INFS", "Uname", "r_UFRATE"), without the word.
    std::optional<std::string> Answer(const std::string& word);
    // The whole "r_INFS" reply as it stands, without running the hook.
    std::string Block() const;

    // Milliseconds and time code (status field 31: 0x8000 + tenths of seconds from 1 s up, else ten
    // times the denominator of the fraction of a second) of exposure-time index 0..43; 0 outside.
    static int TimeIndexMilliseconds(int index);
    static int TimeIndexCode(int index);

private:
    StatusFields m_fields;
    std::string m_name = "KS-C2";
    std::string m_version = "002.001.0400.000";
    int m_frameRate = 15;
    std::function<void(StatusFields&)> m_hook;
};

} // namespace camera
