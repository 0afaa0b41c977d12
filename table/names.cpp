// The name rules: folding, the inputs' names, the qualifiers that may stand
// beside them, units as written (gauge and absolute spellings included), and
// a header field read as all of these.
#include "table/names.h"

#include <algorithm>
#include <unordered_map>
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
    {"pбар", input::patm, unsaid},  // Рбар: the barometer, as a corrector's archive names it
    {"рбар", input::patm, unsaid},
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

bool one_word(std::string_view phrase) { return phrase.find(' ') == std::string_view::npos; }

// The names of one word by that word, with the input of the first of them
// in the table.
const std::unordered_map<std::string_view, input>& one_word_names() {
  static const auto map = [] {
    std::unordered_map<std::string_view, input> m;
    for (const name_entry& e : names) {
      if (one_word(e.name)) m.emplace(e.name, e.in);
    }
    return m;
  }();
  return map;
}

// Whether `folded` is a name of one word ("t", "pабс").
bool one_word_name(std::string_view folded) { return one_word_names().count(folded) > 0; }

// fold_word, with an average fused to a name as two words: "tср" (Tср),
// "pабс.ср" (Pабс.ср.), "p_ср" are "t ср", "pабс ср", "p ср".
std::string fold_word_fused(std::string_view w) {
  constexpr std::string_view average = "\xD1\x81\xD1\x80";  // ср
  std::string_view body = w;
  if (body.size() > 1 && body.back() == '.') body.remove_suffix(1);
  if (body.size() > average.size() && body.substr(body.size() - average.size()) == average) {
    std::string_view stem = body.substr(0, body.size() - average.size());
    if (stem.size() > 1 && (stem.back() == '.' || stem.back() == '_')) stem.remove_suffix(1);
    const std::string name = fold_word(stem);
    if (one_word_name(name)) return name + " " + std::string(average);
  }
  return fold_word(w);
}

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
  static const auto map = [] {
    std::unordered_map<std::string_view, compared> m;
    for (const auto& a : archived_names) m.emplace(a.name, a.q);
    return m;
  }();
  const auto found = map.find(folded);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Words that may stand beside an input's name without changing what it
// names, the kind of pressure some of them say, and the conditions others
// say (which suit den alone).
struct qualifier {
  const char* words;  // folded
  pressure_kind kind = unsaid;
  name_conditions at = name_conditions::unsaid;
};

constexpr name_conditions standard = name_conditions::standard;
constexpr name_conditions normal = name_conditions::normal;

