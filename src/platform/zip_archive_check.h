#pragma once

#include "platform/archive_check.h"

namespace velmor {

// The archive check on libzip: the archive opened read-only, member names taken raw and
// compared as DOS compared names, the comment raw, members read back and compared byte for byte.
class ZipArchiveCheck : public ArchiveCheck {
  public:
    bool archive_exists(std::string_view archive) override;
    std::optional<ArchiveShortfall> shortfall(std::string_view archive,
                                              const ArchiveExpectation& expected) override;
};

}  // namespace velmor
