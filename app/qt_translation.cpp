/*
 * Installs Korean texts for Qt's own widgets once per process: a translation file from the first
 * folder that has one, then a small translator written in code that overrides the details button.
 * The outcome goes to the debug log and the loaded path is kept for later calls.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/debug_log.h"

namespace app {
namespace {

// The message box's details button, in our words, over Qt's translation.
class DetailsButtonTexts final : public QTranslator {
public:
    // The base class counts as empty while no translation file is loaded; the texts here come from
    // code.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QMessageBox") != 0 || source == nullptr) return {};
        if (qstrcmp(source, "Show Details...") == 0) return QStringLiteral("자세히");
        if (qstrcmp(source, "Hide Details...") == 0) return QStringLiteral("자세히 닫기");
        // A null string means "not mine", and Qt goes on to the translator installed before this
        // one.
        return {};
    }
};

}  // namespace

QString install_korean_qt_texts() {
    // Static because the application keeps only pointers to installed translators and does not own
    // them.
    static QTranslator qt_texts;
    static DetailsButtonTexts ours;
    static QString loaded;
    static bool installed = false;
    if (installed) return loaded;
    // Set before the search, so a search that found nothing is not repeated either.
    installed = true;
    const QStringList folders{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (qt_texts.load(QStringLiteral("qtbase_ko"), folder)) {
            loaded = qt_texts.filePath();
            QCoreApplication::installTranslator(&qt_texts);
            break;
        }
    }
    if (loaded.isEmpty())
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("no Korean Qt translation (qtbase_ko.qm) in %1; Qt's own texts stay "
                           "English")
                .arg(folders.join(QStringLiteral(", "))));
    else
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("Korean Qt translation: %1").arg(loaded));
    // Installed last, asked first.
    QCoreApplication::installTranslator(&ours);
    return loaded;
}

}  // namespace app
