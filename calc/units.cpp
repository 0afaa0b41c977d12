// The units as one table, and their arithmetic. Every conversion is the
// operations its row writes, one rounding each, in that order.
#include <gascalc/units.h>
#include <math.h>

#include <unordered_map>
#include <utility>

namespace gascalc {

namespace {

using op = conversion_step::op;

constexpr conversion_step same{};

// A step with its constant written once: the double and its text agree.
#define GASCALC_STEP(how, constant) \
  conversion_step { op::how, constant, #constant }

}  // namespace

constexpr std::array<unit_facts, unit_count> unit_table = {{
    {unit::mpa, quantity::pressure, "MPa", "МПа", "МПа", same, same, "mpa|мпа"},
    {unit::kpa, quantity::pressure, "kPa", "кПа", "кПа", GASCALC_STEP(divide, 1000), same,
     "kpa|кпа"},
    {unit::hpa, quantity::pressure, "hPa", "гПа", "гПа", GASCALC_STEP(divide, 10000), same,
     "hpa|гпа"},
    {unit::pa, quantity::pressure, "Pa", "Па", "Па", GASCALC_STEP(divide, 1000000), same, "pa|па"},
    {unit::bar, quantity::pressure, "bar", "бар", "бар", GASCALC_STEP(divide, 10), same, "bar|бар"},
    {unit::mbar, quantity::pressure, "mbar", "мбар", "мбар", GASCALC_STEP(divide, 10000), same,
     "mbar|мбар"},
    // ат, at: the technical atmosphere, one kgf/cm2; кг/см2 its older name.
    {unit::kgf_cm2, quantity::pressure, "kgf/cm2", "кгс/см²", "кгс/см2, кг/см2, ат",
     GASCALC_STEP(multiply, 0.0980665), same,
     "kgf/cm2|kgf/cm²|kgf/cm^2|кгс/см2|кгс/см²|кгс/см^2|кг/см2|кг/см²|kg/cm2|kg/cm²|ат|at"},
    {unit::atm, quantity::pressure, "atm", "атм", "атм", GASCALC_STEP(multiply, 0.101325), same,
     "atm|атм"},
    {unit::mmhg, quantity::pressure, "mmHg", "мм рт. ст.", "мм рт. ст.",
     GASCALC_STEP(multiply, 0.000133322368421052632), same,
     "mmhg|ммрт.ст.|мм.рт.ст.|ммрт.ст|мм.рт.ст|ммртст"},
    {unit::psi, quantity::pressure, "psi", "psi", "", GASCALC_STEP(multiply, 0.006894757293168361),
     same, "psi"},
    {unit::k, quantity::temperature, "K", "K", "К", same, same, "k|к"},  // and Cyrillic К
    // Cyrillic С as well as Latin C; "oC" with a letter o for the degree.
    {unit::c, quantity::temperature, "C", "°C", "°C, °С, degC, oC, град. С",
     GASCALC_STEP(add, 273.15), same,
     "c|°c|degc|℃|с|°с|oc|ос|oс|оc|градс|град.с|градc|град.c|гр.с|гр.c|грс|грc"},
    {unit::f, quantity::temperature, "F", "°F", "°F", GASCALC_STEP(add, 459.67),
     GASCALC_STEP(divide, 1.8), "f|°f|degf|℉"},
    {unit::kg_m3, quantity::density, "kg/m3", "кг/м³", "кг/м3", same, same,
     "kg/m3|kg/m³|kg/m^3|кг/м3|кг/м³"},
    {unit::percent, quantity::content, "%", "мол. %", "мол. %", GASCALC_STEP(divide, 100), same,
     "%|percent|mol%|mol.%|%mol|мол%|мол.%|%мол|%мол."},
    // доля and мол. доля name the quantity, a mole fraction: a fraction
    // unless a unit says otherwise.
    {unit::fraction, quantity::content, "fraction", "доли", "доли, д.е.", same, same,
     "fraction|frac|molefraction|molfraction|molarfraction|д.е.|д.е|д.ед.|д.ед|доли|доля|"
     "мол.доля|молдоля|мольнаядоля|молярнаядоля"},
    {unit::m3, quantity::volume, "m3", "м³", "м3", same, same, "m3|m³|m^3|м3|м³|м^3|куб.м|куб.м."},
}};

#undef GASCALC_STEP

namespace {

// Every unit has its row, in the order of `unit`, and a conversion that
// begins with its first step: so each conversion covers every unit.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < unit_table.size(); ++i) {
    const unit_facts& f = unit_table[i];
    if (f.u != static_cast<unit>(i) || *f.name == '\0' || *f.spellings == '\0') return false;
    if (f.first.how == op::none && f.then.how != op::none) return false;
  }
  return true;
}
static_assert(unit_table.size() == unit_count && rows_in_order(),
              "unit_table needs one row for each unit, in the order of the enumeration");

const unit_facts* row(unit u) {
  const auto i = static_cast<std::size_t>(u);
  return i < unit_table.size() ? &unit_table[i] : nullptr;
}

// `text` with ASCII and Cyrillic capitals in lower case (UTF-8) and blanks
// (space, tab, no-break space) left out, into `out`; false when it does not
// fit.
template <std::size_t N>
bool fold(std::string_view text, char (&out)[N], std::size_t& size) {
  size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == ' ' || c == '\t') continue;
    if (c == 0xC2 && next == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    if (size + 2 > N) return false;
    if (c >= 'A' && c <= 'Z') {
      out[size++] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А..П
      out[size++] = '\xD0', out[size++] = static_cast<char>(next + 0x20), ++i;
    } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р..Я
      out[size++] = '\xD1', out[size++] = static_cast<char>(next - 0x20), ++i;
    } else if (c == 0xD0 && next == 0x81) {  // Ё
      out[size++] = '\xD1', out[size++] = '\x91', ++i;
    } else {
      out[size++] = static_cast<char>(c);
    }
  }
  return true;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The unit whose spellings hold `key` (folded), or, when it ends in '.',
