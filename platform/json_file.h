// JSON files as the program keeps them: UTF-8, non-ASCII written as is, member
// order kept (always nlohmann::ordered_json), settings and lists indented by two
// spaces, job files on one line. An absent or unreadable file reads as empty,
// without a message; a write replaces the whole file atomically, so a failed
// write leaves the old file intact and reaches the caller as an exception.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <stdexcept>
#include <string>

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

// The parsed content, or null when the file is absent, unreadable, empty, not JSON or
// not valid UTF-8.
Json read_json_file(const QString& path);
// The content when it is an object, else an empty object.
Json read_json_object(const QString& path);
// The content when it is an array, else an empty array.
Json read_json_array(const QString& path);

// Text form in the program's style. Invalid UTF-8 inside strings is replaced, never thrown.
std::string dump_json(const Json& value, JsonStyle style);
// Parses UTF-8 text; null on any error.
Json parse_json(const std::string& text);

// Replaces the whole file (temporary file beside it, then rename). Throws JsonWriteError.
void write_json_file(const QString& path, const Json& value, JsonStyle style);

// Writes raw bytes the same way (whole file, atomic). Throws JsonWriteError.
void write_file_atomic(const QString& path, const QByteArray& bytes);

// Convenience for reading members that may be missing or of another type.
QString json_qstring(const Json& object, const char* key);
std::string json_string(const Json& value);  // text of a string value, else ""

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace platform
