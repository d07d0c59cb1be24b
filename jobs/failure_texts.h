// What the user is told of a failure whose kind is known (platform/failure_kind.h), in
// one table: one sentence per kind that says what failed and what to do. The technical
// text (the driver's or the HTTP client's English reason, a site's own message) goes to
// the debug log and behind the box's "자세히", never into the sentence.
#pragma once

#include <QString>

#include "platform/failure_kind.h"

namespace jobs {

// The services a sentence names ("{service}에서 …").
inline constexpr const char* COURT_SITE = "법원경매정보 사이트";
inline constexpr const char* LAND_USE_SITE = "토지이음 사이트";
inline constexpr const char* KAKAO_SERVICE = "카카오 서버";

// The sentence of a kind at `service`; empty for FailureKind::Other.
QString failure_sentence(platform::FailureKind kind, const QString& service);

// A failure as a box shows it: the main text and what "자세히" shows (empty: no button).
struct FailureText {
    QString text;
    QString details;

    bool operator==(const FailureText&) const = default;
};

// The sentence of a known kind with `message` as the details; for Other the message
// itself (a program's own Korean message) without details. Details equal to the text
// are dropped.
FailureText failure_text(platform::FailureKind kind, const QString& service,
                         const QString& message);

}  // namespace jobs
