// The controller model's commands of the stand and its accessories. Set commands keep their
// arguments under their operation code; reads answer from those or from the stand state.
#include "hardware/AccessoryCommands.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace hw {

namespace {

// The initial value stands in only for a key that was never stored; a key stored with empty text
// answers empty text.
std::string Kept(const ControllerState& s, const std::string& key, const std::string& initial)
{
    auto it = s.values.find(key);
    return it == s.values.end() ? initial : it->second;
}

// Stores the argument text unchecked and answers with empty data. The key is often the operation
// code of the matching read rather than of the set command: "TPS" keeps under "TPR", where the
// "TPR" read looks.
CommandHandler Keep(const std::string& key)
{
    return [key](ControllerState& s, const ControllerCommand& c) {
        s.values[key] = c.args;
        return ControllerAnswer{};
    };
}

// Counterpart of Keep: answers the stored text, or `initial` until something is stored under the
// key. Reading does not store the initial value.
CommandHandler Answer(const std::string& key, const std::string& initial)
{
    return [key, initial](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(Kept(s, key, initial));
    };
}

// The width includes a minus sign: with width 7, 3145 gives "0003145" and -5 gives "-000005".
std::string Padded(LONG value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", width, static_cast<long>(value));
    return text;
}

} // namespace

// Registers handlers that keep their data in two ways: values that other parts of the state depend
// on go to named members of ControllerState, the rest stay as text in `values`. A set command and
// its read work together only through the member or key they share, so a renamed key must change
// in both.
void AddAccessoryCommands(MicroscopeModel& model)
{
    // Stage: the position reply is two zero-padded seven-digit fields.
    model.AddCommand("XYR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(Padded(s.x, 7) + "," + Padded(s.y, 7));
    });
    // A relative move: from 3145,3145 the arguments "100,-50" lead to 3245,3095. Fields gives at
    // least one field even for empty arguments, so f[0] exists, and a missing second field leaves
    // Y alone.
    model.AddCommand("XYB", [](ControllerState& s, const ControllerCommand& c) {
        const std::vector<std::string> f = c.Fields();
        s.x += std::atoi(f[0].c_str());
        if (f.size() > 1)
            s.y += std::atoi(f[1].c_str());
        return ControllerAnswer{};
    });
    // Limits and pulse lengths by axis: 4 Z, 5 X, 6 Y.
    model.AddCommand("IFB", [](ControllerState& s, const ControllerCommand& c) {
        // Any axis other than "4" starts with the stage limits. The reply repeats the axis, as in
        // "4:-16000,9000,1", and text stored under "IFB4" would replace the part after the colon.
        const std::string initial = c.args == "4" ? "-16000,9000,1" : "0,6290,1";
        return ControllerAnswer::Data(c.args + ":" + Kept(s, "IFB" + c.args, initial));
    });
    model.AddCommand("IFD", [](ControllerState& s, const ControllerCommand& c) {
        return ControllerAnswer::Data(c.args + ":" + Kept(s, "IFD" + c.args, c.args == "4" ? "0050" : "954"));
    });
    // An absolute move in the controller's own count; the origin stays, so the physical position
    // becomes zOrigin plus the new value.
    model.AddCommand("SMV", [](ControllerState& s, const ControllerCommand& c) {
        s.z = std::atoi(c.args.c_str());
        return ControllerAnswer{};
    });
    model.AddCommand("SPR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.z));
    });
    model.AddCommand("RDM", [](ControllerState& s, const ControllerCommand& c) {
        s.nosepiece = std::atoi(c.args.c_str());
        return ControllerAnswer{};
    });
    model.AddCommand("RAR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.nosepiece));
    });
    model.AddCommand("HDM", [](ControllerState& s, const ControllerCommand& c) {
        s.cassette = std::atoi(c.args.c_str());
        return ControllerAnswer{};
    });
    model.AddCommand("HAR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.cassette));
    });
    // Dish moves; the four wells form a ring.
    model.AddCommand("DSS", [](ControllerState& s, const ControllerCommand& c) {
        s.dish = std::atoi(c.args.c_str());
        ++s.dishMoves;
        return ControllerAnswer{};
    });
    // Wells count from 1, so the step is taken on a zero-based number. Adding 4 keeps the dividend
    // from going negative: up from 4 gives 8 % 4 + 1 = 1, down from 1 gives 3 % 4 + 1 = 4.
    for (const auto& [op, delta] : {std::pair{"DSU", 1}, std::pair{"DSD", -1}})
        model.AddCommand(op, [step = delta](ControllerState& s, const ControllerCommand&) {
            s.dish = (s.dish - 1 + step + 4) % 4 + 1;
            ++s.dishMoves;
            return ControllerAnswer{};
        });
    // "cIS80" makes the drive's current place the Z origin: it then reports 0 there.
    model.AddCommand("IS8", [](ControllerState& s, const ControllerCommand& c) {
        s.values["IS8"] = c.args;
        if (c.args == "0") {
            // The origin must take up z before z is cleared, or the physical position would jump.
            // With origin 100 and z 250 the origin becomes 350 and z 0, still 350 physically.
            s.zOrigin += s.z;
            s.z = 0;
        }
        return ControllerAnswer{};
    });
    model.AddCommand("IES", [](ControllerState& s, const ControllerCommand& c) {
        s.values["IES"] = c.args;
        // The sense is inverted: argument 0 enables. Text that is not a number also reads as 0 and
        // so enables.
        s.ergoEnabled = std::atoi(c.args.c_str()) == 0 ? 1 : 0;
        return ControllerAnswer{};
    });
    model.AddCommand("DSR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.dish));
    });
    // Marker positions: "AD2<address>,<value>" and "RD2<address>".
    model.AddCommand("AD2", [](ControllerState& s, const ControllerCommand& c) {
        const std::vector<std::string> f = c.Fields();
        // Stored under the read command's key, so "RD2" with the same address text finds it.
        // "AD25,0120" stores "120" under "RD25"; atoi drops the leading zeros, and a missing value
        // is stored as "0".
        s.values["RD2" + f[0]] = f.size() > 1 ? std::to_string(std::atoi(f[1].c_str())) : "0";
        return ControllerAnswer{};
    });
    model.AddCommand("RD2", [](ControllerState& s, const ControllerCommand& c) {
        return ControllerAnswer::Data(Kept(s, "RD2" + c.args, "0"));
    });
    model.AddCommand("LMM", [](ControllerState& s, const ControllerCommand& c) {
        s.lampVoltage = std::atoi(c.args.c_str());
        // Voltage and switch go together here: 0 turns the lamp off, a positive voltage turns it
        // on. The "LSR" read answers 0 whenever the lamp is off, even if the state still holds a
        // voltage.
        s.lampOn = s.lampVoltage > 0;
        return ControllerAnswer{};
    });
    model.AddCommand("LSR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.lampOn ? s.lampVoltage : 0));
    });
    model.AddCommand("NDM", [](ControllerState& s, const ControllerCommand& c) {
        s.fiberPosition = std::atoi(c.args.c_str());
        return ControllerAnswer{};
    });
    model.AddCommand("NAR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.fiberPosition));
    });
    model.AddCommand("SXC", [](ControllerState& s, const ControllerCommand& c) {
        // Only "1" counts as open in the stand state, while "SXR" reads back the exact text that
        // was sent.
        s.fiberShutterOpen = c.args == "1";
        s.values["SXR"] = c.args;
        return ControllerAnswer{};
    });
    model.AddCommand("SXR", Answer("SXR", "2"));
    model.AddCommand("MCC", [](ControllerState& s, const ControllerCommand& c) {
        s.observationMode = std::atoi(c.args.c_str());
        return ControllerAnswer{};
    });
    model.AddCommand("MCD", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.observationMode));
    });
    // The presets of a mode: "MCS<mode>,filter,lamp,shutter" and "MCR<mode>".
    model.AddCommand("MCS", [](ControllerState& s, const ControllerCommand& c) {
        const std::string::size_type comma = c.args.find(',');
        // Arguments "3,2,1,0" store "2,1,0" under "MCR3". Without a comma the whole argument is
        // the mode, and its preset becomes empty text rather than the "1,0,0" of a mode never set.
        s.values["MCR" + c.args.substr(0, comma)] = comma == std::string::npos ? "" : c.args.substr(comma + 1);
        return ControllerAnswer{};
    });
    model.AddCommand("MCR", [](ControllerState& s, const ControllerCommand& c) {
        return ControllerAnswer::Data(Kept(s, "MCR" + c.args, "1,0,0"));
    });
    // Temperatures: set points "TC1"/"TC2" read back by "TC80"/"TC81", initial set points.
    model.AddCommand("TC1", Keep("TC80"));
    model.AddCommand("TC2", Keep("TC81"));
    model.AddCommand("TC8", [](ControllerState& s, const ControllerCommand& c) {
        return ControllerAnswer::Data(Kept(s, "TC8" + c.args, c.args == "1" ? "38.0" : "37.0"));
    });
    model.AddCommand("TC7", [](ControllerState& s, const ControllerCommand& c) {
        const int channel = std::atoi(c.args.c_str());
        const int tenths[5] = {s.chamberTemperatureA, s.chamberTemperatureB, s.outsideTemperature, s.waterTemperature,
                               s.chamberTemperatureB};
        char text[32];
        std::snprintf(text, sizeof text, "%d,%d.%d", channel, tenths[channel % 5] / 10, tenths[channel % 5] % 10);
        return ControllerAnswer::Data(text);
    });
    model.AddCommand("TPS", Keep("TPR"));
    model.AddCommand("TPR", Answer("TPR", "37.0,38.0"));
    model.AddCommand("LEA", Keep("LEB"));
    model.AddCommand("LEB", Answer("LEB", "0"));
    model.AddCommand("SNR", Answer("SNR", "0000,0000,0000"));
    model.AddCommand("IFI", Answer("IFI", "7,255"));
    model.AddCommand("IFK", Answer("IFK", "1,1"));
    model.AddCommand("RAA", Answer("RAA", "0,1"));
    model.AddCommand("IS2", Answer("IS2", "80,100,120,6,5,4,6,5,4"));
    model.AddCommand("IS1", Keep("IS2"));
    // Set commands the model takes without keeping anything it answers.
    for (const char* op :
         {"XQT", "YQT", "XYQ", "SUC", "SDC", "SUD", "SCQ", "RCW", "RCC", "HCW", "HCC", "LMS", "DAW", "NCC",
          "NCW", "LMT", "FM1", "FM3", "TCS", "TC3", "WBS", "ELA", "GHS", "IS3", "IS5", "EPW", "RTS"})
        model.AddCommand(op, Keep(op));
}

