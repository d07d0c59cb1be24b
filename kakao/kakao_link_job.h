// 카카오_연동_워커's job contract: the one definition of the files of a link job,
// used by both sides of the process boundary (the window's Kakao feature and
// kakao::link_worker::main).
//
// The worker is started as `--worker 카카오_연동_워커 <out.json>`; there is no input
// file. It runs the link (kakao::first_time_setup) with a time-out of
// LINK_TIMEOUT_S and writes {"ok": true|false, "msg": "…"} (UTF-8, one line) to
// out.json. When the link fails in a way that has no message for the user (the
// callback port cannot be opened, the token endpoint cannot be reached, the answer
// lacks the tokens, the settings cannot be written), the worker writes no output.
//
// While it waits, the worker leaves the authorize address in AUTHORIZE_URL_FILE
// beside out.json (readable by its owner only) instead of opening a browser itself:
// the window opens it in the user's default browser. A console process has no desktop
// session to open addresses with, and the window is where the user is.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "platform/json_file.h"

namespace kakao::link_worker {

using platform::Json;

inline constexpr const char* WORKER_NAME = "카카오_연동_워커";
inline constexpr const char* AUTHORIZE_URL_FILE = "authorize_url.txt";
inline constexpr int LINK_TIMEOUT_S = 170;

struct Reply {
    bool ok = false;
    QString msg;
    bool has_msg = false;  // reading: "msg" was a text

    bool operator==(const Reply&) const = default;
};

inline Json to_json(const Reply& r) {
    return Json{{"ok", r.ok}, {"msg", r.msg.toStdString()}};
}

// Reads out.json's object: "ok" counts only as the value true; "msg" only as a text.
// An object whose "ok" is not a truth value or whose "msg" is not a text breaks the
// form: it reads as a failure whose message names the member.
inline Reply reply_from_json(const Json& out) {
    Reply r;
    if (!out.is_object()) return r;
    for (const char* key : {"ok", "msg"}) {
        const auto it = out.find(key);
        const bool fits = it == out.end() || it->is_null() ||
                          (key[0] == 'o' ? it->is_boolean() : it->is_string());
        if (!fits) {
            r.msg = QStringLiteral("카카오 연동 작업의 결과 형식이 올바르지 않습니다 (%1)")
                        .arg(QString::fromUtf8(key));
            r.has_msg = true;
            return r;
        }
    }
    const auto ok = out.find("ok");
    r.ok = ok != out.end() && ok->is_boolean() && ok->get<bool>();
    const auto msg = out.find("msg");
    if (msg != out.end() && msg->is_string()) {
        r.msg = QString::fromStdString(msg->get<std::string>());
        r.has_msg = true;
    }
    return r;
}

// The authorize-address file of the job whose output is out_path.
inline QString authorize_url_path(const QString& out_path) {
    return QFileInfo(out_path).dir().filePath(QString::fromUtf8(AUTHORIZE_URL_FILE));
}

}  // namespace kakao::link_worker