// the unit whose spellings hold it without that period ("атм.").
std::optional<unit> spelled(std::string_view key) {
  // Every spelling of the table, with the first unit that has it: a header
  // of many fields asks for each of them.
  static const auto index = [] {
    std::unordered_map<std::string_view, unit> m;
    for (const unit_facts& f : unit_table) {
      std::string_view rest = f.spellings;
      while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        m.emplace(rest.substr(0, bar), f.u);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
      }
    }
    return m;
  }();
  for (int pass = 0; pass < 2; ++pass) {
    if (const auto found = index.find(key); found != index.end()) return found->second;
    if (key.size() < 2 || key.back() != '.') break;
    key.remove_suffix(1);
  }
  return std::nullopt;
}

// The marks of a pressure's kind after its unit, folded; the longer of two
// that end alike first.
const struct {
  const char* mark;
  pressure_kind kind;
} kind_marks[] = {
    {"(gauge)", pressure_kind::gauge},     {"gauge", pressure_kind::gauge},
    {"(изб.)", pressure_kind::gauge},      {"(изб)", pressure_kind::gauge},
    {"изб.", pressure_kind::gauge},        {"изб", pressure_kind::gauge},
    {"(g)", pressure_kind::gauge},         {"(и)", pressure_kind::gauge},
    {"g", pressure_kind::gauge},           {"(absolute)", pressure_kind::absolute},
    {"absolute", pressure_kind::absolute}, {"(abs.)", pressure_kind::absolute},
    {"(abs)", pressure_kind::absolute},    {"abs.", pressure_kind::absolute},
    {"abs", pressure_kind::absolute},      {"(абс.)", pressure_kind::absolute},
    {"(абс)", pressure_kind::absolute},    {"абс.", pressure_kind::absolute},
    {"абс", pressure_kind::absolute},      {"(a)", pressure_kind::absolute},
    {"(а)", pressure_kind::absolute},  // Cyrillic а
    {"a", pressure_kind::absolute},
};

// A folded spelling read with its kind, or nullopt.
std::optional<unit_reading> read_folded(std::string_view key) {
  if (const std::optional<unit> u = spelled(key)) return unit_reading{*u, pressure_kind::unsaid};
  for (int pass = 0; pass < 2; ++pass) {
    // Technical atmospheres, gauge and absolute: one kgf/cm2 each.
    if (key == "ати") return unit_reading{unit::kgf_cm2, pressure_kind::gauge};
    if (key == "ата") return unit_reading{unit::kgf_cm2, pressure_kind::absolute};
    for (const auto& m : kind_marks) {
      if (key.size() <= std::string_view(m.mark).size() || !ends_with(key, m.mark)) continue;
      const std::optional<unit> u =
          spelled(key.substr(0, key.size() - std::string_view(m.mark).size()));
      if (u && quantity_of(*u) == quantity::pressure) return unit_reading{*u, m.kind};
    }
    if (key.size() < 2 || key.back() != '.') break;
    key.remove_suffix(1);
  }
  return std::nullopt;
}

}  // namespace

