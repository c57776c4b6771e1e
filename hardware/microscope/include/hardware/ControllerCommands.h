// The microscope controller model's command set: one handler per three-letter operation code.
// A handler reads the command's arguments, changes the controller state and answers the reply
// data ("r" lines) or an error number. The table is built in ControllerCommands.cpp; further
// commands are added there (or at run time with Add).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hw {

struct ControllerState;

// One command line as received: "c", "f", "r" or "s", the operation code, the arguments.
struct ControllerCommand {
    char kind = 0;
    std::string op;
    std::string args;
    std::string line;
    // The arguments split at commas ("" gives one empty field).
    std::vector<std::string> Fields() const;
};

// What the controller answers: reply data, or a refusal ("n" reply) with its error number (which
// may be empty).
struct ControllerAnswer {
    std::string data;
    bool refused = false;

    static ControllerAnswer Data(std::string text) { return {std::move(text), false}; }
    static ControllerAnswer Error(std::string number) { return {std::move(number), true}; }
};

using CommandHandler = std::function<ControllerAnswer(ControllerState&, const ControllerCommand&)>;

class CommandTable {
public:
    void Add(const std::string& op, CommandHandler handler) { m_handlers[op] = std::move(handler); }
    const CommandHandler* Find(const std::string& op) const
    {
        auto it = m_handlers.find(op);
        return it == m_handlers.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, CommandHandler> m_handlers;
};

// The controller's own command set.
CommandTable DefaultCommandTable();

} // namespace hw