const qualifier qualifiers[] = {
    {"газа"},
    {"газ"},
    {"gas"},
    {"г"},
    {"при с.у", unsaid, standard},
    {"с.у", unsaid, standard},
    {"при ст.у", unsaid, standard},
    {"ст.у", unsaid, standard},
    {"при ст усл", unsaid, standard},
    {"ст усл", unsaid, standard},
    {"при стандартных условиях", unsaid, standard},
    {"at standard conditions", unsaid, standard},
    {"standard", unsaid, standard},
    {"std", unsaid, standard},
    {"при 20 °с", unsaid, standard},  // Cyrillic С
    {"при 20°с", unsaid, standard},
    {"при 20 °c", unsaid, standard},
    {"при 20°c", unsaid, standard},
    {"норм", unsaid, normal},
    {"н.у", unsaid, normal},
    {"при н.у", unsaid, normal},
    {"норм усл", unsaid, normal},
    {"при норм усл", unsaid, normal},
    {"при нормальных условиях", unsaid, normal},
    {"normal", unsaid, normal},
    {"at normal conditions", unsaid, normal},
    {"ср"},
    {"сред"},
    {"средн"},
    {"среднее"},
    {"средняя"},
    {"средний"},
    {"avg"},
    {"average"},
    {"mean"},
    {"факт"},
    {"измер"},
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
const char* const lead_words[] = {"содержание", "концентрация", "content"};

// Words beside a gas's name that say it is a mole fraction: its unit when no
// other is written (parse_unit reads each as the fraction).
const char* const fraction_words[] = {"молярная доля", "мольная доля", "мол доля",
                                      "мол.доля",      "доля",         "доли",
                                      "mole fraction", "mol fraction", "molar fraction"};

// Word stems that make a name look like an input's, for messages only.
const struct {
  std::string_view stem;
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

const std::vector<words>& fraction_phrases() {
  static const std::vector<words> split = [] {
    std::vector<words> v;
    for (const char* f : fraction_words) v.push_back(split_words(f));
    return v;
  }();
  return split;
}

// The phrases of a table (names, qualifiers...) by their first word, each
// word's in the table's order: a name's words are looked up one by one, not
// compared with every phrase.
class phrase_index {
 public:
  explicit phrase_index(const std::vector<words>& phrases) {
    for (size_t i = 0; i < phrases.size(); ++i) {
      if (!phrases[i].empty()) starts_[phrases[i].front()].push_back(i);
    }
  }
  // The phrases whose first word is `word`, in ascending order.
  const std::vector<size_t>& starting(std::string_view word) const {
    const auto found = starts_.find(word);
    return found != starts_.end() ? found->second : none_;
  }

 private:
  std::unordered_map<std::string_view, std::vector<size_t>> starts_;
  std::vector<size_t> none_;
};

// The number of words of `phrase` that `w` begins with at `at` (before
// `end`), or 0 when it does not begin so. Allocates nothing.
size_t phrase_at(const words& w, size_t at, size_t end, const words& phrase) {
  if (at + phrase.size() > end) return 0;
  for (size_t i = 0; i < phrase.size(); ++i) {
    if (w[at + i] != phrase[i]) return 0;
  }
  return phrase.size();
}

// What the words beside a name say.
struct said {
  bool absolute = false;
  bool gauge = false;
  bool standard = false;  // standard conditions
  bool normal = false;    // normal conditions
  std::string fraction;   // those words, when several, joined by one space
};

// Whether the words [from, to) of `w` are all qualifiers (and, when `gas`,
// lead words and words of a fraction), adding what they say to `s`.
bool all_qualifiers(const words& w, size_t from, size_t to, bool gas, said& s) {
  const std::vector<words>& quals = qualifier_words();
  const std::vector<words>& leading = lead_phrases();
  const std::vector<words>& fractions = fraction_phrases();
  static const phrase_index quals_index(quals), leading_index(leading), fractions_index(fractions);
  // The longest phrase at each word; of those as long, a qualifier first,
  // then a lead word, then a fraction's words, each in its table's order.
  for (size_t i = from; i < to;) {
    size_t taken = 0;
    const qualifier* q = nullptr;
    bool fraction = false;
    for (const size_t k : quals_index.starting(w[i])) {
      const size_t n = phrase_at(w, i, to, quals[k]);
      if (n > taken) taken = n, q = &qualifiers[k];
    }
    if (gas) {
      for (const size_t l : leading_index.starting(w[i])) {
        const size_t n = phrase_at(w, i, to, leading[l]);
        if (n > taken) taken = n, q = nullptr;
      }
      for (const size_t f : fractions_index.starting(w[i])) {
        const size_t n = phrase_at(w, i, to, fractions[f]);
        if (n > taken) taken = n, q = nullptr, fraction = true;
      }
    }
    if (taken == 0) return false;
    if (q != nullptr) {
      s.absolute = s.absolute || q->kind == absolute;
      s.gauge = s.gauge || q->kind == gauge;
      s.standard = s.standard || q->at == standard;
      s.normal = s.normal || q->at == normal;
    }
    if (fraction) {
      std::string words_said;
      for (size_t k = i; k < i + taken; ++k) words_said.append(k > i ? " " : "").append(w[k]);
      s.fraction.append(s.fraction.empty() ? "" : " ").append(words_said);
    }
    i += taken;
  }
  return true;
}

// Whether the words [from, to) of `w` are all qualifiers and lead words,
// with the kinds they say.
bool all_qualifiers(const words& w, size_t from, size_t to, bool leads, bool& said_absolute,
                    bool& said_gauge) {
  said s;
  if (!all_qualifiers(w, from, to, leads, s)) return false;
  said_absolute = said_absolute || s.absolute;
  said_gauge = said_gauge || s.gauge;
  return true;
}

// Adds the kinds that words of `w` say each alone: a qualifier ("абс",
// "изб") or a name that says one ("ризб", "pабс").
void kinds_of_words(const words& w, bool& said_absolute, bool& said_gauge) {
  // Each word's kind: that of the last name it is, else of the last
  // qualifier it is.
  static const auto kinds = [] {
    std::unordered_map<std::string_view, pressure_kind> m;
    for (const qualifier& q : qualifiers) {
      if (one_word(q.words)) m[q.words] = q.kind;
    }
    for (const name_entry& e : names) {
      if (one_word(e.name)) m[e.name] = e.kind;
    }
    return m;
  }();
  for (const std::string_view word : w) {
    const auto found = kinds.find(word);
    const pressure_kind kind = found != kinds.end() ? found->second : unsaid;
    said_absolute = said_absolute || kind == absolute;
    said_gauge = said_gauge || kind == gauge;
  }
}

// Whether `w` is nothing but words of a fraction ("мол доля").
bool all_fraction_words(const words& w) {
  said s;
  if (w.empty() || !all_qualifiers(w, 0, w.size(), true, s)) return false;
  std::string joined;
  for (const std::string_view word : w) joined.append(joined.empty() ? "" : " ").append(word);
  return s.fraction == joined;
}

// What the words of a name stand for, understood whole: one input's name
// and nothing but qualifiers around it; the longest such name wins.
struct understood {
  const name_entry* entry = nullptr;
  said says;
};

understood understand(const words& w) {
  understood best;
  size_t best_words = 0, best_entry = 0;
  const std::vector<words>& split = name_words();
  static const phrase_index index(split);
  // Of the names found whole, the longest; of those as long, the first in
  // the table, at its first place.
  for (size_t at = 0; at < w.size(); ++at) {
    for (const size_t e : index.starting(w[at])) {
      const name_entry& entry = names[e];
      const size_t n = split[e].size();
      if (at + n > w.size()) continue;
      if (best.entry != nullptr && (n < best_words || (n == best_words && e >= best_entry))) {
        continue;
      }
      const bool gas = entry.in == input::co2 || entry.in == input::n2;
      // A volume's name is the whole name: a qualifier such as "с.у." makes
      // it the standard volume, which is never v.
      if (entry.in == input::v && n != w.size()) continue;
      if (phrase_at(w, at, w.size(), split[e]) == 0) continue;
      understood u{&entry, {}};
      u.says.absolute = entry.kind == absolute;
      u.says.gauge = entry.kind == gauge;
      if (all_qualifiers(w, 0, at, gas, u.says) &&
          all_qualifiers(w, at + n, w.size(), gas, u.says)) {
        best = u;
        best_words = n;
        best_entry = e;
      }
    }
  }
  return best;
}

std::optional<input> looks_like(const words& w) {
  const auto& one_word = one_word_names();
  for (const std::string_view word : w) {
    if (const auto found = one_word.find(word); found != one_word.end()) return found->second;
    for (const auto& s : look_stems) {
      if (word.substr(0, s.stem.size()) == s.stem) return s.in;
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

// Where the bracket that closes `s` opens (brackets inside counted), or
// npos.
size_t matching_open(std::string_view s) {
  const char close = s.back();
  const char open = close == ')' ? '(' : '[';
  int depth = 0;
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == close) ++depth;
    if (s[i] == open && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// Where the word that holds `at` begins: after a blank, a comma or an
// opening bracket.
size_t token_start(std::string_view s, size_t at) {
  while (at > 0 && !is_blank(s[at - 1]) && s[at - 1] != ',' && s[at - 1] != '(' && s[at - 1] != '[')
    --at;
  return at;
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
    out += fold_word_fused(std::string_view(s).substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// ---- Units as written -------------------------------------------------------

std::optional<unit_spelling> read_unit(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.size() > 40) return std::nullopt;
  return gascalc::parse_unit_kind(text);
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
  const words whole_words = split_words(whole);
  understood u = understand(whole_words);
  std::string_view rest = text;
  std::vector<std::string_view> units;
  std::string extra;               // words in brackets or after commas that are no unit
  std::string_view fraction_part;  // such words that say a fraction, as written
  std::string_view unread_part;    // such words that are neither a unit nor qualifiers
  std::string_view vague;          // last words that may be a unit or a part of the name
  bool said_absolute = false, said_gauge = false;  // what the name's words say of its kind
  if (u.entry == nullptr) {
    // Units and qualifiers at the end: in brackets, after commas.
    for (;;) {
      rest = trim(rest);
      std::string_view part;
      if (!rest.empty() && (rest.back() == ')' || rest.back() == ']')) {
        const size_t open = matching_open(rest);
        if (open == std::string_view::npos) break;
        // "MPa(a)", "bar(g)", "МПа(и)": the bracket belongs to the unit
        // before it, and the whole is the unit (known or not, after "(g)").
        const size_t token = token_start(rest, open);
        const std::string_view fused = rest.substr(token);
        if (token < open &&
            (read_unit(fused) || fold_name(rest.substr(open + 1, rest.size() - open - 2)) == "g")) {
          part = fused;
          rest = rest.substr(0, token);
        } else {
          part = trim(rest.substr(open + 1, rest.size() - open - 2));
          rest = rest.substr(0, open);
        }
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
        if (!qualifies) unread_part = part;
        // Words of a fraction are read with the name: a unit written
        // beside them wins ("CO2 (мол. доля), %" is in percent).
        if (qualifies && fraction_part.empty() && all_fraction_words(pw)) fraction_part = part;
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
        if (read_unit(tail)) {
          if (unit_word_too_vague(fold_name(tail))) {
            vague = tail;
            continue;
          }
          units.push_back(tail);
          rest = rest.substr(0, cut);
          break;
        }
      }
    }
    // Nothing cut off: the words are the whole name's, understood already.
    const bool cut = rest.size() != text.size();
    h.bare = cut ? fold_name(rest) : whole;
    std::string all = h.bare;
    if (!extra.empty()) all += (all.empty() ? "" : " ") + extra;
    const words w = cut ? split_words(all) : whole_words;
    if (cut) u = understand(w);
    if (u.entry == nullptr) {
      h.looks_like = looks_like(w);
      h.archived = archived_named(all);
      // Not a gas's name, but the words are a unit all the same.
      if (units.empty() && !fraction_part.empty()) units.push_back(fraction_part);
      h.unread = std::string(unread_part);
      h.vague_unit = std::string(vague);
      kinds_of_words(w, said_absolute, said_gauge);
    }
  } else {
    h.bare = whole;
  }
  if (!units.empty()) h.unit = std::string(trim(units[0]));
  if (units.size() > 1) h.second_unit = std::string(trim(units[1]));
  if (h.archived && (!h.second_unit.empty() || !archived_unit(*h.archived, h.unit))) {
    h.archived.reset();
  }
  // The kind its unit and its words say, whether or not the name is
  // understood: -c may pick the field all the same.
  if (const auto s = h.unit.empty() ? std::nullopt : read_unit(h.unit)) {
    said_absolute = said_absolute || s->kind == absolute;
    said_gauge = said_gauge || s->kind == gauge;
  }
  if (u.entry != nullptr) {
    const input in = u.entry->in;
    h.conditions = u.says.normal     ? name_conditions::normal
                   : u.says.standard ? name_conditions::standard
                                     : name_conditions::unsaid;
    // Standard or normal conditions are no working p, t or patm; normal
    // ones may be 0 °C or 20 °C, which den cannot take unsaid.
    const bool working = in == input::p || in == input::t || in == input::patm;
    if ((working && h.conditions != name_conditions::unsaid) ||
        (in == input::den && h.conditions == name_conditions::normal)) {
      h.looks_like = in;
    } else {
      h.names = in;
      said_absolute = said_absolute || u.says.absolute;
      said_gauge = said_gauge || u.says.gauge;
      // A gas's words of a fraction are its unit when none is written.
      if (h.unit.empty() && !u.says.fraction.empty()) {
        h.unit = fraction_part.empty() ? u.says.fraction : std::string(fraction_part);
      }
    }
  }
  h.kind_conflict = said_absolute && said_gauge;
  h.kind = said_gauge ? gauge : said_absolute ? absolute : unsaid;
  return h;
}

bool archived_unit(compared q, std::string_view unit) {
  unit = trim(unit);
  if (unit.empty()) return true;
  if (q != compared::vc) return false;
  const auto u = read_unit(unit);
  return u && gascalc::quantity_of(u->u) == gascalc::quantity::volume;
}

const char* accepted_names(gascalc::language lang) {
  if (lang == gascalc::language::russian) {
    return "  принимаемые названия, в любом регистре, с единицей после запятой, в ( ) или [ ] или "
           "после _:\n"
           "    p: p, pressure, давление, Р (кириллица), Рг, Pгаза; абсолютное: pабс, Р абс.;\n"
           "       избыточное: pизб, избыточное давление\n"
           "    t: t, temperature, температура, темп., Т (кириллица), Тг, tг, Тгаза\n"
           "    den: den, density, плотность, ρ; только при стандартных условиях: при с.у., std,\n"
           "       при 20 °С\n"
           "    co2: co2, xy, CO₂, СО2 (кириллица), диоксид углерода, углекислый газ\n"
           "    n2: n2, xa, N₂, азот\n"
           "    patm: patm, pатм, Р атм, Рбар, атмосферное давление, барометрическое давление\n"
           "    v (необязательно): V, Vр, Vраб, Vw, volume, объем (рабочие условия)\n"
           "    и только рядом с названием: газа, абс., изб., ср., 'содержание', 'доля' (доля "
           "единицы)";
  }
  return "  accepted names, in any case, a unit after a comma, in ( ) or [ ], or after _:\n"
         "    p: p, pressure, давление, Р (Cyrillic), Рг, Pгаза; absolute: pабс, Р абс.;\n"
         "       gauge: pизб, избыточное давление\n"
         "    t: t, temperature, температура, темп., Т (Cyrillic), Тг, tг, Тгаза\n"
         "    den: den, density, плотность, ρ; at standard conditions only: при с.у., std,\n"
         "       при 20 °С\n"
         "    co2: co2, xy, CO₂, СО2 (Cyrillic), диоксид углерода, углекислый газ\n"
         "    n2: n2, xa, N₂, азот\n"
         "    patm: patm, pатм, Р атм, Рбар, атмосферное давление, барометрическое давление\n"
         "    v (optional): V, Vр, Vраб, Vw, volume, объем (рабочие условия)\n"
         "    and beside the name only: газа, абс., изб., ср., 'содержание', 'доля' (a fraction)";
}

}  // namespace gascalc_table
