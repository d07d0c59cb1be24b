// JSON files as the program keeps them: UTF-8, non-ASCII written as is, member
// order kept (always nlohmann::ordered_json), settings and lists indented by two
// spaces, job files on one line. An absent or unreadable file reads as empty,
// without a message; a write replaces the whole file atomically, so a failed
// write leaves the old file intact and reaches the caller as an exception.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::ordered_json;

enum class JsonStyle {
    Settings,  // two-space indent (settings files and lists)
    Job,       // no indentation (worker job files)
};

// Thrown by write_json_file when the file cannot be written; the message is Korean-free
// English text for logs plus the path, so callers decide what the user sees.
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits of every JSON text the program reads (files, worker files, the sites'
// answers, the browser driver's protocol messages). The parser and, above all,
// the value it builds recurse once per level, so a text nested a hundred thousand
// levels deep would overflow the stack; no real document comes near these limits,
// and a text beyond either one is unreadable like broken JSON.
inline constexpr int MAX_JSON_DEPTH = 256;
inline constexpr qsizetype MAX_JSON_BYTES = qsizetype{32} * 1024 * 1024;

// The parsed content, or null when the file is absent, unreadable, empty, not JSON,
// not valid UTF-8 or beyond the limits above.
Json read_json_file(const QString& path);
// The content when it is an object, else an empty object.
Json read_json_object(const QString& path);
// The content when it is an array, else an empty array.
Json read_json_array(const QString& path);

// Text form in the program's style. Invalid UTF-8 inside strings is replaced, never thrown.
std::string dump_json(const Json& value, JsonStyle style);
// Parses UTF-8 text (a byte-order mark is skipped); null on any error and for a text
// beyond the limits above. The one JSON reader of the program: parse through it.
Json parse_json(std::string_view text);
// The same with another size limit (the browser driver's protocol messages, which carry
// whole response bodies); when `reason` is given, it receives an English text saying why
// the text was refused ("" when it was read).
Json parse_json(std::string_view text, qsizetype max_bytes, std::string* reason = nullptr);
// The nesting depth of a JSON text (brackets outside strings), stopping early once it
// passes `stop_above`; a cheap check that runs before the parser builds anything.
int json_nesting_depth(std::string_view text, int stop_above = MAX_JSON_DEPTH);

enum class FileAccess {
    Default,    // the permissions the system gives a new file
    OwnerOnly,  // readable and writable by its owner only (0600 on POSIX; on Windows an
                // access list of the owner alone, nothing inherited): every file that
                // holds a key, a token or a copy of them
};

// Replaces the whole file (temporary file beside it, then rename). Throws JsonWriteError.
void write_json_file(const QString& path, const Json& value, JsonStyle style,
                     FileAccess access = FileAccess::Default);

// Writes raw bytes the same way (whole file, atomic). Throws JsonWriteError. With
// OwnerOnly the temporary file gets its mode before anything is written to it, so the
// content is never readable by other accounts, not even for a moment.
void write_file_atomic(const QString& path, const QByteArray& bytes,
                       FileAccess access = FileAccess::Default);

// The temporary files of atomic writes that never finished (the process was killed
// between writing the temporary file and its rename) in `folder`: "<target>.XXXXXX",
// the target's name followed by a dot and the six letters or digits the write adds,
// where the target is a file of the kinds the program writes so (.json, .zip, .pdf,
// .dat). Those unchanged for min_age are removed (a younger one may be the write another
// process of ours is making right now); returns their paths.
QStringList remove_unfinished_writes(const QString& folder, std::chrono::seconds min_age);

// Convenience for reading members that may be missing or of another type.
QString json_qstring(const Json& object, const char* key);
std::string json_string(const Json& value);  // text of a string value, else ""

// The contract checks of the workers' outputs: the member of an object that is there and
// not null (a null member counts as a missing one), else nullptr; and the first of the
// members every output shares that breaks its type ("ok" not a boolean, "error" not a
// text), "" when neither does.
const Json* json_member(const Json& object, const char* key);
QString ok_error_form_problem(const Json& object);

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

}  // namespace platform
