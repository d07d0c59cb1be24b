// 국토부실거래가, the rules the rest of the program may use: the property types that
// the price lookups know, and the choice of a type from an auction item.
//
// Everything else the rules decide (the API operations of a type, the cleaning of a
// pasted service key, areas and their bands, amounts, the month walk's labels, the
// ministry's XML answer, the complex-name comparison) is inside the module
// (molit_rules_p.h): the lookups of realprice/molit.h apply those rules themselves,
// so no caller can apply one of them differently. Plain values in, plain values out:
// no files, no network.
//
// "No value" is std::nullopt.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace realprice {

inline constexpr std::array<const char*, 7> PROPERTY_TYPES = {
    "아파트", "연립다세대", "단독다가구", "토지", "일반건물", "공장창고", "오피스텔"};
// The manual lookup panel offers the same seven.
inline constexpr std::array<const char*, 7> PROPERTY_TYPES_WITH_UNSUPPORTED = PROPERTY_TYPES;

// The type from an item's 용도 and 세부용도 (one of PROPERTY_TYPES), or none when the
// use is not supported.
std::optional<QString> pick_property_type(const QString& use, const QString& detail_use = {});

}  // namespace realprice
