// SPDX-License-Identifier: MIT
#include "area/area_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "area/area_guard.h"
#include "area/area_results.h"
#include "area/area_scan.h"
#include "area/run_set.h"
#include "dos/printable.h"
#include "platform/lock/folder_lock.h"
#include "posix/posix_io.h"
#include "posix/standard_output.h"
#include "posix/temporary_files.h"

namespace velmor {

namespace {

// One archive being prepared by its run (the run set knows it by its key in `running_`).
struct Running {
    std::size_t folder;
    std::string name;
    WorkingFolder work;
    std::chrono::steady_clock::time_point began;
};

// A folder of the area while its archives are started: its lock, held until the last of them
// has ended, or why it cannot be had.
struct FolderWork {
    bool opened = false;
    std::optional<FolderLock> lock;
    UniqueFd entry;                    // the folder, entered for each look at one of its archives
    std::optional<PreparedForm> form;  // read at the first look, once the folder is locked
    std::vector<WorkingFolder> spare;  // empty working folders of ended runs, for the next ones
    std::string refusal;
    // The archives (by working_folder_tag) whose run of an earlier pass still works here; all of
    // them when such a run's working folder does not say which.
    std::set<std::string> still_running;
    bool all_still_running = false;
    std::size_t next = 0;  // the archive to start next
    std::size_t running = 0;
};

class AreaRun {
  public:
    AreaRun(const AreaOptions& options, const AreaSetup& setup, std::vector<AreaFolder> folders,
            UniqueFd home, RunLauncher& launcher, AreaResults& results)
        : options_(options),
          setup_(setup),
          folders_(std::move(folders)),
          work_(folders_.size()),
          home_(std::move(home)),
          launcher_(launcher),
          results_(results) {
        std::size_t total = 0;
        for (const AreaFolder& folder : folders_) {
            total +=
                folder.archives.size() + folder.links.size() + (folder.unreadable.empty() ? 0 : 1);
        }
        results_.expect(total);
    }

    int run() {
        results_.redraw();
        for (;;) {
            while (stopped_by_ == 0 && !lost_home_ && runs_.size() < options_.jobs &&
                   start_next()) {
            }
            if (runs_.size() == 0 && (stopped_by_ != 0 || lost_home_ ||
                                      (window_.empty() && current_ >= folders_.size()))) {
                break;
            }
            wait_for_ends();
        }
        // Also the folders of a run that was stopped.
        window_.clear();
        for (std::size_t index = 0; index < work_.size(); ++index) {
            if (work_[index].opened) {
                release(index);
            }
        }
        launcher_.finish();
        guard_.finish();
        results_.finish(options_);
        results_.summary(stopped_by_);
        // A log that did not take the progress or the summary (a full disk) is said where it
        // can be, and is a failure.
        if (const int error = results_.output_error(); error != 0) {
            tell_output_failure("velmor-area", error);
        }
        if (stopped_by_ != 0) {
            return 128 + stopped_by_;
        }
        if (lost_home_) {
            std::fputs("velmor-area: its own folder cannot be entered again: stopped\n", stderr);
            return 1;
        }
        return results_.any_failed() || results_.output_error() != 0 ? 1 : 0;
    }

  private:
    // Starts the next archive, or settles the ones that need no run; false when none is left.
    // Several folders are open at once, each next archive taken from the one with the fewest
    // runs going: runs in one folder wait for each other's every file made or renamed there, and
    // an area of small folders had its runs crowded into one or two of them.
    bool start_next() {
        while (!see_stop()) {
            while (window_.size() < options_.jobs && current_ < folders_.size()) {
                open_folder(current_);
                if (work_[current_].next < folders_[current_].archives.size()) {
                    window_.push_back(current_);
                } else {
                    release_if_done(current_);
                }
                ++current_;
            }
            if (window_.empty()) {
                return false;
            }
            const auto chosen = std::min_element(
                window_.begin(), window_.end(),
                [&](std::size_t a, std::size_t b) { return work_[a].running < work_[b].running; });
            const std::size_t index = *chosen;
            const AreaFolder& folder = folders_[index];
            FolderWork& work = work_[index];
            const std::string& name = folder.archives[work.next++];
            if (work.next >= folder.archives.size()) {
                window_.erase(chosen);
            }
            bool started = false;
            if (!work.refusal.empty() || still_running(work, name)) {
                ArchiveResult result;
                result.reason = work.refusal.empty()
                                    ? "its run of an earlier pass still works on it"
                                    : work.refusal;
                settle(index, name, result);
            } else {
                started = start(index, name);
            }
            if (work.next >= folder.archives.size()) {
                release_if_done(index);
                if (!work.spare.empty()) {
                    idle_.insert(index);
                }
            }
            if (started) {
                return true;
            }
        }
        return false;
    }

