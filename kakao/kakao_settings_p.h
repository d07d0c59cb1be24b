// 카카오알림, inside the module: the raw settings map of 카카오_설정.json. The sources
// of the module and its tests include this; the rest of the program uses
// kakao/kakao_settings.h.
#pragma once

#include "kakao/kakao_settings.h"
#include "platform/json_file.h"

namespace kakao {

using platform::Json;

// The settings map, read afresh: the shared file when it exists (an unreadable or
// damaged one reads as empty, and the legacy file is then not consulted); else the
// legacy file, which is then saved to the shared location (empty when it cannot be
// parsed or that save fails); else empty. Always an object.
Json _load_config();
// Creates the shared folder when needed and replaces the shared file with cfg, the
// new file readable and writable by its owner only (it holds the tokens).
// Throws platform::JsonWriteError on failure.
void _save_config(const Json& cfg);

// The text member of an object, "" when it is missing or not a text.
std::string string_member(const Json& object, const char* key);

}  // namespace kakao
