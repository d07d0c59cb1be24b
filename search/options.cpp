/*
 * Reads the two label files beside the executable and answers questions about the options object.
 * load_options gives the object that callers hand back to the option_ readers; nothing is cached
 * here, so each load reads the file again. The readers walk down with member and turn the result
 * into labels with strings_of or keys_of, so a gap at any level ends as an empty list.
 */
#include "search/options.h"

#include "platform/paths.h"

namespace search {
namespace {

QStringList strings_of(const platform::Json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const auto& v : value) {
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

QStringList keys_of(const platform::Json& value) {
    QStringList out;
    if (!value.is_object()) return out;
    for (auto it = value.begin(); it != value.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}

// The result refers into the given object, or to one shared null value, so it must not outlive
// that object. Since null is itself accepted as input, calls can be nested without checks between
// levels.
const platform::Json& member(const platform::Json& object, const std::string& key) {
    static const platform::Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

}  // namespace

platform::Json load_options() {
    platform::Json options =
        platform::read_json_file(platform::support_file(QString::fromUtf8(OPTIONS_PATH)));
    // Valid JSON of another type, such as an array, is replaced too.
    if (!options.is_object()) {
        options = platform::Json::object();
        options["regions"] = platform::Json::object();
        options["categories"] = platform::Json::object();
    }
    return options;
}

QStringList load_court_list() {
    return strings_of(
        platform::read_json_array(platform::support_file(QString::fromUtf8(COURT_LIST_PATH))));
}

QStringList option_provinces(const platform::Json& options) {
    return keys_of(member(options, "regions"));
}

QStringList option_districts(const platform::Json& options, const QString& province) {
    return strings_of(member(member(options, "regions"), province.toStdString()));
}

QStringList option_main_categories(const platform::Json& options) {
    return keys_of(member(options, "categories"));
}

QStringList option_middle_categories(const platform::Json& options, const QString& main) {
    return strings_of(member(member(options, "categories"), main.toStdString()));
}

QStringList option_sub_categories(const platform::Json& options, const QString& main,
                                  const QString& middle) {
    // Sub categories sit in one flat object under the joined key "main>middle", not nested by main
    // category.
    return strings_of(
        member(member(options, "subcategories"), (main + '>' + middle).toStdString()));
}

}  // namespace search