    bool all_started(std::size_t index) const {
        return work_[index].next >= folders_[index].archives.size();
    }

    // The folder's lock, taken without waiting; what an earlier run left behind removed.
    void open_folder(std::size_t index) {
        const AreaFolder& folder = folders_[index];
        FolderWork& work = work_[index];
        work.opened = true;
        if (!folder.unreadable.empty()) {
            ArchiveResult result;
            result.reason = "the folder cannot be read: " + folder.unreadable;
            results_.settle_shown(folder.path, result);
            return;
        }
        for (const std::string& link : folder.links) {
            ArchiveResult result;
            result.reason = "a symbolic link, not followed";
            settle(index, link, result);
        }
        if (folder.archives.empty()) {
            return;
        }
        std::optional<LockHolder> holder;
        LockWait no_wait;
        no_wait.waiting = [&](LockHolder who) { holder = who; };
        no_wait.limit = std::chrono::milliseconds(0);
        FolderLock lock = FolderLock::take(folder.path, FolderLock::shared_lock_folder(), no_wait);
        switch (lock.state()) {
            case FolderLock::State::Held:
                work.lock.emplace(std::move(lock));
                break;
            case FolderLock::State::StillTaken:
                work.refusal = holder == LockHolder::OtherProgram
                                   ? "another program holds its folder's lock"
                                   : "another run of Velmor works in its folder";
                return;
            case FolderLock::State::Unavailable:
                work.refusal = "its folder cannot be locked";
                return;
        }
        // A working folder found here is one of a run of an earlier pass: removed once that run
        // has ended, which its lock on it tells (a run stopped with velmor-area may still be
        // ending, and what it started still working); until then its archive is not run again.
        for (const std::string& left : folder.working) {
            const std::string path = shown_path(folder.path, left);
            const std::optional<std::vector<FolderLock>> locks = lock_working_folder(path);
            if (!locks) {
                if (const std::optional<std::string> tag =
                        archive_tag_of_working_folder(folder.path, left)) {
                    work.still_running.insert(*tag);
                } else {
                    work.all_still_running = true;
                }
                continue;
            }
            std::error_code error;
            std::filesystem::remove_all(path, error);
            if (error) {
                ArchiveResult result;
                result.reason =
                    "left by a run that was stopped, and cannot be removed: " + error.message();
                results_.settle_extra(path, result);
            }
        }
        // What updates killed before left here goes once for all the folder's runs, which are
        // told so and do not each search the folder for it again.
        remove_abandoned_temporaries(folder.path, TemporaryKind{"pkzip"});
        work.entry.reset(open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!work.entry) {
            work.refusal = std::string("its folder cannot be entered: ") + std::strerror(errno);
        }
    }

    static bool still_running(const FolderWork& work, const std::string& name) {
        return work.all_still_running || (!work.still_running.empty() &&
                                          work.still_running.contains(working_folder_tag(name)));
    }

    // Whether a stop signal came; the progress says so once.
    bool see_stop() {
        if (stopped_by_ == 0) {
            if (const int signal = runs_.stop_asked(); signal != 0) {
                stopped_by_ = signal;
                results_.stopping(stopped_by_);
            }
        }
        return stopped_by_ != 0;
    }

    void release_if_done(std::size_t index) {
        FolderWork& work = work_[index];
        if (work.opened && work.running == 0 && all_started(index)) {
            release(index);
        }
    }

    // The folder's working folders removed, and its lock given back.
    void release(std::size_t index) {
        FolderWork& work = work_[index];
        // Another folder whose archives are being started takes them on.
        const auto wanting = std::find_if(window_.begin(), window_.end(),
                                          [&](std::size_t other) { return other != index; });
        for (WorkingFolder& spare : work.spare) {
            if (wanting != window_.end() && move_spare(index, spare, *wanting)) {
                work_[*wanting].spare.push_back(spare);
                continue;
            }
            std::string why;
            const bool removed = remove_working_folder(folders_[index].path, spare.name, why);
            guard_.forget(spare);
            if (!removed) {
                ArchiveResult result;
                result.reason = "a working folder that cannot be removed: " + why;
                const std::string path = shown_path(folders_[index].path, spare.name);
                results_.settle_extra(path, result);
            }
        }
        work.spare.clear();
        idle_.erase(index);
        work.entry.reset();
        work.lock.reset();
    }

