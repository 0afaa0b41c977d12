/*
 * Turns a request's query into table options, one parameter at a time in query order, then settles
 * them together. The first refusal ends the reading and becomes a 400 answer in JSON, so `out` may
 * be left partly filled.
 */
#include "table_options.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "table/options.h"

namespace gascalc_serve {

using namespace gascalc_table;

namespace {

// The 400 answer of an option's refusal.
response refused(const option_refusal& r) {
  nlohmann::ordered_json j;
  j["error"] = cut_piece(note_words(r.note), max_message);
  j["id"] = note_name(r.note.id);
  if (has_words_in(r.note.id, gascalc::language::russian)) {
    j["message_ru"] = cut_piece(note_words(r.note, gascalc::language::russian), max_message);
  }
  if (r.about) j["input"] = name_of(*r.about);
  response answer;
  answer.status = bad_request;
  answer.content_type = "application/json; charset=utf-8";
  // Text from the query may not be UTF-8, on which a strict dump would throw; bad bytes become
  // U+FFFD instead.
  answer.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return answer;
}

// The refusal of an option whose words are English alone.
response refused(std::string words) {
  return refused({{note_id::option_refused, nullptr, 0, 2, {std::move(words)}}, std::nullopt});
}

}  // namespace

std::optional<response> read_table_options(const name_values& query, table_options& out,
                                           std::initializer_list<std::string_view> also) {
  out.start.inputs.front = option_front::http;
  // Kept across the whole loop, so that an option can be seen to come twice.
  options_given given{};
  for (const auto& [name, value] : query) {
    // Comes before the lookup: the caller's names pass with their values unchecked, even repeated.
    if (std::find(also.begin(), also.end(), name) != also.end()) continue;
    const table_option_info* option = table_option_named(name);
    if (option == nullptr) {
      std::string known;
      for (const table_option_info& o : gascalc_table::table_options) {
        known.append(known.empty() ? "" : ", ").append(o.parameter);
      }
      for (const std::string_view a : also) known.append(", ").append(a);
      std::string message = "unknown parameter '" + name + "'; known: ";
      return refused(message.append(known));
    }
    if (option_refusal r; !take_table_option(*option, value, out.choice, out.start, given, r)) {
      return refused(r);
    }
  }
  // Only after the loop, once every option is in, whatever their order.
  if (std::string error = finish_table_options(out.choice, out.start); !error.empty()) {
    return refused(std::move(error));
  }
  return std::nullopt;
}

}  // namespace gascalc_serve
