/*
 * Keeps the Kakao settings as one JSON map and answers the questions about the key and the link.
 * Each question or change starts from a fresh _load_config, and a change saves the whole map
 * again. The first load may itself write, when it moves a legacy file to the shared location.
 */
#include "kakao/kakao_settings.h"

#include <QDir>
#include <QFileInfo>

#include "kakao/kakao_settings_p.h"
#include "platform/paths.h"

namespace kakao {

namespace {

// Strips whitespace at both ends only: " ab\n" becomes "ab", but a line break inside the text
// stays.
std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

std::string string_member(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QString shared_config_dir() {
    return platform::shared_settings_dir();
}

QString shared_config_path() {
    return QDir(shared_config_dir()).filePath(QString::fromUtf8(CONFIG_FILE_NAME));
}

QString config_path() {
    return platform::program_file(QString::fromUtf8(CONFIG_FILE_NAME));
}

Json _load_config() {
    const QString shared = shared_config_path();
    // Existence alone decides here, so a damaged shared file is not replaced by the legacy copy.
    if (QFileInfo::exists(shared)) return platform::read_json_object(shared);

    const QString legacy = config_path();
    if (!QFileInfo::exists(legacy)) return Json::object();
    Json cfg = platform::read_json_file(legacy);
    if (!cfg.is_object()) return Json::object();
    try {
        // Once this save succeeds, later loads return at the shared file above and no longer reach
        // the legacy branch.
        _save_config(cfg);
    } catch (const platform::JsonWriteError&) {
        return Json::object();
    }
    return cfg;
}

void _save_config(const Json& cfg) {
    const QString dir = shared_config_dir();
    if (!platform::make_private_folder(dir))
        throw platform::JsonWriteError("cannot create the shared settings folder: " +
                                       dir.toStdString());
    // The file holds the tokens: readable by its owner only.
    platform::write_file_atomic(
        shared_config_path(),
        QByteArray::fromStdString(platform::dump_json(cfg, platform::JsonStyle::Settings)),
        platform::FileAccess::OwnerOnly);
}

void setup_rest_api_key(const std::string& key, const std::string& client_secret) {
    Json cfg = _load_config();
    // A blank key is stored as "", which is_key_configured then reports as not configured.
    cfg["rest_api_key"] = trimmed(key);
    const std::string secret = trimmed(client_secret);
    if (!secret.empty()) cfg["client_secret"] = secret;
    _save_config(cfg);
}

namespace {
// A key holding a line break is refused by the lookups, so it counts as no key here too.
bool usable_key(const std::string& key) {
    // Catches what trimming leaves: "ab\ncd" is stored unchanged but refused here.
    return !key.empty() && key.find_first_of("\r\n") == std::string::npos;
}
}  // namespace

bool is_key_configured() {
    return usable_key(string_member(_load_config(), "rest_api_key"));
}

bool is_authorized() {
    // One load serves both checks, so key and token come from the same reading of the file.
    const Json cfg = _load_config();
    return usable_key(string_member(cfg, "rest_api_key")) &&
           !string_member(cfg, "refresh_token").empty();
}

}  // namespace kakao
