#include "features/export/zip_stream.h"

#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace kavri::exports {

ZipStream::ZipStream(WriteText write) : m_write(std::move(write)), m_archive(archive_write_new()) {
  if (m_archive == nullptr) {
    throw std::runtime_error("Could not start a zip archive.");
  }
  check(archive_write_set_format_zip(m_archive), "choosing the zip format");
  // Blocks are for tapes; a zip ends where its directory ends.
  check(archive_write_set_bytes_in_last_block(m_archive, 1), "setting the last block");
  check(archive_write_open(m_archive, this, nullptr, &ZipStream::write_callback, nullptr),
        "opening the archive");
}

ZipStream::~ZipStream() {
  if (!m_finished) {
    // An abandoned archive is not closed: closing would write a directory
    // and pass a cut-short archive off as complete.
    archive_write_fail(m_archive);
  }
  archive_write_free(m_archive);
}

std::ptrdiff_t ZipStream::write_callback(struct archive*, void* self, const void* bytes, std::size_t length) {
  auto& stream = *static_cast<ZipStream*>(self);
  if (!stream.m_write(std::string_view(static_cast<const char*>(bytes), length))) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(length);
}

void ZipStream::check(int result, const char* doing) {
  if (result < ARCHIVE_WARN) {
    const char* reason = archive_error_string(m_archive);
    throw std::runtime_error(std::string("Zip archive failed while ") + doing + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
}

void ZipStream::add(const std::string& name, std::string_view content,
                    std::chrono::system_clock::time_point modified) {
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname_utf8(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
  archive_entry_set_mtime(entry, std::chrono::system_clock::to_time_t(modified), 0);
  const int header = archive_write_header(m_archive, entry);
  archive_entry_free(entry);
  check(header, "writing an entry's header");
  if (!content.empty() && archive_write_data(m_archive, content.data(), content.size()) !=
                              static_cast<la_ssize_t>(content.size())) {
    check(ARCHIVE_FATAL, "writing an entry");
  }
  check(archive_write_finish_entry(m_archive), "finishing an entry");
}

void ZipStream::finish() {
  check(archive_write_close(m_archive), "writing the directory");
  m_finished = true;
}

} // namespace kavri::exports
