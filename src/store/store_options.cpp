/*
 * Checks the options object of a load request field by field and builds a StoreOptions from it,
 * stopping at the first bad field. A field that is absent or null keeps its default, and fields it
 * does not know are ignored.
 */
#include "store/store_options.hpp"

#include "bridge/args.hpp"
#include "core/text.hpp"

namespace plumora::store {

namespace {

std::unexpected<Error> invalid(std::string_view field, std::string_view reason) {
  return fail(concat("invalid args `options` for command `load`: `", field, "` ", reason));
}

}  // namespace

Result<StoreOptions> parse_store_options(const Json& options) {
  StoreOptions parsed;
  if (options.is_null()) return parsed;
  if (!options.is_object()) {
    return fail(concat("invalid args `options` for command `load`: invalid type: ",
                       bridge::describe_json_value(options), ", expected a map"));
  }
  if (auto it = options.find("defaults"); it != options.end() && !it->is_null()) {
    if (!it->is_object()) return invalid("defaults", "must be an object");
    parsed.defaults = *it;
  }
  if (auto it = options.find("autoSave"); it != options.end() && !it->is_null()) {
    // True means 100 ms and false no timed save, unlike null, which keeps the default. Of the
    // numbers, 0 and 86400000 are accepted; 86400001, -1 and 2.5 are refused. The sign is checked
    // before the unsigned read, which would turn -1 into a huge value.
    if (it->is_boolean()) {
      parsed.auto_save = it->get<bool>() ? std::optional(kDefaultAutoSaveDelay) : std::nullopt;
    } else if ((it->is_number_unsigned() ||
                (it->is_number_integer() && it->get<std::int64_t>() >= 0)) &&
               it->get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(kLongestAutoSaveDelay.count())) {
      parsed.auto_save = std::chrono::milliseconds(it->get<std::uint64_t>());
    } else {
      return invalid("autoSave", concat("must be a boolean or a number of milliseconds up to ",
                                        kLongestAutoSaveDelay.count()));
    }
  }
  for (auto [field, target] : {std::pair{"startEmpty", &parsed.start_empty},
                               std::pair{"ignoreDefaults", &parsed.ignore_defaults}}) {
    if (auto it = options.find(field); it != options.end() && !it->is_null()) {
      if (!it->is_boolean()) return invalid(field, "must be a boolean");
      *target = it->get<bool>();
    }
  }
  // Refused rather than ignored, so a caller is not left believing its own format is in use.
  for (const char* field : {"serializer", "deserializer"}) {
    if (auto it = options.find(field); it != options.end() && !it->is_null()) {
      return invalid(field, "names a custom serialiser; none is available");
    }
  }
  return parsed;
}

}  // namespace plumora::store
