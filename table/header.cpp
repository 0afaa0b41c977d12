// Header names, the options that place inputs, and the start of a table.
#include "table/header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "table/number.h"

namespace gascalc_table {

namespace {

// ---- Text -------------------------------------------------------------------

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1251 bytes 80 to BF; C0 to FF are А to я in order.
constexpr uint16_t cp1251_high[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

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
  const char* name;  // folded
  input in;
  bool gauge;
};

// Every name of every input, folded. A name also counts as the first words
// of a longer one.
const name_entry names[] = {
    {"p", input::p, false},
    {"pressure", input::p, false},
    {"давление", input::p, false},
    {"давл", input::p, false},
    {"pabs", input::p, false},
    {"p_abs", input::p, false},
    {"p abs", input::p, false},
    {"pабс", input::p, false},
    {"рабс", input::p, false},
    {"p абс", input::p, false},
    {"absolute pressure", input::p, false},
    {"абсолютное давление", input::p, false},
    {"pизб", input::p, true},
    {"ризб", input::p, true},
    {"p изб", input::p, true},
    {"p_изб", input::p, true},
    {"pg", input::p, true},
    {"p_g", input::p, true},
    {"pgauge", input::p, true},
    {"p gauge", input::p, true},
    {"gauge pressure", input::p, true},
    {"избыточное давление", input::p, true},
    {"давление избыточное", input::p, true},
    {"t", input::t, false},
    {"temperature", input::t, false},
    {"temp", input::t, false},
    {"температура", input::t, false},
    {"темп", input::t, false},
    {"den", input::den, false},
    {"density", input::den, false},
    {"dens", input::den, false},
    {"плотность", input::den, false},
    {"плотн", input::den, false},
    {"ρ", input::den, false},
    {"rho", input::den, false},
    {"co2", input::co2, false},
    {"xy", input::co2, false},
    {"carbon dioxide", input::co2, false},
    {"диоксид углерода", input::co2, false},
    {"диоксида углерода", input::co2, false},
    {"двуокись углерода", input::co2, false},
    {"двуокиси углерода", input::co2, false},
    {"углекислый газ", input::co2, false},
    {"углекислого газа", input::co2, false},
    {"углекислота", input::co2, false},
    {"углекислоты", input::co2, false},
    {"n2", input::n2, false},
    {"xa", input::n2, false},
    {"nitrogen", input::n2, false},
    {"азот", input::n2, false},
    {"азота", input::n2, false},
    {"patm", input::patm, false},
    {"p_atm", input::patm, false},
    {"p atm", input::patm, false},
    {"ратм", input::patm, false},
    {"pб", input::patm, false},
    {"рб", input::patm, false},
    {"atmospheric pressure", input::patm, false},
    {"barometric pressure", input::patm, false},
    {"атмосферное давление", input::patm, false},
    {"барометрическое давление", input::patm, false},
    {"давление атмосферное", input::patm, false},
    {"давление барометрическое", input::patm, false},
};

// Words before a gas's name that say what of it is given.
const char* const lead_words[] = {"содержание",   "молярная доля", "мольная доля", "мол доля",
                                  "доля",         "концентрация",  "content",      "mole fraction",
                                  "mol fraction", "molar fraction"};

struct named {
  input in;
  bool gauge;
};

bool starts_with_words(std::string_view s, std::string_view prefix) {
  return s.size() > prefix.size() && s.substr(0, prefix.size()) == prefix &&
         s[prefix.size()] == ' ';
}

// The input a folded name stands for: one of its names, or with
// `first_words` a name of it as the first words (the longest such wins).
std::optional<named> input_of_words(std::string_view name, bool first_words) {
  const name_entry* best = nullptr;
  for (const name_entry& e : names) {
    const std::string_view n = e.name;
    if (name == n) return named{e.in, e.gauge};
    if (first_words && starts_with_words(name, n) &&
        (best == nullptr || n.size() > std::strlen(best->name))) {
      best = &e;
    }
  }
  if (best != nullptr) return named{best->in, best->gauge};
  return std::nullopt;
}

// The same, also after words such as "содержание".
std::optional<named> input_of_name(std::string_view name, bool first_words) {
  if (auto n = input_of_words(name, first_words)) return n;
  for (const std::string_view lead : lead_words) {
    if (starts_with_words(name, lead)) {
      return input_of_words(name.substr(lead.size() + 1), first_words);
    }
  }
  return std::nullopt;
}

// Whether a folded word or words in brackets or after a comma qualify a name
// rather than give a unit; `gauge` is set when they say gauge.
bool is_qualifier(std::string_view q, bool& gauge) {
  auto starts = [&](std::string_view p) { return q.substr(0, p.size()) == p; };
  if (starts("изб") || q == "g" || q == "gauge") {
    gauge = true;
    return true;
  }
  static const char* const others[] = {"abs", "absolute", "avg",  "mean",    "average",
                                       "ср",  "с.у",      "ст.у", "при с.у", "при ст.у",
                                       "н.д", "факт",     "измер"};
  if (starts("абс") || starts("сред")) return true;
  return std::any_of(std::begin(others), std::end(others),
                     [&](const char* o) { return q == std::string_view(o); });
}

// Drops final words of a unit text that qualify it ("МПа изб."), setting
// `gauge` when they say so.
std::string_view strip_qualifying_words(std::string_view unit, bool& gauge) {
  for (;;) {
    unit = trim(unit);
    const size_t blank = unit.find_last_of(" \t");
    if (blank == std::string_view::npos) return unit;
    if (!is_qualifier(fold_name(unit.substr(blank + 1)), gauge)) return unit;
    unit = unit.substr(0, blank);
  }
}

bool says_gauge(std::string_view folded) {
  size_t i = 0;
  while (i < folded.size()) {
    size_t j = folded.find(' ', i);
    if (j == std::string_view::npos) j = folded.size();
    std::string_view w = folded.substr(i, j - i);
    while (!w.empty() && (w.front() == '(' || w.front() == ',')) w.remove_prefix(1);
    if (w.substr(0, 6) == "изб" || w == "gauge") return true;
    i = j + 1;
  }
  return false;
}

std::string shortened(std::string_view text) { return quoted_text(text, 40); }

std::string field_label(int i, const header_field& f) {
  return std::to_string(i + 1) + " " + shortened(f.text);
}

// The "INPUT=VALUE" items of an option value: split at commas followed by an
// input's name and '='.
bool split_items(std::string_view value, const char* option,
                 std::vector<std::pair<input, std::string_view>>& items, std::string& error) {
  auto input_at = [](std::string_view s, size_t& eq) -> std::optional<input> {
    eq = s.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string name(trim(s.substr(0, eq)));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int k = 0; k < all_inputs; ++k) {
      if (name == all_input_names[static_cast<size_t>(k)]) return input(k);
    }
    return std::nullopt;
  };
  size_t start = 0;
  while (start <= value.size()) {
    const std::string_view rest = value.substr(start);
    size_t eq = 0;
    const std::optional<input> in = input_at(rest, eq);
    if (!in) {
      const std::string_view item = rest.substr(0, rest.find(','));
      error = std::string(option) + " " + std::string(value) + ": " +
              (eq == std::string_view::npos
                   ? "expected INPUT=VALUE"
                   : "unknown input '" + std::string(trim(item.substr(0, eq))) + "'") +
              "; the inputs are p, t, den, co2, n2, patm";
      return false;
    }
    // The item runs to the next comma that starts another item.
    size_t end = rest.size();
    for (size_t c = rest.find(',', eq); c != std::string_view::npos; c = rest.find(',', c + 1)) {
      size_t e = 0;
      if (input_at(rest.substr(c + 1), e)) {
        end = c;
        break;
      }
    }
    items.emplace_back(*in, trim(rest.substr(eq + 1, end - eq - 1)));
    start += end + 1;
  }
  return true;
}

bool take(input_options& opts, input in, const input_options::choice& c, std::string_view value,
          const char* option, std::string& error) {
  auto& slot = opts.column[static_cast<size_t>(in)];
  if (slot.how != input_options::choice::kind::none) {
    error = std::string(option) + " " + std::string(value) + ": " + name_of(in) + " is given twice";
    return false;
  }
  slot = c;
  return true;
}

const char* quantity_name(input in) {
  return gascalc::quantity_name(gascalc::quantity_of(default_unit(in)));
}

std::string units_of(input in) {
  return std::string(name_of(in)) + " takes " +
         gascalc::unit_names(gascalc::quantity_of(default_unit(in)));
}

std::string number_text(double v) {
  char buf[max_number_text];
  return std::string(buf, format_number(buf, v, 0, '.'));
}

}  // namespace

