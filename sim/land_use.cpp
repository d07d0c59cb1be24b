// The land-use information site as the simulator serves it: the home page with its
// lot search form, the parcel's result page with its land-use zones, and the
// permission table ("#resultTb") that the "행위가능여부" link brings, all answering
// from sim::World, so that the lot address of every simulated court item can be
// looked up.
//
// Paths
//   GET /web/am/amMain.jsp          the home page: #selSido, #selSgg, #selUmd, #selRi
//                                   (placeholders "시도", "시군구", "읍면동", "리"), #landGbn
//                                   ("일반", "산"), #bobn, #bubn and the link "열람"
//   GET /web/am/sggList.do?sido=    {"list":[district names…]} for the district select
//   GET /web/am/umdList.do?sido=&sgg=          {"list":[…]} neighbourhoods
//   GET /web/am/riList.do?sido=&sgg=&umd=      {"list":[…]} villages of a town
//   GET /web/ar/lu/luLandDet.jsp?sido=&sgg=&umd=&ri=&landGbn=&bobn=&bubn=
//                                   the result page of a parcel (or "찾을 수 없습니다")
//   GET /web/ar/lu/luActList.do?(the same query)   the permission table, an HTML fragment
//
// The form: choosing a province empties the selects below it and refills the
// district select by script from sggList.do, a district the neighbourhood select,
// a town (…읍/면) the village select; each refill answer comes after
// land_use_select_delay_ms. "열람" goes to the result page with the form's values.
// Neighbourhoods are the world's legal dongs of the district. A county's dongs are
// villages (…리); there every village is offered as a neighbourhood of its own, as
// court addresses write them, and also under one town named after the county
// ("양평군" → "양평읍"), so that town-and-village addresses can be looked up too.
//
// The result page lists the parcel's address and, in the row whose first cell holds
// the span "「국토의 계획 및 이용에 관한 법률」에 따른 지역ㆍ지구등", its zones joined by
// ", ". Its link "행위가능여부 확인" fetches luActList.do and puts the table into the
// page: one column per zone, one row per facility (name in td.left), each mark cell
// (td.mb) holding "X" (not permitted), an image (permitted) or nothing (decided case
// by case). Every parcel of a known district and neighbourhood is known; its zones
// come from its address (one or two, of the kinds its district has: city districts
// residential, commercial, industrial and green zones; cities residential,
// commercial, green and planned management; counties management, agricultural and
// conservation zones). The marks:
//
//   facility             1전용 2일반 상업 준공업 자연녹지 계획관리 보전관리 농림 자연환경보전
//   단독주택               O    O    O    O      O       O       O     O      -
//   공동주택               O    O    O    O      X       X       X     X      X
//   제1종근린생활시설       -    O    O    O      O       O       O     -      X
//   제2종근린생활시설       X    O    O    O      -       O       -     X      X
//   숙박시설               X    X    O    X      X       -       X     X      X
//   공장                   X    X    X    O      -       -       X     X      X
//   창고시설               X    -    O    O      O       O       -     -      X
//   주차장                 O    O    O    O      O       O       -     -      X
//   위험물저장및처리시설    X    -    -    O      -       -       X     X      X
//   자동차관련시설          X    -    -    O      -       O       X     X      X
//
// (O an image, X the text "X", - an empty cell; the zones in full: 제1종전용주거지역,
// 제2종일반주거지역, 일반상업지역, 준공업지역, 자연녹지지역, 계획관리지역, 보전관리지역,
// 농림지역, 자연환경보전지역; a zone outside the table gets empty cells.)
//
// A parcel's key, as the switches name it, is its lot address in the court's form:
// "{sido} {sigungu} {umd}[ {ri}] [산]{bonbun}[-{bubun}]" (the district left out where
// it is the province, as for 세종특별자치시).
//
// 세종특별자치시 has no district level: its sggList.do answer is empty, the district
// select stays empty and disabled, and the neighbourhood select is filled right after
// the province (umdList.do with an empty sgg); the result page takes sgg empty too.
//
// Notices: with land_use_notice_ms, every page of the site (home and result) opens a
// notice after each of the given delays: a div[role="dialog"][aria-modal="true"]
// layer window with a "닫기" button (.pop_close) over a dim layer that covers the
// whole page and takes every click until all notices are closed.
//
// Scenario switches (POST /__sim/scenario):
//   land_use_zones            {"parcel key": ["zone", …], …}: those parcels' zones
//   land_use_unknown_parcel   true: no parcel is known; a list of parcel keys: those.
//                             The result page then says the parcel was not found and
//                             shows no "행위가능여부" at all.
//   land_use_no_table         true: the "행위가능여부" link brings a loading note and
//                             never the table
//   land_use_page_delay_ms    wait this long before the home and result pages (a slow site)
//   land_use_select_delay_ms  wait before each refill answer (default 150)
//   land_use_table_delay_ms   wait before the table answer (default 200)
//   land_use_notice_ms        a number or a list of numbers: a notice opens that many ms
//                             after each page of the site has loaded (0: at load)
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim.h"

