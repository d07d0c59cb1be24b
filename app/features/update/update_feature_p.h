// The window thread's part of the update, for the feature and its tests.
#pragma once

#include <QString>
#include <functional>

#include "update/update.h"

class QDialog;
class QWidget;

namespace app {

// Starts the check on a background thread; a newer version reaches the window thread
// as the question. root: the main window (parent of every box; results for a closed
// window are dropped).
void _check_for_update(QWidget* root, std::function<void()> end_process);
// Downloads and installs the offer (window thread): the development-run notice, or the
// progress window and the download on a background thread.
void _apply_auto_update(QWidget* root, const update::Offer& offer,
                        std::function<void()> end_process);
// The outcome of the download (window thread).
void _on_download_done(QWidget* root, const update::UpdatePaths& paths, const update::Offer& offer,
                       bool ok, const QString& err, const std::function<void()>& end_process);

// The progress window "업데이트" (360 × 120, not resizable, taking all input), drawn at
// once; it deletes itself when closed.
QDialog* open_update_progress_window(QWidget* root, const QString& version);

// The texts of the boxes.
QString download_failed_text(const QString& err);
QString incomplete_text();
QString ready_text(const QString& version);

}  // namespace app
