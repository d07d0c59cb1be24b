/*
 * Builds a made-up property market that comes out the same on every run. The World constructor
 * reads provinces and their districts from a JSON file, make_district fills each one with
 * neighbourhoods, building complexes and land parcels, and add_known_dongs then appends a few
 * fixed neighbourhoods. Each district draws from its own Rng, seeded from its names, so a draw
 * added, dropped or moved changes what follows in that district and leaves the others alone. The
 * lookups and address builders only read the finished data, which World::get shares across the
 * process.
 */
#include "sim/world.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace sim {

// Steps the state by a fixed odd constant, then scrambles a copy of it, so the sequence depends on
// the seed alone. The unsigned arithmetic wraps by design.
uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, so the state does not
// advance and later values are not shifted.
int Rng::below(int n) {
    return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n));
}
// Both ends are included: between(4, 7) is 4 + below(4), so 4, 5, 6 or 7. With hi below lo the
// result is lo.
int Rng::between(int lo, int hi) {
    return lo + below(hi - lo + 1);
}
// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the power 53, so
// the result can be 0 but never reaches 1.
double Rng::unit() {
    return static_cast<double>(next() >> 11) / 9007199254740992.0;
}

// Used for seeds in place of std::hash, whose values may differ between standard libraries. Each
// byte is mixed in before the multiply, so the order of the characters counts too.
uint64_t stable_hash(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

namespace {

// A bubun of 0 means the lot has no second number: (12, 3) gives "12-3" and (12, 0) gives "12".
std::string lot(int bonbun, int bubun) {
    return bubun ? std::to_string(bonbun) + "-" + std::to_string(bubun) : std::to_string(bonbun);
}

const std::vector<std::string> DONG_STEMS = {
    "신사", "역삼",   "삼성", "대치", "도곡", "개포",   "일원", "수서", "반포",   "서초", "방배",
    "잠원", "신림",   "봉천", "상도", "흑석", "노량진", "대방", "신길", "영등포", "문래", "당산",
    "양평", "목",     "신정", "신월", "화곡", "등촌",   "가양", "염창", "공덕",   "아현", "도화",
    "망원", "합정",   "상암", "중앙", "신흥", "동명",   "산수", "계림", "풍향",   "두암", "운암",
    "월곡", "첨단",   "수완", "신가", "좌",   "우",     "연산", "거제", "온천",   "사직", "명륜",
    "장전", "구서",   "남산", "화명", "덕천", "범어",   "만촌", "수성", "황금",   "지산", "시지",
    "신매", "욱수",   "매호", "송현", "월성", "상인",   "구월", "간석", "만수",   "논현", "송도",
    "연수", "청학",   "동춘", "부평", "산곡", "청천",   "갈산", "둔산", "월평",   "갈마", "탄방",
    "관저", "가수원", "도안", "봉명", "궁",   "노은",   "지족", "반석", "정자",   "서현", "이매",
    "야탑", "수내",   "금곡", "구미", "분당", "영통",   "매탄", "원천", "망포",
};
const std::vector<std::string> APT_BRANDS = {
    "래미안", "자이",     "푸르지오", "e편한세상", "힐스테이트", "아이파크",     "롯데캐슬",
    "더샵",   "한신",     "현대",     "삼성",      "우성",       "주공",         "쌍용",
    "대림",   "한양",     "벽산",     "동아",      "금호어울림", "호반베르디움", "한빛마을",
    "SK뷰",   "센트레빌", "위브",     "꿈에그린",  "스위첸",
};
const std::vector<std::string> VILLA_NAMES = {"그린빌",     "하이빌",   "로얄빌라", "드림하우스",
                                              "청솔빌라",   "행복맨션", "미소빌",   "예가",
                                              "해피하우스", "스카이빌"};
const std::vector<std::string> OFFI_NAMES = {"오피스텔", "타워",   "시티",
                                             "스퀘어",   "센트럴", "리버뷰"};
const std::vector<std::string> ROADS = {"중앙로", "대로",     "번영로", "시장로",
                                        "학교로", "공원로",   "역전로", "강변로",
                                        "문화로", "새마을로", "평화로", "희망로"};
// The repeated entries are weights: "대", "전" and "임야" each have two chances in nine, the others
// one.
const std::vector<std::string> JIMOK = {"대",     "전", "답", "임야", "잡종지",
                                        "과수원", "대", "전", "임야"};
// Kept in ascending order, because a complex takes a run of neighbouring entries as its sizes.
const std::vector<double> APT_AREAS = {39.84,   49.7,  59.9236, 59.98, 74.8812,
                                       84.9712, 84.99, 101.94,  114.8, 134.9};

// The first two digits of a district code. A province that is not in the table gets "99" rather
// than an error.
std::string sido_prefix(const std::string& sido) {
    static const std::map<std::string, std::string> prefixes = {
        {"서울특별시", "11"},     {"전남광주통합특별시", "46"}, {"부산광역시", "26"},
        {"대구광역시", "27"},     {"인천광역시", "28"},         {"대전광역시", "30"},
        {"울산광역시", "31"},     {"세종특별자치시", "36"},     {"경기도", "41"},
        {"강원특별자치도", "51"}, {"충청북도", "43"},           {"충청남도", "44"},
        {"전북특별자치도", "52"}, {"경상북도", "47"},           {"경상남도", "48"},
        {"제주특별자치도", "50"}};
    auto it = prefixes.find(sido);
    return it == prefixes.end() ? "99" : it->second;
}

// Compares the last three bytes, since "군" takes three bytes in UTF-8.
bool is_county(const std::string& sigungu) {
    return sigungu.size() >= 3 && sigungu.compare(sigungu.size() - 3, 3, "군") == 0;
}

double round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

// The index only goes into the code, while the contents are seeded from the names. Moving a
// district within its province's list therefore changes its codes but not its buildings or prices.
District make_district(const std::string& sido, const std::string& sigungu, int index) {
    District d;
    d.sido = sido;
    d.sigungu = sigungu;
    char code[32];
    // Index 0 in 서울특별시 gives "11110" and index 2 gives "11130". The code keeps its five digits up
    // to index 88, where the last three are 990.
    std::snprintf(code, sizeof code, "%s%03d", sido_prefix(sido).c_str(), 110 + 10 * index);
    d.lawd_cd = code;
    d.b_code_prefix = code;
    Rng rng(stable_hash(sido + "|" + sigungu));
    d.price_level = 0.6 + rng.unit() * 1.0;

    // Legal dongs: counties get 읍/면-less village names ending in 리 under the county.
    const int dong_count = rng.between(4, 7);
    // The set rejects repeated names while the vector keeps the order drawn, which b_code turns
    // into numbers. At most seven names are wanted, far fewer than there are stems, so the loop
    // ends.
    std::set<std::string> used;
    while (static_cast<int>(d.dongs.size()) < dong_count) {
        const std::string& stem =
            DONG_STEMS[static_cast<size_t>(rng.below(static_cast<int>(DONG_STEMS.size())))];
        std::string name = stem + (is_county(sigungu) ? "리" : "동");
        if (used.insert(name).second) d.dongs.push_back(name);
    }

    // Every price in the district is a share of this base. In 서울특별시 with a level of 1.0 it is
    // 14000000, so an apartment complex falls between 11200000 and 18200000 per square metre.
    const double base = World::province_price(sido) * d.price_level;
    int seq = 1;
    auto add_complex = [&](BuildingKind kind) {
        Complex c;
        c.kind = kind;
        c.dong = d.dongs[static_cast<size_t>(rng.below(static_cast<int>(d.dongs.size())))];
        const std::string stem = c.dong.substr(0, c.dong.size() - 3);  // without 동/리 (3 bytes)
        if (kind == BuildingKind::Apartment) {
            const std::string& brand =
                APT_BRANDS[static_cast<size_t>(rng.below(static_cast<int>(APT_BRANDS.size())))];
            // The style decides how far the Kakao name strays from the ministry's, so matching
            // between the two services meets several kinds of difference as well as equal names.
            const int style = rng.below(4);
            if (style == 0) {
                c.name = stem + brand;
                c.kakao_name = stem + " " + brand;  // Kakao writes a blank the ministry leaves out
            } else if (style == 1) {
                c.name = brand + std::to_string(rng.between(1, 9)) + "단지";
                // Reads the number back out of the name instead of drawing again, so both names
                // carry the same one. This works only while the number has a single digit, hence
                // the range 1 to 9 above.
                c.kakao_name = stem + brand + std::to_string(c.name[brand.size()] - '0') + "단지";
            } else if (style == 2) {
                c.name = brand;
                c.kakao_name = brand + "아파트";
            } else {
                c.name = stem + brand;
                c.kakao_name = c.name;
            }
            c.floors = rng.between(12, 35);
            c.buildings = rng.between(2, 12);
            std::vector<double> areas = APT_AREAS;
            const int n = rng.between(2, 4);
            // The start is at most one less than the list size minus n, so the run stays inside
            // the list. With ten areas and n = 3 it is 0 to 6, and the last index reached is 8.
            const int start = rng.below(static_cast<int>(areas.size()) - n);
            for (int i = 0; i < n; ++i)
                c.areas.push_back(areas[static_cast<size_t>(start) + static_cast<size_t>(i)]);
            c.price_per_m2 = base * (0.8 + rng.unit() * 0.5);
        } else if (kind == BuildingKind::RowHouse) {
            c.name =
                VILLA_NAMES[static_cast<size_t>(rng.below(static_cast<int>(VILLA_NAMES.size())))];
            c.kakao_name = c.name;
            c.floors = rng.between(3, 5);
            c.buildings = 1;
            const int n = rng.between(1, 3);
            for (int i = 0; i < n; ++i) c.areas.push_back(round4(29.0 + rng.unit() * 55.0));
            c.price_per_m2 = base * (0.45 + rng.unit() * 0.2);
        } else {
            c.name =
                stem +
                OFFI_NAMES[static_cast<size_t>(rng.below(static_cast<int>(OFFI_NAMES.size())))];
            c.kakao_name = c.name;
            c.floors = rng.between(10, 25);
            const int n = rng.between(1, 2);
            for (int i = 0; i < n; ++i) c.areas.push_back(round4(19.0 + rng.unit() * 40.0));
            c.price_per_m2 = base * (0.55 + rng.unit() * 0.25);
        }
        c.bonbun = rng.between(1, 999);
        c.bubun = rng.chance(0.4) ? rng.between(1, 30) : 0;
        c.road_name = stem + ROADS[static_cast<size_t>(rng.below(static_cast<int>(ROADS.size())))];
        c.road_no = rng.between(1, 300);
        c.build_year = rng.between(1985, 2024);
        // The counter runs on through all kinds of building in the district, so the value is
        // unique within it: "11110-1", "11110-2" and so on.
        c.aptSeq = d.lawd_cd + "-" + std::to_string(seq++);
        d.complexes.push_back(c);
    };
    const int apartments = is_county(sigungu) ? rng.between(1, 3) : rng.between(4, 8);
    for (int i = 0; i < apartments; ++i) add_complex(BuildingKind::Apartment);
    // The count is drawn once, in the loop's first clause. Drawing it in the condition would
    // change the limit on every pass and use up values meant for the complexes.
    for (int i = 0, n = rng.between(2, 4); i < n; ++i) add_complex(BuildingKind::RowHouse);
    for (int i = 0, n = is_county(sigungu) ? 1 : rng.between(1, 3); i < n; ++i)
        add_complex(BuildingKind::Officetel);

    for (int i = 0, n = rng.between(8, 14); i < n; ++i) {
        LandParcel p;
        p.dong = d.dongs[static_cast<size_t>(rng.below(static_cast<int>(d.dongs.size())))];
        p.bonbun = rng.between(1, 1500);
        p.bubun = rng.chance(0.5) ? rng.between(1, 20) : 0;
        p.jimok = JIMOK[static_cast<size_t>(rng.below(static_cast<int>(JIMOK.size())))];
        p.area = round4(p.jimok == "대" ? 120 + rng.unit() * 500 : 300 + rng.unit() * 5000);
        // Only land other than "대" draws here, so the kind of land also decides how many values a
        // parcel uses, and with that what the next parcel gets.
        p.price_per_m2 = base * (p.jimok == "대" ? 0.35 : 0.02 + rng.unit() * 0.05);
        d.parcels.push_back(p);
    }
    return d;
}

}  // namespace

std::string Complex::jibun() const {
    return lot(bonbun, bubun);
}
std::string LandParcel::jibun() const {
    return lot(bonbun, bubun);
}

// The code comes from the position in dongs: the first name under prefix "11110" gives
// "1111010100", the second "1111010200". Inserting a name anywhere but at the end would renumber
// those after it. An unknown name gives an empty string.
std::string District::b_code(const std::string& dong) const {
    for (size_t i = 0; i < dongs.size(); ++i) {
        if (dongs[i] == dong) {
            char tail[32];
            std::snprintf(tail, sizeof tail, "%03zu00", 101 + i);
            return b_code_prefix + tail;
        }
    }
    return {};
}

std::string District::lot_address(const std::string& dong, int bonbun, int bubun) const {
    std::string a = sido + " ";
    // Where the district bears the province's own name, as 세종특별자치시 does, it is written once:
    // "세종특별자치시 보람동 12-3".
    if (sigungu != sido) a += sigungu + " ";
    return a + dong + " " + lot(bonbun, bubun);
}

std::string District::road_address(const Complex& c) const {
    std::string a = sido + " ";
    if (sigungu != sido) a += sigungu + " ";
    return a + c.road_name + " " + std::to_string(c.road_no);
}

const char* kind_label(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Apartment:
            return "아파트";
        case BuildingKind::RowHouse:
            return "다세대";
        case BuildingKind::Officetel:
            return "오피스텔";
    }
    // Reached only by a value outside the three kinds. With no default case above, compilers can
    // warn when a new kind has no label.
    return "";
}

