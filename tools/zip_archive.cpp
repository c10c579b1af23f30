#include "tools/zip_archive.h"

#include "dos/dos_name_case.h"

namespace velmor {

std::string zip_error_words(int zip_code) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_code);
    std::string words = zip_error_strerror(&error);
    zip_error_fini(&error);
    return words;
}

std::string open_failure_words(const std::string& display, const zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOENT:
            return display + ": no such archive";
        case ZIP_ER_NOZIP:
            return display + ": not a ZIP archive (no end record; a cut-off file?)";
        case ZIP_ER_INCONS:
            return display + ": the archive is damaged (its directory does not fit the file)";
        case ZIP_ER_MULTIDISK:
            return display + ": a multi-disk archive, which is not supported";
        default:
            return display + ": " + zip_error_strerror(const_cast<zip_error_t*>(error));
    }
}

std::string raw_member_name(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    return name == nullptr ? std::string() : std::string(name);
}

std::vector<zip_uint64_t> find_members(zip_t* archive, std::string_view name) {
    std::vector<zip_uint64_t> found;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* member = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (member != nullptr && dos_same_name(member, name)) {
            found.push_back(static_cast<zip_uint64_t>(i));
        }
    }
    return found;
}

std::string raw_archive_comment(zip_t* archive) {
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
    return comment == nullptr ? std::string()
                              : std::string(comment, static_cast<std::size_t>(length));
}

}  // namespace velmor
