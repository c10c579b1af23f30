// SPDX-License-Identifier: MIT
#include "area/area_results.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "area/area_scan.h"
#include "area/board_listing.h"
#include "area/json_text.h"

namespace velmor {

using Kind = ArchiveResult::Kind;

// The report: a JSON object per archive, a line each, written out as each archive ends.
class Report {
  public:
    explicit Report(UniqueFd fd) : fd_(std::move(fd)) {}

    void add(const std::string& folder, const std::string& name, const ArchiveResult& result,
             bool dry_run) {
        const auto size = [](const std::optional<std::uint64_t>& bytes) {
            return bytes ? std::to_string(*bytes) : std::string("null");
        };
        const std::string words = result_words(result.kind, dry_run);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
        // The name and the path as text to read, and as their bytes to open the file by: a name
        // that is no UTF-8 is shown by its code page 437 characters, which are other bytes.
        const std::string path = shown_path(folder, name);
        const std::string line =
            "{\"name\":" + json_string(name) + ",\"name_bytes\":" + json_hex(name) +
            ",\"path\":" + json_string(path) + ",\"path_bytes\":" + json_hex(path) +
            ",\"result\":" + json_string(words) +
            ",\"reason\":" + (result.kind == Kind::Failed ? json_string(result.reason) : "null") +
            ",\"size_before\":" + size(result.size_before) +
            ",\"size_after\":" + size(result.size_after) + ",\"seconds\":" + seconds + "}\n";
        if (!write_all(fd_.get(), line) && error_ == 0) {
            error_ = errno;
        }
    }
    int error() const { return error_; }

  private:
    UniqueFd fd_;
    int error_ = 0;
};

// The listings: entries kept in a spool file as they come, and each listing written in name
// order at the end, so that only each archive's name and place in the spool stay in memory.
class Listing {
  public:
    Listing(const ListingPlan& plan, UniqueFd spool)
        : header_(plan.header), spool_(std::move(spool)) {
        for (const auto& [folder, path] : plan.folders) {
            paths_.push_back(path);
        }
        std::sort(paths_.begin(), paths_.end());
        paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
        for (const auto& [folder, path] : plan.folders) {
            listing_of_.emplace(
                folder, static_cast<std::size_t>(
                            std::lower_bound(paths_.begin(), paths_.end(), path) - paths_.begin()));
        }
    }

    void add(const std::string& folder, const std::string& name, const std::string& entry) {
        const auto listing = listing_of_.find(folder);
        if (entry.empty() || listing == listing_of_.end()) {
            return;
        }
        if (!pwrite_all(spool_.get(), entry.data(), entry.size(), end_) && error_ == 0) {
            error_ = errno;
        }
        entries_.push_back(Entry{listing->second, name, end_, entry.size()});
        end_ += entry.size();
    }

    // Writes every listing file; the ones that could not be written, with why.
    std::vector<std::pair<std::string, int>> write_out() {
        // By listing, then by the name as it is on disk, byte for byte: the same area gives the
        // same bytes however its runs ended.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.listing, a.name) < std::tie(b.listing, b.name);
        });
        std::vector<std::pair<std::string, int>> failures;
        auto first = entries_.cbegin();
        for (std::size_t listing = 0; listing < paths_.size(); ++listing) {
            const auto last = std::find_if(first, entries_.cend(),
                                           [&](const Entry& e) { return e.listing != listing; });
            if (!write_listing(paths_[listing], first, last)) {
                failures.emplace_back(paths_[listing], errno);
            }
            first = last;
        }
        return failures;
    }

  private:
    struct Entry {
        std::size_t listing;  // in paths_
        std::string name;
        std::uint64_t offset;
        std::size_t size;
    };

    bool write_listing(const std::string& path, std::vector<Entry>::const_iterator first,
                       std::vector<Entry>::const_iterator last) {
        if (error_ != 0) {
            errno = error_;
            return false;
        }
        const UniqueFd out(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!out || (header_ && !write_all(out.get(), listing_header_text()))) {
            return false;
        }
        std::string bytes;
        for (auto e = first; e != last; ++e) {
            bytes.resize(e->size);
            if (pread_full(spool_.get(), bytes.data(), e->size, e->offset) !=
                    static_cast<ssize_t>(e->size) ||
                !write_all(out.get(), bytes)) {
                return false;
            }
        }
        return true;
    }

    bool header_;
    std::vector<std::string> paths_;  // of the listing files, in byte order
    std::unordered_map<std::string, std::size_t> listing_of_;  // a folder's, in paths_
    UniqueFd spool_;
    std::vector<Entry> entries_;
    std::uint64_t end_ = 0;
    int error_ = 0;
};

AreaResults::AreaResults(bool terminal, bool dry_run)
    : dry_run_(dry_run), progress_(terminal, dry_run) {}

AreaResults::~AreaResults() = default;

void AreaResults::set_report(UniqueFd fd) {
    report_ = std::make_unique<Report>(std::move(fd));
}

void AreaResults::set_listing(const ListingPlan& plan, UniqueFd spool) {
    listing_ = std::make_unique<Listing>(plan, std::move(spool));
}

void AreaResults::expect(std::size_t total) {
    counts_.total += total;
}

void AreaResults::settle(const std::string& folder, const std::string& name,
                         const ArchiveResult& result) {
    settle_shown(shown_path(folder, name), result);
    if (report_) {
        report_->add(folder, name, result, dry_run_);
    }
    if (listing_) {
        listing_->add(folder, name, result.listing);
    }
}

void AreaResults::settle_shown(const std::string& shown, const ArchiveResult& result) {
    counts_.count(shown, result);
    progress_.archive_done(shown, result, counts_);
}

void AreaResults::settle_extra(const std::string& shown, const ArchiveResult& result) {
    ++counts_.total;
    settle_shown(shown, result);
}

void AreaResults::redraw() {
    progress_.redraw(counts_);
}

void AreaResults::stopping(int signal) {
    progress_.stopping(signal, counts_);
}

void AreaResults::finish(const AreaOptions& options) {
    if (listing_) {
        for (const auto& [path, error] : listing_->write_out()) {
            ArchiveResult result;
            result.reason =
                std::string("the listing could not be written: ") + std::strerror(error);
            settle_extra(path, result);
        }
    }
    if (report_ && report_->error() != 0) {
        ArchiveResult result;
        result.reason =
            std::string("the report could not be written: ") + std::strerror(report_->error());
        settle_extra(*options.report, result);
    }
}

void AreaResults::summary(int stopped_by) {
    progress_.summary(counts_, stopped_by);
}

}  // namespace velmor