namespace sim {

namespace {

const std::array<const char*, 9> ZONES = {
    "제1종전용주거지역", "제2종일반주거지역", "일반상업지역", "준공업지역",       "자연녹지지역",
    "계획관리지역",      "보전관리지역",      "농림지역",     "자연환경보전지역",
};

struct FacilityMarks {
    const char* name;
    const char* marks;  // one of O, X, - per zone of ZONES
};

const std::array<FacilityMarks, 10> FACILITIES = {{
    {"단독주택", "OOOOOOOO-"},
    {"공동주택", "OOOOXXXXX"},
    {"제1종근린생활시설", "-OOOOOO-X"},
    {"제2종근린생활시설", "XOOO-O-XX"},
    {"숙박시설", "XXOXX-XXX"},
    {"공장", "XXXO--XXX"},
    {"창고시설", "X-OOOO--X"},
    {"주차장", "OOOOOO--X"},
    {"위험물저장및처리시설", "X--O--XXX"},
    {"자동차관련시설", "X--O-OXXX"},
}};

const char* const MARK_IMAGE =
    "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int int_switch(const Scenario& s, const std::string& key, int def) {
    const Json v = s.get(key);
    return v.is_number_integer() ? v.get<int>() : def;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_county(const District& d) {
    return ends_with(d.sigungu, "군");
}

// The one town of a county under which all its villages are offered as well.
std::string county_town(const District& d) {
    return d.sigungu.substr(0, d.sigungu.size() - std::string("군").size()) + "읍";
}

std::vector<std::string> provinces(const World& world) {
    std::vector<std::string> out;
    for (const District& d : world.districts())
        if (std::find(out.begin(), out.end(), d.sido) == out.end()) out.push_back(d.sido);
    return out;
}

// The district that the form's values name: for a province without districts (its one
// district named as the province) an empty sgg.
const District* site_district(const World& world, const std::string& sido, const std::string& sgg) {
    if (!sgg.empty()) {
        const District* d = world.find(sido, sgg);
        return d && d->sigungu != d->sido ? d : nullptr;
    }
    return world.find(sido, sido);
}

std::vector<std::string> umd_options(const District& d) {
    std::vector<std::string> out = d.dongs;
    if (is_county(d)) out.push_back(county_town(d));
    return out;
}

std::vector<std::string> ri_options(const District& d, const std::string& umd) {
    if (is_county(d) && umd == county_town(d)) return d.dongs;
    return {};
}

struct Parcel {
    const District* district = nullptr;
    std::string key;
};

std::string param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

bool all_digits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parcel that the form's values name, or none when the site does not know it.
Parcel find_parcel(const Context& ctx, const httplib::Request& req) {
    Parcel p;
    const District* d = site_district(ctx.world, param(req, "sido"), param(req, "sgg"));
    const std::string umd = param(req, "umd"), ri = param(req, "ri");
    const std::string bobn = param(req, "bobn"), bubn = param(req, "bubn");
    if (!d || !all_digits(bobn) || (!bubn.empty() && !all_digits(bubn))) return p;
    const auto umds = umd_options(*d);
    if (std::find(umds.begin(), umds.end(), umd) == umds.end()) return p;
    const auto ris = ri_options(*d, umd);
    if (!ris.empty() && std::find(ris.begin(), ris.end(), ri) == ris.end()) return p;
    if (ris.empty() && !ri.empty()) return p;
    std::string key = d->sido + " ";
    if (d->sigungu != d->sido) key += d->sigungu + " ";
    key += umd + " ";
    if (!ri.empty()) key += ri + " ";
    if (param(req, "landGbn") == "2") key += "산";
    key += bobn;
    if (!bubn.empty()) key += "-" + bubn;

    const Json unknown = ctx.scenario.get("land_use_unknown_parcel");
    if (unknown == true) return p;
    if (unknown.is_array())
        for (const Json& k : unknown)
            if (k == key) return p;
    p.district = d;
    p.key = key;
    return p;
}

std::vector<std::string> zones_of(const Context& ctx, const Parcel& p) {
    const Json forced = ctx.scenario.get("land_use_zones");
    if (forced.is_object()) {
        const auto it = forced.find(p.key);
        if (it != forced.end() && it->is_array()) {
            std::vector<std::string> out;
            for (const Json& z : *it)
                if (z.is_string()) out.push_back(z.get<std::string>());
            return out;
        }
    }
    // City districts of the special and metropolitan cities, cities, counties.
    const District& d = *p.district;
    const bool metropolitan =
        d.sido.find("광역시") != std::string::npos || d.sido.find("특별시") != std::string::npos;
    std::vector<int> kinds;
    if (is_county(d))
        kinds = {5, 6, 7, 8};
    else if (metropolitan && ends_with(d.sigungu, "구") && d.sigungu.find(' ') == std::string::npos)
        kinds = {0, 1, 2, 3, 4};
    else
        kinds = {1, 2, 4, 5};
    Rng rng(stable_hash("land_use|" + p.key));
    const int first = kinds[static_cast<size_t>(rng.below(static_cast<int>(kinds.size())))];
    std::vector<std::string> out = {ZONES[static_cast<size_t>(first)]};
    if (rng.chance(0.3)) {
        const int second = kinds[static_cast<size_t>(rng.below(static_cast<int>(kinds.size())))];
        if (second != first) out.push_back(ZONES[static_cast<size_t>(second)]);
    }
    return out;
}

char mark(const std::string& zone, const FacilityMarks& f) {
    for (size_t i = 0; i < ZONES.size(); ++i)
        if (zone == ZONES[i]) return f.marks[i];
    return '-';
}

Json list_answer(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back(n);
    return Json{{"list", list}};
}

const char* const HOME_PAGE = R"HTML(<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>토지이음 (시뮬레이터)</title>
<style>
body { font-family: sans-serif; margin: 24px; }
.search { border: 1px solid #9ab; padding: 12px; display: inline-block; }
.search select, .search input { margin: 4px; }
a.btn { display: inline-block; padding: 4px 14px; background: #2a6; color: #fff; text-decoration: none; }
</style></head>
<body>
<h1>토지이음</h1>
<p>토지이용계획 열람 — 주소를 선택하고 지번을 입력하세요.</p>
<div class="search">
  <select id="selSido" title="시도"><option value="">시도</option>%SIDO%</select>
  <select id="selSgg" title="시군구"><option value="">시군구</option></select>
  <select id="selUmd" title="읍면동"><option value="">읍면동</option></select>
  <select id="selRi" title="리"><option value="">리</option></select>
  <select id="landGbn" title="토지구분"><option value="1">일반</option><option value="2">산</option></select>
  <input id="bobn" type="text" size="5" title="본번" placeholder="본번">
  -
  <input id="bubn" type="text" size="5" title="부번" placeholder="부번">
  <a href="#" id="btnView" class="btn">열람</a>
</div>
<script>
const $ = id => document.getElementById(id);
function fill(id, placeholder, names) {
  const sel = $(id);
  sel.innerHTML = '';
  sel.add(new Option(placeholder, ''));
  for (const n of names) sel.add(new Option(n, n));
}
async function load(id, placeholder, path, query) {
  const r = await fetch(path + '?' + new URLSearchParams(query));
  const j = await r.json();
  fill(id, placeholder, j.list);
}
$('selSido').addEventListener('change', async () => {
  fill('selSgg', '시군구', []); fill('selUmd', '읍면동', []); fill('selRi', '리', []);
  $('selSgg').disabled = false;
  const sido = $('selSido').value;
  if (!sido) return;
  await load('selSgg', '시군구', '/web/am/sggList.do', {sido});
  // A province without districts goes on to its neighbourhoods at once.
  if ($('selSido').value === sido && $('selSgg').options.length === 1) {
    $('selSgg').disabled = true;
    load('selUmd', '읍면동', '/web/am/umdList.do', {sido, sgg: ''});
  }
});
$('selSgg').addEventListener('change', () => {
  fill('selUmd', '읍면동', []); fill('selRi', '리', []);
  if ($('selSgg').value)
    load('selUmd', '읍면동', '/web/am/umdList.do', {sido: $('selSido').value, sgg: $('selSgg').value});
});
$('selUmd').addEventListener('change', () => {
  fill('selRi', '리', []);
  if ($('selUmd').value)
    load('selRi', '리', '/web/am/riList.do',
         {sido: $('selSido').value, sgg: $('selSgg').value, umd: $('selUmd').value});
});
$('btnView').addEventListener('click', ev => {
  ev.preventDefault();
  const q = new URLSearchParams({sido: $('selSido').value, sgg: $('selSgg').value,
      umd: $('selUmd').value, ri: $('selRi').value, landGbn: $('landGbn').value,
      bobn: $('bobn').value.trim(), bubn: $('bubn').value.trim()});
  location.href = '/web/ar/lu/luLandDet.jsp?' + q.toString();
});
</script>
%NOTICES%
</body></html>
)HTML";

// The notices of a page (land_use_notice_ms): a script that opens one after each delay.
std::string notice_script(const Scenario& scenario) {
    const Json v = scenario.get("land_use_notice_ms");
    Json delays = Json::array();
    if (v.is_number_integer()) delays.push_back(v);
    if (v.is_array())
        for (const Json& d : v)
            if (d.is_number_integer()) delays.push_back(d);
    if (delays.empty()) return {};
    return "<style>.pop_dim{position:fixed;inset:0;background:rgba(0,0,0,.4);z-index:900}"
           ".pop_layer{position:fixed;z-index:1000;background:#fff;border:2px solid #2a6;"
           "padding:12px 16px;width:360px}</style><script>(() => {"
           "let n = 0, dim = null;"
           "function refresh() {"
           "  const open = "
           "document.querySelectorAll('div[role=\"dialog\"][aria-modal=\"true\"]').length;"
           "  if (!dim) { dim = document.createElement('div'); dim.className = 'pop_dim';"
           "    document.body.appendChild(dim); }"
           "  dim.style.display = open ? 'block' : 'none'; }"
           "function notice() {"
           "  const k = n++; const w = document.createElement('div');"
           "  w.className = 'pop_layer'; w.setAttribute('role', 'dialog');"
           "  w.setAttribute('aria-modal', 'true');"
           "  w.style.left = (80 + 40 * k) + 'px'; w.style.top = (60 + 40 * k) + 'px';"
           "  w.innerHTML = '<h3>알림</h3><p>토지이음 서비스 이용 안내 ' + (k + 1) + '</p>' +"
           "    '<label><input type=\"checkbox\"> 오늘 하루 보지 않기</label> ' +"
           "    '<button type=\"button\" class=\"pop_close\">닫기</button>';"
           "  w.querySelector('.pop_close').addEventListener('click', () => { w.remove(); "
           "refresh(); });"
           "  document.body.appendChild(w); refresh(); }"
           "for (const d of " +
           delays.dump() + ") setTimeout(notice, d);})();</script>";
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string result_page(const Context& ctx, const httplib::Request& req) {
    const Parcel p = find_parcel(ctx, req);
    std::string html =
        "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
        "<title>토지이용계획 열람</title><style>body{font-family:sans-serif;margin:24px}"
        "table{border-collapse:collapse}td,th{border:1px solid #999;padding:4px 8px}"
        "</style></head><body><h1>토지이용계획 열람</h1>";
    if (!p.district) {
        html +=
            "<p class=\"no-result\">해당 필지를 찾을 수 없습니다. 주소를 다시 확인하세요.</p>"
            "<p><a href=\"/web/am/amMain.jsp\">처음으로</a></p></body></html>";
        return html;
    }
    std::string zones;
    for (const auto& z : zones_of(ctx, p)) zones += (zones.empty() ? "" : ", ") + markup_escape(z);
    html += "<table class=\"land-info\"><tr><th>소재지</th><td>" + markup_escape(p.key) +
            "</td></tr><tr><th rowspan=\"2\">지역지구등 지정여부</th><td><span>「국토의 계획 및 "
            "이용에 관한 법률」에 따른 지역ㆍ지구등</span></td><td>" +
            zones +
            "</td></tr><tr><td><span>다른 법령 등에 따른 지역ㆍ지구등</span></td>"
            "<td>가축사육제한구역&lt;가축분뇨의 관리 및 이용에 관한 법률&gt;</td></tr></table>"
            "<p><a href=\"#\" id=\"btnAct\">행위가능여부 확인</a></p><div id=\"actArea\"></div>"
            "<script>document.getElementById('btnAct').addEventListener('click', async ev => {"
            "ev.preventDefault();"
            "const r = await fetch('/web/ar/lu/luActList.do' + location.search);"
            "document.getElementById('actArea').innerHTML = await r.text();});</script>" +
            notice_script(ctx.scenario) + "</body></html>";
    return html;
}

std::string permission_fragment(const Context& ctx, const httplib::Request& req) {
    const Parcel p = find_parcel(ctx, req);
    if (!p.district) return "<p class=\"no-result\">해당 필지를 찾을 수 없습니다.</p>";
    if (ctx.scenario.flag("land_use_no_table"))
        return "<p class=\"loading\">자료를 불러오는 중입니다. 잠시만 기다려 주세요.</p>";
    const std::vector<std::string> zones = zones_of(ctx, p);
    std::string html = "<table id=\"resultTb\"><thead><tr><th>시설</th>";
    for (const auto& z : zones) html += "<th>" + markup_escape(z) + "</th>";
    html += "</tr></thead><tbody><tr><th colspan=\"" + std::to_string(zones.size() + 1) +
            "\">건축물의 용도</th></tr>";
    for (const FacilityMarks& f : FACILITIES) {
        html += "<tr><td class=\"left\">" + std::string(f.name) + "</td>";
        for (const auto& z : zones) {
            const char m = mark(z, f);
            html += "<td class=\"mb\">";
            if (m == 'O') html += std::string("<img src=\"") + MARK_IMAGE + "\" alt=\"가능\">";
            if (m == 'X') html += "X";
            html += "</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

}  // namespace

void register_land_use(httplib::Server& server, Context& context) {
    Context* ctx = &context;
    server.Get("/web/am/amMain.jsp", [ctx](const httplib::Request&, httplib::Response& res) {
        sleep_ms(int_switch(ctx->scenario, "land_use_page_delay_ms", 0));
        std::string options;
        for (const auto& s : provinces(ctx->world))
            options +=
                "<option value=\"" + markup_escape(s) + "\">" + markup_escape(s) + "</option>";
        res.set_content(replace_all(replace_all(HOME_PAGE, "%SIDO%", options), "%NOTICES%",
                                    notice_script(ctx->scenario)),
                        "text/html; charset=utf-8");
    });
    server.Get("/web/am/sggList.do", [ctx](const httplib::Request& req, httplib::Response& res) {
        sleep_ms(int_switch(ctx->scenario, "land_use_select_delay_ms", 150));
        std::vector<std::string> names;
        for (const District& d : ctx->world.districts())
            if (d.sido == param(req, "sido") && d.sigungu != d.sido) names.push_back(d.sigungu);
        res.set_content(list_answer(names).dump(), "application/json; charset=utf-8");
    });
    server.Get("/web/am/umdList.do", [ctx](const httplib::Request& req, httplib::Response& res) {
        sleep_ms(int_switch(ctx->scenario, "land_use_select_delay_ms", 150));
        const District* d = site_district(ctx->world, param(req, "sido"), param(req, "sgg"));
        res.set_content(list_answer(d ? umd_options(*d) : std::vector<std::string>{}).dump(),
                        "application/json; charset=utf-8");
    });
    server.Get("/web/am/riList.do", [ctx](const httplib::Request& req, httplib::Response& res) {
        sleep_ms(int_switch(ctx->scenario, "land_use_select_delay_ms", 150));
        const District* d = site_district(ctx->world, param(req, "sido"), param(req, "sgg"));
        res.set_content(
            list_answer(d ? ri_options(*d, param(req, "umd")) : std::vector<std::string>{}).dump(),
            "application/json; charset=utf-8");
    });
    server.Get("/web/ar/lu/luLandDet.jsp",
               [ctx](const httplib::Request& req, httplib::Response& res) {
                   sleep_ms(int_switch(ctx->scenario, "land_use_page_delay_ms", 0));
                   res.set_content(result_page(*ctx, req), "text/html; charset=utf-8");
               });
    server.Get("/web/ar/lu/luActList.do",
               [ctx](const httplib::Request& req, httplib::Response& res) {
                   sleep_ms(int_switch(ctx->scenario, "land_use_table_delay_ms", 200));
                   res.set_content(permission_fragment(*ctx, req), "text/html; charset=utf-8");
               });
}

}  // namespace sim
