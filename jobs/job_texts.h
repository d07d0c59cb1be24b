// What the user is told when a worker job ends other than with its reply, in one place.
//
// Each kind of job has its four texts: the process could not be started, it ended
// abnormally (a non-zero exit status, no output file), its output file could not be
// read, its time ran out. A text may quote the end: {code} the exit status, {reason}
// the job's own reason (jobs/worker_job.h: failed), {limit} the time limit ("4분",
// "90초"). The window's texts and the morning run's log texts differ on purpose: the
// window speaks to the user, the log keeps the reason.
#pragma once

#include <QString>

namespace jobs {

struct JobEnd;

struct JobTexts {
    const char* start_failed;
    const char* abnormal_end;
    const char* unreadable_output;
    const char* timed_out;
};

// The reply's own failure without a message.
inline constexpr const char* UNKNOWN_ERROR = "알 수 없는 오류";

namespace texts {

inline constexpr JobTexts SEARCH{
    "검색 프로세스를 시작하지 못했습니다.",
    "검색 프로세스가 비정상 종료됨(code={code})",
    "검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요.",
    "검색 시간 초과({limit}) — 조건에 맞는 물건이 매우 많은 지역입니다. 지역이나 기간을 좁혀서 "
    "다시 시도해주세요.",
};
inline constexpr JobTexts CASE_NO_SEARCH{
    "조회 프로세스를 시작하지 못했습니다.",
    "조회 프로세스가 비정상 종료됐습니다.",
    "조회 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요.",
    "사건번호 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요.",
};
inline constexpr JobTexts RIGHTS{
    "권리분석 조회 프로세스가 비정상 종료됐습니다.",
    "권리분석 조회 프로세스가 비정상 종료됐습니다.",
    "권리분석 조회 프로세스가 비정상 종료됐습니다.",
    "권리분석 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요.",
};
inline constexpr JobTexts RIGHTS_DOCUMENT{
    "문서 조회 프로세스가 비정상 종료됐습니다.",
    "문서 조회 프로세스가 비정상 종료됐습니다.",
    "문서 조회 프로세스가 비정상 종료됐습니다.",
    "문서를 여는 데 너무 오래 걸려 중단했습니다. 다시 시도해주세요.",
};
inline constexpr JobTexts KAKAO_LINK{
    "연동 중 오류가 발생했습니다.",
    "연동 중 오류가 발생했습니다.",
    "연동 중 오류가 발생했습니다.",
    "로그인 대기 시간이 초과되었습니다.",
};
// The expected-price check's status line in the window.
inline constexpr JobTexts SALE_STATS{
    "매각통계 조회 프로세스를 시작하지 못했습니다.",
    "매각통계 조회 프로세스가 비정상 종료됐습니다.",
    "매각통계 조회 결과 파일(out.json)을 읽을 수 없습니다.",
    "매각통계 조회 시간 초과({limit})",
};
// The facility check's status line in the window.
inline constexpr JobTexts FACILITY_WINDOW{
    "확인 실패",
    "확인 실패",
    "확인 실패",
    "시간 초과",
};
// The morning run's searches and facility checks (its log and its report).
inline constexpr JobTexts SEARCH_MORNING{
    "검색 작업을 시작하지 못했습니다: {reason}",
    "검색 작업이 비정상 종료되었습니다: {reason}",
    "검색 작업이 비정상 종료되었습니다: {reason}",
    "검색 작업이 제한 시간 안에 끝나지 않았습니다.",
};
inline constexpr JobTexts FACILITY_MORNING{
    "행위가능여부 확인 작업을 시작하지 못했습니다: {reason}",
    "행위가능여부 확인 작업이 비정상 종료되었습니다: {reason}",
    "행위가능여부 확인 작업이 비정상 종료되었습니다: {reason}",
    "행위가능여부 확인 작업이 제한 시간 안에 끝나지 않았습니다.",
};

}  // namespace texts

// A limit for the user: "4분" for whole minutes, else "90초", "1.5초".
QString duration_text(double seconds);

// The text of an end that is no reply (FailedToStart, Failed, OutputUnreadable,
// TimedOut) with its quotes filled in; empty for the other ends.
QString end_text(const JobTexts& texts, const JobEnd& end);

// The reply's failure message, or UNKNOWN_ERROR when it has none.
QString failure_or_unknown(const QString& message);

}  // namespace jobs
