#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// A companion command's arguments with the options taken out. Options stand anywhere on the line
// (Velmor puts `-z` after the names), as `-k`, `-k -z` or `-kz`, in either case; `--` ends them,
// and a lone `-` is an argument.
struct CommandLine {
    std::set<char> options;          // the option letters given, in lower case
    std::vector<std::string> names;  // everything else, in order
    bool has(char letter) const { return options.contains(letter); }
};

// Splits argv (without the program name). `allowed` lists the option letters the command takes;
// `h` and `--help` are always allowed. Throws ToolError for an unknown option.
CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view allowed);

// What every companion command does around its work: parses `args` for the `options` it takes,
// shows `usage` for -h, runs `body`, and turns a ToolError into the one line "NAME: text" on
// standard error and the exit code `failed`.
int run_tool(const char* name, const std::vector<std::string>& args, std::string_view options,
             const char* usage, int failed, const std::function<int(const CommandLine&)>& body);

// argv[1..argc) as strings.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace velmor
