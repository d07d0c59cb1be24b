// The search worker's entry in process, on the paths that end before a browser
// starts: its exit statuses and the replies of the case-number search's own checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "jobs/exit_status.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "search/search_worker.h"
#include "search/search_worker_p.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using platform::Json;

class SearchWorkerEntry : public testsupport::TemporaryProgramFolderTest {
protected:
    int run(const QStringList& args) {
        return 경매검색_워커::main(QStringList{QStringLiteral("nurigom-auction")} + args);
    }
};

}  // namespace

TEST_F(SearchWorkerEntry, ExitStatusesWithoutOutput) {
    EXPECT_EQ(run({path("in.json")}), jobs::exit_code(jobs::ExitStatus::MissingArguments));
    EXPECT_EQ(run({path("absent.json"), path("out.json")}),
              jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    platform::write_json_file(path("list.json"), Json::array({1}), platform::JsonStyle::Job);
    EXPECT_EQ(run({path("list.json"), path("out.json")}),
              jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    EXPECT_FALSE(QFile::exists(path("out.json")));

    platform::write_json_file(path("in.json"),
                              Json{{"사건번호", "2008-25092"}, {"법원", "천안지원"}},
                              platform::JsonStyle::Job);
    EXPECT_EQ(run({path("in.json"), path("no/such/folder/out.json")}),
              jobs::exit_code(jobs::ExitStatus::OutputUnwritable));
}

TEST_F(SearchWorkerEntry, TheCaseNumberChecksReplyWithTheirMessagesAndStatusOk) {
    struct Case {
        Json input;
        const char* out;
    };
    const Case cases[] = {
        {Json{{"사건번호", "2008-25092"}, {"법원", "천안지원"}},
         R"j({"ok":false,"error":"사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"})j"},
        {Json{{"사건번호", "2008타경25092"}},
         R"({"ok":false,"error":"법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: )"
         R"(서울중앙지방법원, 천안지원)을 입력해주세요."})"},
        {Json{{"사건번호", "2008타경25092"}, {"법원", 7}, {"sido", "서울특별시"}},
         R"({"ok":false,"error":"법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: )"
         R"(서울중앙지방법원, 천안지원)을 입력해주세요."})"},
    };
    for (const Case& c : cases) {
        QFile::remove(path("out.json"));
        platform::write_json_file(path("in.json"), c.input, platform::JsonStyle::Job);
        EXPECT_EQ(run({path("in.json"), path("out.json"), path("progress.txt")}),
                  jobs::exit_code(jobs::ExitStatus::Ok));
        QFile out(path("out.json"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll().toStdString(), c.out) << c.input.dump();
        EXPECT_FALSE(QFile::exists(path("progress.txt")))
            << "the case-number search reports no progress";
    }
}

TEST_F(SearchWorkerEntry, ProgressReplacesTheFileContent) {
    platform::write_json_file(path("in.json"), Json{{"사건번호", "x"}}, platform::JsonStyle::Job);
    run({path("in.json"), path("out.json"), path("progress.txt")});
    경매검색_워커::_progress_cb(QStringLiteral("검색 중... (강남구)"));
    경매검색_워커::_progress_cb(QStringLiteral("검색 중... (2페이지)"));
    QFile f(path("progress.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("검색 중... (2페이지)"));
}