    // A run's working folder, kept for the next run in its folder when it is empty again (or in
    // another, once this one has no archive left to start).
    void give_back(std::size_t index, WorkingFolder& folder_work, ArchiveResult& result) {
        if (folder_work.name.empty()) {
            return;
        }
        std::string why;
        if (keep_working_folder(folders_[index].path, folder_work, why)) {
            work_[index].spare.push_back(folder_work);
            if (all_started(index)) {
                idle_.insert(index);
            }
            return;
        }
        guard_.forget(folder_work);
        if (!why.empty()) {
            result.reason += (result.reason.empty() ? "" : "; ") + why;
        }
    }

    // The empty working folder `spare` of the folder `from` moved into the folder `to`, where
    // this pass holds the lock too; false where it stays (another file system, its name taken
    // there, not the folder that was made).
    bool move_spare(std::size_t from, const WorkingFolder& spare, std::size_t to) {
        const FolderWork& there = work_[to];
        return from != to && there.lock && there.entry && there.refusal.empty() &&
               work_[from].entry && still_working_folder(folders_[from].path, spare) &&
               renameat2(work_[from].entry.get(), spare.name.c_str(), there.entry.get(),
                         spare.name.c_str(), RENAME_NOREPLACE) == 0;
    }

    // An empty working folder of a folder that has no archive left to start, moved into the
    // folder `index` (both locked by this pass), where it is free for its next run: a folder made
    // there for each run, and removed with its folder, cost more than all else velmor-area does
    // in an area of small folders. None where there is none, or it cannot be moved (another file
    // system, its name taken).
    WorkingFolder borrow_spare(std::size_t index) {
        const FolderWork& to = work_[index];
        while (!idle_.empty() && to.entry) {
            const std::size_t from_index = *idle_.begin();
            FolderWork& from = work_[from_index];
            if (from.spare.empty() || !from.entry) {
                idle_.erase(idle_.begin());
                continue;
            }
            WorkingFolder spare = std::move(from.spare.back());
            from.spare.pop_back();
            if (move_spare(from_index, spare, index)) {
                return spare;
            }
            // Left where it is, for its folder's end to remove.
            from.spare.push_back(std::move(spare));
            idle_.erase(idle_.begin());
        }
        return {};
    }

    // Looks at the archive here, in its folder, and starts its run when it needs one; false when
    // it needed none and is settled.
    bool start(std::size_t index, const std::string& name) {
        const auto began = std::chrono::steady_clock::now();
        AreaLook look;
        if (fchdir(work_[index].entry.get()) != 0) {
            look.result.emplace();
            look.result->reason =
                std::string("its folder cannot be entered: ") + std::strerror(errno);
        } else {
            FolderWork& work = work_[index];
            if (!work.form) {
                work.form = folder_form(setup_);
            }
            look = look_at_archive(name, setup_, *work.form);
            if (fchdir(home_.get()) != 0) {
                lost_home_ = true;
            }
        }
        if (!look.result && lost_home_) {
            look.result.emplace();
            look.result->size_before = look.size_before;
            look.result->reason = "velmor-area's own folder cannot be entered again";
        }
        if (look.result) {
            look.result->seconds = seconds_since(began);
            settle(index, name, *look.result);
            return false;
        }
        FolderWork& work = work_[index];
        WorkingFolder folder_work;
        if (work.spare.empty()) {
            if (WorkingFolder borrowed = borrow_spare(index); !borrowed.name.empty()) {
                work.spare.push_back(std::move(borrowed));
            }
        }
        while (!work.spare.empty() && folder_work.name.empty()) {
            WorkingFolder& spare = work.spare.back();
            if (still_working_folder(folders_[index].path, spare) &&
                retag_working_folder(folders_[index].path, spare, name)) {
                folder_work = std::move(spare);
            } else {
                std::string ignored;
                remove_working_folder(folders_[index].path, spare.name, ignored);
                guard_.forget(spare);
            }
            work.spare.pop_back();
        }
        std::string why;
        if (folder_work.name.empty()) {
            folder_work = make_working_folder(folders_[index].path, name, why);
        }
        guard_.start();
        ArchiveJob job(folders_[index].path, name, look, setup_, launcher_, folder_work.name, why);
        if (job.output() < 0) {
            ArchiveResult result = job.finish();
            give_back(index, folder_work, result);
            result.seconds = seconds_since(began);
            settle(index, name, result);
            return false;
        }
        guard_.watch(work.entry.get(), folder_work, job.exit_watch());
        ++work.running;
        const std::size_t id = next_id_++;
        running_.emplace(id, Running{index, name, std::move(folder_work), began});
        runs_.start(std::move(job), id);
        return true;
    }

    static double seconds_since(std::chrono::steady_clock::time_point began) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }

