#pragma once

#include "platform/export_saver.h"

#include <filesystem>
#include <functional>
#include <optional>

typedef struct _GtkWindow GtkWindow;
typedef struct _SoupSession SoupSession;

namespace kavri {

// The system's save dialog, then libsoup streaming the backend's answer into
// the chosen file through GIO's replace, which only puts the file in place
// once the whole answer is written.
class GtkExportSaver : public ExportSaver {
public:
  // parent_window: the window the dialog belongs to, looked up at each save.
  // automatic_folder: under automation, files go there under their proposed
  // name without a dialog, which a driver could not answer.
  GtkExportSaver(std::function<GtkWindow*()> parent_window,
                 std::optional<std::filesystem::path> automatic_folder);
  ~GtkExportSaver() override;

  void save(ExportSaveRequest request, ExportSaveDone done) override;

private:
  std::function<GtkWindow*()> m_parent_window;
  std::optional<std::filesystem::path> m_automatic_folder;
  SoupSession* m_session{nullptr};
};

// Set with KAVRI_WEBDRIVER_AUTOMATION=1 only: where saved exports go.
inline constexpr const char* automation_save_folder_variable = "KAVRI_AUTOMATION_SAVE_FOLDER";

} // namespace kavri
