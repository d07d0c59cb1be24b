// The rights retrievals end to end: the real worker process (`nurigom-auction
// --worker 권리분석_워커 in out`) in real headless Chromium against the simulated court
// site, one simulator for the suite. The items are chosen by the forms of their
// detail texts, which the simulator names (/__sim/court/details); what each form
// must give is written out by hand in the tables below.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <set>

#include "platform/json_file.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"
#include "tests/support/simulated_suite.h"

namespace {

using platform::Json;

const char* const SIM_TODAY = "2026-03-16";

// What the record must hold for one form. An empty text and a missing member both come out as "",
// and a text without a valid date gives a null estimate.
struct Expected {
    const char* raw;
    Json estimate;  // "YYYY-MM-DD" or null
};

// The simulator's senior-rights forms and what each must give.
const std::map<std::string, Expected>& rights_forms() {
    // Built once and kept until the program ends, so callers may hold references to its entries.
    static const std::map<std::string, Expected> m = {
        {"several", {"2003.05.23 근저당, 2001-1-7 가압류", "2001-01-07"}},
        {"spaced",
         {"2015. 3. 4 근저당권(○○은행), 2012 - 11 - 30 전세권, 2019-07.15 가압류", "2012-11-30"}},
        {"one", {"2018.06.12 근저당권", "2018-06-12"}},
        {"invalid", {"2003.02.30 근저당", nullptr}},
        {"nodate", {"근저당권 설정일 미상", nullptr}},
        {"empty", {"", nullptr}},
        {"missing", {"", nullptr}},
    };
    return m;
}

// The keywords stand in the order of the program's risk list, since the lists are compared with
// order. "토지별도등기" contains a second listed word and therefore expects two.
struct Remark {
    const char* text;
    std::vector<const char*> keywords;
};

const std::map<std::string, Remark>& remark_forms() {
    static const std::map<std::string, Remark> m = {
        {"none", {"", {}}},
        {"quiet", {"일괄매각. 현황조사 결과 특이사항 없음", {}}},
        {"land", {"토지별도등기 있음(토지 등기부 확인 요망)", {"별도등기", "토지별도등기"}}},
        {"lien",
         {"유치권 신고 있음(공사대금 1억원), 성립 여부 불분명. 매수인이 인수할 수 있음",
          {"유치권", "인수"}}},
        {"jesioe", {"제시외건물 포함(창고 1동), 대지권미등기", {"제시외", "대지권미등기"}}},
        {"tenant", {"임차인 대항력 있음, 보증금 인수 가능성 있음", {"대항력", "인수"}}},
    };
    return m;
}

// The simulator and the item list are shared by all tests of the suite, while each run() starts a
// worker process of its own.
class RightsThroughWorker : public testsupport::SimulatedSuite<RightsThroughWorker> {
protected:
    static void SetUpTestSuite() {
        // The suite has to be started before the items can be asked for, since get() goes to the
        // simulator.
        start_suite(QString::fromLatin1(SIM_TODAY));
        // The values are Korean, so the query string is built by the library, which
        // percent-encodes them.
        httplib::Params params{{"sido", "서울특별시"}, {"sigungu", "강남구"}};
        items_ = new Json(
            get("/__sim/court/details?" + httplib::detail::params_to_query_str(params))["items"]);
    }
    static void TearDownTestSuite() {
        // Release the list before the base class ends the suite, and clear the pointer so that no
        // stale address is left in the static member.
        delete items_;
        items_ = nullptr;
        SimulatedSuite::TearDownTestSuite();
    }
    // A fatal failure here keeps the test body from running, so the tests may index into the list
    // without checking its type again.
    void SetUp() override {
        SimulatedSuite::SetUp();
        ASSERT_TRUE(items_->is_array());
        ASSERT_GT(items_->size(), 100u);
    }

    // Runs one job from request file to result file and returns its result member, or null if
    // there is none. The temporary folder lives until the function returns, so the output is read
    // while it still exists. The checks are EXPECT because gtest's ASSERT needs a function that
    // returns void.
    static Json run(const Json& input) {
        QTemporaryDir job;
        const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
        const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
        platform::write_json_file(in, input, platform::JsonStyle::Job);
        const testsupport::RunResult r = testsupport::run_program(
            folder_->executable(),
            {QStringLiteral("--worker"), QStringLiteral("권리분석_워커"), in, out},
            folder_->environment(), folder_->path(), 120000);
        EXPECT_EQ(r.exit_code, 0);
        const Json o = platform::read_json_file(out);
        EXPECT_EQ(o.value("done", false), true) << o.dump();
        return o.value("result", Json());
    }

