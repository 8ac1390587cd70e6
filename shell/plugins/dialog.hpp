// The save dialog's backend: the product uses the GTK file chooser; a harness (the page
// driver) may put another in its place after the application is built.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/plugins/save_request.hpp"

namespace brevino::shell::plugins {

// Called once with the chosen path, or with none when the user cancelled.
using SaveAnswer = std::function<void(std::optional<std::string>)>;
// Runs on the main thread; `parent` may be null.
using SaveDialogBackend = std::function<void(const SaveDialogRequest&, GtkWindow* parent, SaveAnswer)>;

// Opens a GtkFileChooserDialog (save action, overwrite confirmation) without blocking.
void gtk_save_dialog(const SaveDialogRequest& request, GtkWindow* parent, SaveAnswer answer);

// In managed state, registered by the dialog plugin's setup with the GTK backend.
class SaveDialogSlot {
 public:
  explicit SaveDialogSlot(SaveDialogBackend backend) : backend_(std::move(backend)) {}
  SaveDialogSlot(SaveDialogSlot&& other) noexcept : backend_(std::move(other.backend_)) {}
  void replace(SaveDialogBackend backend) {
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
  }
  SaveDialogBackend get() const {
    std::lock_guard lock(mutex_);
    return backend_;
  }

 private:
  mutable std::mutex mutex_;
  SaveDialogBackend backend_;
};

}  // namespace brevino::shell::plugins