double World::province_price(const std::string& sido) {
    if (sido == "서울특별시") return 14000000;
    if (sido == "경기도") return 6500000;
    if (sido == "세종특별자치시" || sido == "부산광역시" || sido == "인천광역시") return 4800000;
    if (sido == "대구광역시" || sido == "대전광역시" || sido == "울산광역시" ||
        sido == "전남광주통합특별시")
        return 3800000;
    if (sido == "제주특별자치도") return 4200000;
    return 2600000;
}

// Cuts one suffix off the end: "서울특별시" becomes "서울". "세종특별자치시" ends in neither suffix, so it comes
// back whole, as do the 도 provinces.
std::string World::short_sido(const std::string& sido) {
    for (const char* suffix : {"특별시", "광역시"}) {
        const std::string s(suffix);
        if (sido.size() > s.size() && sido.compare(sido.size() - s.size(), s.size(), s) == 0)
            return sido.substr(0, sido.size() - s.size());
    }
    return sido;
}

namespace {

// Real legal dongs that a few districts are sure to have, appended after the generated
// ones so that nothing generated moves: districts whose names lie inside others' (서구
// in 강서구 and 달서구, 동구 in 남동구 and 일산동구, and 일산동 inside 일산동구) and
// 세종특별자치시, whose neighbourhoods lie directly under the province.
void add_known_dongs(District& d) {
    // Keyed by province and district together, because a name such as 강서구 exists in more than one
    // city.
    static const std::map<std::pair<std::string, std::string>, std::vector<std::string>> known = {
        {{"부산광역시", "강서구"}, {"대저동"}},
        {{"대구광역시", "달서구"}, {"감삼동"}},
        {{"인천광역시", "남동구"}, {"고잔동"}},
        {{"경기도", "고양시 일산동구"}, {"일산동"}},
        {{"세종특별자치시", "세종특별자치시"}, {"보람동", "조치원읍"}},
    };
    const auto it = known.find({d.sido, d.sigungu});
    if (it == known.end()) return;
    // A name the generator already drew is left where it is, so no neighbourhood is listed twice
    // and each keeps a single code.
    for (const std::string& dong : it->second)
        if (std::find(d.dongs.begin(), d.dongs.end(), dong) == d.dongs.end())
            d.dongs.push_back(dong);
}

}  // namespace

