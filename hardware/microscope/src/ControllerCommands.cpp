// The controller model's command set. Each entry: operation code -> handler. A set command's
// reply is made by the model ("o" or "q"); a read's reply carries what the handler answers.
#include "hardware/ControllerCommands.h"
#include "hardware/MicroscopeModel.h"

#include <cstdlib>

namespace hw {

std::vector<std::string> ControllerCommand::Fields() const
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = args.find(',', start);
        out.push_back(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

namespace {

int Number(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    return std::atoi(text.c_str());
}

// "MGO"/"IGO": X, Y, XY speed, Z, Z speed, -, nosepiece, filter[, lamp, ND, fan, dish flag].
ControllerAnswer BatchMove(ControllerState& s, const ControllerCommand& c)
{
    const std::vector<std::string> f = c.Fields();
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    s.x = Number(at(0), s.x);
    s.y = Number(at(1), s.y);
    s.z = Number(at(3), s.z);
    s.nosepiece = Number(at(6), s.nosepiece);
    s.cassette = Number(at(7), s.cassette);
    s.lampVoltage = Number(at(8), s.lampVoltage);
    return {};
}

// A setting kept by name: the set command stores its arguments, the read answers them.
CommandHandler Store(const std::string& key)
{
    return [key](ControllerState& s, const ControllerCommand& c) {
        s.values[key] = c.args;
        return ControllerAnswer{};
    };
}
CommandHandler Recall(const std::string& key, const std::string& initial)
{
    return [key, initial](ControllerState& s, const ControllerCommand&) {
        auto it = s.values.find(key);
        return ControllerAnswer::Data(it == s.values.end() ? initial : it->second);
    };
}

} // namespace

CommandTable DefaultCommandTable()
{
    CommandTable t;
    t.Add("PNM",
          [](ControllerState&, const ControllerCommand& c) { return ControllerAnswer::Data(c.args + ":Olva Nis QX"); });
    t.Add("VEN",
          [](ControllerState&, const ControllerCommand& c) { return ControllerAnswer::Data(c.args + ":v1.20"); });
    t.Add("MGO", BatchMove);
    t.Add("IGO", BatchMove);
    t.Add("XYA", [](ControllerState& s, const ControllerCommand& c) {
        const std::vector<std::string> f = c.Fields();
        s.x = Number(f[0], s.x);
        if (f.size() > 1)
            s.y = Number(f[1], s.y);
        return ControllerAnswer{};
    });
    t.Add("XYR", [](ControllerState& s, const ControllerCommand&) {
        return ControllerAnswer::Data(std::to_string(s.x) + "," + std::to_string(s.y));
    });
    t.Add("IS6", Store("IS7"));
    t.Add("IS7", Recall("IS7", "10"));
    return t;
}

} // namespace hw
