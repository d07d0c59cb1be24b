// The court site's item detail, as the simulator serves it: the answer that a click
// on an item of the result grid brings (selectAuctnCsSrchRslt), the detail view the
// page then shows with its sale-item statement button, and the statement's viewer
// window. Every item's detail follows from its docid, so it is the same at every
// start; the forms of its texts are few and fixed so that tests can know by hand
// what each means (see court_site.h, "Item detail").
#include <QDate>
#include <array>
#include <string>
#include <thread>

#include "sim/court_site.h"

namespace sim::court {

namespace {

// Builds an item's detail answer from the item, its court and a hash of its docid, and serves it
// over HTTP. item_detail seeds a random source with that hash, picks the forms of the rights text,
// the remark, the demand dates and the statement button, and lays out the JSON.
// register_court_detail hands this to the POST route, which adds sim_statement for the page, and
// to the /__sim listing, which names the picked forms beside the answer. The script from
// detail_script posts the docid of a clicked result link, draws the view and opens the viewer
// route. No detail is stored; each request builds it again.
struct Form {
    // Goes into Detail and from there to /__sim/court/details; the answer sent to the page holds
    // the text but not this name.
    const char* name;
    const char* text;  // nullptr: the member is absent
};

// Senior security rights' dates, as the court writes them.
constexpr std::array<Form, 7> RIGHTS_FORMS{{
    {"several", "  2003.05.23 근저당, 2001-1-7 가압류 "},
    {"spaced", "2015. 3. 4 근저당권(○○은행), 2012 - 11 - 30 전세권, 2019-07.15 가압류"},
    {"one", "2018.06.12 근저당권"},
    {"invalid", "2003.02.30 근저당"},
    {"nodate", "근저당권 설정일 미상"},
    {"empty", ""},
    {"missing", nullptr},
}};

// The court's remarks on the item.
constexpr std::array<Form, 6> REMARK_FORMS{{
    {"none", ""},
    {"quiet", "  일괄매각. 현황조사 결과 특이사항 없음  "},
    {"land", "토지별도등기 있음(토지 등기부 확인 요망)"},
    {"lien", "유치권 신고 있음(공사대금 1억원), 성립 여부 불분명. 매수인이 인수할 수 있음"},
    {"jesioe", "제시외건물 포함(창고 1동), 대지권미등기"},
    {"tenant", "임차인 대항력 있음, 보증금 인수 가능성 있음"},
}};

// item_detail compares these names as text to leave dstrtDemnInfo out, or to make it an empty list
// or a list of one or two dates.
constexpr std::array<const char*, 4> DEMAND_FORMS{"absent", "empty", "one", "two"};

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads a switch that may be a number or a text: 1500.9 gives 1500, and so does "1500ms", since
// stoi stops at the first character that is no digit. A text without a leading number, or one too
// large for an int, throws and ends at def, as does a value of another type.
int int_switch(const Scenario& s, const char* key, int def) {
    const Json v = s.get(key);
    if (v.is_number()) return static_cast<int>(v.get<double>());
    if (v.is_string()) {
        try {
            return std::stoi(v.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return def;
}

// 7 March 2025 becomes 20250307; an invalid QDate gives an empty string.
std::string ymd(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// A missing key gives an empty string and a string comes without its quotes. Other values come as
// their JSON text, so 3 becomes "3" and a null member "null".
std::string text_of(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Runs in its own function scope and shares only the DOM with the page's main script: the
// w2grid_link class and data-docid of a result row, and the main frame that show overwrites. A
// reply that is not JSON leaves j null, and show then draws the view with empty fields and no
// statement button. A hidden statement keeps its link in the DOM with display:none, while none
// leaves it out. A dspslGdsDxdyInfo that is a list counts as empty, so the prices, sale date,
// rights and remark stay blank but the court fields are filled.
const char* const DETAIL_SCRIPT = R"JS(<script>
(function () {
function esc(s) {
  return String(s === null || s === undefined ? '' : s).replace(/[&<>"]/g, function (c) {
    return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c];
  });
}
function comma(v) { var n = Number(v); return isNaN(n) ? esc(v) : n.toLocaleString('ko-KR'); }
function show(docid, j) {
  var frame = document.getElementById('mf_wfm_mainFrame');
  var r = (j && j.data && j.data.dma_result) || {};
  var b = r.csBaseInfo || {};
  var d = r.dspslGdsDxdyInfo || {};
  if (typeof d !== 'object' || Array.isArray(d)) d = {};
  var dem = Array.isArray(r.dstrtDemnInfo) && r.dstrtDemnInfo.length ? r.dstrtDemnInfo[0].dstrtDemnLstprdYmd : '';
  var st = (j && j.sim_statement) || 'none';
  var html = '<div class="detail" id="mf_wfm_mainFrame_dtl">' +
    '<h2>' + esc(b.userCsNo) + ' 물건상세</h2>' +
    '<table class="w2grid"><tbody>' +
    '<tr><th>법원</th><td>' + esc(b.cortOfcNm) + '</td><th>담당계</th><td>' + esc(b.cortAuctnJdbnNm) + '</td></tr>' +
    '<tr><th>감정평가액</th><td>' + comma(d.aeeEvlAmt) + '</td><th>최저매각가격</th><td>' + comma(d.fstPbancLwsDspslPrc) + '</td></tr>' +
    '<tr><th>매각기일</th><td>' + esc(d.dspslDxdyYmd) + '</td><th>배당요구종기</th><td>' + esc(dem) + '</td></tr>' +
    '<tr><th>최선순위 설정</th><td colspan="3">' + esc(d.tprtyRnkHypthcStngDts) + '</td></tr>' +
    '<tr><th>비고</th><td colspan="3">' + esc(d.gdsSpcfcRmk) + '</td></tr>' +
    '</tbody></table>' +
    '<p class="note">매각물건명세서 열람 안내: 매각기일 1주일 전부터 열람할 수 있습니다.</p>' +
    '<div class="doc_buttons">' +
    (st === 'none' ? '' :
      '<a href="#" id="mf_wfm_mainFrame_btn_dspslGdsSpcfc" class="w2trigger btn_doc"' +
      (st === 'hidden' ? ' style="display:none"' : '') + ' data-docid="' + esc(docid) + '">매각물건명세서</a>') +
    '<a href="#" class="w2trigger btn_doc" id="mf_wfm_mainFrame_btn_curstExmn">현황조사서</a>' +
    '</div></div>';
  frame.innerHTML = html;
}
document.addEventListener('click', function (e) {
  var a = e.target.closest ? e.target.closest('a') : null;
  if (!a) return;
  if (a.classList.contains('w2grid_link')) {
    e.preventDefault();
    var docid = a.getAttribute('data-docid');
    fetch('/pgj/pgjsearch/selectAuctnCsSrchRslt.on', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json; charset=UTF-8', 'submissionid': 'mf_wfm_mainFrame_sbm_selectGdsDtlSrch' },
      body: JSON.stringify({ dma_srchGdsDtlSrch: { docid: docid } })
    }).then(function (r) { return r.text(); }).then(function (t) {
      var j = null;
      try { j = JSON.parse(t); } catch (x) { j = null; }
      show(docid, j);
    }).catch(function () {});
  } else if (a.id === 'mf_wfm_mainFrame_btn_dspslGdsSpcfc') {
    e.preventDefault();
    window.open('/pgj/pgjview/dspslGdsSpcfc.on?docid=' + encodeURIComponent(a.getAttribute('data-docid')), '_blank');
  }
});
})();
</script>
)JS";

}  // namespace

Detail item_detail(const Catalog& catalog, const Item& item) {
    const std::string docid = text_of(item.row, "docid");
    // The prefix gives the detail a seed of its own, apart from a hash of the bare docid.
    const uint64_t h = stable_hash("detail|" + docid);
    // Every draw below comes from this one sequence, so adding, removing or reordering a draw
    // changes the forms of existing items.
    Rng rng(h);
    Detail out;
    const Form& rights =
        RIGHTS_FORMS[static_cast<size_t>(rng.below(static_cast<int>(RIGHTS_FORMS.size())))];
    // A row whose remark already mentions 제시외 must get the matching form, index 4, so that grid
    // and detail agree. That path makes no draw, so the demand and statement draws then come one
    // step earlier in the sequence.
    const std::string bigo = text_of(item.row, "mulBigo");
    const Form& remark =
        bigo.find("제시외") != std::string::npos
            ? REMARK_FORMS[4]
            : REMARK_FORMS[static_cast<size_t>(rng.below(static_cast<int>(REMARK_FORMS.size())))];
    const char* demand =
        DEMAND_FORMS[static_cast<size_t>(rng.below(static_cast<int>(DEMAND_FORMS.size())))];
    // 0 and 1 give visible, 2 gives hidden and 3 gives none.
    const int s = rng.below(4);
    out.statement = s < 2 ? "visible" : s == 2 ? "hidden" : "none";
    out.rights_form = rights.name;
    out.remark_form = remark.name;
    out.demand_form = demand;

    // item.court is an index into courts, so the item must belong to the catalog passed in.
    const Court& court = catalog.courts[static_cast<size_t>(item.court)];
    Json info = Json::object();
    // The row's value keeps its JSON type; a row without maemulSer counts as item 1.
    info["dspslGdsSeq"] = item.row.value("maemulSer", Json(1));
    info["rprsLtnoAddr"] = text_of(item.row, "printSt");
    info["aeeEvlAmt"] = item.appraisal;
    info["fstPbancLwsDspslPrc"] = item.minimum;
    info["dspslDxdyYmd"] = ymd(item.sale);
    // The form missing leaves the key out, while the form empty sends it with an empty text; a
    // reader has to cope with both.
    if (rights.text) info["tprtyRnkHypthcStngDts"] = rights.text;
    info["gdsSpcfcRmk"] = remark.text;

    Json rounds = Json::array();
    // Failed rounds so far, 0 if the row has no count. The filing and most demand dates below
    // shift by 28 days for each, which keeps them ahead of the first round.
    const int misses = item.row.value("yuchalCnt", 0);
    // Counts down so that the list runs from the oldest round to the newest: with 2 misses the
    // dates are 56 and then 28 days before the sale.
    for (int k = misses; k >= 1; --k)
        rounds.push_back({{"dxdyYmd", ymd(item.sale.addDays(-28LL * k))},
                          {"dxdyKndNm", "매각기일"},
                          {"dxdyRslt", "유찰"}});
    // The coming round closes the list, with its price and a result that is still empty.
    rounds.push_back({{"dxdyYmd", ymd(item.sale)},
                      {"dxdyKndNm", "매각기일"},
                      {"lwsDspslPrc", item.minimum},
                      {"dxdyRslt", ""}});

    Json result = Json::object();
    result["csBaseInfo"] = {{"cortOfcNm", court.name},
                            {"csNo", item.sa_nos.empty() ? "" : item.sa_nos.front()},
                            {"userCsNo", text_of(item.row, "srnSaNo")},
                            {"csNm", "부동산임의경매"},
                            {"cortAuctnJdbnNm", text_of(item.row, "jpDeptNm")},
                            {"csRcptYmd", ymd(item.sale.addDays(-200 - 28 * misses))}};
    result["dspslGdsDxdyInfo"] = info;
    result["gdsDspslDxdyLst"] = rounds;
    // A std::string makes the comparisons below compare text and not pointers. The form absent
    // matches none of them, so the key is never set.
    const std::string d = demand;
    if (d == "empty") result["dstrtDemnInfo"] = Json::array();
    // The date lies 70 days before the first round: with 2 misses, 126 days before the sale.
    if (d == "one")
        result["dstrtDemnInfo"] =
            Json::array({{{"dstrtDemnLstprdYmd", ymd(item.sale.addDays(-70 - 28 * misses))}}});
    // The first date lies 84 days before the first round, the second 30 days before the sale
    // whatever the misses. The page script shows the first.
    if (d == "two")
        result["dstrtDemnInfo"] =
            Json::array({{{"dstrtDemnLstprdYmd", ymd(item.sale.addDays(-84 - 28 * misses))}},
                         {{"dstrtDemnLstprdYmd", ymd(item.sale.addDays(-30))}}});
    out.answer = {
        {"status", 200}, {"message", "정상 처리되었습니다."}, {"data", {{"dma_result", result}}}};
    return out;
}

std::string detail_script() {
    return DETAIL_SCRIPT;
}

// The handlers keep pointers to context and catalog, so both must outlive the server.
void register_court_detail(httplib::Server& server, Context& context, const Catalog& catalog) {
    Context* ctx = &context;
    const Catalog* cat = &catalog;
    // Searches the items in order and returns the first match, or nullptr. The pointer leads into
    // cat->items, so it holds only while that list is unchanged. The handlers capture this lambda
    // by copy.
    const auto find = [cat](const std::string& docid) -> const Item* {
        for (const Item& item : cat->items)
            if (text_of(item.row, "docid") == docid) return &item;
        return nullptr;
    };

    server.Post("/pgj/pgjsearch/selectAuctnCsSrchRslt.on",
                [ctx, cat, find](const httplib::Request& req, httplib::Response& res) {
                    const Scenario& s = ctx->scenario;
                    const Json mode = s.get("court_detail_mode");
                    if (mode == "hang") {
                        const int hang = int_switch(s, "court_hang_ms", 60000);
                        // Waits in steps of 100 ms and asks for the switch again before each, so
                        // changing the mode ends the wait early; the 504 follows either way. A
                        // hang of 250 takes three steps, 300 ms.
                        for (int waited = 0; waited < hang && s.get("court_detail_mode") == mode;
                             waited += 100)
                            sleep_ms(100);
                        res.status = 504;
                        res.set_content("Gateway Timeout", "text/plain");
                        return;
                    }
                    // With exceptions turned off, a malformed body gives a discarded value, which
                    // is no object, so docid stays empty.
                    const Json body = Json::parse(req.body, nullptr, false);
                    std::string docid;
                    // body is const, and operator[] on a const object needs an existing key, so
                    // contains has to come first.
                    if (body.is_object() && body.contains("dma_srchGdsDtlSrch") &&
                        body["dma_srchGdsDtlSrch"].is_object())
                        docid = text_of(body["dma_srchGdsDtlSrch"], "docid");
                    const Item* item = find(docid);
                    // An unknown docid is answered with status 400 and a JSON error, in the
                    // errors.errorMessage shape that the search script also reads.
                    if (!item) {
                        res.status = 400;
                        res.set_content(Json{{"errors",
                                              {{"errorMessage", "물건 정보가 없습니다."},
                                               {"errorCode", "PGJ404"},
                                               {"errorType", "BIZ"}}}}
                                            .dump(),
                                        "application/json;charset=UTF-8");
                        return;
                    }
                    Detail d = item_detail(*cat, *item);
                    if (mode == "odd") {
                        // The facts as a list of one: a shape the page script does not know either.
                        Json& result = d.answer["data"]["dma_result"];
                        // Only this reply's copy is changed; the /__sim listing keeps the plain
                        // object in every mode.
                        result["dspslGdsDxdyInfo"] = Json::array({result["dspslGdsDxdyInfo"]});
                    }
                    // Stands beside data, not within it, so the court's own part of the answer
                    // carries no simulator member.
                    d.answer["sim_statement"] = d.statement;
                    res.set_content(d.answer.dump(), "application/json;charset=UTF-8");
                });

    server.Get("/pgj/pgjview/dspslGdsSpcfc.on", [find](const httplib::Request& req,
                                                       httplib::Response& res) {
        // An unknown docid still gets a page with status 200, titled with "-".
        const Item* item = find(req.get_param_value("docid"));
        const std::string title = item ? text_of(item->row, "srnSaNo") : std::string("-");
        res.set_content(
            "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>"
            "매각물건명세서 - " +
                title + "</title></head><body><h1>매각물건명세서</h1><p>" + title +
                "</p><p>(시뮬레이터: 복사방지 문서 뷰어)</p></body></html>",
            "text/html;charset=UTF-8");
    });

    server.Get("/__sim/court/details", [cat](const httplib::Request& req, httplib::Response& res) {
        const std::string sido = req.get_param_value("sido"),
                          sigungu = req.get_param_value("sigungu"),
                          docid = req.get_param_value("docid"), cs = req.get_param_value("case");
        Json rows = Json::array();
        // An empty parameter does not filter, and those given must all match. sido, sigungu and
        // docid compare whole, while case matches any part of srnSaNo.
        for (const Item& item : cat->items) {
            if (!sido.empty() && item.district->sido != sido) continue;
            if (!sigungu.empty() && item.district->sigungu != sigungu) continue;
            if (!docid.empty() && text_of(item.row, "docid") != docid) continue;
            if (!cs.empty() && text_of(item.row, "srnSaNo").find(cs) == std::string::npos) continue;
            // Built only for rows that passed the filters. It is the same call the POST route
            // makes, so a test sees the forms behind what the page was sent.
            const Detail d = item_detail(*cat, item);
            rows.push_back({{"docid", text_of(item.row, "docid")},
                            {"srnSaNo", text_of(item.row, "srnSaNo")},
                            {"jiwonNm", text_of(item.row, "jiwonNm")},
                            {"printSt", text_of(item.row, "printSt")},
                            {"buldList", text_of(item.row, "buldList")},
                            {"maeGiil", text_of(item.row, "maeGiil")},
                            {"statement", d.statement},
                            {"rights_form", d.rights_form},
                            {"remark_form", d.remark_form},
                            {"demand_form", d.demand_form},
                            {"answer", d.answer}});
        }
        res.set_content(Json{{"count", rows.size()}, {"items", rows}}.dump(),
                        "application/json;charset=UTF-8");
    });
}

}  // namespace sim::court