World::World(const std::string& data_dir) {
    QString dir = QString::fromStdString(data_dir);
    // applicationDirPath needs a running application object, so without one the current directory
    // is used instead.
    if (dir.isEmpty())
        dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                           : QDir::currentPath();
    data_dir_ = dir.toStdString();
    QFile f(QDir(dir).filePath(QStringLiteral("지역_용도_목록.json")));
    // A file that cannot be opened, is not valid JSON or has no "regions" leaves the world with no
    // districts. Nothing is thrown or reported, and the lookups then return null.
    if (!f.open(QIODevice::ReadOnly)) return;
    // The false turns off exceptions, so bad JSON yields a discarded value that fails the
    // is_object test. The ordered type keeps the file's order, on which the district codes depend.
    const auto options = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
    if (!options.is_object() || !options.contains("regions")) return;
    for (auto it = options["regions"].begin(); it != options["regions"].end(); ++it) {
        // Numbering restarts for each province, and an entry that is not a string is skipped
        // without using up a number.
        int index = 0;
        for (const auto& name : it.value()) {
            if (name.is_string()) {
                districts_.push_back(make_district(it.key(), name.get<std::string>(), index++));
                add_known_dongs(districts_.back());
            }
        }
    }
}

// The first call builds the world and its data_dir counts; later calls get the same object
// whatever they pass. It is never deleted, so the reference holds until the process ends.
// call_once lets threads arrive together.
const World& World::get(const std::string& data_dir) {
    static std::once_flag once;
    static const World* world = nullptr;
    std::call_once(once, [&] { world = new World(data_dir); });
    return *world;
}

// Both names must match exactly, in their full form; a shortened province from short_sido finds
// nothing. The pointer leads into the world's own list, so the caller must not delete it.
const District* World::find(const std::string& sido, const std::string& sigungu) const {
    for (const auto& d : districts_) {
        if (d.sido == sido && d.sigungu == sigungu) return &d;
    }
    return nullptr;
}

// Returns null for a code no district has, so callers must check before using the result.
const District* World::by_lawd(const std::string& lawd_cd) const {
    for (const auto& d : districts_) {
        if (d.lawd_cd == lawd_cd) return &d;
    }
    return nullptr;
}

}  // namespace sim
