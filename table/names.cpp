// The name rules: folding, the inputs' names, the qualifiers that may stand
// beside them, units as written (gauge and absolute spellings included), and
// a header field read as all of these.
#include "table/names.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "table/dialect.h"

namespace gascalc_table {

namespace {

// Blanks in a name: space, tab, and the line ends of a quoted name typed on
// two lines of a spreadsheet cell.
bool name_blank(char c) { return is_blank(c) || c == '\r' || c == '\n'; }

// Blanks around a name: those, and no-break space (UTF-8).
std::string_view trim(std::string_view s) {
  for (;;) {
    if (!s.empty() && name_blank(s.front())) {
      s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0') {
      s.remove_prefix(2);
    } else if (!s.empty() && name_blank(s.back())) {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s[s.size() - 2] == '\xC2' && s.back() == '\xA0') {
      s.remove_suffix(2);
    } else {
      return s;
    }
  }
}

std::string_view unquoted(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  return s;
}

// A field's text with the quoting of CSV undone ("" inside is one quote).
std::string field_text(std::string_view field) {
  field = trim(field);
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
  std::string out;
  const std::string_view inner = field.substr(1, field.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return std::string(trim(out));
}

// A Cyrillic lower-case letter that looks like a Latin one, as that letter;
// 0 for any other. `a`, `b`: the two bytes of its UTF-8.
char latin_look(unsigned char a, unsigned char b) {
  if (a == 0xD0) {
    switch (b) {
      case 0xB0:
        return 'a';
      case 0xB5:
        return 'e';
      case 0xBA:
        return 'k';
      case 0xBC:
        return 'm';
      case 0xBE:
        return 'o';
    }
  } else if (a == 0xD1) {
    switch (b) {
      case 0x80:
        return 'p';
      case 0x81:
        return 'c';
      case 0x82:
        return 't';
      case 0x83:
        return 'y';
      case 0x85:
        return 'x';
    }
  }
  return 0;
}

// A folded word without its final '.', and in Latin letters when every
// letter of it looks Latin and it is one letter or has a Latin letter or a
// digit ("Р", "СО2", "Pатм"; not "с.у").
std::string fold_word(std::string_view w) {
  if (w.size() > 1 && w.back() == '.') w.remove_suffix(1);
  const bool one_letter = w.size() == 2 && static_cast<unsigned char>(w[0]) >= 0xC0;
  const bool ascii = std::any_of(
      w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
  if (!one_letter && !ascii) return std::string(w);
  std::string latin;
  for (size_t i = 0; i < w.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(w[i]);
    if (c < 0x80) {
      latin += static_cast<char>(c);
      continue;
    }
    const char l = i + 1 < w.size() ? latin_look(c, static_cast<unsigned char>(w[i + 1])) : '\0';
    if (l == 0) return std::string(w);
    latin += l;
    ++i;
  }
  return latin;
}

// ---- Names ------------------------------------------------------------------

struct name_entry {
  const char* name;  // folded; words joined by one space
  input in;
  pressure_kind kind;
};

constexpr pressure_kind unsaid = pressure_kind::unsaid;
constexpr pressure_kind absolute = pressure_kind::absolute;
constexpr pressure_kind gauge = pressure_kind::gauge;

// Every name of every input, folded, qualifiers aside: fused forms ("Рг",
// "Pгаза", "Рабс") are names of their own.
const name_entry names[] = {
    {"p", input::p, unsaid},
    {"pressure", input::p, unsaid},
    {"давление", input::p, unsaid},
    {"давл", input::p, unsaid},
    {"рг", input::p, unsaid},
    {"pг", input::p, unsaid},
    {"ргаз", input::p, unsaid},
    {"pгаз", input::p, unsaid},
    {"ргаза", input::p, unsaid},
    {"pгаза", input::p, unsaid},
    {"p_г", input::p, unsaid},
    {"pabs", input::p, absolute},
    {"p_abs", input::p, absolute},
    {"pабс", input::p, absolute},
    {"рабс", input::p, absolute},
    {"p_абс", input::p, absolute},
    {"pизб", input::p, gauge},
    {"ризб", input::p, gauge},
    {"p_изб", input::p, gauge},
    {"pg", input::p, gauge},
    {"p_g", input::p, gauge},
    {"pgauge", input::p, gauge},
    {"p_gauge", input::p, gauge},
    {"t", input::t, unsaid},
    {"temperature", input::t, unsaid},
    {"temp", input::t, unsaid},
    {"температура", input::t, unsaid},
    {"темп", input::t, unsaid},
    {"тг", input::t, unsaid},
    {"tг", input::t, unsaid},
    {"тгаз", input::t, unsaid},
    {"tгаз", input::t, unsaid},
    {"тгаза", input::t, unsaid},
    {"tгаза", input::t, unsaid},
    {"t_г", input::t, unsaid},
    {"den", input::den, unsaid},
    {"density", input::den, unsaid},
    {"dens", input::den, unsaid},
    {"плотность", input::den, unsaid},
    {"плотн", input::den, unsaid},
    {"ρ", input::den, unsaid},
    {"rho", input::den, unsaid},
    {"co2", input::co2, unsaid},
    {"xy", input::co2, unsaid},
    {"carbon dioxide", input::co2, unsaid},
    {"диоксид углерода", input::co2, unsaid},
    {"диоксида углерода", input::co2, unsaid},
    {"двуокись углерода", input::co2, unsaid},
    {"двуокиси углерода", input::co2, unsaid},
    {"углекислый газ", input::co2, unsaid},
    {"углекислого газа", input::co2, unsaid},
    {"углекислота", input::co2, unsaid},
    {"углекислоты", input::co2, unsaid},
    {"n2", input::n2, unsaid},
    {"xa", input::n2, unsaid},
    {"nitrogen", input::n2, unsaid},
    {"азот", input::n2, unsaid},
    {"азота", input::n2, unsaid},
    {"patm", input::patm, unsaid},
    {"p_atm", input::patm, unsaid},
    {"p atm", input::patm, unsaid},
    {"p атм", input::patm, unsaid},
    {"ратм", input::patm, unsaid},
    {"p_атм", input::patm, unsaid},
    {"pб", input::patm, unsaid},
    {"рб", input::patm, unsaid},
    {"atmospheric pressure", input::patm, unsaid},
    {"barometric pressure", input::patm, unsaid},
    {"атмосферное давление", input::patm, unsaid},
    {"барометрическое давление", input::patm, unsaid},
    {"давление атмосферное", input::patm, unsaid},
    {"давление барометрическое", input::patm, unsaid},
    // The volume at working conditions; never the corrector's standard
    // volume (Vс, Vст, V с.у.): these names stand alone, without qualifiers.
    {"v", input::v, unsaid},
    {"vp", input::v, unsaid},  // Vр, its р Cyrillic, folds so
    {"vраб", input::v, unsaid},
    {"v раб", input::v, unsaid},
    {"v р.у", input::v, unsaid},
    {"vр.у", input::v, unsaid},
    {"vw", input::v, unsaid},
    {"volume", input::v, unsaid},
    {"working volume", input::v, unsaid},
    {"объем рабочие условия", input::v, unsaid},
    {"объём рабочие условия", input::v, unsaid},
    {"объем при рабочих условиях", input::v, unsaid},
    {"объём при рабочих условиях", input::v, unsaid},
    {"объем р.у", input::v, unsaid},
    {"объём р.у", input::v, unsaid},
    {"объем раб", input::v, unsaid},
    {"объём раб", input::v, unsaid},
    {"рабочий объем", input::v, unsaid},
    {"рабочий объём", input::v, unsaid},
};

// The names of the table's own values of results, folded, whole: no
// qualifier stands beside them ("Z при с.у." would be ZC).
const struct {
  const char* name;
  compared q;
} archived_names[] = {
    {"k", compared::k},  // К Cyrillic folds so
    {"kсж", compared::k},
    {"ксж", compared::k},
    {"k сж", compared::k},
    {"коэффициент сжимаемости", compared::k},
    {"коэффициент сжимаемости газа", compared::k},
    {"коэф сжимаемости", compared::k},
    {"коэфф сжимаемости", compared::k},
    {"z", compared::z},
    {"фактор сжимаемости", compared::z},
    {"фактор сжимаемости газа", compared::z},
    {"compressibility factor", compared::z},
    {"vc", compared::vc},   // Vс, its с Cyrillic, folds so
    {"vct", compared::vc},  // Vст
    {"vst", compared::vc},
    {"vstd", compared::vc},
    {"vc.y", compared::vc},  // Vс.у.
    {"v с.у", compared::vc},
    {"v ст.у", compared::vc},
    {"v ст", compared::vc},
    {"v при с.у", compared::vc},
    {"объем стандартные условия", compared::vc},
    {"объём стандартные условия", compared::vc},
    {"объем при стандартных условиях", compared::vc},
    {"объём при стандартных условиях", compared::vc},
    {"объем с.у", compared::vc},
    {"объём с.у", compared::vc},
    {"объем при с.у", compared::vc},
    {"объём при с.у", compared::vc},
    {"объем ст.у", compared::vc},
    {"объём ст.у", compared::vc},
    {"стандартный объем", compared::vc},
    {"стандартный объём", compared::vc},
    {"standard volume", compared::vc},
    {"volume at standard conditions", compared::vc},
};

std::optional<compared> archived_named(std::string_view folded) {
  for (const auto& a : archived_names) {
    if (folded == a.name) return a.q;
  }
  return std::nullopt;
}

// Words that may stand beside an input's name without changing what it
// names, and the kind of pressure some of them say.
struct qualifier {
  const char* words;  // folded
  pressure_kind kind;
};

const qualifier qualifiers[] = {
    {"газа", unsaid},
    {"газ", unsaid},
    {"gas", unsaid},
    {"г", unsaid},
    {"при с.у", unsaid},
    {"с.у", unsaid},
    {"при ст.у", unsaid},
    {"ст.у", unsaid},
    {"при ст усл", unsaid},
    {"ст усл", unsaid},
    {"при стандартных условиях", unsaid},
    {"at standard conditions", unsaid},
    {"standard", unsaid},
    {"std", unsaid},
    {"ср", unsaid},
    {"сред", unsaid},
    {"средн", unsaid},
    {"среднее", unsaid},
    {"средняя", unsaid},
    {"средний", unsaid},
    {"avg", unsaid},
    {"average", unsaid},
    {"mean", unsaid},
    {"факт", unsaid},
    {"измер", unsaid},
    {"абс", absolute},
    {"абсолютное", absolute},
    {"абсолютная", absolute},
    {"abs", absolute},
    {"absolute", absolute},
    {"изб", gauge},
    {"избыточное", gauge},
    {"избыточная", gauge},
    {"gauge", gauge},
    {"g", gauge},
};

// Words beside a gas's name that say what of it is given.
const char* const lead_words[] = {"содержание",    "молярная доля", "мольная доля",  "мол доля",
                                  "мол.доля",      "доля",          "концентрация",  "content",
                                  "mole fraction", "mol fraction",  "molar fraction"};

// Word stems that make a name look like an input's, for messages only.
const struct {
  const char* stem;
  input in;
} look_stems[] = {{"давлен", input::p},      {"pressure", input::p},    {"температур", input::t},
                  {"temperature", input::t}, {"плотност", input::den},  {"density", input::den},
                  {"углекисл", input::co2},  {"азот", input::n2},       {"nitrogen", input::n2},
                  {"барометр", input::patm}, {"атмосферн", input::patm}};

using words = std::vector<std::string_view>;

words split_words(std::string_view s) {
  words w;
  for (size_t i = 0; i < s.size();) {
    size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return w;
}

// The words of every name, qualifier and lead word, split once.
const std::vector<words>& name_words() {
  static const std::vector<words> split = [] {
    std::vector<words> v;
    for (const name_entry& e : names) v.push_back(split_words(e.name));
    return v;
  }();
  return split;
}

const std::vector<words>& qualifier_words() {
  static const std::vector<words> split = [] {
    std::vector<words> v;
    for (const qualifier& q : qualifiers) v.push_back(split_words(q.words));
    return v;
  }();
  return split;
}

const std::vector<words>& lead_phrases() {
  static const std::vector<words> split = [] {
    std::vector<words> v;
    for (const char* lead : lead_words) v.push_back(split_words(lead));
    return v;
  }();
  return split;
}

// The number of words of `phrase` that `w` begins with at `at` (before
// `end`), or 0 when it does not begin so. Allocates nothing.
size_t phrase_at(const words& w, size_t at, size_t end, const words& phrase) {
  if (at + phrase.size() > end) return 0;
  for (size_t i = 0; i < phrase.size(); ++i) {
    if (w[at + i] != phrase[i]) return 0;
  }
  return phrase.size();
}

// Whether the words [from, to) of `w` are all qualifiers (and lead words,
// when `leads`), adding the kinds they say.
bool all_qualifiers(const words& w, size_t from, size_t to, bool leads, bool& said_absolute,
                    bool& said_gauge) {
  const std::vector<words>& quals = qualifier_words();
  const std::vector<words>& leading = lead_phrases();
  for (size_t i = from; i < to;) {
    size_t taken = 0;
    pressure_kind kind = unsaid;
    for (size_t q = 0; q < quals.size(); ++q) {
      const size_t n = phrase_at(w, i, to, quals[q]);
      if (n > taken) taken = n, kind = qualifiers[q].kind;
    }
    for (size_t l = 0; leads && l < leading.size(); ++l) {
      const size_t n = phrase_at(w, i, to, leading[l]);
      if (n > taken) taken = n, kind = unsaid;
    }
    if (taken == 0) return false;
    said_absolute = said_absolute || kind == absolute;
    said_gauge = said_gauge || kind == gauge;
    i += taken;
  }
  return true;
}

// What the words of a name stand for, understood whole: one input's name
// and nothing but qualifiers around it; the longest such name wins.
struct understood {
  const name_entry* entry = nullptr;
  bool said_absolute = false;
  bool said_gauge = false;
};

understood understand(const words& w) {
  understood best;
  size_t best_words = 0;
  const std::vector<words>& split = name_words();
  for (size_t e = 0; e < split.size(); ++e) {
    const name_entry& entry = names[e];
    const size_t n = split[e].size();
    if (n < best_words || n > w.size()) continue;
    const bool gas = entry.in == input::co2 || entry.in == input::n2;
    // A volume's name is the whole name: a qualifier such as "с.у." makes
    // it the standard volume, which is never v.
    if (entry.in == input::v && n != w.size()) continue;
    for (size_t at = 0; at + n <= w.size(); ++at) {
      if (phrase_at(w, at, w.size(), split[e]) == 0) continue;
      understood u{&entry, entry.kind == absolute, entry.kind == gauge};
      if (all_qualifiers(w, 0, at, gas, u.said_absolute, u.said_gauge) &&
          all_qualifiers(w, at + n, w.size(), gas, u.said_absolute, u.said_gauge) &&
          (n > best_words || best.entry == nullptr)) {
        best = u;
        best_words = n;
      }
    }
  }
  return best;
}

std::optional<input> looks_like(const words& w) {
  for (const std::string_view word : w) {
    for (const name_entry& e : names) {
      if (word == e.name) return e.in;
    }
    for (const auto& s : look_stems) {
      if (word.substr(0, std::strlen(s.stem)) == s.stem) return s.in;
    }
  }
  return std::nullopt;
}

// One character, in UTF-8.
bool one_character(std::string_view s) {
  if (s.empty()) return false;
  size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n == s.size();
}

// Text that is meant as a unit, known or not: it begins with a unit ("МПа
// изм"), or holds a character of units ("г/л", "м3", "°Ц").
bool unit_like(std::string_view part) {
  const size_t blank = part.find_first_of(" \t");
  if (blank != std::string_view::npos && read_unit(part.substr(0, blank))) return true;
  return looks_gauge(part) || part.find_first_of("/%^0123456789") != std::string_view::npos ||
         part.find("\xC2\xB0") != std::string_view::npos;  // °
}

// Trailing words that are no unit, though units are spelled so: "Р бар",
// "Давление атм" may name a barometer as well.
bool unit_word_too_vague(std::string_view folded) {
  return folded == "атм" || folded == "бар" || folded == "atm" || folded == "bar" ||
         folded == "ат" || folded == "at";
}

}  // namespace

const char* kind_name(pressure_kind kind) {
  switch (kind) {
    case pressure_kind::absolute:
      return "absolute";
    case pressure_kind::gauge:
      return "gauge";
    default:
      return "unsaid";
  }
}

std::string_view trim_blanks(std::string_view s) { return trim(s); }

std::string fold_name(std::string_view text) {
  text = unquoted(text);
  std::string s;
  s.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char d = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
    const unsigned char e = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (name_blank(static_cast<char>(c)) || (c == 0xC2 && d == 0xA0)) {  // blanks as one space
      if (!s.empty() && s.back() != ' ') s += ' ';
      i += c == 0xC2 ? 2 : 1;
    } else if (c >= 'A' && c <= 'Z') {
      s += static_cast<char>(c - 'A' + 'a'), i += 1;
    } else if (c == 0xD0 && d >= 0x90 && d <= 0x9F) {  // А..П
      s += '\xD0', s += static_cast<char>(d + 0x20), i += 2;
    } else if (c == 0xD0 && d >= 0xA0 && d <= 0xAF) {  // Р..Я
      s += '\xD1', s += static_cast<char>(d - 0x20), i += 2;
    } else if (c == 0xD0 && d == 0x81) {  // Ё
      s += "\xD1\x91", i += 2;
    } else if (c == 0xCE && d >= 0x91 && d <= 0x9F) {  // Greek Α..Ο
      s += '\xCE', s += static_cast<char>(d + 0x20), i += 2;
    } else if (c == 0xCE && d >= 0xA0 && d <= 0xA9) {  // Greek Π..Ω
      s += '\xCF', s += static_cast<char>(d - 0x20), i += 2;
    } else if (c == 0xE2 && d == 0x82 && e >= 0x80 && e <= 0x89) {  // ₀..₉
      s += static_cast<char>('0' + (e - 0x80)), i += 3;
    } else {
      s += static_cast<char>(c), i += 1;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (!out.empty()) out += ' ';
    out += fold_word(std::string_view(s).substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// ---- Units as written -------------------------------------------------------

std::optional<unit_spelling> read_unit(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.size() > 40) return std::nullopt;
  if (const auto u = gascalc::parse_unit(text)) return unit_spelling{*u, unsaid};
  const std::string f = fold_name(text);
  if (f == "ати") return unit_spelling{gascalc::unit::kgf_cm2, gauge};
  if (f == "ата") return unit_spelling{gascalc::unit::kgf_cm2, absolute};
  const auto pressure = [](std::string_view s, pressure_kind kind) -> std::optional<unit_spelling> {
    const auto u = gascalc::parse_unit(s);
    if (!u || gascalc::quantity_of(*u) != gascalc::quantity::pressure) return std::nullopt;
    return unit_spelling{*u, kind};
  };
  // A qualifying word after it: "кгс/см2 изб.", "МПа (абс.)".
  const size_t blank = text.find_last_of(" \t");
  if (blank != std::string_view::npos) {
    std::string last = fold_name(text.substr(blank + 1));
    if (last.size() > 2 && last.front() == '(' && last.back() == ')') {
      last = last.substr(1, last.size() - 2);
    }
    const pressure_kind kind = last == "изб" || last == "gauge" || last == "g" ? gauge
                               : last == "абс" || last == "abs" || last == "a" ? absolute
                                                                               : unsaid;
    if (kind != unsaid) return pressure(text.substr(0, blank), kind);
  }
  // A letter or a bracket fused to it: "barg", "bar(g)", "psia", "кПа(изб)".
  static const struct {
    const char* suffix;
    pressure_kind kind;
  } fused[] = {{"(g)", gauge},      {"(a)", absolute},    {"(изб)", gauge}, {"(изб.)", gauge},
               {"(абс)", absolute}, {"(абс.)", absolute}, {"g", gauge},     {"a", absolute}};
  for (const auto& s : fused) {
    const std::string_view suffix = s.suffix;
    if (f.size() > suffix.size() &&
        f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0) {
      if (auto u = pressure(std::string_view(f).substr(0, f.size() - suffix.size()), s.kind)) {
        return u;
      }
    }
  }
  return std::nullopt;
}

bool only_qualifiers(std::string_view text, pressure_kind& kind) {
  const std::string folded = fold_name(text);
  const words w = split_words(folded);
  bool a = false, g = false;
  if (w.empty() || !all_qualifiers(w, 0, w.size(), true, a, g)) return false;
  kind = g ? gauge : a ? absolute : unsaid;
  return !(a && g);
}

bool looks_gauge(std::string_view text) {
  const std::string f = fold_name(text);
  return (!f.empty() && f.back() == 'g') || f.find("(g)") != std::string::npos ||
         f.find("изб") != std::string::npos || f.find("ати") != std::string::npos;
}

// ---- Header names -----------------------------------------------------------

header_field read_header_field(std::string_view field) {
  header_field h;
  h.text = field_text(field);
  if (h.text.size() > longest_header_name) return h;  // no name: text, or junk
  const std::string_view text = h.text;
  if (text.empty()) return h;
  // Nothing but a unit: a name cut off by an unquoted separator, most likely.
  if (!one_character(text) && read_unit(text)) {
    h.only_unit = true;
    h.unit = std::string(text);
    return h;
  }
  // A whole name first: "p atm" is patm, not p in atm.
  const std::string whole = fold_name(text);
  understood u = understand(split_words(whole));
  std::string_view rest = text;
  std::vector<std::string_view> units;
  std::string extra;  // words in brackets or after commas that are no unit
  if (u.entry == nullptr) {
    // Units and qualifiers at the end: in brackets, after commas.
    for (;;) {
      rest = trim(rest);
      std::string_view part;
      if (!rest.empty() && (rest.back() == ')' || rest.back() == ']')) {
        const size_t open = rest.rfind(rest.back() == ')' ? '(' : '[');
        if (open == std::string_view::npos) break;
        part = trim(rest.substr(open + 1, rest.size() - open - 2));
        const std::string inner = fold_name(part);
        // "bar(g)": the bracket belongs to the unit before it.
        if ((inner == "g" || inner == "a") && open > 0 && !is_blank(rest[open - 1])) break;
        rest = rest.substr(0, open);
      } else if (const size_t comma = rest.rfind(','); comma != std::string_view::npos) {
        part = trim(rest.substr(comma + 1));
        rest = rest.substr(0, comma);
      } else {
        break;
      }
      if (part.empty()) continue;
      const std::string folded_part = fold_name(part);
      const words pw = split_words(folded_part);
      bool a = false, g = false;
      const bool qualifies = all_qualifiers(pw, 0, pw.size(), true, a, g);
      if (!qualifies && (read_unit(part) || unit_like(part))) {
        units.insert(units.begin(), part);
      } else {
        extra.insert(0, extra.empty() ? folded_part : folded_part + " ");
      }
    }
    rest = trim(rest);
    // After an underscore, or as the last words: only a known unit.
    if (units.empty()) {
      const size_t underscore = rest.rfind('_');
      if (underscore != std::string_view::npos && read_unit(rest.substr(underscore + 1))) {
        units.push_back(rest.substr(underscore + 1));
        rest = rest.substr(0, underscore);
      }
    }
    if (units.empty()) {
      size_t cut = rest.size();
      for (int n = 0; n < 3; ++n) {
        const size_t blank = rest.find_last_of(" \t", cut == 0 ? 0 : cut - 1);
        if (blank == std::string_view::npos || blank == 0) break;
        cut = blank;
        const std::string_view tail = rest.substr(cut + 1);
        if (read_unit(tail) && !unit_word_too_vague(fold_name(tail))) {
          units.push_back(tail);
          rest = rest.substr(0, cut);
          break;
        }
      }
    }
    h.bare = fold_name(rest);
    std::string all = h.bare;
    if (!extra.empty()) all += (all.empty() ? "" : " ") + extra;
    const words w = split_words(all);
    u = understand(w);
    if (u.entry == nullptr) {
      h.looks_like = looks_like(w);
      h.archived = archived_named(all);
    }
  } else {
    h.bare = whole;
  }
  if (!units.empty()) h.unit = std::string(trim(units[0]));
  if (units.size() > 1) h.second_unit = std::string(trim(units[1]));
  if (h.archived && (!h.second_unit.empty() || !archived_unit(*h.archived, h.unit))) {
    h.archived.reset();
  }
  if (u.entry != nullptr) {
    h.names = u.entry->in;
    bool said_absolute = u.said_absolute, said_gauge = u.said_gauge;
    if (!h.unit.empty()) {
      if (const auto s = read_unit(h.unit)) {
        said_absolute = said_absolute || s->kind == absolute;
        said_gauge = said_gauge || s->kind == gauge;
      }
    }
    h.kind_conflict = said_absolute && said_gauge;
    h.kind = said_gauge ? gauge : said_absolute ? absolute : unsaid;
  }
  return h;
}

bool archived_unit(compared q, std::string_view unit) {
  unit = trim(unit);
  if (unit.empty()) return true;
  if (q != compared::vc) return false;
  const auto u = read_unit(unit);
  return u && gascalc::quantity_of(u->u) == gascalc::quantity::volume;
}

const char* accepted_names() {
  return "  accepted names, in any case, a unit after a comma, in ( ) or [ ], or after _:\n"
         "    p: p, pressure, давление, Р (Cyrillic), Рг, Pгаза; absolute: pабс, Р абс.;\n"
         "       gauge: pизб, избыточное давление\n"
         "    t: t, temperature, температура, темп., Т (Cyrillic), Тг, tг, Тгаза\n"
         "    den: den, density, плотность, ρ\n"
         "    co2: co2, xy, CO₂, СО2 (Cyrillic), диоксид углерода, углекислый газ\n"
         "    n2: n2, xa, N₂, азот\n"
         "    patm: patm, pатм, Р атм, атмосферное давление, барометрическое давление\n"
         "    v (optional): V, Vр, Vраб, Vw, volume, объем (рабочие условия)\n"
         "    and beside the name only: газа, при с.у., ст. усл., абс., изб., ср., 'содержание'";
}

}  // namespace gascalc_table
