#include "platform/json_file.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace platform {

int json_nesting_depth(std::string_view text, int stop_above) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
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
            if (deepest > stop_above) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Json parse_json(std::string_view text) {
    try {
        if (static_cast<qsizetype>(text.size()) > MAX_JSON_BYTES) return nullptr;
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return nullptr;
        // A byte-order mark is not JSON, but editors on Windows add one.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        if (json_nesting_depth(text) > MAX_JSON_DEPTH) return nullptr;
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception&) {
        return nullptr;
    }
}

Json read_json_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    if (file.size() > MAX_JSON_BYTES) return nullptr;
    const QByteArray bytes = file.read(MAX_JSON_BYTES + 1);
    file.close();
    return parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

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
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw JsonWriteError("cannot open for writing: " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw JsonWriteError("cannot write: " + path.toStdString() + ": " + reason);
    }
    if (!file.commit()) {
        throw JsonWriteError("cannot replace: " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
}

void write_json_file(const QString& path, const Json& value, JsonStyle style) {
    const std::string text = dump_json(value, style);
    write_file_atomic(path, QByteArray::fromStdString(text));
}

std::string json_string(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

QString json_qstring(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end()) return {};
    return QString::fromStdString(json_string(*it));
}

}  // namespace platform