    // The number of listed items per case number: 1 means a single property, more means that an
    // address hint is needed to tell them apart.
    static std::map<std::string, int> case_sizes() {
        std::map<std::string, int> n;
        for (const Json& i : *items_) ++n[i["srnSaNo"].get<std::string>()];
        return n;
    }
    // Items of single-property cases, in the simulator's order.
    static std::vector<Json> single_items() {
        const auto sizes = case_sizes();
        std::vector<Json> out;
        for (const Json& i : *items_)
            if (sizes.at(i["srnSaNo"].get<std::string>()) == 1 &&
                i["srnSaNo"].get<std::string>().find('/') == std::string::npos)
                out.push_back(i);
        return out;
    }
    // Without a mode the 모드 member is not written at all, which the worker reads as a rights
    // request.
    static Json request(const Json& item, const char* mode = nullptr) {
        Json in{
            {"사건번호", item["srnSaNo"]}, {"소재지", item["printSt"]}, {"법원", item["jiwonNm"]}};
        if (mode) in["모드"] = mode;
        return in;
    }

    inline static Json* items_ = nullptr;
};

// The record field by field, for one item of every senior-rights form and enough
// others that every remark form and every kind of deadline list is met.
TEST_F(RightsThroughWorker, TheRecordFieldByFieldForEveryForm) {
    std::vector<Json> chosen;
    std::set<std::string> rights, remarks, demands;
    for (const Json& i : single_items()) {
        // Take an item only if it shows at least one form not met yet. Each run drives a browser,
        // so this covers every form without trying every combination: the first item brings three
        // of the 7 + 6 + 4 forms and each later one at least one more, which makes 15 runs at
        // most.
        const bool news = !rights.count(i["rights_form"]) || !remarks.count(i["remark_form"]) ||
                          !demands.count(i["demand_form"]);
        if (!news) continue;
        chosen.push_back(i);
        rights.insert(i["rights_form"]);
        remarks.insert(i["remark_form"]);
        demands.insert(i["demand_form"]);
    }
    // The sizes tie the tables to the simulator: a form that it adds fails here until a row for it
    // is written.
    ASSERT_EQ(rights.size(), rights_forms().size());
    ASSERT_EQ(remarks.size(), remark_forms().size());
    ASSERT_EQ(demands, (std::set<std::string>{"absent", "empty", "one", "two"}));

    for (const Json& item : chosen) {
        SCOPED_TRACE(item["srnSaNo"].get<std::string>() + " " +
                     item["rights_form"].get<std::string>() + "/" +
                     item["remark_form"].get<std::string>() + "/" +
                     item["demand_form"].get<std::string>());
        const Json r = run(request(item));
        const Json& answer = item["answer"]["data"]["dma_result"];
        const Json& info = answer["dspslGdsDxdyInfo"];
        ASSERT_EQ(r.value("ok", false), true) << r.dump();
        // The amounts and dates are compared with the simulator's own data, so they must pass
        // through unchanged. The derived values, the estimate and the keywords, come from the
        // tables written by hand.
        EXPECT_EQ(r["감정가"], info["aeeEvlAmt"]);
        EXPECT_EQ(r["최저매각가"], info["fstPbancLwsDspslPrc"]);
        EXPECT_EQ(r["매각기일"], item["maeGiil"]);
        const Expected& want = rights_forms().at(item["rights_form"]);
        EXPECT_EQ(r["선순위담보권_원문"], want.raw);
        EXPECT_EQ(r["선순위담보권_추정일"], want.estimate);
        const std::string demand = item["demand_form"];
        // An absent list and an empty one must look the same in the record, namely null. With two
        // deadlines the first entry is expected.
        if (demand == "absent" || demand == "empty")
            EXPECT_EQ(r["배당요구종기"], Json());
        else
            EXPECT_EQ(r["배당요구종기"], answer["dstrtDemnInfo"][0]["dstrtDemnLstprdYmd"]);
        const Remark& remark = remark_forms().at(item["remark_form"]);
        EXPECT_EQ(r["물건특이사항"], remark.text);
        // Starts as an array on purpose: without keywords the expected value must be [] and not
        // null, which a default Json would be.
        Json words = Json::array();
        for (const char* w : remark.keywords) words.push_back(w);
        EXPECT_EQ(r["위험키워드"], words);
    }
}

// A case of several properties: the hint opens the property it names; a hint that
// names none of them opens the first.
TEST_F(RightsThroughWorker, TheAddressHintChoosesAmongSeveralProperties) {
    const auto sizes = case_sizes();
    // Keeps the simulator's order within each case, so props[0] is the property that a useless
    // hint must fall back to.
    std::map<std::string, std::vector<Json>> cases;
    for (const Json& i : *items_) {
        const std::string no = i["srnSaNo"];
        if (sizes.at(no) > 1 && no.find('/') == std::string::npos) cases[no].push_back(i);
    }
    // A case whose second property's address names only that property and whose
    // appraisals differ, so the detail shows which one was opened.
    const std::vector<Json>* chosen = nullptr;
    for (const auto& [no, props] : cases) {
        const std::string second = props[1]["printSt"];
        // Skip the case if the second address also contains the first one's building text, because
        // the hint would then fit both. With "역삼동 1" first and "역삼동 12" second the find succeeds,
        // and opening the first would prove nothing. An empty building text is found in any
        // address and is skipped too.
        if (second.find(props[0]["buldList"].get<std::string>()) != std::string::npos) continue;
        if (props[0]["answer"]["data"]["dma_result"]["dspslGdsDxdyInfo"]["aeeEvlAmt"] ==
            props[1]["answer"]["data"]["dma_result"]["dspslGdsDxdyInfo"]["aeeEvlAmt"])
            continue;
        // Points into cases, which is not changed afterwards and lives until the test ends.
        chosen = &props;
        break;
    }
    ASSERT_NE(chosen, nullptr) << "no case of several properties in the district";
    const auto appraisal = [](const Json& item) {
        return item["answer"]["data"]["dma_result"]["dspslGdsDxdyInfo"]["aeeEvlAmt"];
    };
    const Json second = run(request((*chosen)[1]));
    ASSERT_EQ(second.value("ok", false), true) << second.dump();
    EXPECT_EQ(second["감정가"], appraisal((*chosen)[1]));

    Json elsewhere = request((*chosen)[1]);
    // Only the address changes. Case number and court stay the same, so a different appraisal can
    // come only from the choice of the property.
    elsewhere["소재지"] = "부산광역시 해운대구 우동 1";
    const Json first = run(elsewhere);
    ASSERT_EQ(first.value("ok", false), true) << first.dump();
    EXPECT_EQ(first["감정가"], appraisal((*chosen)[0]));
}

TEST_F(RightsThroughWorker, ACaseThatIsNotThere) {
    // The number is well formed, so this exercises the search that finds nothing rather than the
    // message for an unreadable number.
    const Json r = run(
        Json{{"사건번호", "2024타경999999"}, {"소재지", nullptr}, {"법원", "서울중앙지방법원"}});
    // The whole object is compared, so this also requires that no "failure" member is written for
    // a message of the walk itself.
    EXPECT_EQ(
        r, (Json{{"ok", false},
                 {"error", "'2024타경999999' 사건을 찾을 수 없습니다. 사건번호를 확인해주세요."}}));
}

TEST_F(RightsThroughWorker, TheStatementVisibleHiddenOrMissing) {
    std::map<std::string, Json> by_state;
    // Keeps the first item of each state, in the simulator's order.
    for (const Json& i : single_items())
        if (!by_state.count(i["statement"])) by_state[i["statement"]] = i;
    // All three states have to be present: the lookups below use operator[], which would quietly
    // add a null item for a missing one.
    ASSERT_EQ(by_state.size(), 3u);

    const Json& visible = by_state["visible"];
    const Json shown = run(request(visible, "문서URL"));
    // The expected address carries the item's own docid, so opening another item's statement would
    // show.
    EXPECT_EQ(
        shown,
        (Json{{"ok", true},
              {"url", sim_->base_url().toStdString() + "/pgj/pgjview/dspslGdsSpcfc.on?docid=" +
                          visible["docid"].get<std::string>()}}));
    // A hidden statement and a missing button are told apart by their messages: the first explains
    // that it is probably not published yet, the second that the button was not found.
    EXPECT_EQ(
        run(request(by_state["hidden"], "문서URL")),
        (Json{{"ok", false},
              {"error",
               "이 물건은 아직 매각물건명세서가 공개되지 않은 것으로 보입니다(통상 매각기일이 "
               "가까워지면 공개됩니다). 법원경매정보 사이트에서 직접 확인해주세요."}}));
    EXPECT_EQ(run(request(by_state["none"], "문서URL")),
              (Json{{"ok", false},
                    {"error",
                     "매각물건명세서 버튼을 화면에서 찾지 못했습니다. 법원경매정보 사이트에서 직접 "
                     "확인해주세요."}}));
}

// A detail answer that never comes, and one of a shape the site never sends.
TEST_F(RightsThroughWorker, ADetailAnswerThatNeverComesOrIsOfAnOddShape) {
    const Json item = single_items().front();
    sim_->set_scenario(Json{{"court_detail_mode", "hang"}, {"court_hang_ms", 40000}});
    // run() also requires exit code 0 and done, so a retrieval that fails is still a finished job.
    // Its failure is told only by ok and error in the result.
    const Json hung = run(request(item));
    sim_->set_scenario(Json{{"court_detail_mode", nullptr}});
    EXPECT_EQ(
        hung,
        (Json{{"ok", false},
              {"error", "물건 상세 정보를 불러오지 못했습니다. 잠시 후 다시 시도해주세요."}}));

    sim_->set_scenario(Json{{"court_detail_mode", "odd"}});
    const Json odd = run(request(item));
    // The message names the member whose shape was wrong, here dspslGdsDxdyInfo, while the rest is
    // a sentence for the user.
    EXPECT_EQ(odd,
              (Json{{"ok", false},
                    {"error",
                     "법원 사이트의 상세 정보 형식이 예상과 다릅니다(dspslGdsDxdyInfo). 잠시 후 "
                     "다시 시도해주세요."}}));
}

// Notices as the site raises them late: over the form some time after it opened (while
// the court, year and number are being chosen, before the search button's click), and
// over the list after it filled (before the item's click). Every retrieval still gives
// the item's facts, and the statement walk its viewer.
TEST_F(RightsThroughWorker, NoticesAfterTheFormOpenedOrAfterTheListNeverSwallowAClick) {
    const std::vector<Json> items = single_items();
    // One item for each of the six cases below, which are paired by index.
    ASSERT_GE(items.size(), 6u);
    struct Case {
        Json scenario;
        const char* what;
    };
    // The delays are spread so that the notice lands at different steps of the walk; the last case
    // raises one over the form and one over the list in the same walk.
    const std::vector<Case> cases = {
        {Json{{"court_popup_after_form_ms", 0}}, "at once after the form"},
        {Json{{"court_popup_after_form_ms", 150}}, "150 ms after the form"},
        {Json{{"court_popup_after_form_ms", 350}}, "350 ms after the form"},
        {Json{{"court_popup_after_list_ms", 0}}, "at once after the list"},
        {Json{{"court_popup_after_list_ms", 600}}, "600 ms after the list"},
        {Json{{"court_popup_after_form_ms", 200}, {"court_popup_after_list_ms", 300}}, "both"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        sim_->reset();
        sim_->set_scenario(cases[i].scenario);
        const Json& item = items[i];
        const Json r = run(request(item));
        ASSERT_EQ(r.value("ok", false), true) << r.dump();
        // Being ok is not enough: the appraisal must be this item's, which shows that the clicks
        // reached the right case and property.
        EXPECT_EQ(r["감정가"],
                  item["answer"]["data"]["dma_result"]["dspslGdsDxdyInfo"]["aeeEvlAmt"]);
    }

    Json visible;
    for (const Json& i : items)
        if (i["statement"] == "visible") {
            visible = i;
            break;
        }
    // visible stays null if no item has a published statement, and then the test stops here
    // instead of sending an empty request.
    ASSERT_TRUE(visible.is_object());
    sim_->reset();
    // The same pair of notices as in the last case, now on the walk that goes on from the detail
    // to the statement viewer.
    sim_->set_scenario(
        Json{{"court_popup_after_form_ms", 200}, {"court_popup_after_list_ms", 300}});
    EXPECT_EQ(
        run(request(visible, "문서URL")),
        (Json{{"ok", true},
              {"url", sim_->base_url().toStdString() + "/pgj/pgjview/dspslGdsSpcfc.on?docid=" +
                          visible["docid"].get<std::string>()}}));
}

}  // namespace
