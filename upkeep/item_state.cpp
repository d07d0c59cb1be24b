/*
 * Keeps the watched items' last known states in a JSON file, compares a fresh reading with them,
 * and turns the differences into message lines and watchlist cells. Loading gives a map keyed by
 * case number and address; compare_state takes one old state and the item found and returns the
 * lines with the state to keep; saving writes the whole map back. Each line carries its own
 * follow-up state, so a caller that gets only some lines out can keep a state that matches them.
 * The comparison reads neither file nor clock: the day and the reading time come from the caller.
 */
#include "upkeep/item_state.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <set>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/typed_input.h"

namespace upkeep {

namespace {

QString text_of(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
}

// Only whole numbers count. The null that amount_json writes for an absent amount reads back as
// none here, and so does a fraction or a text.
std::optional<long long> amount_of(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

Json amount_json(const std::optional<long long>& amount) {
    return amount ? Json(*amount) : Json(nullptr);
}

// The order matters: the const operator[] may only be used on a key that is known to be there.
bool readable(const Json& content) {
    return content.is_object() && content.contains("items") && content["items"].is_array();
}

QString move_damaged_aside(const QString& path) {
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = path + QString::fromUtf8(DAMAGED_SUFFIX) + stamp;
    // A second move within the same second finds the name taken and gets "-2" at the end, then
    // "-3", so an earlier damaged file is kept.
    for (int n = 2; QFile::exists(target); ++n)
        target = path + QString::fromUtf8(DAMAGED_SUFFIX) + stamp + QStringLiteral("-%1").arg(n);
    // The throw stops save_item_states before it writes, so the damaged content stays in place
    // when it cannot be moved.
    if (!QFile::rename(path, target))
        throw platform::JsonWriteError("cannot move the damaged item states aside: " +
                                       path.toStdString());
    platform::append_debug_log(QStringLiteral("watchlist"),
                               QStringLiteral("damaged item states moved to %1").arg(target));
    return target;
}

// The statuses that the site gives when a sale ends or stops.
const std::set<QString>& ending_statuses() {
    static const std::set<QString> statuses = {QStringLiteral("취하"), QStringLiteral("정지"),
                                               QStringLiteral("매각"), QStringLiteral("기각"),
                                               QStringLiteral("종결")};
    return statuses;
}

QString status_line(const QString& before, const QString& now) {
    // An ending status is told by itself, without the one before. Other changes name both sides,
    // with an empty status shown as "진행".
    if (ending_statuses().contains(now)) return now + QStringLiteral("됨");
    const auto shown = [](const QString& s) { return s.isEmpty() ? QStringLiteral("진행") : s; };
    return QStringLiteral("상태 변경: %1 → %2").arg(shown(before), shown(now));
}

QString amount_text(const std::optional<long long>& amount) {
    return amount ? platform::korean_amount_text(*amount) : QStringLiteral("-");
}

QString failed_line(const ItemState& now) {
    QString line = QStringLiteral("유찰 → 최저가 %1").arg(amount_text(now.최저매각가));
    // The appraisal must be above zero because it is the divisor. A minimum of 70,000,000 over an
    // appraisal of 100,000,000 gives " (70%)".
    if (now.최저매각가 && now.감정가 && *now.감정가 > 0) {
        const auto rate = std::llround(static_cast<double>(*now.최저매각가) * 100.0 /
                                       static_cast<double>(*now.감정가));
        line += QStringLiteral(" (%1%)").arg(rate);
    }
    return line;
}

// The reminder due on `today` for the sale date: 3 (two or three days left), 1 (one
// day left or the day itself), 0 none.
int reminder_due(const QString& sale_date, const QDate& today) {
    const QDate day = QDate::fromString(sale_date, Qt::ISODate);
    if (!day.isValid()) return 0;
    const qint64 left = today.daysTo(day);
    // Two days share each reminder, so a check missed on the first of them still gives it on the
    // second. A day already past gives a negative count and falls through to 0.
    if (left == 2 || left == 3) return 3;
    if (left == 0 || left == 1) return 1;
    return 0;
}

// Expects a date for which reminder_due gave a reminder, so 0 to 3 days are left. The line names
// the real count: the reminder numbered 3 reads "D-2" when two days are left.
QString reminder_line(const QString& sale_date, const QDate& today) {
    const qint64 left = today.daysTo(QDate::fromString(sale_date, Qt::ISODate));
    if (left == 0) return QStringLiteral("매각기일 오늘: %1").arg(sale_date);
    return QStringLiteral("매각기일 D-%1: %2").arg(left).arg(sale_date);
}

}  // namespace

QString item_state_path() {
    return platform::program_file(QString::fromUtf8(ITEM_STATE_PATH));
}

// The case number and address are not part of the state; save_item_states adds them from the map's
// key. An invalid date or time is written as "".
Json to_json(const ItemState& s) {
    Json j = Json::object();
    j["매각기일"] = s.매각기일.toStdString();
    j["최저매각가"] = amount_json(s.최저매각가);
    j["감정가"] = amount_json(s.감정가);
    j["유찰횟수"] = s.유찰횟수;
    j["상태"] = s.상태.toStdString();
    j["확인시각"] = s.확인시각.toString(Qt::ISODate).toStdString();
    j["조회안됨"] = s.조회안됨;
    j["알림"] = s.알림;
    j["최근변경"] = s.최근변경.toStdString();
    j["최근변경일"] = s.최근변경일.toString(Qt::ISODate).toStdString();
    return j;
}

ItemState item_state_from_json(const Json& entry) {
    ItemState s;
    if (!entry.is_object()) return s;
    s.매각기일 = text_of(entry, "매각기일");
    s.최저매각가 = amount_of(entry, "최저매각가");
    s.감정가 = amount_of(entry, "감정가");
    s.유찰횟수 = amount_of(entry, "유찰횟수").value_or(0);
    s.상태 = text_of(entry, "상태");
    s.확인시각 = QDateTime::fromString(text_of(entry, "확인시각"), Qt::ISODate);
    s.조회안됨 = entry.value("조회안됨", Json(false)).is_boolean() && entry["조회안됨"].get<bool>();
    s.알림 = static_cast<int>(amount_of(entry, "알림").value_or(0));
    s.최근변경 = text_of(entry, "최근변경");
    s.최근변경일 = QDate::fromString(text_of(entry, "최근변경일"), Qt::ISODate);
    return s;
}

LoadedItemStates load_item_states() {
    LoadedItemStates out;
    const QString path = item_state_path();
    // A file that does not exist yet is not damage: the result is empty with the flag unset.
    if (!QFile::exists(path)) return out;
    const Json content = platform::read_json_file(path);
    if (!readable(content)) {
        out.damaged = true;
        return out;
    }
    for (const Json& entry : content["items"]) {
        if (!entry.is_object()) continue;
        const QString case_no = text_of(entry, "사건번호");
        const QString address = text_of(entry, "소재지");
        if (case_no.isEmpty() || address.isEmpty()) continue;
        // When two entries have the same key, the later one in the file wins.
        out.states[{case_no, address}] = item_state_from_json(entry);
    }
    return out;
}

QString save_item_states(const ItemStates& states) {
    const QString path = item_state_path();
    QString moved;
    // The file is read again here instead of relying on the flag from an earlier load, since it
    // may have changed in between.
    if (QFile::exists(path) && !readable(platform::read_json_file(path)))
        moved = move_damaged_aside(path);
    Json items = Json::array();
    for (const auto& [key, state] : states) {
        Json entry = Json::object();
        entry["사건번호"] = key.first.toStdString();
        entry["소재지"] = key.second.toStdString();
        entry.update(to_json(state));
        items.push_back(std::move(entry));
    }
    // Replaces the whole list, so a state that is not in the map passed in is gone from the file
    // afterwards.
    platform::write_json_file(path, Json{{"items", items}}, platform::JsonStyle::Settings);
    return moved;
}

// Fills only what the site shows. The reminder mark and the last change keep their defaults, so
// compare_state has to carry them over from the old state.
ItemState observed_state(const search::AuctionItem& item, const QDateTime& read_at) {
    ItemState s;
    s.매각기일 = item.매각기일.value_or(QString());
    s.최저매각가 = item.최저매각가;
    s.감정가 = item.감정가;
    s.유찰횟수 = item.유찰횟수.value_or(0);
    s.상태 = item.진행상태.value_or(QString());
    s.확인시각 = read_at;
    return s;
}

// Works with two states. `step` starts as the old state and takes over only the fields that each
// line reports, so a copy of it fits that line; `next` is the full new reading plus the marks
// gathered in `step`.
Comparison compare_state(const std::optional<ItemState>& old,
                         const std::optional<search::AuctionItem>& found, const QDate& today,
                         const QDateTime& read_at) {
    Comparison out;
    if (!found) {
        ItemState next = old.value_or(ItemState{});
        next.확인시각 = read_at;
        // The flag of the old state makes this a one-time message. An item that was never recorded
        // gets the flag below without a line.
        if (old && !old->조회안됨) {
            next.조회안됨 = true;
            next.최근변경 = QStringLiteral("사이트에서 더 이상 조회되지 않습니다");
            next.최근변경일 = today;
            out.changes.push_back({ChangeKind::Gone, next.최근변경, next});
        }
        next.조회안됨 = true;
        out.next = next;
        return out;
    }
    const ItemState seen = observed_state(*found, read_at);
    if (!old) {
        out.next = seen;
        // Two days before the sale this marks 3 as given: no line goes out now, but the reminder
        // numbered 1 still follows.
        if (seen.상태.isEmpty()) out.next.알림 = reminder_due(seen.매각기일, today);
        return out;
    }
    // Each line's state: what the check found of it, on top of what went out before.
    ItemState step = *old;
    // An item that is listed again gets no line for that, but with the flag cleared a later
    // disappearance is told anew.
    step.조회안됨 = false;
    step.확인시각 = read_at;
    // Copies `step` into the change, so the fields a line reports must be set before the call. A
    // reminder leaves the last change alone, because it is not news about the item.
    const auto say = [&](ChangeKind kind, const QString& line) {
        if (kind != ChangeKind::Reminder) {
            step.최근변경 = line;
            step.최근변경일 = today;
        }
        out.changes.push_back({kind, line, step});
    };
    bool ended = false;
    if (seen.상태 != old->상태) {
        step.상태 = seen.상태;
        say(ChangeKind::Status, status_line(old->상태, seen.상태));
        ended = ending_statuses().contains(seen.상태);
    }
    // Price and date differences skipped here still reach the recorded state through `next`, so
    // the following check does not report them.
    if (!ended) {
        const bool lower =
            seen.최저매각가 && old->최저매각가 && *seen.최저매각가 < *old->최저매각가;
        // One line covers the whole event: when the count goes from 1 to 2 with a new date and a
        // lower minimum, only the failed sale is told. The other branch would give separate lines.
        if (seen.유찰횟수 > old->유찰횟수 || (seen.유찰횟수 == old->유찰횟수 && lower)) {
            step.유찰횟수 = seen.유찰횟수;
            step.최저매각가 = seen.최저매각가;
            step.감정가 = seen.감정가;
            // Must compare before the next line overwrites the date. A new date clears the
            // reminder mark so that its reminders can go out.
            if (step.매각기일 != seen.매각기일) step.알림 = 0;
            step.매각기일 = seen.매각기일;
            say(ChangeKind::Failed, failed_line(seen));
        } else {
            if (!seen.매각기일.isEmpty() && seen.매각기일 != old->매각기일) {
                step.매각기일 = seen.매각기일;
                step.알림 = 0;
                say(ChangeKind::SaleDate,
                    QStringLiteral("매각기일 변경: %1 → %2")
                        .arg(old->매각기일.isEmpty() ? QStringLiteral("-") : old->매각기일,
                             seen.매각기일));
            }
            // An amount where there was none before counts as different, with "-" as the old side.
            // A missing new amount gives no line.
            if (seen.최저매각가 && seen.최저매각가 != old->최저매각가) {
                step.최저매각가 = seen.최저매각가;
                say(ChangeKind::MinPrice,
                    QStringLiteral("최저가 변경: %1 → %2")
                        .arg(amount_text(old->최저매각가), amount_text(seen.최저매각가)));
            }
        }
    }
    // Starts from the reading, not from `step`, so that differences without a line of their own,
    // such as a changed appraisal, are recorded too.
    ItemState next = seen;
    next.알림 = step.알림;
    next.최근변경 = step.최근변경;
    next.최근변경일 = step.최근변경일;
    if (next.상태.isEmpty()) {
        const int due = reminder_due(next.매각기일, today);
        // A smaller number is the later reminder. After 3 was given, 1 is still due; after 1 on
        // the day before, the sale day itself gives nothing more.
        if (due != 0 && (next.알림 == 0 || due < next.알림)) {
            step = next;
            step.알림 = due;
            say(ChangeKind::Reminder, reminder_line(next.매각기일, today));
            next.알림 = due;
        }
    }
    out.next = next;
    // The last line's state is the whole check's.
    if (!out.changes.empty()) out.changes.back().after = out.next;
    return out;
}

QString message_text(const QString& case_no, const QString& line) {
    return QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(WATCH_MESSAGE_PREFIX), case_no, line);
}

QString d_day_text(const QString& sale_date, const QDate& today) {
    const QDate day = QDate::fromString(sale_date, Qt::ISODate);
    if (!day.isValid()) return {};
    const qint64 left = today.daysTo(day);
    if (left == 0) return QStringLiteral("오늘");
    if (left < 0) return QStringLiteral("지남");
    return QStringLiteral("D-%1").arg(left);
}

WatchCells watch_cells(const QString& record_sale_date, const std::optional<ItemState>& recorded,
                       const std::optional<Comparison>& checked, const QDate& today) {
    WatchCells cells;
    // A window check that a later recorded check has overtaken says nothing more.
    const bool use_check = checked && (!recorded || recorded->확인시각 <= checked->next.확인시각);
    // When both times are equal, the window check wins.
    const std::optional<ItemState> known = use_check ? std::optional(checked->next) : recorded;
    const QString sale_date =
        known && !known->매각기일.isEmpty() ? known->매각기일 : record_sale_date;
    if (!known || known->상태.isEmpty()) {
        cells.d_day = d_day_text(sale_date, today);
        if (!cells.d_day.isEmpty()) cells.sale_day = QDate::fromString(sale_date, Qt::ISODate);
    }
    if (!known) return cells;
    QStringList unsent;
    if (use_check)
        for (const Change& change : checked->changes)
            if (change.kind != ChangeKind::Reminder) unsent << change.line;
    if (!unsent.isEmpty()) {
        // The day is that of the check, because every change other than a reminder sets it in
        // compare_state.
        cells.change =
            QStringLiteral("%1 %2 (미발송)")
                .arg(known->최근변경일.toString(Qt::ISODate), unsent.join(QStringLiteral(" / ")));
    } else if (!known->최근변경.isEmpty()) {
        cells.change =
            QStringLiteral("%1 %2").arg(known->최근변경일.toString(Qt::ISODate), known->최근변경);
    } else {
        // Without a change there is no tooltip either, but a D-day set above is kept.
        return cells;
    }
    cells.change_tip =
        QStringLiteral("%1\n확인시각: %2")
            .arg(cells.change, known->확인시각.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return cells;
}

std::optional<search::AuctionItem> item_of_record(const std::vector<search::AuctionItem>& items,
                                                  const WatchKey& key) {
    // The address is compared in the form the results table gives it, and the first match wins. If
    // none matches, a single result is taken as the item, while several give none, since nothing
    // tells them apart.
    for (const search::AuctionItem& item : items)
        if (search::result_row(item).value(search::column_index(search::Col::Address)) ==
            key.second)
            return item;
    if (items.size() == 1) return items.front();
    return std::nullopt;
}

}  // namespace upkeep