// ---- Text -------------------------------------------------------------------

bool is_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t j = 1; j < len; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + j] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string cp1251_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (c >= 0xC0) {
      put_utf8(out, 0x0410u + (c - 0xC0u));
    } else {
      put_utf8(out, cp1251_high[c - 0x80]);
    }
  }
  return out;
}

text_encoding encoding_of(std::string_view line, std::optional<text_encoding> forced) {
  if (forced) return *forced;
  return is_utf8(line) ? text_encoding::utf8 : text_encoding::cp1251;
}

std::optional<text_encoding> encoding_named(std::string_view name) {
  std::string n(name);
  for (char& c : n) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n == "utf-8" || n == "utf8") return text_encoding::utf8;
  if (n == "cp1251" || n == "windows-1251" || n == "1251") return text_encoding::cp1251;
  return std::nullopt;
}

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

// ---- Header names -----------------------------------------------------------

header_field read_header_field(std::string_view field) {
  header_field h;
  h.text = field_text(field);
  if (h.text.size() > longest_header_name) return h;  // no name: text, or junk
  const std::string_view text = h.text;
  // A whole name first: "p atm" is patm, not p in atm.
  if (const auto whole = input_of_name(fold_name(text), false)) {
    h.names = whole->in;
    h.gauge = whole->gauge;
    return h;
  }
  std::string_view rest = text;
  std::string_view unit;
  bool has_unit = false, gauge = false;
  // Brackets at the end: qualifiers, or the unit.
  for (;;) {
    rest = trim(rest);
    if (rest.empty() || (rest.back() != ')' && rest.back() != ']')) break;
    const size_t open = rest.rfind(rest.back() == ')' ? '(' : '[');
    if (open == std::string_view::npos) break;
    const std::string_view inner = trim(rest.substr(open + 1, rest.size() - open - 2));
    if (is_qualifier(fold_name(inner), gauge)) {
      rest = rest.substr(0, open);
    } else if (!has_unit) {
      unit = inner, has_unit = true, rest = rest.substr(0, open);
    } else {
      break;
    }
  }
  // After the last comma.
  while (!has_unit) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string_view::npos) break;
    const std::string_view after = trim(rest.substr(comma + 1));
    const bool qualifier = is_qualifier(fold_name(after), gauge);
    if (!qualifier && !after.empty()) unit = after, has_unit = true;
    rest = rest.substr(0, comma);
  }
  if (has_unit && !gascalc::parse_unit(unit)) unit = strip_qualifying_words(unit, gauge);
  // After an underscore, or as the last words: only a known unit.
  rest = trim(rest);
  if (!has_unit) {
    const size_t underscore = rest.rfind('_');
    if (underscore != std::string_view::npos && gascalc::parse_unit(rest.substr(underscore + 1))) {
      unit = rest.substr(underscore + 1), has_unit = true, rest = rest.substr(0, underscore);
    }
  }
  if (!has_unit) {
    size_t cut = rest.size();
    for (int words = 0; words < 3; ++words) {
      const size_t blank = rest.find_last_of(" \t", cut == 0 ? 0 : cut - 1);
      if (blank == std::string_view::npos || blank == 0) break;
      cut = blank;
      if (gascalc::parse_unit(rest.substr(cut + 1))) unit = rest.substr(cut + 1), has_unit = true;
      if (has_unit) {
        rest = rest.substr(0, cut);
        break;
      }
    }
  }
  const std::string name = fold_name(rest);
  h.unit = std::string(trim(unit));
  if (const auto n = input_of_name(name, true)) {
    h.names = n->in;
    h.gauge = n->gauge || gauge || says_gauge(name);
  }
  return h;
}