const unit_facts& facts_of(unit u) { return unit_table[static_cast<std::size_t>(u)]; }

quantity quantity_of(unit u) {
  const unit_facts* f = row(u);
  return f != nullptr ? f->q : quantity::pressure;
}

const char* quantity_name(quantity q) {
  switch (q) {
    case quantity::pressure:
      return "pressure";
    case quantity::temperature:
      return "temperature";
    case quantity::density:
      return "density";
    case quantity::content:
      return "content";
    case quantity::volume:
      return "volume";
  }
  return "";
}

std::optional<unit_reading> parse_unit_kind(std::string_view spelling) {
  char folded[48];
  std::size_t size = 0;
  if (!fold(spelling, folded, size) || size == 0) return std::nullopt;
  return read_folded(std::string_view(folded, size));
}

std::optional<unit> parse_unit(std::string_view spelling) {
  const std::optional<unit_reading> r = parse_unit_kind(spelling);
  if (!r || r->kind != pressure_kind::unsaid) return std::nullopt;
  return r->u;
}

const char* unit_name(unit u) {
  const unit_facts* f = row(u);
  return f != nullptr ? f->name : "";
}

const char* unit_names(quantity q) {
  static const std::array<std::string, 5> lists = [] {
    std::array<std::string, 5> out;
    for (const unit_facts& f : unit_table) {
      std::string& list = out[static_cast<std::size_t>(f.q)];
      list.append(list.empty() ? "" : ", ").append(f.name);
    }
    return out;
  }();
  const auto i = static_cast<std::size_t>(q);
  return i < lists.size() ? lists[i].c_str() : "";
}

std::string conversion_text(unit u) {
  const unit_facts* f = row(u);
  std::string text = "v";
  if (f == nullptr) return text;
  for (const conversion_step* s : {&f->first, &f->then}) {
    if (s->how == op::none) break;
    if (s != &f->first) text = std::string(1, '(').append(text).append(1, ')');
    text.append(s->how == op::add ? " + " : s->how == op::multiply ? " * " : " / ");
    text.append(s->by_text);
  }
  return text;
}

namespace {

// v after one step of kind How by `by` (a constant where it is called): one
// IEEE operation, or v itself for none.
template <op How>
double step(double v, double by) {
  if constexpr (How == op::add) return v + by;
  if constexpr (How == op::multiply) return v * by;
  if constexpr (How == op::divide) return v / by;
  return v;
}

// The conversion of unit I to the formulas' unit of Q, made from its row at
// compile time; NaN when I measures another quantity: no number is made
// from it, and a NaN is inside no limit.
template <quantity Q, std::size_t I>
double convert_as(double v) {
  constexpr unit_facts f = unit_table[I];
  if constexpr (f.q != Q) {
    return NAN;
  } else {
    return step<f.then.how>(step<f.first.how>(v, f.first.by), f.then.by);
  }
}

using conversion = double (*)(double);

// The conversions to Q's unit of every unit, indexed by unit.
template <quantity Q, std::size_t... I>
constexpr std::array<conversion, unit_count> conversions(std::index_sequence<I...> /*units*/) {
  return {&convert_as<Q, I>...};
}

template <quantity Q>
double to_formula_unit(double v, unit u) {
  static constexpr std::array<conversion, unit_count> each =
      conversions<Q>(std::make_index_sequence<unit_count>{});
  const auto i = static_cast<std::size_t>(u);
  return i < unit_count ? each[i](v) : NAN;
}

}  // namespace

double to_mpa(double v, unit u) { return to_formula_unit<quantity::pressure>(v, u); }

double to_kelvin(double v, unit u) { return to_formula_unit<quantity::temperature>(v, u); }

double to_kg_m3(double v, unit u) { return to_formula_unit<quantity::density>(v, u); }

double to_fraction(double v, unit u) { return to_formula_unit<quantity::content>(v, u); }

gas_input convert(const gas_record& rec, const record_units& units) {
  return {to_mpa(rec.p, units.p), to_kelvin(rec.t, units.t), to_kg_m3(rec.den, units.den),
          to_fraction(rec.co2, units.co2), to_fraction(rec.n2, units.n2)};
}

gas_input convert_gauge(const gas_record& rec, const record_units& units, double patm,
                        unit patm_unit) {
  gas_input in = convert(rec, units);
  in.p = in.p + to_mpa(patm, patm_unit);
  return in;
}

}  // namespace gascalc
