/*
 * Builds the notice row's summary label and two ways into the watch window, a button and a menu
 * entry that share one handler. The watch window gets a call back to this feature, through which
 * it has the summary line read again from the file.
 */
#include "app/features/watch/watch_feature.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/theme.h"
#include "app/widgets.h"
#include "notify/new_items.h"

namespace app {

void WatchFeature::install(FeatureContext& context) {
    window_ = context.parent_window();
    options_ = &context.options();
    auto* summary = new ClickableLabel(window_);  // asks for one line, wraps at 760
    summary->setObjectName(QStringLiteral("watch_summary_lbl"));
    summary->setTextFormat(Qt::PlainText);
    set_text_colour(summary, ACCENT);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    summary->setWordWrap(true);
    summary->setMaximumWidth(760);
    summary_ = summary;
    context.add_widget(Place::NoticeRow, summary);
    QObject::connect(context.add_button(Place::NoticeRow, QStringLiteral("설정 변경"),
                                        QStringLiteral("watch_settings_button"), "Watch.TButton"),
                     &QPushButton::clicked, window_, [this] { show_watch_settings(); });
    QObject::connect(context.add_menu_action(QStringLiteral("기간 한정 알림 설정")),
                     &QAction::triggered, window_, [this] { show_watch_settings(); });
    refresh_watch_summary();
}

void WatchFeature::refresh_watch_summary() {
    if (summary_) summary_->setText(notify::watch_summary_line(notify::load_watches()));
}

// The dialog deletes itself on closing, which turns dialog_ null, so the next call builds a new
// one. The dialog keeps a reference to the options, so the context's options must outlive it.
void WatchFeature::show_watch_settings() {
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new WatchSettingsDialog(window_, *options_, [this] { refresh_watch_summary(); });
    dialog_->show();
}

}  // namespace app
