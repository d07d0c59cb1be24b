// The simulated country: every district of the options file with its legal dongs,
// apartment complexes, row houses, officetels and land parcels, generated
// deterministically from the names alone. The court site, the ministry's API and
// Kakao's local search of the simulator all answer from this one world, so an
// auction item's address resolves, through the simulated Kakao, to a district
// whose simulated trades name the same complex and the same sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Splitmix-style deterministic generator (no std distributions: their output is
// not fixed across standard libraries).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    int below(int n);             // 0 .. n-1
    int between(int lo, int hi);  // lo .. hi
    double unit();                // [0, 1)
    bool chance(double p) { return unit() < p; }

private:
    uint64_t state_;
};

uint64_t stable_hash(const std::string& text);

enum class BuildingKind { Apartment, RowHouse, Officetel };

struct Complex {
    BuildingKind kind = BuildingKind::Apartment;
    std::string name;  // as the ministry writes it, e.g. "래미안역삼"
    std::string
        kakao_name;    // as Kakao's road address names the building (may differ in spacing/suffix)
    std::string dong;  // legal dong, e.g. "역삼동"
    int bonbun = 0;    // main lot number
    int bubun = 0;     // sub lot number (0: none)
    std::string jibun() const;  // "123" or "123-4"
    std::string road_name;      // e.g. "테헤란로"
    int road_no = 0;
    int build_year = 2000;
    int buildings = 1;  // number of 동 (101동, 102동, …)
    int floors = 15;
    std::vector<double> areas;  // exclusive areas in ㎡ with 4 decimals, e.g. 84.9712
    double price_per_m2 = 0;    // won per ㎡ of exclusive area, the level of recent sales
    std::string aptSeq;         // the ministry's complex id, e.g. "11680-123"
};

struct LandParcel {
    std::string dong;
    int bonbun = 0;
    int bubun = 0;
    std::string jibun() const;
    std::string jimok;  // land class, e.g. "대", "전", "임야"
    double area = 0;    // ㎡
    double price_per_m2 = 0;
};

struct District {
    std::string sido;  // province, e.g. "서울특별시"
    std::string sigungu;  // district as the options file names it, e.g. "강남구", "수원시 영통구"
    std::string lawd_cd;        // five digits
    std::string b_code_prefix;  // lawd_cd; a dong's b_code is prefix + 5 digits
    std::vector<std::string> dongs;
    std::vector<Complex> complexes;
    std::vector<LandParcel> parcels;
    double price_level = 1.0;  // relative to the province

    // Ten-digit legal-dong code of one of its dongs ("" when not a dong of this district).
    std::string b_code(const std::string& dong) const;
    // Full lot address, e.g. "서울특별시 강남구 역삼동 123-4".
    std::string lot_address(const std::string& dong, int bonbun, int bubun) const;
    std::string road_address(const Complex& c) const;
};

class World {
public:
    // Built once from the options file of the given folder (the simulator's own folder
    // by default). Every call returns the same world.
    static const World& get(const std::string& data_dir = {});

    const std::vector<District>& districts() const { return districts_; }
    const District* find(const std::string& sido, const std::string& sigungu) const;
    const District* by_lawd(const std::string& lawd_cd) const;
    // Province short names as addresses may start with them ("서울", "부산", …).
    static std::string short_sido(const std::string& sido);
    // Base price of the province in won per ㎡ of an apartment's exclusive area.
    static double province_price(const std::string& sido);
    // The folder whose 지역_용도_목록.json built this world (the data files lie there).
    const std::string& data_dir() const { return data_dir_; }

private:
    explicit World(const std::string& data_dir);
    std::vector<District> districts_;
    std::string data_dir_;
};

const char* kind_label(BuildingKind kind);  // "아파트", "다세대", "오피스텔"

}  // namespace sim
