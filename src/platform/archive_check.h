#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// What an archiver run was to leave in an archive.
struct ArchiveExpectation {
    std::string member;                  // the one member of this name, in any case (a-z) ...
    std::string member_bytes;            // ... holding exactly these bytes
    std::optional<std::string> comment;  // the archive comment, byte for byte, when one was asked
    std::optional<std::string> list;     // the DOS name of an @LIST whose every file is a member
    std::string list_folder;             // where the list's relative names are found from
};

// What an archive lacks of an ArchiveExpectation: the first shortfall found.
struct ArchiveShortfall {
    enum class Kind {
        Gone,            // no archive of that name
        Unreadable,      // not a ZIP archive that can be read; `detail`: why
        MemberMissing,   // no member of that name holds the bytes
        MemberRepeated,  // more than one member of that name; `detail`: how many
        CommentMissing,  // the archive comment is another
        ListUnreadable,  // the @LIST cannot be read; `detail`: why
        ListedMissing,   // a file of the @LIST is not a member as it is; `detail`: its name
    };
    Kind kind;
    std::string detail;
    bool operator==(const ArchiveShortfall&) const = default;
};

// A look into an archive after the archiver ran: read-only, whatever the archiver's exit status
// said. Names are DOS names, resolved as the companion commands resolve them.
class ArchiveCheck {
  public:
    virtual ~ArchiveCheck() = default;
    // Whether the archive is there: a file, or a link to one.
    virtual bool archive_exists(std::string_view archive) = 0;
    // What the archive lacks of `expected`; nothing when it holds all of it.
    virtual std::optional<ArchiveShortfall> shortfall(std::string_view archive,
                                                      const ArchiveExpectation& expected) = 0;
};

}  // namespace velmor
