// SPDX-License-Identifier: MIT
// libzip's functions for a program that loads libzip only when it first calls one: each is
// defined here with the type <zip.h> declares (its parameters taken from that declaration, so a
// wrong count does not compile) and forwards to the function of the same name in the library
// loaded by its SONAME.
#include "zip/libzip_on_demand.h"

#include <dlfcn.h>
#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

// Every libzip function a program linked with this library calls, with the number of its
// parameters. A function missing here is an undefined symbol when the program is linked.
#define VELMOR_LIBZIP_FUNCTIONS(X)                  \
    X(zip_close, 1)                                 \
    X(zip_delete, 2)                                \
    X(zip_discard, 1)                               \
    X(zip_error_code_zip, 1)                        \
    X(zip_error_fini, 1)                            \
    X(zip_error_init, 1)                            \
    X(zip_error_init_with_code, 2)                  \
    X(zip_error_set, 3)                             \
    X(zip_error_strerror, 1)                        \
    X(zip_error_to_data, 3)                         \
    X(zip_fclose, 1)                                \
    X(zip_file_add, 4)                              \
    X(zip_file_extra_field_delete, 4)               \
    X(zip_file_extra_field_get, 6)                  \
    X(zip_file_extra_field_set, 7)                  \
    X(zip_file_extra_fields_count, 3)               \
    X(zip_file_get_external_attributes, 5)          \
    X(zip_file_rename, 4)                           \
    X(zip_file_replace, 4)                          \
    X(zip_file_set_encryption, 4)                   \
    X(zip_file_set_external_attributes, 5)          \
    X(zip_file_set_mtime, 4)                        \
    X(zip_file_strerror, 1)                         \
    X(zip_fopen_index, 3)                           \
    X(zip_fread, 3)                                 \
    X(zip_get_archive_comment, 3)                   \
    X(zip_get_name, 3)                              \
    X(zip_get_num_entries, 2)                       \
    X(zip_libzip_version, 0)                        \
    X(zip_open_from_source, 3)                      \
    X(zip_register_progress_callback_with_state, 5) \
    X(zip_set_archive_comment, 3)                   \
    X(zip_set_file_compression, 4)                  \
    X(zip_source_free, 1)                           \
    X(zip_source_function_create, 3)                \
    X(zip_source_keep, 1)                           \
    X(zip_source_seek_compute_offset, 5)            \
    X(zip_stat_index, 4)                            \
    X(zip_stat_init, 1)                             \
    X(zip_strerror, 1)

namespace velmor {

namespace {

// The result and parameter types of a function type.
template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R(A...)> {
    using Result = R;
    template <std::size_t I>
    using Param = std::tuple_element_t<I, std::tuple<A...>>;
    static constexpr std::size_t kArity = sizeof...(A);
};

// The loaded library's functions.
struct Libzip {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the name is the declarator
#define VELMOR_LIBZIP_POINTER(name, arity) decltype(&::name) name = nullptr;
    VELMOR_LIBZIP_FUNCTIONS(VELMOR_LIBZIP_POINTER)
#undef VELMOR_LIBZIP_POINTER
};

struct Loaded {
    Libzip functions;
    std::string failure;  // why it could not be loaded; empty once it is
};

std::string loader_words() {
    const char* words = dlerror();
    return words != nullptr ? words : "unknown reason";
}

Loaded load() {
    Loaded loaded;
    // Kept for the rest of the process: the functions are called until its end.
    void* const library = dlopen(VELMOR_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        loaded.failure = loader_words();
        return loaded;
    }
    const auto find = [&](auto& function, const char* name) {
        if (!loaded.failure.empty()) {
            return;
        }
        void* const symbol = dlsym(library, name);
        if (symbol == nullptr) {
            loaded.failure = loader_words();
            return;
        }
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    };
#define VELMOR_LIBZIP_FIND(name, arity) find(loaded.functions.name, #name);
    VELMOR_LIBZIP_FUNCTIONS(VELMOR_LIBZIP_FIND)
#undef VELMOR_LIBZIP_FIND
    return loaded;
}

// Loaded at the first call, once a process (a function-local static, so also when threads
// call at once); a failure is kept and thrown again at each call.
const Libzip& libzip() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        throw LibzipUnavailable("cannot load libzip: " + loaded.failure);
    }
    return loaded.functions;
}