const char* accepted_names() {
  return "  accepted names, in any case, a unit after a comma, in ( ) or [ ], or after _:\n"
         "    p: p, pressure, давление, Р (Cyrillic), pабс; gauge: pизб, избыточное давление\n"
         "    t: t, temperature, температура, темп., Т (Cyrillic)\n"
         "    den: den, density, плотность, ρ\n"
         "    co2: co2, xy, CO₂, СО2 (Cyrillic), диоксид углерода, углекислый газ\n"
         "    n2: n2, xa, N₂, азот\n"
         "    patm (then p is gauge): patm, pатм, атмосферное давление, барометрическое давление\n"
         "    and names that begin with one of these, as 'Давление газа', 'Содержание азота'";
}

// ---- The user's choices -----------------------------------------------------

bool add_column_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, "-c", items, error)) return false;
  for (const auto& [in, text] : items) {
    input_options::choice c;
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
      return ch >= '0' && ch <= '9';
    });
    if (text.empty()) {
      error = "-c " + std::string(value) + ": no field given for " + name_of(in);
      return false;
    }
    if (digits) {
      if (text.size() > 7 || std::stol(std::string(text)) == 0) {
        error = "-c " + std::string(value) + ": field numbers run from 1";
        if (text.size() > 7) error += " to 9999999";
        return false;
      }
      c.how = input_options::choice::kind::field_number;
      c.field = static_cast<int>(std::stol(std::string(text))) - 1;
    } else {
      c.how = input_options::choice::kind::field_name;
      c.name = std::string(text);
    }
    if (!take(opts, in, c, value, "-c", error)) return false;
  }
  return true;
}

