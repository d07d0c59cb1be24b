// The auction items of the simulated court site, generated from the world: every
// district gets cases of every kind the options file names, at the court that
// serves it, with addresses, areas and prices taken from the district's complexes
// and parcels, so that the ministry's and Kakao's simulators find the same places.
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "sim/court_site.h"

namespace sim::court {

namespace {

// ---------------------------------------------------------------- courts

struct CourtSeed {
    // Compared byte for byte with the names in the court list file; a listed court without a seed
    // gets a generated code in build_catalog.
    const char* name;
    const char* code;
    // The front part of the number: the row adds a dash and 1810 plus the department, so
    // department 3 of "02-530" shows as "02-530-1813".
    const char* phone;
    // The upper end of the department draw. From 6 departments on, the court's case numbers also
    // run up to 45000 instead of 12000.
    int departments;
    bool seventy;  // lowers the minimum price by 30% per failed sale date
};

// The order here has no effect, because the catalog lists its courts in the order of the court
// list file and searches this table by name.
const CourtSeed COURT_SEEDS[] = {
    {"서울중앙지방법원", "B000210", "02-530", 10, false},
    {"서울동부지방법원", "B000211", "02-2204", 6, false},
    {"서울남부지방법원", "B000215", "02-2192", 6, false},
    {"서울북부지방법원", "B000212", "02-910", 6, false},
    {"서울서부지방법원", "B000213", "02-3271", 5, false},
    {"의정부지방법원", "B000214", "031-828", 6, false},
    {"고양지원", "B214807", "031-920", 4, false},
    {"남양주지원", "B214804", "031-550", 3, false},
    {"인천지방법원", "B000240", "032-860", 8, true},
    {"부천지원", "B000241", "032-320", 4, true},
    {"수원지방법원", "B000250", "031-210", 8, false},
    {"성남지원", "B000251", "031-737", 4, false},
    {"여주지원", "B000252", "031-880", 3, false},
    {"평택지원", "B000253", "031-650", 3, false},
    {"안산지원", "B250826", "031-481", 4, false},
    {"안양지원", "B000254", "031-8086", 3, false},
    {"춘천지방법원", "B000260", "033-259", 4, false},
    {"강릉지원", "B000261", "033-640", 2, false},
    {"원주지원", "B000262", "033-738", 3, false},
    {"속초지원", "B000263", "033-639", 2, false},
    {"영월지원", "B000264", "033-371", 2, false},
    {"대전지방법원", "B000280", "042-470", 8, false},
    {"홍성지원", "B000281", "041-640", 3, false},
    {"논산지원", "B000282", "041-746", 2, false},
    {"천안지원", "B000283", "041-620", 4, false},
    {"공주지원", "B000284", "041-840", 2, false},
    {"서산지원", "B000285", "041-660", 3, false},
    {"청주지방법원", "B000270", "043-249", 5, false},
    {"충주지원", "B000271", "043-841", 3, false},
    {"제천지원", "B000272", "043-640", 2, false},
    {"영동지원", "B000273", "043-740", 2, false},
    {"대구지방법원", "B000310", "053-757", 8, true},
    {"대구서부지원", "B000320", "053-570", 4, true},
    {"안동지원", "B000311", "054-850", 2, false},
    {"경주지원", "B000312", "054-770", 3, false},
    {"포항지원", "B000313", "054-250", 3, false},
    {"김천지원", "B000314", "054-420", 3, false},
    {"상주지원", "B000315", "054-530", 2, false},
    {"의성지원", "B000316", "054-830", 2, false},
    {"영덕지원", "B000317", "054-730", 2, false},
    {"부산지방법원", "B000410", "051-590", 8, false},
    {"동부지원", "B000412", "051-780", 4, false},
    {"부산서부지원", "B000414", "051-812", 4, false},
    {"울산지방법원", "B000411", "052-228", 5, false},
    {"창원지방법원", "B000420", "055-239", 5, false},
    {"마산지원", "B000431", "055-240", 3, false},
    {"진주지원", "B000421", "055-760", 3, false},
    {"통영지원", "B000422", "055-640", 3, false},
    {"밀양지원", "B000423", "055-350", 2, false},
    {"거창지원", "B000424", "055-940", 2, false},
    {"광주지방법원", "B000510", "062-239", 6, true},
    {"목포지원", "B000511", "061-270", 3, false},
    {"장흥지원", "B000512", "061-860", 2, false},
    {"순천지원", "B000513", "061-729", 4, false},
    {"해남지원", "B000514", "061-530", 2, false},
    {"전주지방법원", "B000520", "063-259", 5, false},
    {"군산지원", "B000521", "063-450", 3, false},
    {"정읍지원", "B000522", "063-570", 2, false},
    {"남원지원", "B000523", "063-620", 2, false},
    {"제주지방법원", "B000530", "064-729", 4, false},
};

// Which court sells the property of a district: explicit lists, then the province's
// main court.
struct Jurisdiction {
    const char* sido;
    const char* court;
    std::vector<const char*> districts;
};

// District names repeat between provinces: 강서구 stands under both 서울특별시 and 부산광역시, and 고성군 under
// 강원특별자치도 and 경상남도. The province therefore has to be part of each entry.
const std::vector<Jurisdiction>& jurisdictions() {
    static const std::vector<Jurisdiction> table = {
        {"서울특별시",
         "서울중앙지방법원",
         {"종로구", "중구", "강남구", "서초구", "관악구", "동작구"}},
        {"서울특별시", "서울동부지방법원", {"성동구", "광진구", "강동구", "송파구"}},
        {"서울특별시", "서울남부지방법원", {"영등포구", "강서구", "양천구", "구로구", "금천구"}},
        {"서울특별시",
         "서울북부지방법원",
         {"동대문구", "중랑구", "성북구", "도봉구", "강북구", "노원구"}},
        {"서울특별시", "서울서부지방법원", {"서대문구", "마포구", "은평구", "용산구"}},
        {"경기도", "의정부지방법원", {"의정부시", "동두천시", "양주시", "연천군", "포천시"}},
        {"경기도", "고양지원", {"고양시 덕양구", "고양시 일산동구", "고양시 일산서구", "파주시"}},
        {"경기도", "남양주지원", {"남양주시", "구리시", "가평군"}},
        {"경기도", "부천지원", {"부천시 원미구", "부천시 소사구", "부천시 오정구", "김포시"}},
        {"경기도",
         "성남지원",
         {"성남시 수정구", "성남시 중원구", "성남시 분당구", "하남시", "광주시"}},
        {"경기도", "여주지원", {"이천시", "여주시", "양평군"}},
        {"경기도", "평택지원", {"평택시", "안성시"}},
        {"경기도", "안산지원", {"안산시 상록구", "안산시 단원구", "시흥시", "광명시"}},
        {"경기도", "안양지원", {"안양시 만안구", "안양시 동안구", "과천시", "의왕시", "군포시"}},
        {"강원특별자치도", "강릉지원", {"강릉시", "동해시", "삼척시"}},
        {"강원특별자치도", "원주지원", {"원주시", "횡성군"}},
        {"강원특별자치도", "속초지원", {"속초시", "양양군", "고성군"}},
        {"강원특별자치도", "영월지원", {"태백시", "영월군", "정선군", "평창군"}},
        {"충청북도", "충주지원", {"충주시", "음성군"}},
        {"충청북도", "제천지원", {"제천시", "단양군"}},
        {"충청북도", "영동지원", {"영동군", "옥천군"}},
        {"충청남도", "홍성지원", {"홍성군", "보령시", "서천군", "예산군"}},
        {"충청남도", "논산지원", {"논산시", "계룡시", "부여군"}},
        {"충청남도", "천안지원", {"천안시 동남구", "천안시 서북구", "아산시"}},
        {"충청남도", "공주지원", {"공주시", "청양군"}},
        {"충청남도", "서산지원", {"서산시", "태안군", "당진시"}},
        {"충청남도", "대전지방법원", {"금산군"}},
        {"대구광역시", "대구서부지원", {"서구", "달서구", "달성군"}},
        {"대구광역시", "의성지원", {"군위군"}},
        {"경상북도", "대구서부지원", {"고령군", "성주군"}},
        {"경상북도", "안동지원", {"안동시", "영주시", "봉화군"}},
        {"경상북도", "경주지원", {"경주시"}},
        {"경상북도", "포항지원", {"포항시 남구", "포항시 북구", "울릉군"}},
        {"경상북도", "김천지원", {"김천시", "구미시"}},
        {"경상북도", "상주지원", {"상주시", "문경시", "예천군"}},
        {"경상북도", "의성지원", {"의성군", "청송군"}},
        {"경상북도", "영덕지원", {"영덕군", "영양군", "울진군"}},
        {"부산광역시", "동부지원", {"해운대구", "남구", "수영구", "기장군"}},
        {"부산광역시", "부산서부지원", {"북구", "사하구", "강서구", "사상구"}},
        {"경상남도", "울산지방법원", {"양산시"}},
        {"경상남도", "마산지원", {"창원시 마산합포구", "창원시 마산회원구", "함안군", "의령군"}},
        {"경상남도", "진주지원", {"진주시", "사천시", "남해군", "하동군", "산청군"}},
        {"경상남도", "통영지원", {"통영시", "거제시", "고성군"}},
        {"경상남도", "밀양지원", {"밀양시", "창녕군"}},
        {"경상남도", "거창지원", {"거창군", "함양군", "합천군"}},
        {"전남광주통합특별시", "목포지원", {"목포시", "무안군", "신안군", "함평군", "영암군"}},
        {"전남광주통합특별시", "장흥지원", {"장흥군", "강진군"}},
        {"전남광주통합특별시",
         "순천지원",
         {"순천시", "여수시", "광양시", "구례군", "고흥군", "보성군"}},
        {"전남광주통합특별시", "해남지원", {"해남군", "완도군", "진도군"}},
        {"전북특별자치도", "군산지원", {"군산시", "익산시"}},
        {"전북특별자치도", "정읍지원", {"정읍시", "부안군", "고창군"}},
        {"전북특별자치도", "남원지원", {"남원시", "장수군", "순창군"}},
    };
    return table;
}

// The court for districts that jurisdictions() does not list. Several provinces may share one:
// 대전광역시, 세종특별자치시 and the rest of 충청남도 go to 대전지방법원.
const std::map<std::string, std::string>& province_courts() {
    static const std::map<std::string, std::string> table = {
        {"서울특별시", "서울중앙지방법원"}, {"경기도", "수원지방법원"},
        {"인천광역시", "인천지방법원"},     {"강원특별자치도", "춘천지방법원"},
        {"충청북도", "청주지방법원"},       {"충청남도", "대전지방법원"},
        {"대전광역시", "대전지방법원"},     {"세종특별자치시", "대전지방법원"},
        {"대구광역시", "대구지방법원"},     {"경상북도", "대구지방법원"},
        {"부산광역시", "부산지방법원"},     {"울산광역시", "울산지방법원"},
        {"경상남도", "창원지방법원"},       {"전남광주통합특별시", "광주지방법원"},
        {"전북특별자치도", "전주지방법원"}, {"제주특별자치도", "제주지방법원"}};
    return table;
}

// The explicit lists are tried before the province's main court. 경기도 김포시 gives 부천지원, while a 경기도
// district in none of the lists gives 수원지방법원.
std::string court_name_for(const District& d) {
    for (const auto& j : jurisdictions()) {
        if (d.sido != j.sido) continue;
        for (const char* s : j.districts)
            if (d.sigungu == s) return j.court;
    }
    auto it = province_courts().find(d.sido);
    // An unknown province gives an empty name. new_case then stays on the first court, and
    // court_of looks for a court of that empty name.
    return it == province_courts().end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- usages and their mix

// Relative frequency of each sub category among the cases of a city district.
const std::map<std::string, double>& usage_weights() {
    // The weights are relative and need not add up to a round sum, as pick_usage scales its draw
    // by their total. The key is the sub category's label alone; weight_for gives 0.05 to a label
    // that is not listed.
    static const std::map<std::string, double> w = {{"아파트", 30},
                                                    {"다세대주택", 14},
                                                    {"오피스텔", 6},
                                                    {"연립주택", 3},
                                                    {"빌라", 1},
                                                    {"단독주택", 4},
                                                    {"다가구주택", 2},
                                                    {"다중주택", 0.3},
                                                    {"상가주택", 1},
                                                    {"근린주택", 1},
                                                    {"기숙사", 0.1},
                                                    {"근린생활시설", 6},
                                                    {"근린시설", 2},
                                                    {"근린상가", 1.5},
                                                    {"상가", 2},
                                                    {"판매시설", 0.5},
                                                    {"업무시설", 1},
                                                    {"숙박시설", 0.6},
                                                    {"위락시설", 0.2},
                                                    {"의료시설", 0.2},
                                                    {"교육연구시설", 0.2},
                                                    {"문화및집회시설", 0.1},
                                                    {"종교시설", 0.3},
                                                    {"운동시설", 0.2},
                                                    {"노유자시설", 0.3},
                                                    {"수련시설", 0.1},
                                                    {"관광휴게시설", 0.1},
                                                    {"공장", 2},
                                                    {"아파트형공장", 1},
                                                    {"창고시설", 0.8},
                                                    {"위험물저장및처리시설", 0.1},
                                                    {"자동차관련시설", 0.3},
                                                    {"동물및식물관련시설", 0.2},
                                                    {"분뇨및쓰레기처리시설", 0.05},
                                                    {"운수시설", 0.05},
                                                    {"교정및군사시설", 0.02},
                                                    {"방송통신시설", 0.05},
                                                    {"발전시설", 0.1},
                                                    {"묘지관련시설", 0.05},
                                                    {"주상복합", 1.5},
                                                    {"주거및상업용건물", 0.5},
                                                    {"주거및업무용건물", 0.3},
                                                    {"상업및업무용건물", 0.3},
                                                    {"대지", 5},
                                                    {"전", 5},
                                                    {"답", 4},
                                                    {"과수원", 0.5},
                                                    {"목장용지", 0.2},
                                                    {"임야", 6},
                                                    {"광천지", 0.02},
                                                    {"염전", 0.05},
                                                    {"학교용지", 0.05},
                                                    {"주차장", 0.2},
                                                    {"주유소용지", 0.1},
                                                    {"창고용지", 0.2},
                                                    {"도로", 1},
                                                    {"철도용지", 0.02},
                                                    {"제방", 0.05},
                                                    {"하천", 0.1},
                                                    {"구거", 0.3},
                                                    {"유지", 0.1},
                                                    {"양어장", 0.05},
                                                    {"수도용지", 0.02},
                                                    {"공원", 0.05},
                                                    {"체육용지", 0.05},
                                                    {"유원지", 0.05},
                                                    {"종교용지", 0.05},
                                                    {"사적지", 0.02},
                                                    {"묘지", 0.3},
                                                    {"잡종지", 1.5}};
    return w;
}

// The character of a district. It shifts the mix of usages in weight_for and sets the number of
// cases in district_count.
enum class Area { Seoul, Metro, City, County };

// The order of the tests decides. 군 comes first, so a county is a county in whichever province it
// lies; Seoul comes before 구, because its districts end in 구 too. "고양시 덕양구" in 경기도 ends in 구 and
// counts as Metro.
Area area_of(const District& d) {
    auto ends = [&](const char* suffix) {
        const std::string s(suffix);
        // The length is checked first: for a name shorter than the suffix the unsigned subtraction
        // would wrap, and compare would throw.
        return d.sigungu.size() >= s.size() &&
               d.sigungu.compare(d.sigungu.size() - s.size(), s.size(), s) == 0;
    };
    if (ends("군")) return Area::County;
    if (d.sido == "서울특별시") return Area::Seoul;
    if (ends("구")) return Area::Metro;
    return Area::City;
}

// Starts from the base weight and multiplies by what the area favours. 아파트 with 30 becomes 39 in
// Seoul and 9 in a county; 임야 with 6 becomes 0.9 in Seoul and 24 in a county.
double weight_for(const Usage& u, Area area) {
    auto it = usage_weights().find(u.sub);
    double w = it == usage_weights().end() ? 0.05 : it->second;
    const bool land = u.main == "토지";
    switch (area) {
        case Area::Seoul:
            if (land) w *= 0.15;
            if (u.sub == "아파트") w *= 1.3;
            if (u.middle == "산업용및기타특수용건물") w *= 0.4;
            break;
        case Area::Metro:
            if (land) w *= 0.5;
            break;
        case Area::City:
            break;
        case Area::County:
            if (land) w *= 4;
            if (u.sub == "아파트" || u.sub == "다세대주택") w *= 0.3;
            if (u.sub == "오피스텔" || u.sub == "아파트형공장") w *= 0.1;
            if (u.sub == "단독주택") w *= 3;
            if (u.sub == "창고시설" || u.sub == "동물및식물관련시설") w *= 3;
            break;
    }
    return w;
}

// Draws one usage in proportion to its weight; subs must not be empty. With weights 30, 14 and 6
// the total is 50: a draw of 0.7 gives 35, the first usage leaves 5, and the second takes it below
// zero and is chosen.
const Usage* pick_usage(const std::vector<const Usage*>& subs, Area area, Rng& rng) {
    double total = 0;
    for (const Usage* u : subs) total += weight_for(*u, area);
    double r = rng.unit() * total;
    for (const Usage* u : subs) {
        r -= weight_for(*u, area);
        if (r < 0) return u;
    }
    // Rounding in the repeated subtraction can leave r at or just above zero after the last usage,
    // which then counts as the one drawn.
    return subs.back();
}

// Decides how property builds the address, area and value, and what add_case takes as the further
// properties of a case.
enum class Kind { Apartment, RowHouse, Officetel, Building, Land };

// Land is decided by the main category, whatever the sub category says; the rest go by sub
// category, and what is not named here is a Building.
Kind kind_of(const Usage& u) {
    if (u.main == "토지") return Kind::Land;
    if (u.sub == "아파트" || u.sub == "주상복합") return Kind::Apartment;
    if (u.sub == "다세대주택" || u.sub == "연립주택" || u.sub == "빌라") return Kind::RowHouse;
    if (u.sub == "오피스텔") return Kind::Officetel;
    return Kind::Building;
}

// ---------------------------------------------------------------- small helpers

std::string fmt_area(double v) {
    // Four decimals at most, without trailing zeros: 84.95 gives "84.95" and 120 gives "120".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stopped the loop above, which keeps the zeros of a whole number: "100.0000"
    // becomes "100." and then "100", not "1".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

double round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

// Rounds to a step that fits the size: a million from 100 million on, 100,000 from 10 million on,
// else 10,000. So 345,678,901 becomes 346,000,000 and 23,456,789 becomes 23,500,000.
int64_t round_price(double v) {
    const double unit = v >= 1e8 ? 1e6 : v >= 1e7 ? 1e5 : 1e4;
    const double r = std::round(v / unit) * unit;
    // The floor of one million keeps the appraisal above zero, which the price rates divide by.
    return static_cast<int64_t>(std::max(r, 1e6));
}

// Takes one draw; the vector must not be empty. The result is a reference into it, so it must not
// outlive the vector.
template <typename T>
const T& pick(const std::vector<T>& v, Rng& rng) {
    return v[static_cast<size_t>(rng.below(static_cast<int>(v.size())))];
}

// A sub number of 0 means that there is none: 12 and 3 give "12-3", 12 and 0 give "12".
std::string lot(int bonbun, int bubun) {
    return bubun ? std::to_string(bonbun) + "-" + std::to_string(bubun) : std::to_string(bonbun);
}

std::string lot_address(const District& d, const std::string& dong, bool mountain, int bonbun,
                        int bubun) {
    std::string a = d.sido + " ";
    // Where the district bears the province's own name, the name is written once.
    if (d.sigungu != d.sido) a += d.sigungu + " ";
    return a + dong + " " + (mountain ? "산" : "") + lot(bonbun, bubun);
}

// Longitude first, then latitude. property scatters its coordinates around this point; an unknown
// province gets a point of its own rather than an error.
std::pair<double, double> province_centre(const std::string& sido) {
    static const std::map<std::string, std::pair<double, double>> c = {
        {"서울특별시", {126.978, 37.566}},         {"부산광역시", {129.075, 35.180}},
        {"대구광역시", {128.601, 35.871}},         {"인천광역시", {126.705, 37.456}},
        {"대전광역시", {127.385, 36.351}},         {"울산광역시", {129.311, 35.539}},
        {"세종특별자치시", {127.289, 36.480}},     {"경기도", {127.030, 37.400}},
        {"강원특별자치도", {128.300, 37.750}},     {"충청북도", {127.700, 36.800}},
        {"충청남도", {126.800, 36.500}},           {"전북특별자치도", {127.100, 35.700}},
        {"전남광주통합특별시", {126.900, 34.900}}, {"경상북도", {128.700, 36.300}},
        {"경상남도", {128.300, 35.300}},           {"제주특별자치도", {126.550, 33.400}}};
    auto it = c.find(sido);
    return it == c.end() ? std::pair{127.0, 36.5} : it->second;
}

// ---------------------------------------------------------------- the generator

struct CaseInfo {
    // An index into Catalog::courts, not the court's code.
    int court = 0;
    // Counted from 1. Its parity also chooses the hour and the building of the sale in property.
    int dept = 1;
    QDate sale;
    int year = 0, number = 0;
    std::string merged_with;  // "" or the srnSaNo of a case merged into this one
    // The merged case's number in the form of sa_no. It is set together with merged_with, and both
    // stay empty without a merged case.
    std::string merged_sa_no;
    // Failed sale dates so far; each lowers the minimum price by the court's reduction.
    int misses = 0;
    int properties = 1;
};

// Makes cases and appends their items to a list given by the caller. It holds references to the
// world and the catalog and pointers into the usage list, so that list has to be complete before
// they are taken and must not grow while the builder is in use.
struct Builder {
    Builder(const World& w, Catalog& c) : world(w), cat(c) {}

    const World& world;
    Catalog& cat;
    std::map<std::string, const Usage*> sub_by_name;  // "main>middle>sub"
    std::vector<const Usage*> subs;                   // every sub category
    std::map<int, std::set<int64_t>> used_numbers;    // court → year*1e6+number
    // This and the next two fields carry state between property calls within one case: add_case
    // reads what the first property left here to place the others beside it.
    int last_lot = 0;                                 // main lot number of the last property made
    const Complex* last_complex = nullptr;            // complex of the last property made
    const Complex* same_complex = nullptr;            // while set, units come from this complex

    // Four digits of year, a fixed middle part and six digits of number: 2024 and 1234 give
    // "20240130001234". The numbers made here stay below a million and so fit the six digits.
    std::string sa_no(int year, int number) const {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d0130%06d", year, number);
        return buf;
    }

    // The sale date: the department's weekday, in the coming two weeks or (later) after.
    QDate sale_date(int court, int dept, bool later, Rng& rng) const {
        // Hashing the court's code with the department fixes one weekday from Monday (1) to Friday
        // (5), in Qt's counting, so a department's dates fall on the same weekday without a table.
        const int weekday =
            1 + static_cast<int>(stable_hash(cat.courts[static_cast<size_t>(court)].code + "#" +
                                             std::to_string(dept)) %
                                 5);
        std::vector<int> offsets;
        // Fourteen days in a row hold each weekday exactly twice, so the list is never empty for
        // pick. Offset 0 is today, and the later window covers days 14 to 27.
        for (int off = later ? 14 : 0; off < (later ? 28 : 14); ++off)
            if (cat.today.addDays(off).dayOfWeek() == weekday) offsets.push_back(off);
        return cat.today.addDays(pick(offsets, rng));
    }

    // Most cases are one or two years old. From September on 12 in 100 carry the current year;
    // before that the same draws fall through to last year, which then gets 60 in 100.
    int case_year(Rng& rng) const {
        const int y = cat.today.year();
        const int r = rng.below(100);
        if (r < 12 && cat.today.month() >= 9) return y;
        if (r < 60) return y - 1;
        if (r < 85) return y - 2;
        if (r < 93) return y - 3;
        return y - rng.between(4, 8);
    }

    // Draws again until the number is new for this court and year. The loop ends only on an unused
    // number, so the range must be far wider than the number of cases that one court gets.
    int case_number(int court, int year, int lo, int hi, Rng& rng) {
        for (;;) {
            const int n = rng.between(lo, hi);
            if (used_numbers[court].insert(static_cast<int64_t>(year) * 1000000 + n).second)
                return n;
        }
    }

    CaseInfo new_case(const District& d, Rng& rng, bool later, bool synthetic_numbers, uint64_t key,
                      int seq) {
        CaseInfo c;
        const std::string court_name = court_name_for(d);
        // The first court stands in when the district's court is not in the list; build_catalog
        // makes sure that there is one.
        c.court = 0;
        for (size_t i = 0; i < cat.courts.size(); ++i)
            if (cat.courts[i].name == court_name) c.court = static_cast<int>(i);
        const Court& court = cat.courts[static_cast<size_t>(c.court)];
        c.dept = rng.between(1, court.departments);
        c.sale = sale_date(c.court, c.dept, later, rng);
        c.year = case_year(rng);
        if (synthetic_numbers) {
            // Synthetic numbers start at 60000, above the 45000 that ordinary ones reach. A key
            // remainder of 10 and seq 5 give 3005 and so 63005; consecutive seq values give
            // different numbers without used_numbers.
            c.number =
                60000 + static_cast<int>((key % 3000) * 300 + static_cast<uint64_t>(seq)) % 930000;
        } else {
            const int top = court.departments >= 6 ? 45000 : 12000;
            c.number = case_number(c.court, c.year, 100, top, rng);
        }
        const int m = rng.below(100);
        // Out of 100 cases about 34 have no failed date, 30 have one, 18 two, 10 three, 5 four and
        // 3 five.
        c.misses = m < 34 ? 0 : m < 64 ? 1 : m < 82 ? 2 : m < 92 ? 3 : m < 97 ? 4 : 5;
        // About 3 in 100 ordinary cases have a second case merged in, one or two years younger. A
        // year after the current one is dropped, and the case then stays single. The second number
        // goes through case_number, so it is reserved as well.
        if (!synthetic_numbers && rng.chance(0.03)) {
            const int y2 = c.year + rng.between(1, 2);
            if (y2 <= cat.today.year()) {
                const int n2 = case_number(c.court, y2, 100, 12000, rng);
                c.merged_with = std::to_string(y2) + "타경" + std::to_string(n2);
                c.merged_sa_no = sa_no(y2, n2);
            }
        }
        const int p = rng.below(100);
        // 93 in 100 cases have one property, 5 have two and 2 have three. add_case may replace
        // this figure afterwards.
        c.properties = p < 93 ? 1 : p < 98 ? 2 : 3;
        return c;
    }

    // One property of a case: the address, the areas and the prices of the row.
    Item property(const District& d, const Usage& u, const CaseInfo& c, int number, Rng& rng,
                  const std::string& dong_hint = {}, int lot_hint = 0) {
        // The branches below fill the address, area, value and remark according to the kind; the
        // prices, coordinates and the JSON row after them are common to all kinds. The order of
        // the draws is part of the result: one more draw changes what later draws from the same
        // generator give.
        const Court& court = cat.courts[static_cast<size_t>(c.court)];
        Item item;
        item.sale = c.sale;
        item.court = c.court;
        item.case_year = c.year;
        item.case_no = c.number;
        item.property = number;
        item.district = &d;
        // The district code is cut into province and district: "41135" gives "41" and "135".
        // build_catalog cuts its province list the same way, so queries made from it match.
        item.sd_cd = d.lawd_cd.substr(0, 2);
        item.sgg_cd = d.lawd_cd.substr(2, 3);
        // The upper levels are found by label, because a usage knows the names of its upper
        // categories and not their codes.
        const Usage* main = cat.usage_by_labels(u.main, "", "");
        const Usage* middle = cat.usage_by_labels(u.main, u.middle, "");
        item.lcl = main ? main->code : "";
        item.mcl = middle ? middle->code : "";
        item.scl = u.code;
        // The case's own number has to come first, as the docid is built from front(). A merged
        // number follows, so matches finds the item under either one.
        item.sa_nos.push_back(sa_no(c.year, c.number));
        if (!c.merged_sa_no.empty()) item.sa_nos.push_back(c.merged_sa_no);

        std::string print, buld, daepyo, buld_nm, pjb, area_list, jimok_list, dong, remark;
        double area = 0;   // building area (㎡) or land area
        double value = 0;  // appraisal before rounding
        bool land = false;
        const Kind kind = kind_of(u);
        // The district's price per ㎡, used for buildings on their own lots and for land without a
        // parcel price. Units in a complex take the complex's price instead.
        const double base = World::province_price(d.sido) * d.price_level;

        // While add_case has set same_complex, that complex is returned without a draw if the kind
        // fits. Otherwise one of the district's complexes of the kind is drawn, or null is
        // returned when it has none.
        auto complex_of = [&](BuildingKind k) -> const Complex* {
            if (same_complex && same_complex->kind == k) return same_complex;
            std::vector<const Complex*> list;
            for (const auto& cx : d.complexes)
                if (cx.kind == k) list.push_back(&cx);
            if (list.empty()) return nullptr;
            return list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
        };
        const Complex* cx = nullptr;
        if (kind == Kind::Apartment) cx = complex_of(BuildingKind::Apartment);
        if (kind == Kind::RowHouse) cx = complex_of(BuildingKind::RowHouse);
        if (kind == Kind::Officetel) cx = complex_of(BuildingKind::Officetel);

        // Null for land and buildings, and for a unit whose kind has no complex in the district;
        // add_case then sets no complex to stay in.
        last_complex = cx;
        if (cx) {
            dong = cx->dong;
            last_lot = cx->bonbun;
            area = pick(cx->areas, rng);
            const int floor = rng.between(1, cx->floors);
            const int line = rng.between(1, kind == Kind::Officetel ? 20 : 6);
            char unit[64];
            if (kind == Kind::Apartment)
                std::snprintf(unit, sizeof unit, "%d동 %d층%d%02d호",
                              101 + rng.below(cx->buildings), floor, floor, line);
            else if (kind == Kind::RowHouse)
                std::snprintf(unit, sizeof unit, "%d층%d%02d호", floor, floor, line);
            else
                std::snprintf(unit, sizeof unit, "%d층%d%02d호", floor, floor, line);
            // The road address and the lot address both come from the complex, so the row names
            // one place in its two forms.
            buld = d.road_address(*cx) + ", " + unit;
            print = buld + " (" + cx->dong + "," + cx->name + ")";
            daepyo = d.lot_address(cx->dong, cx->bonbun, cx->bubun);
            buld_nm = cx->name;
            // The draw for 벽돌조 is made for row houses alone, because && stops before it for the
            // other kinds.
            const char* structure = kind == Kind::Officetel ? "철근콘크리트구조"
                                    : kind == Kind::RowHouse && rng.chance(0.3) ? "벽돌조"
                                                                                : "철근콘크리트조";
            pjb = std::string(structure) + " " + fmt_area(area) + "㎡";
            // About 60 in 100 apartments and row houses state a land share, of 25% to 55% of the
            // unit's area, on a second line.
            if (kind != Kind::Officetel && rng.chance(0.6))
                pjb += "\r\n대지권 " + fmt_area(round4(area * (0.25 + rng.unit() * 0.3))) + "㎡";
            area_list = fmt_area(area);
            // 92% to 112% of what the complex's price per ㎡ gives for the area.
            value = area * cx->price_per_m2 * (0.92 + rng.unit() * 0.2);
            if (kind == Kind::Apartment && rng.chance(0.03)) remark = "대지권미등기";
        } else if (kind == Kind::Land) {
            land = true;
            // Translates the usage label into the name that the parcels use. Of these entries 대지
            // alone changes, to 대; a label that is not listed is used as it is.
            static const std::map<std::string, std::string> jimok_of = {
                {"대지", "대"},   {"전", "전"},         {"답", "답"},
                {"임야", "임야"}, {"과수원", "과수원"}, {"잡종지", "잡종지"}};
            const auto jm = jimok_of.find(u.sub);
            const std::string jimok = jm == jimok_of.end() ? u.sub : jm->second;
            std::vector<const LandParcel*> fits;
            for (const auto& p : d.parcels)
                if (p.jimok == jimok) fits.push_back(&p);
            int bonbun = 0, bubun = 0;
            double per_m2 = 0;
            bool mountain = false;
            // A hint comes from add_case for a further property of the same case. Area and price
            // stay at zero here and are filled in below.
            if (!dong_hint.empty()) {
                dong = dong_hint;
                bonbun = lot_hint;
                bubun = rng.between(1, 9);
            } else if (!fits.empty()) {
                // A real parcel of the same land type gives the place and the price. The area
                // varies from 70% to 130% of the parcel's, and half of the items take another sub
                // number, so several items can come from one parcel.
                const LandParcel* p = pick(fits, rng);
                dong = p->dong;
                bonbun = p->bonbun;
                bubun = rng.chance(0.5) ? p->bubun : rng.between(1, 30);
                area = p->area * (0.7 + rng.unit() * 0.6);
                per_m2 = p->price_per_m2;
            } else {
                // The district has no parcel of this type, so the lot is made up within one of its
                // dongs.
                dong = pick(d.dongs, rng);
                bonbun = rng.between(1, 1500);
                bubun = rng.chance(0.5) ? rng.between(1, 20) : 0;
            }
            // Reached when no parcel gave an area. The range goes by land type, with 200 to 3000 ㎡
            // for a type that is not listed.
            if (area <= 0) {
                static const std::map<std::string, std::pair<int, int>> ranges = {
                    {"대", {100, 600}},      {"전", {300, 4000}},      {"답", {300, 4000}},
                    {"임야", {1000, 30000}}, {"과수원", {1000, 5000}}, {"도로", {30, 300}},
                    {"구거", {50, 500}},     {"묘지", {100, 1500}}};
                const auto r = ranges.find(jimok);
                const auto [lo, hi] = r == ranges.end() ? std::pair{200, 3000} : r->second;
                area = lo + rng.unit() * (hi - lo);
            }
            if (per_m2 <= 0) {
                // Land is priced as a share of the district's level. With a base of 4,000,000 a 대
                // starts from 1,400,000 per ㎡ and a 임야 from 32,000, then varies from 80% to 120%.
                const double f = jimok == "대"                    ? 0.35
                                 : jimok == "임야"                ? 0.008
                                 : jimok == "전" || jimok == "답" ? 0.035
                                                                  : 0.05;
                per_m2 = base * f * (0.8 + rng.unit() * 0.4);
            }
            // Half of the 임야 lots get 산 before the lot number; the other types make no draw here.
            mountain = jimok == "임야" && rng.chance(0.5);
            last_lot = bonbun;
            // Whole ㎡ for land, so the conversion to int for maxArea below loses nothing.
            area = std::round(area);
            print = lot_address(d, dong, mountain, bonbun, bubun);
            buld = print;
            daepyo = print;
            area_list = fmt_area(area);
            jimok_list = jimok;
            value = area * per_m2 * (0.9 + rng.unit() * 0.25);
            if (rng.chance(0.04)) remark = "지분매각";
        } else {
            // A building on a lot of its own: houses, shops, factories and the rest.
            struct Shape {
                // The smallest and largest area in ㎡, and the price per ㎡ as a factor of the
                // district's base.
                double lo, hi, price;
                const char* structure;
            };
            static const std::map<std::string, Shape> shapes = {
                {"단독주택", {60, 250, 0.45, "벽돌조"}},
                {"다가구주택", {150, 400, 0.45, "철근콘크리트조"}},
                {"다중주택", {150, 300, 0.4, "철근콘크리트조"}},
                {"상가주택", {150, 400, 0.5, "철근콘크리트조"}},
                {"근린주택", {150, 400, 0.5, "철근콘크리트조"}},
                {"기숙사", {300, 1500, 0.3, "철근콘크리트조"}},
                {"근린생활시설", {50, 800, 0.55, "철근콘크리트조"}},
                {"근린시설", {50, 600, 0.55, "철근콘크리트조"}},
                {"근린상가", {20, 200, 0.6, "철근콘크리트조"}},
                {"상가", {20, 150, 0.6, "철근콘크리트조"}},
                {"판매시설", {100, 3000, 0.45, "철근콘크리트조"}},
                {"업무시설", {50, 2000, 0.5, "철골철근콘크리트조"}},
                {"숙박시설", {300, 3000, 0.4, "철근콘크리트조"}},
                {"공장", {300, 5000, 0.18, "일반철골구조"}},
                {"아파트형공장", {30, 300, 0.35, "철근콘크리트조"}},
                {"창고시설", {200, 3000, 0.15, "경량철골구조"}},
                {"동물및식물관련시설", {100, 1500, 0.08, "경량철골구조"}}};
            // The default shape serves the sub categories without an entry. It also serves an
            // apartment, row house or officetel in a district without a complex of that kind,
            // since such an item ends up in this branch.
            const auto s = shapes.find(u.sub);
            const Shape shape =
                s == shapes.end() ? Shape{100, 2000, 0.3, "철근콘크리트조"} : s->second;
            // With hints the building stands on the given dong and main lot; the sub number is
            // drawn in either case.
            dong = dong_hint.empty() ? pick(d.dongs, rng) : dong_hint;
            const int bonbun = lot_hint ? lot_hint : rng.between(1, 1500);
            const int bubun = rng.chance(0.5) ? rng.between(1, 20) : 0;
            last_lot = bonbun;
            area = round4(shape.lo + rng.unit() * (shape.hi - shape.lo));
            // Below 120 ㎡ the building has one storey and no draw is made; otherwise it has two to
            // five.
            const int floors = area < 120 ? 1 : rng.between(2, 5);
            print = lot_address(d, dong, false, bonbun, bubun);
            buld = print;
            daepyo = print;
            // These are single units within a building, so their text names no number of storeys.
            const bool single_unit =
                u.sub == "근린상가" || u.sub == "상가" || u.sub == "아파트형공장";
            if (single_unit)
                pjb = std::string(shape.structure) + " " + u.sub + " " + fmt_area(area) + "㎡";
            else
                pjb = std::string(shape.structure) + " " +
                      (floors > 1 ? std::to_string(floors) + "층 " : "단층 ") + u.sub + " " +
                      fmt_area(area) + "㎡";
            area_list = fmt_area(area);
            // A 공장 of 1000 ㎡ is worth 1000 times the base times 0.18, then 85% to 120% of that.
            value = area * base * shape.price * (0.85 + rng.unit() * 0.35);
            if (rng.chance(0.04)) remark = "제시외건물 포함";
        }
        if (remark.empty()) {
            // A few more items carry the remarks bidders watch for, chosen by the item
            // alone: no draw of the generator, so the rest of the world stays as it is.
            const uint64_t pick =
                stable_hash("remark|" + court.code + "|" + std::to_string(c.year) + "|" +
                            std::to_string(c.number) + "|" + std::to_string(number)) %
                100;
            // The bounds are cumulative: 0 to 2, 3 and 4, 5, 6, 7. A 6 gives 공유지분 매각 for land,
            // while for a building it falls through to the last remark. From 8 on the item has
            // none. The local name hides the pick function within this block.
            if (pick < 3)
                remark = "유치권 신고 있음";
            else if (pick < 5)
                remark = "선순위임차인 있음";
            else if (pick < 6)
                remark = "법정지상권 성립 여지 있음";
            else if (pick < 7 && land)
                remark = "공유지분 매각";
            else if (pick < 8)
                remark = "가처분 등기 있음";
        }
        // Added last, so that a remark chosen above is kept behind it, as in "일괄매각, 지분매각".
        if (c.properties > 1) remark = remark.empty() ? "일괄매각" : "일괄매각, " + remark;

        item.appraisal = round_price(value);
        // The reduction is 0.7 or 0.8. Comparing with the middle avoids testing a floating-point
        // value for equality, and whole tenths keep the prices in integers.
        const int64_t factor = court.reduction < 0.75 ? 7 : 8;
        int64_t minimum = item.appraisal;
        // Lowered once per failed date, each time from the price reached: 100,000,000 at factor 8
        // with two misses goes to 80,000,000 and then 64,000,000. item_on continues with the same
        // step.
        for (int k = 0; k < c.misses; ++k) minimum = minimum * factor / 10;
        item.minimum = minimum;
        const int rate = static_cast<int>(std::llround(static_cast<double>(minimum) * 100.0 /
                                                       static_cast<double>(item.appraisal)));
        int64_t next = minimum * factor / 10;

        const std::string sa = item.sa_nos.front();
        // Identifies the item by court, case and property. item_on looks up named events and
        // hashes the item's course by this text, so another format would change both.
        const std::string docid = court.code + sa + std::to_string(number) + "1";
        std::string srn = std::to_string(c.year) + "타경" + std::to_string(c.number);
        // Both cases are shown in one text, with the item's own case in front.
        if (!c.merged_with.empty()) srn += " / " + c.merged_with;
        if (rng.chance(0.04)) print += " ";  // the site leaves trailing blanks now and then

        const auto [lon0, lat0] = province_centre(d.sido);
        // A second generator, seeded by district and dong, puts the items of one dong around the
        // same point, up to 0.25 degrees of longitude and 0.2 of latitude from the province's
        // centre. The case's generator then moves the item by at most 0.01 degrees.
        Rng geo(stable_hash("geo|" + d.lawd_cd + "|" + dong));
        const double lon = lon0 + (geo.unit() - 0.5) * 0.5 + (rng.unit() - 0.5) * 0.02;
        const double lat = lat0 + (geo.unit() - 0.5) * 0.4 + (rng.unit() - 0.5) * 0.02;
        char wx[32], wy[32];
        std::snprintf(wx, sizeof wx, "%.7f", lon);
        std::snprintf(wy, sizeof wy, "%.7f", lat);

        int min_area = 0, max_area = 0;
        // Land gives its area as the maximum, and one item in five has 0 as the minimum. A
        // building's area is enclosed by whole numbers: 84.95 gives 84 and 85.
        if (land) {
            max_area = static_cast<int>(area);
            min_area = rng.chance(0.2) ? 0 : max_area;
        } else {
            min_area = static_cast<int>(std::floor(area));
            max_area = static_cast<int>(std::ceil(area));
        }
        const int dept = c.dept;
        Json row = Json::object();
        row["docid"] = docid;
        row["boCd"] = court.code;
        row["saNo"] = sa;
        row["srnSaNo"] = srn;
        row["maemulSer"] = number;
        row["mokmulSer"] = 1;
        row["jiwonNm"] = court.name;
        // Department, telephone, hour and room follow from the department number: 3 gives "경매3계",
        // an ending of 1813, the hour 1000 and room 103 in 제1별관; an even number gives 1400 and 신관.
        row["jpDeptNm"] = "경매" + std::to_string(dept) + "계";
        row["tel"] = court.phone + "-" + std::to_string(1810 + dept);
        row["maeGiil"] = c.sale.toString(QStringLiteral("yyyyMMdd")).toStdString();
        row["maeHh1"] = dept % 2 ? "1000" : "1400";
        row["maePlace"] = "경매법정(" + std::string(dept % 2 ? "제1별관 " : "신관 ") +
                          std::to_string(100 + dept) + "호)";
        row["dspslUsgNm"] = u.sub;
        // The same codes as in the item's fields: matches reads the fields, while the row carries
        // them to whoever receives it.
        row["lclsUtilCd"] = item.lcl;
        row["mclsUtilCd"] = item.mcl;
        row["sclsUtilCd"] = item.scl;
        row["printSt"] = print;
        row["buldList"] = buld;
        row["daepyoLotno"] = daepyo;
        row["buldNm"] = buld_nm;
        row["pjbBuldList"] = pjb;
        row["areaList"] = area_list;
        row["jimokList"] = jimok_list;
        row["minArea"] = min_area;
        row["maxArea"] = max_area;
        row["hjguSido"] = d.sido;
        row["hjguSigu"] = d.sigungu == d.sido ? "" : d.sigungu;
        row["hjguDong"] = dong;
        row["gamevalAmt"] = item.appraisal;
        row["minmaePrice"] = minimum;
        row["notifyMinmaePrice1"] = minimum;
        // The prices of the coming dates if each one fails. A minimum of 100,000,000 at factor 7
        // gives 70,000,000, 49,000,000 and 34,300,000.
        row["notifyMinmaePrice2"] = next;
        row["notifyMinmaePrice3"] = next * factor / 10;
        row["notifyMinmaePrice4"] = next * factor * factor / 100;
        row["notifyMinmaePriceRate1"] = rate;
        // Relative to the appraisal, like the first rate, and not to the current minimum.
        row["notifyMinmaePriceRate2"] = static_cast<int>(
            std::llround(static_cast<double>(next) * 100.0 / static_cast<double>(item.appraisal)));
        row["yuchalCnt"] = c.misses;
        row["mulStatcd"] = "01";
        row["mulBigo"] = remark;
        // A linear scaling of the degrees to whole units, not a map projection: longitude 127.0
        // gives 364000 and latitude 37.5 gives 1899500. The degrees themselves follow as text.
        row["xCordi"] = static_cast<int>(std::lround((lon - 124.0) * 88000.0 + 100000));
        row["yCordi"] = static_cast<int>(std::lround((lat - 33.0) * 111000.0 + 1400000));
        row["wgs84Xcordi"] = wx;
        row["wgs84Ycordi"] = wy;
        row["inqCnt"] = rng.between(3, 600);
        item.row = std::move(row);
        return item;
    }

    // Every property of one case.
    void add_case(const District& d, const Usage& u, bool later, Rng& rng, std::vector<Item>& out,
                  bool synthetic = false, uint64_t key = 0, int seq = 0, int properties = 0) {
        CaseInfo c = new_case(d, rng, later, synthetic, key, seq);
        // Replaced after new_case has drawn its own figure, so a fixed number of properties does
        // not shift the draws that follow.
        if (properties > 0) c.properties = properties;
        const Kind kind = kind_of(u);
        Item first = property(d, u, c, 1, rng);
        // Read before the item is moved into the list, as the move leaves first without its row.
        const std::string dong = first.row["hjguDong"].get<std::string>();
        // Kept in a local variable, because each further property call overwrites last_lot.
        const int first_lot = last_lot;
        out.push_back(std::move(first));
        for (int p = 2; p <= c.properties; ++p) {
            // The next lots of the same block, the land under a building, or another
            // unit of the same complex.
            if (kind == Kind::Land) {
                // Consecutive lots: with a first lot of 120, the second property is on 121 and the
                // third on 122.
                out.push_back(property(d, u, c, p, rng, dong, first_lot + p - 1));
            } else if (kind == Kind::Building) {
                // The further properties of a building are the land on the same main lot. Without
                // a 토지>토지>대지 entry in the options, the building's own usage is repeated there.
                const Usage* next = &u;
                auto it = sub_by_name.find("토지>토지>대지");
                if (it != sub_by_name.end()) next = it->second;
                out.push_back(property(d, *next, c, p, rng, dong, first_lot));
            } else {
                // Set for this one call and cleared again; left in place, it would draw the units
                // of later cases into this complex.
                same_complex = last_complex;
                out.push_back(property(d, u, c, p, rng));
                same_complex = nullptr;
            }
        }
    }
};

// Two districts have a fixed, far larger number of cases and take no draw; the others draw within
// the range of their area, with more for the cities of 경기도 than for other cities.
int district_count(const District& d, Rng& rng) {
    if (d.sido == "서울특별시" && d.sigungu == "강남구") return 230;
    if (d.sido == "경기도" && d.sigungu == "화성시") return 200;
    switch (area_of(d)) {
        case Area::Seoul:
            return rng.between(14, 26);
        case Area::Metro:
            return rng.between(8, 16);
        case Area::City:
            return d.sido == "경기도" ? rng.between(10, 20) : rng.between(7, 14);
        case Area::County:
            return rng.between(3, 8);
    }
    return 8;
}

Json read_json(const std::string& dir, const char* name) {
    QFile f(QDir(QString::fromStdString(dir)).filePath(QString::fromUtf8(name)));
    // A file that cannot be opened gives null, and text that is no JSON gives a discarded value
    // instead of an exception. The callers test for an array or an object, which is false for
    // both.
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

}  // namespace

// ---------------------------------------------------------------- Catalog

const Usage* Catalog::usage(const std::string& code) const {
    // The pointer leads into usages and is valid as long as that list is not changed; null when no
    // usage has the code.
    for (const auto& u : usages)
        if (u.code == code) return &u;
    return nullptr;
}

// The three labels must match exactly, so an empty label selects an upper level: a main label with
// two empty ones finds the main category's own entry.
const Usage* Catalog::usage_by_labels(const std::string& main, const std::string& middle,
                                      const std::string& sub) const {
    for (const auto& u : usages)
        if (u.main == main && u.middle == middle && u.sub == sub) return &u;
    return nullptr;
}

// One level below the given code: main categories for an empty code, middle ones for a main code,
// sub ones for a middle code, and nothing below a sub category.
std::vector<const Usage*> Catalog::children(const std::string& upper) const {
    std::vector<const Usage*> out;
    const Usage* up = upper.empty() ? nullptr : usage(upper);
    // An unknown code has to end here: further down, a null pointer stands for the top level and
    // would return the main categories.
    if (!upper.empty() && !up) return out;
    for (const auto& u : usages) {
        if (!up) {
            if (u.middle.empty()) out.push_back(&u);
        } else if (up->middle.empty()) {
            if (u.main == up->main && !u.middle.empty() && u.sub.empty()) out.push_back(&u);
        } else if (up->sub.empty()) {
            if (u.main == up->main && u.middle == up->middle && !u.sub.empty()) out.push_back(&u);
        }
    }
    return out;
}

int Catalog::court_index(const std::string& code) const {
    for (size_t i = 0; i < courts.size(); ++i)
        if (courts[i].code == code) return static_cast<int>(i);
    return -1;
}

// Null when the list lacks the district's court, unlike new_case, which falls back to the first
// court.
const Court* Catalog::court_of(const District& d) const {
    const std::string name = court_name_for(d);
    for (const auto& c : courts)
        if (c.name == name) return &c;
    return nullptr;
}

// Courts compare by their index, which is the order of the court list. Year and number keep the
// properties of one case together within a date, ordered by their own number.
bool site_order(const Item& a, const Item& b) {
    if (a.sale != b.sale) return a.sale < b.sale;
    if (a.court != b.court) return a.court < b.court;
    if (a.case_year != b.case_year) return a.case_year < b.case_year;
    if (a.case_no != b.case_no) return a.case_no < b.case_no;
    return a.property < b.property;
}

bool matches(const Item& item, const Query& q, const Catalog& catalog) {
    // With a case number, the court and the number alone decide, and dates, region, usage and
    // price are ignored. The number may be the item's own or that of a merged case.
    if (!q.cs_no.empty()) {
        if (catalog.courts[static_cast<size_t>(item.court)].code != q.court_code) return false;
        return std::find(item.sa_nos.begin(), item.sa_nos.end(), q.cs_no) != item.sa_nos.end();
    }
    // An invalid date sets no bound, and both ends belong to the range.
    if (q.from.isValid() && item.sale < q.from) return false;
    if (q.to.isValid() && item.sale > q.to) return false;
    if (!q.sd_cd.empty() && item.sd_cd != q.sd_cd) return false;
    // The district code is the part of the full code after the province's digits and does not
    // identify a district alone, so it counts only together with a province.
    if (!q.sd_cd.empty() && !q.sgg_cd.empty() && item.sgg_cd != q.sgg_cd) return false;
    if (!q.lcl.empty() && item.lcl != q.lcl) return false;
    if (!q.mcl.empty() && item.mcl != q.mcl) return false;
    if (!q.scl.empty() && item.scl != q.scl) return false;
    // A negative bound means no condition. The asked range applies to the current minimum price
    // and not to the appraisal.
    if (q.price_min >= 0 && item.minimum < q.price_min) return false;
    if (q.price_max >= 0 && item.minimum > q.price_max) return false;
    if (!q.court_code.empty() &&
        catalog.courts[static_cast<size_t>(item.court)].code != q.court_code)
        return false;
    return true;
}

// Builds the lists in the order in which they depend on each other: courts and usages first, then
// provinces, and the items last, since they refer to the others. The seeds come from hashed names
// and codes, so the same world, files and day give the same catalog.
Catalog build_catalog(const World& world, QDate today) {
    Catalog cat;
    cat.today = today;

    // Courts in the court list's order.
    Json list = read_json(world.data_dir(), "법원_목록.json");
    if (!list.is_array()) list = Json::array();
    int unknown = 0;
    for (const auto& n : list) {
        if (!n.is_string()) continue;
        Court c;
        c.name = n.get<std::string>();
        bool found = false;
        for (const auto& s : COURT_SEEDS) {
            if (c.name == s.name) {
                c.code = s.code;
                c.phone = s.phone;
                c.departments = s.departments;
                // A seeded court keeps 70% or 80% of the minimum price after a failed date;
                // property and item_on turn this into the factors 7 and 8.
                c.reduction = s.seventy ? 0.7 : 0.8;
                found = true;
            }
        }
        if (!found) {
            char code[16];
            // Courts without a seed are numbered in the order of the list: B900001, B900002 and so
            // on. Departments and reduction keep the defaults of Court.
            std::snprintf(code, sizeof code, "B9%05d", ++unknown);
            c.code = code;
            c.phone = "02-000";
        }
        cat.courts.push_back(c);
    }
    // new_case indexes the first court without asking, so the list must have at least one entry.
    if (cat.courts.empty())
        cat.courts.push_back(Court{"서울중앙지방법원", "B000210", "02-530", 10, 0.8});

    // Usages with codes in the options file's order.
    const Json options = read_json(world.data_dir(), "지역_용도_목록.json");
    if (options.is_object() && options.contains("categories")) {
        int mi = 0;
        for (auto m = options["categories"].begin(); m != options["categories"].end(); ++m) {
            ++mi;
            char code[16];
            // Codes are built from positions: the second main category is 20000, its third middle
            // one 20300, and the fourth sub category of that 20304. A change of order in the
            // options therefore changes the codes.
            std::snprintf(code, sizeof code, "%d0000", mi);
            cat.usages.push_back(Usage{code, m.key(), "", ""});
            int di = 0;
            for (const auto& mid : m.value()) {
                if (!mid.is_string()) continue;
                // Counted after the type check, so an entry that is skipped takes no number.
                ++di;
                char mcode[48];
                std::snprintf(mcode, sizeof mcode, "%d%02d00", mi, di);
                const std::string middle = mid.get<std::string>();
                cat.usages.push_back(Usage{mcode, m.key(), middle, ""});
                const std::string key = m.key() + ">" + middle;
                // A middle category without sub categories stays in the list but gets no cases, as
                // cases are made from sub categories.
                if (!options.contains("subcategories") || !options["subcategories"].contains(key))
                    continue;
                int si = 0;
                for (const auto& sub : options["subcategories"][key]) {
                    if (!sub.is_string()) continue;
                    char scode[48];
                    std::snprintf(scode, sizeof scode, "%d%02d%02d", mi, di, ++si);
                    cat.usages.push_back(Usage{scode, m.key(), middle, sub.get<std::string>()});
                }
            }
        }
    }

    // Provinces and their districts with the world's codes.
    for (const auto& d : world.districts()) {
        // A new province starts where the name changes, which relies on the world listing a
        // province's districts one after another; otherwise the province would appear twice.
        if (cat.provinces.empty() || cat.provinces.back().name != d.sido)
            cat.provinces.push_back(Province{d.lawd_cd.substr(0, 2), d.sido, {}});
        cat.provinces.back().districts.emplace_back(d.lawd_cd.substr(2, 3), d.sigungu);
    }

    // Created after the usage list is complete, because the builder keeps pointers to its elements
    // and a further push_back could move them.
    Builder b(world, cat);
    for (const auto& u : cat.usages) {
        if (u.sub.empty()) continue;
        b.subs.push_back(&u);
        b.sub_by_name[u.main + ">" + u.middle + ">" + u.sub] = &u;
    }
    // Without sub categories or districts there is nothing to draw from; the catalog is returned
    // with its lists and no items.
    if (b.subs.empty() || world.districts().empty()) return cat;

    std::vector<Item> items;
    // Every middle category in every province, and every sub category somewhere,
    // within the coming two weeks.
    std::map<std::string, std::vector<const District*>> by_province;
    for (const auto& d : world.districts()) by_province[d.sido].push_back(&d);
    for (const auto& [sido, list_of] : by_province) {
        for (const auto& u : cat.usages) {
            if (u.middle.empty() || !u.sub.empty()) continue;
            // The hash fixes which district of the province stands for the category, independent
            // of the draws for other cases.
            const District& d = *list_of[stable_hash(sido + u.middle) % list_of.size()];
            // A generator for this one case, seeded by district and category, so further
            // categories do not shift its draws; a case number that is already taken does cost it
            // another one.
            Rng rng(stable_hash("court|cover|" + d.lawd_cd + "|" + u.code));
            std::vector<const Usage*> subs;
            for (const Usage* s : b.subs)
                if (s->main == u.main && s->middle == u.middle) subs.push_back(s);
            if (subs.empty()) continue;
            b.add_case(d, *pick_usage(subs, area_of(d), rng), false, rng, items);
        }
    }
    for (const Usage* s : b.subs) {
        const auto& all = world.districts();
        const District& d = all[stable_hash("sub|" + s->code) % all.size()];
        Rng rng(stable_hash("court|sub|" + d.lawd_cd + "|" + s->code));
        b.add_case(d, *s, false, rng, items);
    }
    // The district's own mix.
    for (const auto& d : world.districts()) {
        // One generator serves the whole district, so here the cases depend on those drawn before
        // them.
        Rng rng(stable_hash("court|cases|" + d.sido + "|" + d.sigungu));
        const int n = district_count(d, rng);
        for (int i = 0; i < n; ++i) {
            const Usage& u = *pick_usage(b.subs, area_of(d), rng);
            // About 8 in 100 cases are sold in the third or fourth week instead of the first two.
            b.add_case(d, u, rng.chance(0.08), rng, items);
        }
    }
    std::stable_sort(items.begin(), items.end(), site_order);
    cat.items = std::move(items);
    return cat;
}

// Makes count items that fit the query's region, court, usage, dates and price range, as far as
// these leave something to choose from; if no district or usage remains, the list is empty. The
// same catalog, query and key give the same items.
std::vector<Item> synthetic_items(const Catalog& catalog, const Query& q, int count, uint64_t key) {
    std::vector<Item> out;
    if (count <= 0) return out;
    // Districts of the query's region and court.
    std::vector<const District*> districts;
    const World& world = World::get();
    for (const auto& d : world.districts()) {
        if (!q.sd_cd.empty() && d.lawd_cd.substr(0, 2) != q.sd_cd) continue;
        if (!q.sd_cd.empty() && !q.sgg_cd.empty() && d.lawd_cd.substr(2, 3) != q.sgg_cd) continue;
        if (!q.court_code.empty()) {
            // The court is reached through the district, so a district whose court is not in the
            // list drops out when a court is asked for.
            const Court* c = catalog.court_of(d);
            if (!c || c->code != q.court_code) continue;
        }
        districts.push_back(&d);
    }
    if (districts.empty()) return out;
    std::vector<const Usage*> subs;
    for (const auto& u : catalog.usages) {
        if (u.sub.empty()) continue;
        // A usage knows its upper categories by label, while the query names them by code, so the
        // codes are looked up before comparing.
        const Usage* main = catalog.usage_by_labels(u.main, "", "");
        const Usage* middle = catalog.usage_by_labels(u.main, u.middle, "");
        if (!q.lcl.empty() && (!main || main->code != q.lcl)) continue;
        if (!q.mcl.empty() && (!middle || middle->code != q.mcl)) continue;
        if (!q.scl.empty() && u.code != q.scl) continue;
        subs.push_back(&u);
    }
    if (subs.empty()) return out;

    Catalog scratch;  // case numbers only need to be unique within this list
    scratch.today = catalog.today;
    scratch.courts = catalog.courts;
    scratch.usages = catalog.usages;
    Builder b(world, scratch);
    // Pointers into the scratch copy's own list. sub_by_name stays empty, which is enough because
    // each case below gets one property and add_case reads that map only for further ones.
    for (const Usage* s : subs) b.subs.push_back(scratch.usage(s->code));

    Rng rng(key ^ 0x5EEDC0DE);
    const QDate from = q.from.isValid() ? q.from : catalog.today;
    const QDate to = q.to.isValid() ? q.to : from.addDays(13);
    // At least 0, so an end before the start puts the items on the start day, and at most 60 days.
    // Without dates in the query the range is today and the 13 days after.
    const int span = std::max<qint64>(0, std::min<qint64>(from.daysTo(to), 60));
    for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
        const District& d =
            *districts[static_cast<size_t>(rng.below(static_cast<int>(districts.size())))];
        const Usage& u = *pick_usage(b.subs, area_of(d), rng);
        std::vector<Item> one;
        // The loop counter serves as seq and keeps the case numbers of this list apart; the last
        // argument fixes one property per case, so one has exactly one element.
        b.add_case(d, u, false, rng, one, true, key, i, 1);
        Item item = std::move(one.front());
        item.synthetic = true;
        item.court = catalog.court_index(item.row["boCd"].get<std::string>());
        // Replaces the date drawn by the builder with one in the query's range; the row's text has
        // to be written again to agree with the field.
        item.sale = from.addDays(rng.between(0, span));
        item.row["maeGiil"] = item.sale.toString(QStringLiteral("yyyyMMdd")).toStdString();
        // Keep the minimum price inside the asked range.
        if ((q.price_min >= 0 && item.minimum < q.price_min) ||
            (q.price_max >= 0 && item.minimum > q.price_max)) {
            // The target lies between the asked lower bound, at least one million, and the upper
            // bound. Without an upper bound it is three times the lower one: from 100,000,000 the
            // range runs to 300,000,000.
            const int64_t lo = std::max<int64_t>(q.price_min, 1000000);
            const int64_t hi = q.price_max >= 0 ? std::max(q.price_max, lo) : lo * 3;
            const int64_t target =
                lo + static_cast<int64_t>(rng.unit() * static_cast<double>(hi - lo));
            // Keeps the relation between minimum and appraisal, so the price still fits the number
            // of failed dates: a target of 160,000,000 at a ratio of 0.64 gives an appraisal of
            // 250,000,000.
            const double ratio =
                static_cast<double>(item.minimum) / static_cast<double>(item.appraisal);
            item.appraisal = static_cast<int64_t>(std::ceil(static_cast<double>(target) / ratio));
            item.minimum = target;
            item.row["gamevalAmt"] = item.appraisal;
            item.row["minmaePrice"] = item.minimum;
            item.row["notifyMinmaePrice1"] = item.minimum;
        }
        out.push_back(std::move(item));
    }
    return out;
}

namespace {

// One entry of the events given for an item: its day, what happened, and the new sale date if the
// event names one.
struct Event {
    QDate on;
    std::string kind;
    QDate to;
};

const char* status_code(const std::string& status) {
    if (status == "취하") return "04";
    if (status == "매각") return "03";
    if (status == "정지") return "05";
    // An empty status, which means still on sale, gives the same code that property writes into a
    // new row.
    return "01";
}

}  // namespace

// Gives the item as it stands on the given day, as a changed copy. The course comes from the
// events named for its docid or else from hashes, and is replayed from the start on each call, so
// calls in any order of days agree. An invalid day or a synthetic item returns it unchanged.
Item item_on(const Catalog& catalog, const Item& item, QDate day, const Json& named) {
    if (!day.isValid() || item.synthetic) return item;
    const std::string docid = item.row.value("docid", std::string());
    const Court& court = catalog.courts[static_cast<size_t>(item.court)];
    const int64_t factor = court.reduction < 0.75 ? 7 : 8;
    QDate sale = item.sale;
    int64_t minimum = item.minimum;
    int64_t misses =
        item.row.value("yuchalCnt", Json(0)).is_number() ? item.row["yuchalCnt"].get<int64_t>() : 0;
    std::string status;
    // A failed date lowers the price reached so far and moves the sale to the given day, or 28
    // days on: 80,000,000 at factor 8 becomes 64,000,000.
    const auto fail = [&](QDate to) {
        ++misses;
        minimum = minimum * factor / 10;
        sale = to.isValid() ? to : sale.addDays(28);
    };

    const Json* own = nullptr;
    // A list under the docid replaces the hashed course entirely, even when it is empty; the item
    // then simply keeps its date and price.
    if (named.is_object() && named.contains(docid) && named[docid].is_array()) own = &named[docid];
    if (own) {
        std::vector<Event> events;
        for (const Json& e : *own) {
            if (!e.is_object()) continue;
            const QString on = QString::fromStdString(e.value("on", std::string()));
            const QString to = QString::fromStdString(e.value("to", std::string()));
            events.push_back({QDate::fromString(on, Qt::ISODate), e.value("kind", std::string()),
                              QDate::fromString(to, Qt::ISODate)});
        }
        // The loop below stops at the first event after the day, so the events must be in order of
        // date. The stable sort keeps events of one day in the order given.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.on < b.on; });
        for (const Event& e : events) {
            if (!e.on.isValid() || e.on > day) break;
            // A postponement moves the date but leaves the price and the number of failed dates as
            // they are.
            if (e.kind == "postponed") sale = e.to.isValid() ? e.to : sale.addDays(28);
            if (e.kind == "failed") fail(e.to);
            if (e.kind == "withdrawn") status = "취하";
            if (e.kind == "sold") status = "매각";
            if (e.kind == "stopped") status = "정지";
            // Back on sale: clearing the status also keeps mulStatNm out of the row, which
            // off_sale goes by.
            if (e.kind == "resumed") status.clear();
        }
    } else {
        // The world's course of the item, one sale date after another.
        const QDate start = catalog.today;
        // Each round settles one sale date, and the bound of 24 ends the course for a day far
        // ahead.
        for (int round = 0; round < 24 && status.empty(); ++round) {
            // Taken from the docid and the round alone, so the outcome of a sale date does not
            // depend on the day asked for.
            const uint64_t h = stable_hash("court|fate|" + docid + "|" + std::to_string(round));
            const int roll = static_cast<int>(h % 100);
            // The day on which a change before the sale becomes known: one to four days ahead of
            // it, but not before tomorrow as seen from the catalog's day. For a sale on the 10th
            // and an offset of 2 it is the 7th.
            const QDate before =
                std::max(start.addDays(1), sale.addDays(-1 - static_cast<int>((h >> 8) % 4)));
            // For a sale today or tomorrow there is no earlier day, so the condition fails and the
            // low rolls count towards 매각 below.
            if (roll < 6 && before < sale) {  // postponed before the sale date
                if (before > day) break;
                sale = sale.addDays(28);
                continue;
            }
            if (roll < 9 && before < sale) {  // withdrawn before the sale date
                // The course ends with a withdrawal either way, but before the day it becomes
                // known the item still shows as on sale.
                if (before <= day) status = "취하";
                break;
            }
            // On the sale date itself the outcome is still open; it shows from the next day on.
            if (sale >= day) break;  // the sale date has not passed
            // Rolls from 9 to 29 mean sold, which ends the loop through the status. Higher ones
            // count as failed, and the next round looks at the date 28 days later.
            if (roll < 30)
                status = "매각";
            else
                fail({});
        }
    }

    Item out = item;
    out.sale = sale;
    out.minimum = minimum;
    out.row["maeGiil"] = sale.toString(QStringLiteral("yyyyMMdd")).toStdString();
    out.row["minmaePrice"] = minimum;
    out.row["notifyMinmaePrice1"] = minimum;
    // The lower bound of 1 keeps the division defined for an appraisal of zero.
    out.row["notifyMinmaePriceRate1"] =
        static_cast<int>(std::llround(static_cast<double>(minimum) * 100.0 /
                                      static_cast<double>(std::max<int64_t>(1, item.appraisal))));
    out.row["yuchalCnt"] = misses;
    out.row["mulStatcd"] = status_code(status);
    // Added only for an item that has left the sale, since off_sale tests for the presence of this
    // key and not for its text.
    if (!status.empty()) out.row["mulStatNm"] = status;
    return out;
}

// Rows made by property have no mulStatNm, so an item taken straight from the catalog counts as on
// sale; the key comes from item_on.
bool off_sale(const Item& item) {
    return item.row.contains("mulStatNm");
}

}  // namespace sim::court
