/*
 * Reads, checks and writes JSON files, and clears away temporary files that unfinished writes left
 * behind. Reading runs from file to bytes to parse_json, which tests size, blankness and nesting
 * before it builds a value; failures come back as a null Json rather than as an exception. Writing
 * turns the value into text first and then hands the bytes to write_file_atomic, which reports
 * failure by throwing JsonWriteError. The small accessors at the end read parsed values without
 * throwing on a missing key or an unexpected type. No state is shared between calls.
 */
#include "platform/json_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
// An access list of the owner alone, nothing inherited from the folder, on the written
// file; the reason when that fails, else "".
std::string restrict_path_to_owner(const QString& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &sd, nullptr))
        return "cannot build the access list";
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // dacl points into the block that sd owns, so sd may be freed only after SetNamedSecurityInfoW
    // has used it.
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring native = path.toStdWString();
    const DWORD rc =
        SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
    LocalFree(sd);
    return rc == ERROR_SUCCESS ? std::string() : "cannot set the access list";
}
#endif

// Mode 0600 on the open temporary file (its descriptor, so no other name is involved);
// the reason when that fails, else "". On Windows the access list is set on the file
// once it has its name (restrict_path_to_owner).
std::string restrict_to_owner(QFileDevice& file) {
#ifdef _WIN32
    (void)file;
    return {};
#else
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0) return {};
    return std::strerror(errno);
#endif
}

}  // namespace

// One pass with a counter and no recursion, so the depth of the text cannot exhaust the stack.
// Brackets inside strings do not count: {"a":[1,"]"]} gives 2. The kinds of bracket are not
// matched against each other; that is left to Json::parse.
int json_nesting_depth(std::string_view text, int stop_above) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Without this skip, the quote in "a\"[" would end the string early and the
                // bracket after it would be counted.
                ++i;  // the escaped character, whatever it is
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops at the first level beyond the limit, so the result then means "too deep" and
            // need not be the depth of the whole text.
            if (deepest > stop_above) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Json parse_json(std::string_view text) {
    return parse_json(text, MAX_JSON_BYTES);
}

// A refusal returns null, but so does the valid text "null"; only a non-empty reason tells them
// apart. The reason is cleared at the start, so one left from an earlier call cannot be mistaken
// for a new failure.
Json parse_json(std::string_view text, qsizetype max_bytes, std::string* reason) {
    auto refuse = [&](std::string why) -> Json {
        if (reason != nullptr) *reason = std::move(why);
        return nullptr;
    };
    if (reason != nullptr) reason->clear();
    try {
        if (static_cast<qsizetype>(text.size()) > max_bytes)
            return refuse("larger than " + std::to_string(max_bytes) + " bytes");
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
            return refuse("empty text");
        // A byte-order mark is not JSON, but editors on Windows add one.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // Measured before parsing, so text nested too deeply is refused before any value is built
        // from it.
        if (json_nesting_depth(text) > MAX_JSON_DEPTH)
            return refuse("nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
}

Json read_json_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    if (file.size() > MAX_JSON_BYTES) return nullptr;
    // Asks for one byte more than the limit: if the file grew after the size check, the extra byte
    // makes parse_json refuse it instead of parsing a cut-off text.
    const QByteArray bytes = file.read(MAX_JSON_BYTES + 1);
    file.close();
    return parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// A missing, oversized or malformed file and one holding another type all give an empty object,
// just like a file that holds {}.
Json read_json_object(const QString& path) {
    Json value = read_json_file(path);
    return value.is_object() ? value : Json::object();
}

Json read_json_array(const QString& path) {
    Json value = read_json_file(path);
    return value.is_array() ? value : Json::array();
}

std::string dump_json(const Json& value, JsonStyle style) {
    const int indent = style == JsonStyle::Settings ? 2 : -1;
    // An indent of -1 puts everything on one line. The replace handler substitutes U+FFFD for
    // invalid UTF-8, where the default handler would throw.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The bytes go to a temporary file beside the target, and commit renames it over the old one;
// until then the old content stays in place.
void write_file_atomic(const QString& path, const QByteArray& bytes, FileAccess access) {
    QSaveFile file(path);
    if (access == FileAccess::OwnerOnly) {
        // Writing in place would leave the old file's permissions; only the rename counts.
        file.setDirectWriteFallback(false);
    }
    if (!file.open(QIODevice::WriteOnly)) {
        throw JsonWriteError("cannot open for writing: " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
    // Done before the first byte is written, so where restrict_to_owner sets the mode, the content
    // is never in a file with wider permissions.
    if (access == FileAccess::OwnerOnly) {
        const std::string reason = restrict_to_owner(file);
        if (!reason.empty()) {
            file.cancelWriting();
            throw JsonWriteError("cannot restrict to its owner: " + path.toStdString() + ": " +
                                 reason);
        }
    }
    if (file.write(bytes) != bytes.size()) {
        // Copied before cancelWriting, which can change the file's error state.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw JsonWriteError("cannot write: " + path.toStdString() + ": " + reason);
    }
    if (!file.commit()) {
        throw JsonWriteError("cannot replace: " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
#ifdef _WIN32
    if (access == FileAccess::OwnerOnly) {
        // This runs after the commit, so when it throws, the new content is already under the
        // final name.
        const std::string reason = restrict_path_to_owner(path);
        if (!reason.empty())
            throw JsonWriteError("cannot restrict to its owner: " + path.toStdString() + ": " +
                                 reason);
    }
#endif
}

void write_json_file(const QString& path, const Json& value, JsonStyle style, FileAccess access) {
    const std::string text = dump_json(value, style);
    write_file_atomic(path, QByteArray::fromStdString(text), access);
}

// Returns the paths really removed; a file that cannot be deleted is passed over without an error.
QStringList remove_unfinished_writes(const QString& folder, std::chrono::seconds min_age) {
    // Matches the target's name plus a dot and six letters or digits: "settings.json.a1B2c3"
    // matches, "settings.json" does not.
    static const QRegularExpression temporary(
        QStringLiteral("^.+\\.(json|zip|pdf|dat)\\.[A-Za-z0-9]{6}$"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-min_age.count());
    QStringList removed;
    const QDir dir(folder);
    for (const QFileInfo& f :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!temporary.match(f.fileName()).hasMatch()) continue;
        // Spares a temporary file that another write may still be using: with min_age at 3600
        // seconds, one changed ten minutes ago stays.
        if (f.lastModified().toUTC() > before) continue;
        if (QFile::remove(f.absoluteFilePath())) removed << f.absoluteFilePath();
    }
    return removed;
}

std::string json_string(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The pointer leads into object itself, so it holds only while object lives and is not changed. A
// null value counts as absent.
const Json* json_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Gives the name of the first field with a wrong type, or an empty string when the form is right.
// Absent and null fields pass: {"ok":1,"error":5} gives "ok", {"ok":null} gives an empty string.
QString ok_error_form_problem(const Json& object) {
    if (const Json* ok = json_member(object, "ok"); ok && !ok->is_boolean())
        return QStringLiteral("ok");
    if (const Json* e = json_member(object, "error"); e && !e->is_string())
        return QStringLiteral("error");
    return {};
}

// Numbers and other non-strings are not converted; they give an empty string, as a missing key
// does.
QString json_qstring(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end()) return {};
    return QString::fromStdString(json_string(*it));
}

}  // namespace platform
