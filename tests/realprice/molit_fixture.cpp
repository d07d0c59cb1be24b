/*
 * Keeps the one environment that the price tests share and turns the simulator's raw answers into
 * the records they expect. env() builds the environment on first use, reset_state() restores its
 * common state, and a global teardown destroys it. Raw data flows from raw_month(), which fetches
 * and caches a month, through raw_records(), which filters by dong and cancellation, to amounts()
 * and figures(). unambiguous_complexes() and court_address() supply the subjects and their
 * addresses.
 */
#include "tests/realprice/molit_fixture.h"

#include <httplib.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "kakao/kakao_settings.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "realprice/molit_p.h"
#include "realprice/molit_stats_p.h"

namespace molittest {

namespace {

std::unique_ptr<Env> g_env;

// Stops the simulator inside RUN_ALL_TESTS, while the application object still lives.
class EnvTeardown : public ::testing::Environment {
public:
    void TearDown() override { g_env.reset(); }
};
// The initializer registers the teardown before main() runs. GoogleTest owns the added object and
// deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_teardown =
    ::testing::AddGlobalTestEnvironment(new EnvTeardown);

// Works in one pass and does not look again at what it wrote, so an escaped ampersand followed by
// "lt;" stays the text of an entity. An ampersand that starts none of the five entities is copied
// as it is.
std::string decode_entities(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool done = false;
        for (const auto& [name, ch] : entities) {
            const std::string n(name);
            if (s.compare(i, n.size(), n) == 0) {
                out += ch;
                // Leaves i on the entity's last character, since the loop adds one more: a
                // four-character entity at 0 sets i to 3 and reading goes on at 4.
                i += n.size() - 1;
                done = true;
                break;
            }
        }
        if (!done) out += s[i];
    }
    return out;
}

std::string trim_ascii(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

// The folder and the simulator are members declared before world, so both exist when this body
// runs. The folders are moved before the keys are stored; a key written under either of them would
// otherwise go to the real one.
Env::Env() : world(sim::World::get(testsupport::bin_dir().toStdString())) {
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    platform::override_program_dir(folder.path());
    sim.point(folder);
    platform::set_today(TODAY);
    kakao::setup_rest_api_key(KAKAO_KEY);
    realprice::setup_service_key(SERVICE_KEY);
}

Env& env() {
    if (!g_env) g_env = std::make_unique<Env>();
    return *g_env;
}

// The cache inside raw_month() is left alone, as it holds answers of the default scenario that
// stay valid from test to test.
void reset_state() {
    Env& e = env();
    e.sim.reset();
    platform::set_today(TODAY);
    realprice::set_request_timeout_ms(realprice::REQUEST_TIMEOUT_MS);
    realprice::set_lookup_deadline_ms(realprice::LOOKUP_DEADLINE_MS);
    // The suites of the walk's and the statistics' rules switch the simulator's answers
    // between calls, so they take the plain walk; the shared walk has its own suite.
    realprice::set_walk_mode(realprice::WalkMode::Sequential);
    realprice::shared_month_cache().clear();
    realprice::setup_service_key(SERVICE_KEY);
    kakao::setup_rest_api_key(KAKAO_KEY);
    QFile::remove(realprice::match_log_path());
}

// Expects flat items whose elements have a closing tag and no attributes, because the closing tag
// is built from all the text between the angle brackets. An item that is not closed ends the
// reading, and the items before it are returned.
std::vector<RawItem> read_items(const std::string& body) {
    std::vector<RawItem> items;
    size_t pos = 0;
    for (;;) {
        const size_t start = body.find("<item>", pos);
        if (start == std::string::npos) break;
        const size_t end = body.find("</item>", start);
        if (end == std::string::npos) break;
        // 6 is the length of the opening item tag; the 7 added to end below is that of the closing
        // one.
        const std::string inner = body.substr(start + 6, end - start - 6);
        RawItem item;
        size_t p = 0;
        while ((p = inner.find('<', p)) != std::string::npos) {
            const size_t close = inner.find('>', p);
            const std::string name = inner.substr(p + 1, close - p - 1);
            const std::string end_tag = "</" + name + ">";
            const size_t value_end = inner.find(end_tag, close);
            item.emplace(name, decode_entities(inner.substr(close + 1, value_end - close - 1)));
            p = value_end + end_tag.size();
        }
        items.push_back(std::move(item));
        pos = end + 7;
    }
    return items;
}

// The key does not include the scenario, so the first read of a month must happen under the
// default one. The lock is held during the request, so threads asking for the same month fetch it
// once. The returned reference stays valid because map entries do not move and none is erased.
const std::vector<RawItem>& raw_month(const std::string& path, const std::string& lawd,
                                      const std::string& ym) {
    static std::map<std::string, std::vector<RawItem>> cache;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string key = path + "|" + lawd + "|" + ym;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    httplib::Client client("127.0.0.1", env().sim.port());
    const auto res = client.Get(path + "?serviceKey=raw-reader&LAWD_CD=" + lawd +
                                "&DEAL_YMD=" + ym + "&numOfRows=1000");
    // Throws before anything is cached, so a later call tries the request again.
    if (!res || res->status != 200) throw std::runtime_error("raw read failed: " + key);
    return cache.emplace(key, read_items(res->body)).first->second;
}

std::vector<std::string> months(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) {
        // Counts back from the first of the month: with TODAY in 2026-03, i = 0 gives 202603 and i
        // = 3 gives 202512. The list is newest first.
        const QDate m = QDate(TODAY.year(), TODAY.month(), 1).addMonths(-i);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d", m.year(), m.month());
        out.push_back(buf);
    }
    return out;
}

// A missing element reads as empty text, so a record without cdealType counts as not cancelled.
std::string field(const RawItem& r, const char* name) {
    auto it = r.find(name);
    return it == r.end() ? std::string() : it->second;
}

bool cancelled(const RawItem& r) {
    return trim_ascii(field(r, "cdealType")) == "O";
}

std::vector<RawItem> raw_records(const std::string& path, const std::string& lawd, int from, int to,
                                 const std::string& dong, bool keep_cancelled) {
    std::vector<RawItem> out;
    for (const std::string& ym : months(from, to)) {
        for (const RawItem& r : raw_month(path, lawd, ym)) {
            if (!dong.empty() && trim_ascii(field(r, "umdNm")) != dong) continue;
            if (!keep_cancelled && cancelled(r)) continue;
            out.push_back(r);
        }
    }
    return out;
}

std::vector<long long> amounts(const std::vector<RawItem>& records, const char* element) {
    std::vector<long long> out;
    for (const RawItem& r : records) {
        if (auto w = realprice::_parse_amount(field(r, element))) out.push_back(*w);
    }
    return out;
}

std::optional<double> area_in(const RawItem& r, const char* element) {
    return realprice::_parse_area_text(field(r, element));
}

// Both ends of the band count as inside, and a record without a readable area is outside every
// band.
bool in_band(const RawItem& r, const char* element, double item_area, double tolerance) {
    const std::optional<double> a = area_in(r, element);
    const auto [lo, hi] = realprice::_area_band(item_area, tolerance);
    return a && *a >= lo && *a <= hi;
}

realprice::Summary figures(const std::vector<long long>& values) {
    return realprice::_summarize(realprice::_filter_outliers(values));
}

std::vector<std::pair<const sim::District*, const sim::Complex*>> unambiguous_complexes(
    sim::BuildingKind kind) {
    const sim::World& w = env().world;
    // dong name → every complex standing in a dong of that name, anywhere
    std::map<std::string, std::vector<const sim::Complex*>> by_dong;
    for (const sim::District& d : w.districts()) {
        for (const sim::Complex& c : d.complexes) by_dong[c.dong].push_back(&c);
    }
    std::vector<std::pair<const sim::District*, const sim::Complex*>> out;
    for (const sim::District& d : w.districts()) {
        for (const sim::Complex& c : d.complexes) {
            if (c.kind != kind) continue;
            bool alone = true;
            // Compares both names of one complex with both names of the other. Complexes of any
            // kind and in any district count here, not only those of the kind asked for.
            for (const sim::Complex* o : by_dong[c.dong]) {
                if (o == &c) continue;
                for (const std::string& n1 : {c.name, c.kakao_name}) {
                    for (const std::string& n2 : {o->name, o->kakao_name})
                        alone = alone && !realprice::_names_match(n1, n2);
                }
            }
            // Road addresses and lots are compared within the district only; a lot is the dong
            // together with bonbun and bubun.
            for (const sim::Complex& o : d.complexes) {
                if (&o == &c) continue;
                if (o.road_name == c.road_name && o.road_no == c.road_no) alone = false;
                if (o.dong == c.dong && o.bonbun == c.bonbun && o.bubun == c.bubun) alone = false;
            }
            if (alone) out.emplace_back(&d, &c);
        }
    }
    return out;
}

std::string court_address(const sim::District& d, const sim::Complex& c) {
    return d.road_address(c) + ", 101동 5층501호 (" + c.dong + "," + c.name + ")";
}

// For example, 84.97 becomes 849.7, rounds to 850 and gives 85.0.
double table_area(double area) {
    return std::round(area * 10.0) / 10.0;
}

void expect_figures(const realprice::Summary& got, const realprice::Summary& want) {
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.avg, want.avg);
    EXPECT_EQ(got.max, want.max);
}

QByteArray match_log_bytes() {
    QFile f(realprice::match_log_path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A closing newline adds no empty line, and a last line without one is still taken. A missing or
// empty log gives an empty list.
std::vector<std::string> match_log_lines() {
    const std::string text = match_log_bytes().toStdString();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    return lines;
}

}  // namespace molittest
