// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::testing {

// One start of the record_call helper, read back from its record file.
struct RecordedCall {
    std::string exec_path;
    std::vector<std::string> arguments;  // argv[0] first
    std::string sigint;
    std::string sigquit;
    int blocked_signals = 0;
    std::optional<std::string> input;
};

inline std::vector<RecordedCall> read_recorded_calls(const std::string& record_file) {
    std::ifstream in(record_file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<RecordedCall> calls;
    std::size_t at = 0;
    const auto next_line = [&] {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            throw std::runtime_error("record file cut short");
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        return line;
    };
    const auto value_of = [&](const std::string& key) {
        const std::string line = next_line();
        if (line.rfind(key + " ", 0) != 0) {
            throw std::runtime_error("record file: expected " + key + ", got " + line);
        }
        return line.substr(key.size() + 1);
    };
    const auto counted_bytes = [&](std::size_t length) {
        std::string bytes = text.substr(at, length);
        at += length + 1;  // and its line end
        return bytes;
    };
    while (at < text.size()) {
        if (next_line() != "call") {
            throw std::runtime_error("record file: no call record");
        }
        RecordedCall call;
        call.exec_path = value_of("exec");
        const int argc = std::stoi(value_of("argc"));
        for (int i = 0; i < argc; ++i) {
            call.arguments.push_back(counted_bytes(std::stoul(next_line())));
        }
        call.sigint = value_of("sigint");
        call.sigquit = value_of("sigquit");
        call.blocked_signals = std::stoi(value_of("blocked"));
        std::string line = next_line();
        if (line.rfind("stdin ", 0) == 0) {
            call.input = counted_bytes(std::stoul(line.substr(6)));
            line = next_line();
        }
        if (line != "end") {
            throw std::runtime_error("record file: no end");
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace velmor::testing
