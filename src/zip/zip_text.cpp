// SPDX-License-Identifier: MIT
#include "zip/zip_text.h"

namespace velmor {

std::string zip_error_words(int zip_code) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_code);
    std::string words = zip_error_strerror(&error);
    zip_error_fini(&error);
    return words;
}

std::string raw_archive_comment(zip_t* archive) {
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
    return comment == nullptr ? std::string()
                              : std::string(comment, static_cast<std::size_t>(length));
}

}  // namespace velmor