    void wait_for_ends() {
        const bool any = runs_.poll(1000);
        see_stop();
        for (RunSet::Ended& ended : runs_.reap()) {
            end(ended.job, ended.id);
        }
        if (!any) {
            results_.redraw();
        }
    }

    void end(ArchiveJob& job, std::size_t id) {
        const auto found = running_.find(id);
        Running run = std::move(found->second);
        running_.erase(found);
        ArchiveResult result = job.finish();
        give_back(run.folder, run.work, result);
        result.seconds = seconds_since(run.began);
        --work_[run.folder].running;
        settle(run.folder, run.name, result);
        release_if_done(run.folder);
    }

    void settle(std::size_t index, const std::string& name, const ArchiveResult& result) {
        results_.settle(folders_[index].path, name, result);
    }

    const AreaOptions& options_;
    const AreaSetup& setup_;
    std::vector<AreaFolder> folders_;
    std::vector<FolderWork> work_;
    UniqueFd home_;  // velmor-area's own folder, where every path of the area starts
    bool lost_home_ = false;
    std::size_t current_ = 0;  // the next folder to open
    // The open folders with archives left to start, in the order they were opened.
    std::vector<std::size_t> window_;
    RunSet runs_;            // holds the stop signals back but while it polls
    RunLauncher& launcher_;  // forks the runs
    std::map<std::size_t, Running> running_;
    // The folders with no archive left to start that have an empty working folder to give.
    std::set<std::size_t> idle_;
    std::size_t next_id_ = 0;
    AreaResults& results_;
    int stopped_by_ = 0;
    AreaGuard guard_;  // removes the working folders should velmor-area be killed
};

// A file the run writes, opened before anything is done.
UniqueFd open_output(const std::string& path) {
    return UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

}  // namespace

int run_area(const AreaOptions& options, const AreaSetup& setup) {
    for (const std::string& folder : options.folders) {
        if (const std::optional<std::string> refusal = area_argument_refusal(folder)) {
            std::fprintf(stderr, "velmor-area: %s: %s\n", printable_name(folder).c_str(),
                         refusal->c_str());
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    UniqueFd home(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!home) {
        std::perror("velmor-area");
        return 1;
    }
    // Forked while velmor-area holds little: each run's fork copies what the launcher holds.
    RunLauncher launcher(setup.companion_folders, setup.in_process);
    launcher.begin();
    std::vector<AreaFolder> folders = scan_area(options.folders, options.recursive);
    // With several folders each gets a listing of its own, under the name given.
    const bool listing_per_folder = options.recursive || folders.size() > 1;
    if (options.listing && listing_per_folder &&
        (options.listing->find('/') != std::string::npos || *options.listing == "." ||
         *options.listing == "..")) {
        std::fprintf(stderr,
                     "velmor-area: --listing %s: with several folders or -r each folder gets its "
                     "own listing, so it must be a bare file name\n",
                     printable_name(*options.listing).c_str());
        return 2;
    }
    AreaResults results(isatty(STDOUT_FILENO) == 1, options.dry_run);
    if (options.report) {
        UniqueFd fd = open_output(*options.report);
        if (!fd) {
            std::fprintf(stderr, "velmor-area: %s: %s\n", printable_name(*options.report).c_str(),
                         std::strerror(errno));
            return 2;
        }
        results.set_report(std::move(fd));
    }
    if (options.listing) {
        ListingPlan plan;
        plan.header = options.listing_header;
        for (const AreaFolder& folder : folders) {
            if (!listing_per_folder) {
                plan.folders.emplace_back(folder.path, *options.listing);
            } else if (!folder.archives.empty()) {
                plan.folders.emplace_back(folder.path, shown_path(folder.path, *options.listing));
            }
        }
        if (!listing_per_folder && plan.folders.empty()) {
            plan.folders.emplace_back("", *options.listing);
        }
        // The listing files are made at once, so that a name that cannot be written is told now.
        for (const auto& [folder, path] : plan.folders) {
            if (!open_output(path)) {
                std::fprintf(stderr, "velmor-area: %s: %s\n", printable_name(path).c_str(),
                             std::strerror(errno));
                return 2;
            }
        }
        std::FILE* spool_file = std::tmpfile();
        UniqueFd spool(spool_file != nullptr ? fcntl(fileno(spool_file), F_DUPFD_CLOEXEC, 0) : -1);
        if (spool_file != nullptr) {
            std::fclose(spool_file);
        }
        if (!spool) {
            std::perror("velmor-area: the listing's spool file");
            return 2;
        }
        results.set_listing(plan, std::move(spool));
    }
    AreaRun run(options, setup, std::move(folders), std::move(home), launcher, results);
    return run.run();
}

}  // namespace velmor
