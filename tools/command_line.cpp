#include "tools/command_line.h"

#include <cstdio>

#include "dos/dos_name_case.h"
#include "tools/member_name.h"
#include "tools/tool_error.h"

namespace velmor {

CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view allowed) {
    CommandLine line;
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            line.names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help") {
            line.options.insert('h');
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const char letter = dos_lower(arg[i]);
            if (letter != 'h' && allowed.find(letter) == std::string_view::npos) {
                throw ToolError("unknown option " + arg + " (-h shows the usage)");
            }
            line.options.insert(letter);
        }
    }
    return line;
}

int run_tool(const char* name, const std::vector<std::string>& args, std::string_view options,
             const char* usage, int failed, const std::function<int(const CommandLine&)>& body) {
    try {
        const CommandLine line = parse_command_line(args, options);
        if (line.has('h')) {
            std::fputs(usage, stdout);
            return 0;
        }
        return body(line);
    } catch (const ToolError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", name, printable_name(e.what()).c_str());
        return failed;
    }
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

}  // namespace velmor
