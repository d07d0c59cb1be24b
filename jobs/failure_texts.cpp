/*
 * Turns a failure kind into the sentence shown to the user and keeps the technical message beside
 * it as details. failure_text asks failure_sentence, which scans a constant table and fills in the
 * service name, and takes an empty answer to mean that the kind has no sentence.
 */
#include "jobs/failure_texts.h"

#include <array>
#include <utility>

namespace jobs {
namespace {

using platform::FailureKind;

// {service}: the service's name.
constexpr std::array<std::pair<FailureKind, const char*>, 6> SENTENCES{{
    {FailureKind::NotJson,
     "{service}에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 있으니 "
     "잠시 후 다시 시도해주세요."},
    {FailureKind::Blocked,
     "{service}에서 이 컴퓨터의 접속을 일시적으로 막았습니다(비정상 접속으로 판단). 약 1시간 "
     "뒤에 다시 시도해주세요."},
    {FailureKind::ConnectionRefused,
     "{service}에 연결할 수 없습니다(연결 거부). 사이트가 멈췄거나 점검 중일 수 있으니 잠시 "
     "후 다시 시도해주세요."},
    {FailureKind::TimedOut,
     "{service}에서 제시간에 응답이 오지 않았습니다. 잠시 후 다시 시도해주세요."},
    {FailureKind::NetworkDown,
     "{service}에 접속할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해주세요."},
    {FailureKind::BrowserFailed,
     "자동 조회에 쓰는 Chrome 브라우저를 시작하지 못했습니다. Chrome 또는 Chromium이 설치되어 "
     "있는지 확인한 뒤 다시 시도해주세요."},
}};

}  // namespace

// BrowserFailed has no placeholder in its sentence, so `service` has no effect there.
QString failure_sentence(FailureKind kind, const QString& service) {
    for (const auto& [k, sentence] : SENTENCES)
        if (k == kind)
            return QString::fromUtf8(sentence).replace(QStringLiteral("{service}"), service);
    return {};
}

FailureText failure_text(FailureKind kind, const QString& service, const QString& message) {
    const QString sentence = failure_sentence(kind, service);
    if (sentence.isEmpty()) return {message, {}};
    const QString details = message.trimmed();
    // Compared after trimming: a message that is the sentence plus a line break leaves no details.
    return {sentence, details == sentence ? QString() : details};
}

}  // namespace jobs