// The library this loads, named in an ELF note for the tools that list what a program opens with
// dlopen (a package's dependency scan among them): the note of owner "FDO" and type 0x407c0c0a,
// whose description is a JSON array of what may be loaded, by SONAME.
constexpr char kDlopenJson[] =
    R"([{"feature":"zip","description":"archives pkunzip does not read itself",)"
    R"("priority":"recommended","soname":[")" VELMOR_LIBZIP_SONAME R"("]}])";

constexpr std::size_t kNoteAlignment = 4;

constexpr std::size_t padded(std::size_t size) {
    return (size + kNoteAlignment - 1) / kNoteAlignment * kNoteAlignment;
}

struct DlopenNote {
    std::uint32_t name_size;
    std::uint32_t description_size;
    std::uint32_t type;
    std::array<char, padded(sizeof("FDO"))> name;
    std::array<char, padded(sizeof(kDlopenJson))> description;
};

constexpr std::array<char, padded(sizeof(kDlopenJson))> dlopen_description() {
    std::array<char, padded(sizeof(kDlopenJson))> text{};
    for (std::size_t i = 0; i < sizeof(kDlopenJson); ++i) {
        text[i] = kDlopenJson[i];
    }
    return text;
}

[[gnu::used, gnu::section(".note.dlopen")]] alignas(kNoteAlignment) const DlopenNote kDlopenNote{
    sizeof("FDO"), sizeof(kDlopenJson), 0x407c0c0a, {'F', 'D', 'O', '\0'}, dlopen_description()};

}  // namespace

}  // namespace velmor

// The definitions: parameters a0, a1, ... of the declared types, passed on unchanged.
#define VELMOR_LIBZIP_PARAM(name, i) velmor::Signature<decltype(::name)>::Param<i> a##i
#define VELMOR_LIBZIP_PARAMS_0(name)
#define VELMOR_LIBZIP_PARAMS_1(name) VELMOR_LIBZIP_PARAM(name, 0)
#define VELMOR_LIBZIP_PARAMS_2(name) VELMOR_LIBZIP_PARAMS_1(name), VELMOR_LIBZIP_PARAM(name, 1)
#define VELMOR_LIBZIP_PARAMS_3(name) VELMOR_LIBZIP_PARAMS_2(name), VELMOR_LIBZIP_PARAM(name, 2)
#define VELMOR_LIBZIP_PARAMS_4(name) VELMOR_LIBZIP_PARAMS_3(name), VELMOR_LIBZIP_PARAM(name, 3)
#define VELMOR_LIBZIP_PARAMS_5(name) VELMOR_LIBZIP_PARAMS_4(name), VELMOR_LIBZIP_PARAM(name, 4)
#define VELMOR_LIBZIP_PARAMS_6(name) VELMOR_LIBZIP_PARAMS_5(name), VELMOR_LIBZIP_PARAM(name, 5)
#define VELMOR_LIBZIP_PARAMS_7(name) VELMOR_LIBZIP_PARAMS_6(name), VELMOR_LIBZIP_PARAM(name, 6)
#define VELMOR_LIBZIP_ARGS_0
#define VELMOR_LIBZIP_ARGS_1 a0
#define VELMOR_LIBZIP_ARGS_2 VELMOR_LIBZIP_ARGS_1, a1
#define VELMOR_LIBZIP_ARGS_3 VELMOR_LIBZIP_ARGS_2, a2
#define VELMOR_LIBZIP_ARGS_4 VELMOR_LIBZIP_ARGS_3, a3
#define VELMOR_LIBZIP_ARGS_5 VELMOR_LIBZIP_ARGS_4, a4
#define VELMOR_LIBZIP_ARGS_6 VELMOR_LIBZIP_ARGS_5, a5
#define VELMOR_LIBZIP_ARGS_7 VELMOR_LIBZIP_ARGS_6, a6
#define VELMOR_LIBZIP_FORWARD(name, arity)                                \
    static_assert(velmor::Signature<decltype(::name)>::kArity == (arity), \
                  #name " has another number of parameters in <zip.h>");  \
    extern "C" velmor::Signature<decltype(::name)>::Result name(          \
        VELMOR_LIBZIP_PARAMS_##arity(name)) {                             \
        return velmor::libzip().name(VELMOR_LIBZIP_ARGS_##arity);         \
    }
VELMOR_LIBZIP_FUNCTIONS(VELMOR_LIBZIP_FORWARD)