bool add_const_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, "--const", items, error)) return false;
  for (const auto& [in, text] : items) {
    input_options::choice c;
    c.how = input_options::choice::kind::constant;
    if (parse_number(text, true, c.value) != number_status::ok || !std::isfinite(c.value)) {
      error = "--const " + std::string(value) + ": " + quoted_text(text) + " is not a number";
      return false;
    }
    if (!take(opts, in, c, value, "--const", error)) return false;
  }
  return true;
}

bool add_unit_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, "-u", items, error)) return false;
  for (const auto& [in, text] : items) {
    const std::optional<gascalc::unit> u = gascalc::parse_unit(text);
    const std::string head = "-u " + std::string(value) + ": ";
    if (!u) {
      error = head + "unknown unit " + quoted_text(text) + "; " + units_of(in);
      return false;
    }
    if (gascalc::quantity_of(*u) != gascalc::quantity_of(default_unit(in))) {
      error = head + gascalc::unit_name(*u) + " is not a " + quantity_name(in) + " unit; " +
              units_of(in);
      return false;
    }
    auto& slot = opts.unit[static_cast<size_t>(in)];
    if (slot) {
      error = head + "the unit of " + name_of(in) + " is given twice";
      return false;
    }
    slot = *u;
  }
  return true;
}

// ---- Layouts ----------------------------------------------------------------

