// SPDX-License-Identifier: MIT
#pragma once

#include "platform/archive_check.h"

namespace velmor {

// The archive check on libzip: the archive opened read-only, member names taken raw and
// compared as DOS compared names, the comment raw, members read back and compared byte for byte,
// and the members to be kept compared by what the archive's directory says of them.
class ZipArchiveCheck : public ArchiveCheck {
  public:
    bool archive_exists(std::string_view archive) override;
    std::variant<ArchiveLook, ArchiveShortfall> look(std::string_view archive,
                                                     std::string_view bare_name) override;
    std::optional<std::string> member_fault(std::string_view archive, std::size_t index) override;
    std::optional<ArchiveShortfall> shortfall(std::string_view archive,
                                              const ArchiveExpectation& expected) override;
};

}  // namespace velmor