// ---- Firmware write ---------------------------------------------------------------------------------

bool FirmwareWriter::ModeEntered() const
{
    // Nothing in this class clears the mode, so once entered it lasts as long as the writer.
    win::LockGuard lock(m_mutex);
    return m_mode;
}

std::vector<std::vector<std::string>> FirmwareWriter::Batches() const
{
    // The batches are copied under the lock, so a caller can go through them while more arrive.
    win::LockGuard lock(m_mutex);
    return m_batches;
}

void FirmwareWriter::AnswerBusy(int count)
{
    win::LockGuard lock(m_mutex);
    // Replaces what is left of an earlier count instead of adding to it.
    m_busy = count;
}

// Returns true when the line is used up here and its reply is in `replies`; false hands the line
// on to the command set. The mode command is tested first, so it is answered even with busy
// answers pending and does not use one up.
bool FirmwareWriter::Take(const std::string& line, std::vector<std::string>& replies)
{
    win::LockGuard lock(m_mutex);
    // The carriage return is part of the comparison, so the line must arrive with its terminator.
    if (line == "fWPG\r") {
        m_mode = true;
        replies.push_back("qWPGA");
        return true;
    }
    if (!m_mode || line.empty() || line[0] != 'S')
        return false;
    // A batch answered busy is not recorded; the sender has to send it again for it to appear in
    // Batches.
    if (m_busy > 0) {
        --m_busy;
        replies.push_back("nWPG1");
        return true;
    }
    std::vector<std::string> records;
    bool last = false;
    std::string::size_type start = 0;
    // Cuts the line at carriage returns. "S1AA\rS9BB\r" gives two records: after the last return
    // `start` equals the size and the loop ends without an empty record. Text after the last
    // return still counts as a record.
    while (start < line.size()) {
        const std::string::size_type cr = line.find('\r', start);
        const std::string record = line.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        records.push_back(record);
        // The length test guards record[1] against records of one character or none. One
        // termination record anywhere in the batch is enough for "oWPG2".
        if (record.size() > 1 && (record[1] == '7' || record[1] == '8' || record[1] == '9'))
            last = true;
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    m_batches.push_back(std::move(records));
    replies.push_back(last ? "oWPG2" : "oWPG1");
    return true;
}

std::shared_ptr<FirmwareWriter> EnableFirmwareWrite(MicroscopeModel& model)
{
    auto writer = std::make_shared<FirmwareWriter>();
    // The hook holds its own shared pointer, so the writer stays alive for the model even if the
    // caller drops the returned one.
    model.SetLineHook(
        [writer](const std::string& line, std::vector<std::string>& replies) { return writer->Take(line, replies); });
    return writer;
}

} // namespace hw
