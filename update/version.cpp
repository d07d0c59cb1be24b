// Version numbers and the change text of the question.
#include <QStringList>
#include <limits>

#include "update/update_p.h"

namespace update {

// Every character that is not an ASCII digit only ends a run, so "v1.10-b2" gives {1, 10, 2};
// letters and separators carry no weight of their own.
std::vector<std::uint64_t> _ver(const QString& text) {
    std::vector<std::uint64_t> parts;
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    bool in_run = false;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit) {
            const auto d = static_cast<std::uint64_t>(c.unicode() - u'0');
            // The test comes before the multiplication because unsigned overflow would wrap
            // silently to a small number. Once the value is at the top, further digits keep it
            // there.
            value = value > (top - d) / 10 ? top : value * 10 + d;
            in_run = true;
        } else if (in_run) {
            parts.push_back(value);
            value = 0;
            in_run = false;
        }
    }
    // A run that reaches the end of the text meets no closing character, so the last number is
    // pushed here.
    if (in_run) parts.push_back(value);
    return parts;
}

bool is_newer(const QString& a, const QString& b) {
    // Vectors compare element by element: "1.10" is newer than "1.9", "1.2.0" is newer than "1.2",
    // and equal sequences are not newer. A text without digits is never newer than anything.
    return _ver(b) < _ver(a);
}

QString _change_lines(const Json& info, const QString& current, int limit) {
    QStringList lines;
    if (info.is_object()) {
        const auto changes = info.find("changes");
        if (changes != info.end() && changes->is_array()) {
            for (const auto& entry : *changes) {
                if (!entry.is_object()) continue;
                const auto v = entry.find("v");
                if (v == entry.end() || !v->is_string()) continue;
                const QString version = QString::fromStdString(v->get<std::string>());
                if (!is_newer(version, current)) continue;
                const auto t = entry.find("t");
                const QString summary = t != entry.end() && t->is_string()
                                            ? QString::fromStdString(t->get<std::string>())
                                            : QString();
                // The two-argument arg fills both markers in one pass, so a "%1" inside the
                // summary stays as written.
                lines << QStringLiteral("• v%1: %2").arg(version, summary);
            }
        }
    }
    // The notice also stands in when there are entries but none is newer than current.
    if (lines.isEmpty()) {
        if (info.is_object()) {
            const auto notice = info.find("notice");
            if (notice != info.end() && notice->is_string())
                return QString::fromStdString(notice->get<std::string>());
        }
        return {};
    }
    // A negative limit counts as 0. With 8 lines and a limit of 6, six are shown and the last line
    // counts the other 2.
    const int shown = std::max(0, std::min(limit, static_cast<int>(lines.size())));
    QString text = QStringLiteral("[바뀐 내용]\n") + lines.mid(0, shown).join(QLatin1Char('\n'));
    if (lines.size() > shown) text += QStringLiteral("\n  …외 %1건").arg(lines.size() - shown);
    return text;
}

QString question_text(const QString& latest, const QString& current, const QString& change_text) {
    const QStringList lines{
        QStringLiteral("새 버전(%1)이 있습니다. (현재 버전: %2)").arg(latest, current),
        QString(),
        change_text,
        QString(),
        QStringLiteral("지금 자동으로 업데이트하시겠습니까?"),
        QStringLiteral("(검색조건 등 기존에 등록해두신 설정은 그대로 유지됩니다)")};
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString system_package_text(const QString& latest, const QString& current,
                            const QString& change_text) {
    const QStringList lines{
        QStringLiteral("새 버전(%1)이 있습니다. (현재 버전: %2)").arg(latest, current),
        QString(),
        change_text,
        QString(),
        QStringLiteral("이 프로그램은 시스템의 패키지 관리자로 설치되었습니다."),
        QStringLiteral("패키지 관리자에서 업데이트해주세요.")};
    return lines.join(QLatin1Char('\n')).trimmed();
}

}  // namespace update
