#include "linux/gtk_export_saver.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

namespace kavri {

namespace {

constexpr const char* instance_token_header = "X-Kavri-Instance-Token";
constexpr gsize longest_error_body = 64 * 1024;

// One save from the dialog to the last byte; owns every object it holds.
struct SaveJob {
  ExportSaveRequest request;
  ExportSaveDone done;
  SoupSession* session{nullptr};
  GFile* destination{nullptr};
  GFile* partial{nullptr};
  SoupMessage* message{nullptr};
  GInputStream* body{nullptr};
  std::string error_body;

  ~SaveJob() {
    g_clear_object(&body);
    g_clear_object(&message);
    g_clear_object(&partial);
    g_clear_object(&destination);
    g_clear_object(&session);
  }
};

std::string path_of(GFile* file) {
  char* path = g_file_get_path(file);
  std::string text = path ? path : "";
  g_free(path);
  return text;
}

void finish(SaveJob* job, Result<Json> result) {
  std::unique_ptr<SaveJob> owned(job);
  auto done = std::move(owned->done);
  owned.reset();
  done(std::move(result));
}

void fail(SaveJob* job, const std::string& message, GError* error = nullptr) {
  std::string text = message;
  if (error) {
    text += ": " + std::string(error->message);
    g_error_free(error);
  }
  // Nothing of a failed save stays behind; the chosen name is untouched.
  if (job->partial)
    g_file_delete(job->partial, nullptr, nullptr);
  finish(job, Failure{text});
}

// The backend says what went wrong in {"detail": ...}; anything else is
// named by its status.
std::string backend_refusal(const SaveJob& job) {
  const auto parsed = Json::parse(job.error_body, nullptr, false);
  if (parsed.is_object() && parsed.contains("detail") && parsed["detail"].is_string())
    return parsed["detail"].get<std::string>();
  const auto status = soup_message_get_status(job.message);
  const char* reason = soup_message_get_reason_phrase(job.message);
  return "The backend refused the export (" + std::to_string(status) +
         (reason ? " " + std::string(reason) : "") + ").";
}

void on_error_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  const gsize size = bytes ? g_bytes_get_size(bytes) : 0;
  if (size > 0 && job->error_body.size() < longest_error_body) {
    job->error_body.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
    g_bytes_unref(bytes);
    g_input_stream_read_bytes_async(job->body, longest_error_body, G_PRIORITY_DEFAULT, nullptr,
                                    on_error_body_read, job);
    return;
  }
  if (bytes)
    g_bytes_unref(bytes);
  finish(job, Failure{backend_refusal(*job)});
}

void on_spliced(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  GError* error = nullptr;
  const gssize written = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
  g_object_unref(source);
  if (written < 0) {
    fail(job, "The export was cut off before its end", error);
    return;
  }
  // Same folder, so this is a rename: the file appears whole or not at all.
  if (!g_file_move(job->partial, job->destination, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr,
                   &error)) {
    fail(job, "Could not put the export at " + path_of(job->destination), error);
    return;
  }
  Json saved = Json::object();
  saved["saved_to"] = path_of(job->destination);
  finish(job, saved);
}

void on_partial_opened(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  GError* error = nullptr;
  GFileOutputStream* output = g_file_replace_finish(G_FILE(source), result, &error);
  if (!output) {
    fail(job, "Could not write in " + path_of(job->destination), error);
    return;
  }
  g_output_stream_splice_async(G_OUTPUT_STREAM(output), job->body,
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_spliced, job);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  GError* error = nullptr;
  job->body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!job->body) {
    fail(job, "The backend did not answer", error);
    return;
  }
  const auto status = soup_message_get_status(job->message);
  if (status < 200 || status >= 300) {
    g_input_stream_read_bytes_async(job->body, longest_error_body, G_PRIORITY_DEFAULT, nullptr,
                                    on_error_body_read, job);
    return;
  }
  // Written beside the chosen file under a hidden name, then renamed.
  GFile* folder = g_file_get_parent(job->destination);
  char* base = g_file_get_basename(job->destination);
  const std::string partial_name = std::string(".") + base + ".partial";
  g_free(base);
  job->partial = g_file_get_child(folder, partial_name.c_str());
  g_object_unref(folder);
  g_file_replace_async(
      job->partial, nullptr, FALSE,
      static_cast<GFileCreateFlags>(G_FILE_CREATE_PRIVATE | G_FILE_CREATE_REPLACE_DESTINATION),
      G_PRIORITY_DEFAULT, nullptr, on_partial_opened, job);
}

void request_export(SaveJob* job) {
  job->message = soup_message_new("GET", job->request.address.c_str());
  if (!job->message) {
    fail(job, "The export's address is not valid.");
    return;
  }
  soup_message_headers_append(soup_message_get_request_headers(job->message), instance_token_header,
                              job->request.token.c_str());
  soup_session_send_async(job->session, job->message, G_PRIORITY_DEFAULT, nullptr, on_answer, job);
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  if (response == GTK_RESPONSE_ACCEPT)
    job->destination = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  if (!job->destination) {
    Json cancelled = Json::object();
    cancelled["cancelled"] = true;
    finish(job, cancelled);
    return;
  }
  request_export(job);
}

} // namespace

GtkExportSaver::GtkExportSaver(std::function<GtkWindow*()> parent_window,
                               std::optional<std::filesystem::path> automatic_folder)
    : m_parent_window(std::move(parent_window)),
      m_automatic_folder(std::move(automatic_folder)),
      // Exports of a large profile take a while to write; no timeout cuts them.
      m_session(soup_session_new_with_options("timeout", 0, "idle-timeout", 0, nullptr)) {}

GtkExportSaver::~GtkExportSaver() { g_clear_object(&m_session); }

void GtkExportSaver::save(ExportSaveRequest request, ExportSaveDone done) {
  auto* job = new SaveJob;
  job->request = std::move(request);
  job->done = std::move(done);
  job->session = SOUP_SESSION(g_object_ref(m_session));
  if (m_automatic_folder) {
    job->destination = g_file_new_for_path((*m_automatic_folder / job->request.suggested_name).c_str());
    request_export(job);
    return;
  }
  auto* dialog = gtk_file_chooser_native_new("Save export", m_parent_window ? m_parent_window() : nullptr,
                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The dialog would otherwise open wherever the shell was started from.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const bool has_documents = documents && g_file_test(documents, G_FILE_TEST_IS_DIR);
  gtk_file_chooser_set_current_folder(chooser, has_documents ? documents : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, job->request.suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace kavri
