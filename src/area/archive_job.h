// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "area/archive_result.h"
#include "dos/screen_name.h"
#include "platform/today.h"
#include "posix/environment.h"

namespace velmor {

// What every archive's run of an area shares.
struct AreaSetup {
    std::string velmor;                // the velmor program
    Environment environment;           // velmor-area's own
    std::string system_config_folder;  // the install's folder of support files
    bool dry_run = false;
    bool listing = false;  // whether the entry of the listing is wanted
    HostCharset charset = HostCharset::Other;
    Date today{};
};

// Prepares the archive `name` of the current folder as `velmor NAME /NP` run here would, in a
// working folder of its own made here and removed before it returns; in a dry run on a copy of
// the archive there, so that the archive itself is only read. An archive already prepared is
// only read. A name a single run could not take, and an archive another program is updating,
// are not run at all.
ArchiveResult prepare_archive(const std::string& name, const AreaSetup& setup);

// The value VELMOR must have for a run in a working folder `up` folders below the archive's
// (`..`, or `..\..`) to find the folder of support files a single run in the archive's folder
// finds, `config_dir` as its RunState holds it (empty: the current folder).
std::string velmor_from_below(const std::string& config_dir, const std::string& up);

// Why a single run in the archive's folder could not take `name`, if it could not; `entries`
// finds the entry a DOS name stands for there.
std::optional<std::string> name_refusal(const std::string& name);

}  // namespace velmor