namespace {

using kind = input_options::choice::kind;

// Sets the units of the sources of `map` and prepares its layout; the
// header's fields (or none) give the units written there.
bool finish_map(const input_options& opts, const std::vector<header_field>* fields,
                const std::array<int, all_inputs>& chosen, table_map& map, std::string& error) {
  layout& lay = map.lay;
  for (int k = 0; k < all_inputs; ++k) {
    const input in = input(k);
    source& s = lay.inputs[static_cast<size_t>(k)];
    const auto& opt_unit = opts.unit[static_cast<size_t>(k)];
    if (s.from == source::kind::none) {
      if (opt_unit) {
        error = std::string("-u ") + name_of(in) + "=" + gascalc::unit_name(*opt_unit) + ": " +
                name_of(in) + " is not read; give it with -c " + name_of(in) +
                "=FIELD or --const " + name_of(in) + "=NUMBER";
        return false;
      }
      continue;
    }
    const int f = chosen[static_cast<size_t>(k)];
    const header_field* h =
        fields != nullptr && f >= 0 ? &(*fields)[static_cast<size_t>(f)] : nullptr;
    if (opt_unit) {
      s.unit = *opt_unit;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::option;
    } else if (h != nullptr && !h->unit.empty()) {
      const std::optional<gascalc::unit> u = gascalc::parse_unit(h->unit);
      const std::string where = "field " + field_label(f, *h) + ": ";
      const std::string hint = "; or say it with -u " + std::string(name_of(in)) + "=UNIT";
      if (!u) {
        error = where + "unknown unit " + quoted_text(h->unit) + " for " + name_of(in) + "; ";
        error += units_of(in);
        error += hint;
        return false;
      }
      if (gascalc::quantity_of(*u) != gascalc::quantity_of(default_unit(in))) {
        error = where + gascalc::unit_name(*u) + " is not a " + quantity_name(in) + " unit; ";
        error += units_of(in);
        error += hint;
        return false;
      }
      s.unit = *u;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::header;
    } else if (in == input::patm) {
      s.unit = lay.inputs[0].unit;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::as_p;
    } else {
      s.unit = default_unit(in);
      map.unit_from[static_cast<size_t>(k)] = unit_origin::default_unit;
    }
  }
  const int pf = chosen[0];
  if (fields != nullptr && pf >= 0 && (*fields)[static_cast<size_t>(pf)].gauge &&
      lay.inputs[5].from == source::kind::none) {
    error = "field " + field_label(pf, (*fields)[static_cast<size_t>(pf)]) +
            " is a gauge pressure: give the atmospheric pressure with --const patm=NUMBER (in "
            "p's unit, or -u patm=UNIT) or -c patm=FIELD";
    return false;
  }
  prepare(lay);
  return true;
}

// The source of each input that an option makes a constant.
void set_constants(const input_options& opts, layout& lay) {
  for (size_t k = 0; k < all_inputs; ++k) {
    if (opts.column[k].how == kind::constant) {
      lay.inputs[k].from = source::kind::constant;
      lay.inputs[k].value = opts.column[k].value;
    }
  }
}

bool claim(std::vector<int>& owner, int field, int k, std::string& error) {
  if (field >= static_cast<int>(owner.size())) owner.resize(static_cast<size_t>(field) + 1, -1);
  int& o = owner[static_cast<size_t>(field)];
  if (o >= 0) {
    error = "-c: field " + std::to_string(field + 1) + " is given for both " +
            all_input_names[static_cast<size_t>(o)] + " and " +
            all_input_names[static_cast<size_t>(k)];
    return false;
  }
  o = k;
  return true;
}

}  // namespace

