#include "platform/json_file.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

Json parse_json(const std::string& text) {
    try {
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
        std::string_view view(text);
        // A byte-order mark is not JSON, but editors on Windows add one.
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        return Json::parse(view.begin(), view.end());
    } catch (const std::exception&) {
        return nullptr;
    }
}

Json read_json_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    file.close();
    return parse_json(bytes.toStdString());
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
