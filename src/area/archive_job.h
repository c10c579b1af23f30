// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/archive_look.h"
#include "area/archive_result.h"
#include "area/board_listing.h"
#include "area/single_run.h"
#include "dos/screen_name.h"
#include "platform/lock/folder_lock.h"
#include "posix/environment.h"

namespace velmor {

// What every archive's run of an area shares.
struct AreaSetup {
    std::vector<std::filesystem::path> companion_folders;  // as velmor looks for its companions
    InProcessCompanions in_process;    // the companions its runs run without exec
    Environment environment;           // velmor-area's own
    std::string system_config_folder;  // the install's folder of support files
    bool dry_run = false;
    bool listing = false;  // whether the entry of the listing is wanted
    ListingFormat listing_format = ListingFormat::PcboardDir;
    // Re-tagging: the file of the old tag block, a path that holds from any folder.
    std::optional<std::string> replace_tags;
    HostCharset charset = HostCharset::Other;
};

// What the look at the archive `name` of the current folder found, reading it only: its result
// when it needs no run (already prepared as `form` says it, a name a single run could not take,
// an archive another program is updating), else what its run needs.
struct AreaLook {
    std::optional<ArchiveResult> result;
    std::optional<std::uint64_t> size_before;
    timespec modified{};     // the archive's modification time, which a run leaves it
    std::string config_dir;  // the folder of support files as a single run there chooses it
    bool no_kept_description = false;  // none beside the archive when the folder was read
};
AreaLook look_at_archive(const std::string& name, const AreaSetup& setup, const PreparedForm& form);

// The form of a prepared archive in the current folder, with the folder of support files a
// single run there chooses.
PreparedForm folder_form(const AreaSetup& setup);

// The run of `velmor NAME /NP` that prepares the archive `name` of `folder` (a path from the
// current folder) after a look found it needed, in the empty working folder `work` inside
// `folder` (none: `why` it could not be made); in a dry run on a copy of the archive there, so
// that the archive itself is only read.
class ArchiveJob {
  public:
    ArchiveJob(const std::string& folder, const std::string& name, const AreaLook& look,
               const AreaSetup& setup, RunLauncher& launcher, const std::string& work,
               const std::string& why);

    // What the run prints comes from here; -1 when it could not be started.
    int output() const { return run_.output.get(); }
    // Readable once the run has ended; -1 when it could not be started.
    int exit_watch() const { return run_.exit_watch.get(); }
    // Reads what the run printed; false once its output has ended.
    bool read_output();
    // Waits for the run's end (also one that could not start) and says how the archive ended.
    ArchiveResult finish();

  private:
    std::string folder_;
    std::string name_;
    std::optional<std::uint64_t> size_before_;
    timespec modified_{};
    bool dry_run_ = false;
    bool listing_ = false;
    ListingFormat listing_format_ = ListingFormat::PcboardDir;
    HostCharset charset_ = HostCharset::Other;
    std::string archive_;  // the archive the run works on, from the current folder
    std::string refusal_;  // why the run could not be started
    SingleRun run_;
    RunOutput lines_;
};

// A working folder made by make_working_folder: its name in its folder, and which folder it is.
// Its tag says which archive its run is for (working_folder_tag; archive_tag_of_working_folder),
// so that a later pass knows which archive's run still works in a folder it finds.
struct WorkingFolder {
    std::string name;  // empty: none could be made
    dev_t device = 0;
    ino_t inode = 0;
    bool watched = false;  // whether the guardian knows of it
};

// The part of a working folder's name that names the archive `name` its run is for.
std::string working_folder_tag(const std::string& name);
// The tag in the working folder name `work` (see kWorkingFolderPrefix); none in a name of
// another form.
std::optional<std::string> tag_of_working_folder(const std::string& work);

// A new working folder in `folder` (mkdtemp, mode 0700) for the archive `name`; without a name,
// `why` not.
WorkingFolder make_working_folder(const std::string& folder, const std::string& name,
                                  std::string& why);

// The empty working folder `work` of an ended run, tagged again for the archive `name` (in an
// attribute of it, else in a new name); false when it cannot be.
bool retag_working_folder(const std::string& folder, WorkingFolder& work, const std::string& name);
// The tag of the archive the run in the working folder `work` of `folder` was last started for.
std::optional<std::string> archive_tag_of_working_folder(const std::string& folder,
                                                         const std::string& work);

// Whether `work` in `folder` is still the folder that was made (the same folder, this user's,
// open to no one else), and not something put there in its place since: only then is a run
// started in it again.
bool still_working_folder(const std::string& folder, const WorkingFolder& work);

// A run holds Velmor's folder lock on its working folder, and passes it on to every command it
// starts: while that lock cannot be had, something of the run still works there, and the folder
// is neither removed nor used again.
// Its locks, the one of a dry run's folder below it too; none while it is not free.
std::optional<std::vector<FolderLock>> lock_working_folder(const std::string& path);

// Whether those locks could be had now, tried without taking them.
bool working_folder_free(const std::string& path);

// The folder inside a dry run's working folder that its run works in.
inline constexpr std::string_view kDryRunFolder = "run";

// Whether the working folder `work` of `folder` is empty again after its run, as a new one is,
// and can be kept for the next; else it is removed once it is free, and `why` says so when it
// stays.
bool keep_working_folder(const std::string& folder, const WorkingFolder& work, std::string& why);

// Removes the working folder `work` of `folder` once it is free; false with `why` when it stays.
bool remove_working_folder(const std::string& folder, const std::string& work, std::string& why);
// The reason remove_working_folder gives while the folder's run, or what it started, still holds
// its lock.
inline constexpr std::string_view kStillWorking = "what its run started still works in it";

// The value VELMOR must have for a run in a working folder `up` folders below the archive's
// (`..`, or `..\..`) to find the folder of support files a single run in the archive's folder
// finds, `config_dir` as its RunState holds it (empty: the current folder).
std::string velmor_from_below(const std::string& config_dir, const std::string& up);

// Why a single run in the archive's folder could not take `name`, if it could not; the entry a
// DOS name stands for there is the one `form` found when it read the folder.
std::optional<std::string> name_refusal(const std::string& name, const PreparedForm& form);

}  // namespace velmor