bool map_header(std::string_view line, separator sep, text_encoding enc, const input_options& opts,
                table_map& map, std::string& error) {
  map = table_map{};
  map.header = true;
  map.encoding = enc;
  const std::string text = enc == text_encoding::cp1251 ? cp1251_to_utf8(line) : std::string(line);
  std::vector<header_field> fields;
  for (const std::string_view f : all_fields(text, sep)) fields.push_back(read_header_field(f));
  const int count = static_cast<int>(fields.size());

  std::array<int, all_inputs> chosen;
  chosen.fill(-1);
  std::vector<int> owner(fields.size(), -1);
  for (int k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[static_cast<size_t>(k)];
    const std::string opt = std::string("-c ") + all_input_names[static_cast<size_t>(k)] + "=";
    if (c.how == kind::field_number) {
      if (c.field >= count) {
        error = opt + std::to_string(c.field + 1) + ": the header has " + std::to_string(count) +
                (count == 1 ? " field" : " fields");
        return false;
      }
      chosen[static_cast<size_t>(k)] = c.field;
    } else if (c.how == kind::field_name) {
      const std::string want = fold_name(c.name);
      std::vector<int> hits;
      for (int i = 0; i < count; ++i) {
        const header_field& h = fields[static_cast<size_t>(i)];
        if (fold_name(h.text) == want) hits.push_back(i);
      }
      if (hits.size() > 1) {
        error = opt + c.name + ": fields " + std::to_string(hits[0] + 1) + " and " +
                std::to_string(hits[1] + 1) + " are both named so; give the field's number";
        return false;
      }
      if (hits.empty()) {
        error = opt + c.name + ": no field of the header is named so; its fields:";
        for (int i = 0; i < count; ++i)
          error += " " + field_label(i, fields[static_cast<size_t>(i)]);
        return false;
      }
      chosen[static_cast<size_t>(k)] = hits[0];
    }
    if (chosen[static_cast<size_t>(k)] >= 0 &&
        !claim(owner, chosen[static_cast<size_t>(k)], k, error)) {
      return false;
    }
  }

  // The inputs the options leave open, by name.
  std::array<int, all_inputs> found;
  found.fill(-1);
  for (int i = 0; i < count; ++i) {
    const header_field& h = fields[static_cast<size_t>(i)];
    if (owner[static_cast<size_t>(i)] >= 0 || !h.names) continue;
    const size_t k = static_cast<size_t>(*h.names);
    if (opts.column[k].how != kind::none) continue;
    if (found[k] >= 0) {
      error = "fields " + field_label(found[k], fields[static_cast<size_t>(found[k])]) + " and " +
              field_label(i, h) + " both name " + all_input_names[k] + ": choose one with -c " +
              all_input_names[k] + "=FIELD";
      return false;
    }
    found[k] = i;
  }
  std::vector<int> missing;
  for (size_t k = 0; k < all_inputs; ++k) {
    if (opts.column[k].how == kind::none) chosen[k] = found[k];
    if (k < 5 && chosen[k] < 0 && opts.column[k].how != kind::constant) {
      missing.push_back(static_cast<int>(k));
    }
  }
  if (!missing.empty()) {
    error = "the header names no field for ";
    for (size_t m = 0; m < missing.size(); ++m) {
      if (m > 0) error += m + 1 == missing.size() ? " and " : ", ";
      error += all_input_names[static_cast<size_t>(missing[m])];
    }
    error += "\n  its fields:";
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      const header_field& h = fields[static_cast<size_t>(i)];
      if (++shown > 40) continue;
      error += " " + field_label(i, h);
      int k = owner[static_cast<size_t>(i)];
      for (size_t j = 0; k < 0 && j < all_inputs; ++j) {
        if (chosen[j] == i) k = static_cast<int>(j);
      }
      if (k >= 0) error += std::string(" (") + all_input_names[static_cast<size_t>(k)] + ")";
      error += i + 1 < count ? "," : "";
    }
    if (shown > 40) error += " and " + std::to_string(shown - 40) + " more";
    const std::string first = all_input_names[static_cast<size_t>(missing[0])];
    error += std::string("\n") + accepted_names() +
             "\n  or say where each input is with -c INPUT=FIELD, a field number or a name (e.g. "
             "-c " +
             first + "=N for field N), or give it with --const INPUT=NUMBER";
    return false;
  }

  for (size_t k = 0; k < all_inputs; ++k) {
    source& s = map.lay.inputs[k];
    if (chosen[k] >= 0) {
      s.from = source::kind::field;
      s.field = chosen[k];
      map.field_text[k] = fields[static_cast<size_t>(chosen[k])].text;
    }
  }
  set_constants(opts, map.lay);
  return finish_map(opts, &fields, chosen, map, error);
}

