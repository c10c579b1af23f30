// SPDX-License-Identifier: MIT
#include "dos/list_file.h"

#include <algorithm>

#include "dos/dos_name_case.h"
#include "dos/dos_path.h"
#include "dos/dos_text.h"

namespace velmor {

namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

std::vector<std::string> list_file_names(std::string_view text) {
    text = text_before_ctrl_z(text);
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, stop - start);
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first != std::string_view::npos) {
            names.emplace_back(line.substr(first, line.find_last_not_of(kBlanks) - first + 1));
        }
        start = stop + 1;
    }
    return names;
}

std::string listed_name(std::string_view name, std::string_view folder) {
    const bool fixed = name.empty() || name.front() == '\\' || name.front() == '/' ||
                       (name.size() > 1 && name[1] == ':');
    if (folder.empty() || fixed) {
        return std::string(name);
    }
    return std::string(folder) + "\\" + std::string(name);
}

FileResult<NamedFiles> files_named(std::string_view name, std::string_view from) {
    FileResult<DosLocation> location =
        try_resolve_dos_folder(listed_name(name, from), NameUse::Pattern);
    if (!location) {
        return location.failure();
    }
    const auto& [folder, leaf] = location.value();
    NamedFiles named;
    if (!has_dos_wildcard(leaf)) {
        named.paths.push_back(find_dos_entry(folder, leaf));
        return named;
    }
    named.by_wildcard = true;
    for (const std::string& match : match_dos_folder(folder, leaf)) {
        named.paths.push_back(folder / match);
    }
    return named;
}

std::string member_name_for(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    return dos_upper(file_name);
}

}  // namespace velmor
