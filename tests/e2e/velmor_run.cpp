// SPDX-License-Identifier: MIT
#include "e2e/velmor_run.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace velmor::testing {
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        // Nothing can be escaped between single quotes, so a quote closes the word, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // Only text that an LF ends is taken: "a\nb" gives just "a", and a text without any LF
        // gives no lines.
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

namespace {

// The name an environment entry ("NAME=value" or "-NAME") is about.
std::string name_of(const std::string& entry) {
    // An entry without '=' is its own name, since find() then gives npos and substr() takes the
    // whole of it.
    return entry.starts_with('-') ? entry.substr(1) : entry.substr(0, entry.find('='));
}

}  // namespace

std::string velmor_binary() {
    return binary_dir() + "/velmor";
}

int await_prompt(PtyTerminal& t, const std::string& below) {
    using namespace std::chrono_literals;
    int prompt = 0;
    t.pump_until(
        [&] {
            // Both rows are looked up anew at each check, and a prompt above `below` does not end
            // the wait.
            const int last = row_with(t, below);
            prompt = row_with(t, kPromptStart);
            return last != 0 && prompt > last;
        },
        20s);
    std::this_thread::sleep_for(100ms);
    return prompt;
}

VelmorRun::VelmorRun() {
    tools_.make_folder("bin");
    tools_.make_folder("path");
}

void VelmorRun::run_a_copy() {
    // copy_file() throws when the target exists, so the flag lets a test call this more than once.
    if (!own_copy_) {
        std::filesystem::copy_file(velmor_binary(), tools_ / "bin/velmor");
        own_copy_ = true;
    }
}

void VelmorRun::install(const std::string& name, const std::string& body) const {
    const std::string log = quoted((tools_ / (name + ".log")).string());
    const std::string held = quoted((tools_ / (name + ".held")).string());
    // "$*" joins the arguments into one log line and >> keeps those of earlier calls. The wait
    // comes after the body, at most 400 turns of 0.05 seconds, which makes 20 seconds; a body that
    // calls exit skips it. Without such an exit the script ends with the loop's status, not the
    // body's.
    tools_.write("path/" + name, "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" + log + "\n" + body +
                                     "\nn=0\nwhile [ -e " + held +
                                     " ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n + 1)); done\n");
    ::chmod((tools_ / ("path/" + name)).c_str(), 0755);
}

void VelmorRun::install_real(const std::string& name) const {
    // "$@" hands each argument on as a word of its own, so blanks in one survive, which the joined
    // log line does not show.
    install(name, quoted(binary_dir() + "/" + name) + " \"$@\"");
}

void VelmorRun::edit_by_hand() {
    // The doubled backslashes leave \r\n in the script, where the shell's printf turns them into
    // CR LF.
    tools_.write("editor.sh", "#!/bin/sh\nprintf 'Edited by hand\\r\\n' >> \"$1\"\n");
    ::chmod((tools_ / "editor.sh").c_str(), 0755);
    set_env("EDITOR=" + (tools_ / "editor.sh").string());
    // An inherited VISUAL would otherwise name a second editor beside EDITOR.
    set_env("-VISUAL");
}

std::string VelmorRun::calls(const std::string& name) const {
    return tools_.read(name + ".log");
}

void VelmorRun::hold(const std::string& name) const {
    // The script tests only that this file exists, so it stays empty.
    tools_.write(name + ".held", "");
}

void VelmorRun::release(const std::string& name) const {
    std::filesystem::remove(tools_ / (name + ".held"));
}

std::string VelmorRun::velmor() const {
    return own_copy_ ? (tools_ / "bin/velmor").string() : velmor_binary();
}

PtyTerminal::Options VelmorRun::options(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& env) const {
    PtyTerminal::Options options{
        .argv = {velmor()},
        .cwd = work_.path(),
        .env = {"PATH=" + (tools_ / "path").string() + ":/usr/bin:/bin",
                "VELMOR=" + config_.path().string(), "-COMSPEC", "LC_ALL=C.UTF-8"}};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> over = env_;
    over.insert(over.end(), env.begin(), env.end());
    // A later entry replaces an earlier one of the same name, whether either sets or removes it:
    // "COMSPEC=x" drops "-COMSPEC" from the defaults, and `env` wins over set_env().
    for (const std::string& entry : over) {
        std::erase_if(options.env,
                      [&](const std::string& e) { return name_of(e) == name_of(entry); });
        options.env.push_back(entry);
    }
    return options;
}

PtyTerminal::Options VelmorRun::plain_options(const std::vector<std::string>& arguments,
                                              std::vector<std::string> env) const {
    // Added last, so it also wins over a TERM from set_env() or the caller.
    env.emplace_back("TERM=dumb");
    return options(arguments, env);
}

ShellResult VelmorRun::piped(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& env,
                             const std::string& redirections) const {
    const PtyTerminal::Options run = options(arguments, env);
    std::string command = "cd " + quoted(run.cwd) + " && env";
    // The removals need a pass of their own: env takes its -u options only before the first
    // NAME=value.
    for (const std::string& entry : run.env) {
        if (entry.starts_with('-')) {
            command += " -u " + quoted(entry.substr(1));
        }
    }
    for (const std::string& entry : run.env) {
        if (!entry.starts_with('-')) {
            command += " " + quoted(entry);
        }
    }
    for (const std::string& word : run.argv) {
        command += " " + quoted(word);
    }
    // The redirections stay unquoted, as the shell has to act on them.
    return run_shell(command + " " + redirections);
}

void VelmorRun::zip_upload(const std::string& files) const {
    // `files` is unquoted so that patterns and several names work. A failed ASSERT leaves only
    // this function; the calling test goes on, marked as failed.
    ASSERT_EQ(run_shell("cd " + quoted(work_.path()) + " && zip -q UPLOAD.ZIP " + files).status, 0);
}

void VelmorRun::zip_upload_with(const std::string& files, const std::string& description,
                                const std::string& name) const {
    if (description.empty()) {
        zip_upload(files);
        return;
    }
    work_.write(name, description);
    // The description is named last, so zip takes it in after the other files.
    zip_upload(files + " " + name);
    std::filesystem::remove(work_ / name);
}

ShellResult VelmorRun::unzip_upload(const std::string& options, const std::string& members) const {
    // Options and members are left to the shell to split, so one string can hold several; only the
    // archive's path is quoted.
    return run_shell("unzip " + options + " " + quoted((work_ / "UPLOAD.ZIP").string()) + " " +
                     members);
}

std::string VelmorRun::member(const std::string& name) const {
    return unzip_upload("-p", name).out;
}

}  // namespace velmor::testing