bool map_without_header(const input_options& opts, table_map& map, std::string& error) {
  map = table_map{};
  std::array<int, all_inputs> chosen;
  chosen.fill(-1);
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    if (c.how == kind::field_name) {
      error = std::string("-c ") + all_input_names[k] + "=" + c.name +
              ": the table has no header to find the name in; give the field's number";
      return false;
    }
    if (c.how == kind::field_number) {
      chosen[k] = c.field;
      if (!claim(owner, c.field, static_cast<int>(k), error)) return false;
    }
  }
  int next = 0;
  for (size_t k = 0; k < 5; ++k) {
    if (opts.column[k].how != kind::none) continue;
    while (next < static_cast<int>(owner.size()) && owner[static_cast<size_t>(next)] >= 0) ++next;
    chosen[k] = next++;
  }
  for (size_t k = 0; k < all_inputs; ++k) {
    if (chosen[k] >= 0) map.lay.inputs[k] = {source::kind::field, chosen[k], 0, {}};
  }
  set_constants(opts, map.lay);
  return finish_map(opts, nullptr, chosen, map, error);
}

bool check_options(const input_options& opts, std::string& error) {
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    if (c.how == kind::field_number && !claim(owner, c.field, static_cast<int>(k), error)) {
      return false;
    }
  }
  const size_t patm = static_cast<size_t>(input::patm);
  if (opts.unit[patm] && opts.column[patm].how == kind::none) {
    error = std::string("-u patm=") + gascalc::unit_name(*opts.unit[patm]) +
            ": patm is not read; give it with -c patm=FIELD or --const patm=NUMBER";
    return false;
  }
  return true;
}

const char* limit_hint(gascalc::gas_limit limit, const layout& lay) {
  using gascalc::gas_limit;
  using gascalc::unit;
  switch (limit) {
    case gas_limit::t:
      switch (lay.inputs[1].unit) {
        case unit::k:
          return "is t in °C? use -u t=C";
        case unit::c:
          return "is t in K or °F? use -u t=K or -u t=F";
        default:
          return "is t in °C or K? use -u t=C or -u t=K";
      }
    case gas_limit::p:
      return lay.inputs[0].unit == unit::mpa
                 ? "is p in kPa, bar or kgf/cm2? use -u p=UNIT"
                 : "is p in another unit? use -u p=UNIT (MPa, kPa, Pa, bar, kgf/cm2, atm, mmHg, "
                   "psi)";
    case gas_limit::den:
      return "is den the density at standard conditions in kg/m3, 0.66 to 1.05?";
    case gas_limit::co2:
      return lay.inputs[3].unit == unit::fraction ? "is co2 in %? use -u co2=%"
                                                  : "is co2 in mole percent, 0 to 15?";
    case gas_limit::n2:
      return lay.inputs[4].unit == unit::fraction ? "is n2 in %? use -u n2=%"
                                                  : "is n2 in mole percent, 0 to 15?";
    default:
      return "";
  }
}

std::vector<std::string> describe(const table_map& map) {
  std::vector<std::string> lines;
  if (map.header && map.encoding == text_encoding::cp1251) {
    lines.emplace_back("header read as Windows-1251");
  }
  for (size_t k = 0; k < all_inputs; ++k) {
    const source& s = map.lay.inputs[k];
    if (s.from == source::kind::none) continue;
    std::string line = std::string(all_input_names[k]) + ": ";
    if (s.from == source::kind::constant) {
      line += number_text(s.value) + " " + gascalc::unit_name(s.unit);
    } else {
      line += "field " + std::to_string(s.field + 1);
      if (map.header) line += " " + quoted_text(map.field_text[k]);
      line += std::string(", ") + gascalc::unit_name(s.unit);
    }
    if (s.from == source::kind::field && map.unit_from[k] == unit_origin::default_unit) {
      line += " (no unit given)";
    }
    if (map.unit_from[k] == unit_origin::as_p) line += " (as p)";
    if (k == 0 && map.lay.gauge) line += ", gauge: patm is added";
    lines.push_back(line);
  }
  return lines;
}

