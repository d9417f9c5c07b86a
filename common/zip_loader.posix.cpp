// libzip opened on first use. Its functions are defined here under their own names and hand each
// call to the library once it is open, so the code that reads and writes archives is written
// against libzip as usual, while a program that touches no archive (the script runner, most tests)
// never loads libzip and the compressors and cryptography it brings along.
//
// Without libzip, opening or creating anything fails with libzip's own "internal error" code and
// the error texts say the library is missing; nothing else can be reached without an archive.
#include "platform/lazy_library.h"

#include <zip.h>

namespace {

qev::platform::LazyLibrary& Library() {
  static qev::platform::LazyLibrary library({"libzip.so.4", "libzip.so"});
  return library;
}

template <typename F> F Real(const char* name) {
  return reinterpret_cast<F>(Library().Symbol(name));
}

constexpr const char* Missing = "libzip is not available";

void SetError(zip_error_t* error, int code) {
  if (error != nullptr) {
    error->zip_err = code;
    error->sys_err = 0;
    error->str = nullptr;
  }
}

void SetMissing(zip_error_t* error) {
  SetError(error, ZIP_ER_INTERNAL);
}

} // namespace

// Each body: the library's function when it is there, else `fallback`.
#define QEV_ZIP_FORWARD(name, fallback, ...)                                                       \
  static const auto real = Real<decltype(&name)>(#name);                                           \
  if (real == nullptr) {                                                                           \
    fallback;                                                                                      \
  }                                                                                                \
  return real(__VA_ARGS__)

extern "C" {

zip_t* zip_open(const char* path, int flags, int* error) {
  QEV_ZIP_FORWARD(zip_open, if (error != nullptr)* error = ZIP_ER_INTERNAL;
                  return nullptr, path, flags, error);
}
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  QEV_ZIP_FORWARD(zip_open_from_source, SetMissing(error); return nullptr, source, flags, error);
}
zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int freeData,
                                       zip_error_t* error) {
  QEV_ZIP_FORWARD(zip_source_buffer_create, SetMissing(error);
                  return nullptr, data, length, freeData, error);
}
void zip_error_init(zip_error_t* error) {
  QEV_ZIP_FORWARD(zip_error_init, SetError(error, 0); return, error);
}
void zip_error_init_with_code(zip_error_t* error, int code) {
  QEV_ZIP_FORWARD(zip_error_init_with_code, SetError(error, code); return, error, code);
}
void zip_error_fini(zip_error_t* error) {
  QEV_ZIP_FORWARD(zip_error_fini, return, error);
}
const char* zip_error_strerror(zip_error_t* error) {
  QEV_ZIP_FORWARD(zip_error_strerror, return Missing, error);
}
const char* zip_strerror(zip_t* archive) {
  QEV_ZIP_FORWARD(zip_strerror, return Missing, archive);
}
const char* zip_file_strerror(zip_file_t* file) {
  QEV_ZIP_FORWARD(zip_file_strerror, return Missing, file);
}

// The rest take what only the functions above make, so they run only once the library is open.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source,
                         zip_flags_t flags) {
  QEV_ZIP_FORWARD(zip_file_add, return -1, archive, name, source, flags);
}
int zip_close(zip_t* archive) {
  QEV_ZIP_FORWARD(zip_close, return -1, archive);
}
void zip_discard(zip_t* archive) {
  QEV_ZIP_FORWARD(zip_discard, return, archive);
}
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t length,
                                int freeData) {
  QEV_ZIP_FORWARD(zip_source_buffer, return nullptr, archive, data, length, freeData);
}
zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start,
                              zip_int64_t length) {
  QEV_ZIP_FORWARD(zip_source_file, return nullptr, archive, path, start, length);
}
void zip_source_free(zip_source_t* source) {
  QEV_ZIP_FORWARD(zip_source_free, return, source);
}
void zip_source_keep(zip_source_t* source) {
  QEV_ZIP_FORWARD(zip_source_keep, return, source);
}
int zip_source_open(zip_source_t* source) {
  QEV_ZIP_FORWARD(zip_source_open, return -1, source);
}
zip_int64_t zip_source_read(zip_source_t* source, void* data, zip_uint64_t length) {
  QEV_ZIP_FORWARD(zip_source_read, return -1, source, data, length);
}
int zip_source_close(zip_source_t* source) {
  QEV_ZIP_FORWARD(zip_source_close, return -1, source);
}
int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method,
                             zip_uint32_t level) {
  QEV_ZIP_FORWARD(zip_set_file_compression, return -1, archive, index, method, level);
}
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  QEV_ZIP_FORWARD(zip_get_num_entries, return -1, archive, flags);
}
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  QEV_ZIP_FORWARD(zip_get_name, return nullptr, archive, index, flags);
}
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  QEV_ZIP_FORWARD(zip_fopen_index, return nullptr, archive, index, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* data, zip_uint64_t length) {
  QEV_ZIP_FORWARD(zip_fread, return -1, file, data, length);
}
int zip_fclose(zip_file_t* file) {
  QEV_ZIP_FORWARD(zip_fclose, return -1, file);
}
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  QEV_ZIP_FORWARD(zip_stat_index, return -1, archive, index, flags, stat);
}
int zip_set_archive_comment(zip_t* archive, const char* comment, zip_uint16_t length) {
  QEV_ZIP_FORWARD(zip_set_archive_comment, return -1, archive, comment, length);
}
const char* zip_get_archive_comment(zip_t* archive, int* length, zip_flags_t flags) {
  QEV_ZIP_FORWARD(zip_get_archive_comment, return nullptr, archive, length, flags);
}
int zip_delete(zip_t* archive, zip_uint64_t index) {
  QEV_ZIP_FORWARD(zip_delete, return -1, archive, index);
}

} // extern "C"
