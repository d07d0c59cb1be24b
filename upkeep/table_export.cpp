/*
 * Turns an ExportTable into a file, with the ending of the path choosing between two writers. For
 * CSV, csv_bytes builds the whole content in memory from the texts of csv_cell, quoted by
 * csv_field, and QSaveFile puts it in place. For a workbook, write_export reserves a temporary
 * name, has _write_xlsx fill that file and renames it over the target. Both ways leave an existing
 * target untouched until the new content is complete, and failures come back as a
 * platform::Failure with a text for the user.
 */
#include "upkeep/table_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>

#include "upkeep/table_export_p.h"

namespace upkeep {

namespace {

QString csv_field(const QString& text) {
    const bool quote =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quote) return text;
    QString q = text;
    // Inner quotes are doubled before the outer pair is added, since the other order would double
    // the enclosing ones too: a"b becomes "a""b".
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The value's own type decides, not the column's kind, so a QString such as "-" in a won column
// passes through as it is. An invalid value gives an empty field that still holds its place
// between the commas.
QString csv_cell(const QVariant& v) {
    if (!v.isValid()) return {};
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return QString::number(v.toLongLong());
        case QMetaType::Double:
            // Fifteen significant digits hide binary rounding noise, and 'g' drops trailing zeros:
            // 0.1 + 0.2 is written as 0.3.
            return QString::number(v.toDouble(), 'g', 15);
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        default:
            return v.toString();
    }
}

QString folder_message(const QString& folder) {
    return QStringLiteral("파일을 저장할 수 없습니다. 폴더가 없거나 쓰기 권한이 없습니다:\n") +
           QDir::toNativeSeparators(folder);
}

}  // namespace

// In the pattern MM is the month and mm the minute, so 9:05 ends the name in _0905.xlsx. Two
// exports within one minute get the same suggestion.
QString default_export_name(const QDateTime& at) {
    return QStringLiteral("경매검색_") + at.toString(QStringLiteral("yyyyMMdd_HHmm")) +
           QStringLiteral(".xlsx");
}

QByteArray csv_bytes(const ExportTable& table) {
    QString out;
    QStringList heading;
    for (const ExportColumn& c : table.columns) heading << csv_field(c.heading);
    out += heading.join(u',') + QStringLiteral("\r\n");
    for (const std::vector<QVariant>& row : table.rows) {
        QStringList fields;
        for (const QVariant& cell : row) fields << csv_field(csv_cell(cell));
        out += fields.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

// Counts UTF-16 units, so a character outside the basic plane is two surrogates of one each and
// also comes to two. "감정가(원)" measures 3*2 + 1 + 2 + 1 = 10.
int _text_width(const QString& text) {
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFF00 && u <= 0xFF60) || (u >= 0x3000 && u <= 0x33FF);
        width += wide ? 2 : 1;
    }
    return width;
}

bool xlsx_export_available() {
#ifdef NURIGOM_HAS_XLSX
    return true;
#else
    return false;
#endif
}

platform::Status write_export(const ExportTable& table, const QString& path) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) return platform::Failure{folder_message(folder)};
    const bool xlsx = path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    if (!xlsx) {
        // QSaveFile writes beside the target and renames only a whole file.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return platform::Failure{folder_message(folder)};
        const QByteArray bytes = csv_bytes(table);
        // A full disk may show only when buffered data is flushed, so the commit is tested as well
        // as the byte count. After a short write the commit is skipped.
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            file.cancelWriting();
            return platform::Failure{
                QStringLiteral("파일을 끝까지 쓰지 못했습니다(저장 공간이나 권한을 "
                               "확인하세요):\n") +
                QDir::toNativeSeparators(path)};
        }
        return platform::ok();
    }
#ifndef NURIGOM_HAS_XLSX
    return platform::Failure{
        QStringLiteral("이 버전에서는 엑셀 파일로 내보낼 수 없습니다. CSV로 저장하세요.")};
#else
    // A name of our own in the target folder, which the workbook is written to and then
    // renamed from.
    QString temporary;
    {
        // Opening the file claims a unique name, and the target's own folder keeps the later
        // rename within one file system. The inner scope closes the file before the workbook
        // writer opens it by name.
        QTemporaryFile reserve(folder + QStringLiteral("/.") + target.completeBaseName() +
                               QStringLiteral("-XXXXXX.part"));
        // Without this the destructor would delete the file at the end of the scope and give up
        // the name.
        reserve.setAutoRemove(false);
        if (!reserve.open()) return platform::Failure{folder_message(folder)};
        temporary = reserve.fileName();
    }
    const platform::Status written = _write_xlsx(table, temporary);
    if (!written) {
        // With automatic removal off, each failing exit from here on has to delete the temporary
        // file itself.
        QFile::remove(temporary);
        return platform::Failure{QStringLiteral("엑셀 파일을 쓰지 못했습니다: ") +
                                 QDir::toNativeSeparators(path) + QStringLiteral("\n(") +
                                 written.message() + u')'};
    }
    // The reserved name was private to its owner; the export is an ordinary file.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // rename() replaces an existing target in one step (POSIX; the Windows build has no
    // workbook writer yet).
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return platform::Failure{
            QStringLiteral("파일을 저장할 수 없습니다. 같은 이름의 파일이 다른 프로그램에서 "
                           "열려 있는지 확인하세요:\n") +
            QDir::toNativeSeparators(path)};
    }
    return platform::ok();
#endif
}

}  // namespace upkeep