// ---- Where the table starts -------------------------------------------------

namespace {

// The inputs that fields of `text` name.
int inputs_named(std::string_view text, separator sep) {
  std::array<bool, all_inputs> seen{};
  for (const std::string_view f : all_fields(text, sep)) {
    if (const auto in = read_header_field(f).names) seen[static_cast<size_t>(*in)] = true;
  }
  return static_cast<int>(std::count(seen.begin(), seen.end(), true));
}

}  // namespace

bool is_header_line(std::string_view line, separator sep, std::optional<text_encoding> enc,
                    const input_options& opts) {
  if (std::any_of(opts.column.begin(), opts.column.end(),
                  [](const auto& c) { return c.how == kind::field_name; })) {
    return true;
  }
  const std::string text =
      encoding_of(line, enc) == text_encoding::cp1251 ? cp1251_to_utf8(line) : std::string(line);
  if (inputs_named(text, sep) > 0) return true;
  table_map map;
  std::string error;
  if (!map_without_header(opts, map, error)) return false;
  const std::vector<std::string_view> fields = all_fields(line, sep);
  for (const source& s : map.lay.inputs) {
    if (s.from != source::kind::field || s.field >= static_cast<int>(fields.size())) continue;
    double v;
    if (parse_number(fields[static_cast<size_t>(s.field)], sep != ',', v) ==
        number_status::invalid) {
      return true;
    }
  }
  return false;
}

bool decide_table_start(const std::vector<std::string_view>& lines, bool complete,
                        std::optional<separator> sep, header_mode mode,
                        std::optional<text_encoding> enc, const input_options& opts,
                        table_start& start) {
  size_t first = 0;
  while (first < lines.size() && is_blank_line(lines[first])) ++first;
  start = table_start{};
  start.titles = first;
  if (first == lines.size()) return complete;
  auto sep_of = [&](std::string_view l) { return sep ? *sep : detect_separator(l); };
  auto header_at = [&](size_t i) {
    start = table_start{i, true, sep_of(lines[i]), encoding_of(lines[i], enc)};
    return true;
  };
  auto maps = [&](size_t i) {
    table_map map;
    std::string error;
    return map_header(lines[i], sep_of(lines[i]), encoding_of(lines[i], enc), opts, map, error);
  };
  const std::string_view line = lines[first];
  start.sep = sep_of(line);
  if (mode == header_mode::present) return header_at(first);
  if (mode == header_mode::absent || !is_header_line(line, start.sep, enc, opts)) return true;
  if (maps(first)) return header_at(first);

  // Text that is no whole header: title lines before the header, perhaps.
  const auto utf8 = [&](size_t i) {
    return encoding_of(lines[i], enc) == text_encoding::cp1251 ? cp1251_to_utf8(lines[i])
                                                               : std::string(lines[i]);
  };
  const bool first_names = inputs_named(utf8(first), start.sep) > 0;
  size_t named = 0;
  const size_t last = first + title_lines_looked_at;
  size_t i = first + 1;
  for (; i < std::min(lines.size(), last); ++i) {
    if (is_blank_line(lines[i])) continue;
    if (!is_header_line(lines[i], sep_of(lines[i]), enc, opts)) break;  // data
    if (maps(i)) return header_at(i);
    if (named == 0 && inputs_named(utf8(i), sep_of(lines[i])) >= 2) named = i;
  }
  if (i == lines.size() && i < last && !complete) return false;  // the next line may decide
  if (!first_names && named > 0) return header_at(named);
  return header_at(first);
}

table_start find_table_start(const std::vector<std::string_view>& lines,
                             std::optional<separator> sep, header_mode mode,
                             std::optional<text_encoding> enc, const input_options& opts) {
  table_start start;
  decide_table_start(lines, true, sep, mode, enc, opts, start);
  return start;
}

}  // namespace gascalc_table
