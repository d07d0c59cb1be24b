// The window thread's part of the update, for the feature and its tests.
#pragma once

#include <QString>
#include <cstdint>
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

// The progress window "업데이트" (360 × 140, not resizable, taking all input): the
// version's line, a bar of the bytes received (running without end until the total is
// known) and the counts under it; drawn at once; it deletes itself when closed.
QDialog* open_update_progress_window(QWidget* root, const QString& version);
// The bytes received of the total on the progress window's bar and under it; a total of
// 0 sets the bar running without end.
void show_download_progress(QDialog* window, std::uint64_t received, std::uint64_t total);
// The counts under the bar: "{received} / {total} MB" with one decimal (MB of 1,048,576
// bytes), "{received} MB" when the total is unknown.
QString download_progress_text(std::uint64_t received, std::uint64_t total);
// Downloads the offer on a background thread (update::do_download), its progress on the
// window (when it is still open) and its outcome to done, both on the window thread;
// the outcome is delivered even when the window has gone meanwhile.
void _download_in_background(QDialog* progress_window, const update::UpdatePaths& paths,
                             const update::Offer& offer,
                             std::function<void(const update::DownloadOutcome&)> done);

// The texts of the boxes.
QString download_failed_text(const QString& err);
QString incomplete_text();
QString ready_text(const QString& version);

}  // namespace app
