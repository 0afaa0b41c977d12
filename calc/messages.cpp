// The refusals' words: one table, each id with its English and Russian text
// side by side. A text names its arguments in braces:
//   {input}      the input it concerns ("patm")
//   {value}      that input's value as given, shortest ("745", "0,5")
//   {unit}       its unit ("kPa", "кПа")
//   {suggested}  the unit that would fit
//   {quantity}   what the input measures ("pressure", "давления")
//   {units}      the units the input takes
//   {lowest} {highest}  the atmospheric pressures accepted, in MPa
//   {fix}        the front's spelling of the fix
// A fix's clause is added only when the front spells the fix.
#include <gascalc/messages.h>
#include <gascalc/record.h>
#include <math.h>

#include <array>
#include <charconv>

namespace gascalc {

namespace {

struct words {
  const char* text;        // the message
  const char* fix_clause;  // added after it when the front spells the fix; "" for none
};

struct entry {
  message_id id;
  const char* name;
  words english;
  words russian;
};

constexpr std::array<entry, message_count> catalogue = {{
    {message_id::input_missing,
     "input_missing",
     {"{input} is missing", "; give it with {fix}"},
     {"нет значения {input}", "; задайте его: {fix}"}},
    {message_id::unit_not_of_input,
     "unit_not_of_input",
     {"{unit} is not a {quantity} unit; {input} takes {units}", ""},
     {"{unit} — не единица {quantity}; {input} задаётся в {units}", ""}},
    {message_id::patm_without_gauge,
     "patm_without_gauge",
     {"patm is given, but p is an absolute pressure; leave patm out, or give p as a gauge "
      "pressure",
      ""},
     {"задано patm, но p — абсолютное давление; уберите patm или задайте p как избыточное "
      "давление",
      ""}},
    {message_id::volume_negative,
     "volume_negative",
     {"{value} is no volume: a working volume is not negative", ""},
     {"{value} — не объём: рабочий объём не бывает отрицательным", ""}},
    {message_id::patm_not_atmospheric,
     "patm_not_atmospheric",
     {"{value} {unit} is not an atmospheric pressure ({lowest} to {highest} MPa)", ""},
     {"{value} {unit} — не атмосферное давление (от {lowest} до {highest} МПа)", ""}},
    {message_id::patm_in_another_unit,
     "patm_in_another_unit",
     {"{value} {unit} is not an atmospheric pressure ({lowest} to {highest} MPa); in "
      "{suggested}?",
      " {fix}"},
     {"{value} {unit} — не атмосферное давление (от {lowest} до {highest} МПа); в {suggested}?",
      " {fix}"}},
}};

const entry& entry_of(message_id id) { return catalogue[static_cast<size_t>(id)]; }

// The catalogue's rows are in the order of message_id, which entry_of relies on.
constexpr bool in_order() {
  for (size_t i = 0; i < catalogue.size(); ++i) {
    if (static_cast<size_t>(catalogue[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order(), "the catalogue's rows follow message_id");

// What a quantity is called in a message: "a {quantity} unit", "единица {quantity}".
const char* quantity_word(quantity q, language lang) {
  if (lang == language::english) return quantity_name(q);
  switch (q) {
    case quantity::pressure:
      return "давления";
    case quantity::temperature:
      return "температуры";
    case quantity::density:
      return "плотности";
    case quantity::content:
      return "содержания";
    case quantity::volume:
      return "объёма";
  }
  return "";
}

// `v` shortest (as std::to_chars writes it; NaN as "nan"), with a decimal
// comma in Russian.
void append_number(std::string& out, double v, language lang) {
  if (isnan(v)) {
    out += "nan";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (char* c = buf; c != r.ptr; ++c) {
    if (*c == '.' && lang == language::russian) *c = ',';
  }
  out.append(buf, r.ptr);
}

// The units of `q` in `lang`, in the order of the unit table: "MPa, kPa, ...".
void append_units(std::string& out, quantity q, language lang) {
  bool first = true;
  for (const unit_facts& f : unit_table) {
    if (f.q != q) continue;
    out.append(first ? "" : ", ").append(unit_name_in(f.u, lang));
    first = false;
  }
}

// `text` with each {argument} replaced.
void expand(std::string& out, std::string_view text, const refusal& r, language lang,
            std::string_view fix) {
  while (!text.empty()) {
    const size_t open = text.find('{');
    out.append(text.substr(0, open));
    if (open == std::string_view::npos) return;
    const size_t close = text.find('}', open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    text.remove_prefix(close + 1);
    if (name == "input") {
      out += input_name(r.subject);
    } else if (name == "value") {
      append_number(out, r.value, lang);
    } else if (name == "unit") {
      out += unit_name_in(r.given, lang);
    } else if (name == "suggested") {
      out += unit_name_in(r.suggested, lang);
    } else if (name == "quantity") {
      out += quantity_word(quantity_of(r.subject), lang);
    } else if (name == "units") {
      append_units(out, quantity_of(r.subject), lang);
    } else if (name == "lowest") {
      append_number(out, lowest_patm, lang);
    } else if (name == "highest") {
      append_number(out, highest_patm, lang);
    } else if (name == "fix") {
      out += fix;
    }
  }
}

}  // namespace

language language_of_locale(const char* locale) {
  if (locale == nullptr) return language::english;
  const std::string_view l(locale);
  const bool russian = l.substr(0, 2) == "ru" &&
                       (l.size() == 2 || l[2] == '_' || l[2] == '-' || l[2] == '.' || l[2] == '@');
  return russian ? language::russian : language::english;
}

language language_of_environment(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* locale : {lc_all, lc_messages, lang}) {
    if (locale != nullptr && *locale != '\0') return language_of_locale(locale);
  }
  return language::english;
}

const char* message_name(message_id id) { return entry_of(id).name; }

message_fix fix_of(const refusal& r) {
  switch (r.id) {
    case message_id::input_missing:
      return {message_fix::kind::value, r.subject, r.given};
    case message_id::patm_in_another_unit:
      return {message_fix::kind::unit, r.subject, r.suggested};
    case message_id::unit_not_of_input:
    case message_id::patm_without_gauge:
    case message_id::volume_negative:
    case message_id::patm_not_atmospheric:
      break;
  }
  return {};
}

std::string message_text(const refusal& r, language lang, std::string_view fix) {
  const entry& e = entry_of(r.id);
  const words& w = lang == language::russian ? e.russian : e.english;
  std::string out;
  expand(out, w.text, r, lang, fix);
  if (!fix.empty()) expand(out, w.fix_clause, r, lang, fix);
  return out;
}

const char* unit_name_in(unit u, language lang) {
  return lang == language::english ? unit_name(u) : facts_of(u).label;
}

}  // namespace gascalc
