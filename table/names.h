// What a header name means: the input it stands for, understood whole (the
// input's word, letter or alias, plus nothing but known qualifiers and a
// unit), the unit written with it, and the kind of pressure it says.
#pragma once

#include <gascalc/messages.h>
#include <gascalc/units.h>

#include <optional>
#include <string>
#include <string_view>

#include "table/record.h"

namespace gascalc_table {

// Whether a pressure is absolute or gauge, or nothing says so: the
// library's, whose unit spellings say it too.
using pressure_kind = gascalc::pressure_kind;

// "absolute", "gauge", or "unsaid". A static string.
const char* kind_name(pressure_kind kind);

// `s` without the blanks around it: space, tab, no-break space (UTF-8).
std::string_view trim_blanks(std::string_view s);

// A name as names are compared (UTF-8): blanks (space, tab, no-break space)
// around it dropped and runs of them made one space; quotes around it
// dropped; ASCII, Cyrillic and Greek capitals in lower case; subscript digits
// (N₂) as digits; a final '.' of each word dropped; and a word written in
// Cyrillic letters that look Latin ("СО2" with Cyrillic С and О, "Р", "Т")
// in those Latin letters. Allocates.
std::string fold_name(std::string_view text);

// A unit as written, with the kind of pressure its spelling says.
using unit_spelling = gascalc::unit_reading;

// The unit `text` spells, blanks around it aside, as gascalc::parse_unit_kind
// reads it: the library's spellings, and the gauge ones "barg", "bar(g)",
// "psig", "kPag", "МПа(и)", "MPa изб.", "кгс/см2 изб.", "ати" (technical
// atmospheres, gauge: kgf/cm2), and the absolute "bara", "psia", "MPa(a)",
// "МПа(а)", "МПа абс.", "ата" (kgf/cm2). nullopt for any other text, and for
// one longer than 40 bytes. Allocates nothing.
std::optional<unit_spelling> read_unit(std::string_view text);

// True when `text` looks like a gauge pressure unit that read_unit does not
// know ("кПа(и)", "mbarg"): it ends in "g", "(g)", "изб" or "ати".
bool looks_gauge(std::string_view text);

// True when `text` is nothing but qualifiers of a name ("изб.", "при с.у.",
// "abs"); `kind` is set to the kind of pressure they say. Allocates.
bool only_qualifiers(std::string_view text, pressure_kind& kind);

// The conditions a name says its value is at.
enum class name_conditions {
  unsaid,
  standard,  // "при с.у.", "std", "при 20 °С": den's own; never the working p, t or patm
  normal,    // "норм.", "н.у.": 0 °C by some standards, 20 °C by others, so no input's
};

// One header field read as a name, and perhaps a unit.
struct header_field {
  std::string text;            // as written, blanks and quotes around it dropped
  std::string bare;            // the name without its unit, folded: what -c NAME is matched with
  std::string unit;            // the unit as written ("" for none)
  std::string second_unit;     // a second unit in the same name ("P (MPa) [bar]"): an error
  std::optional<input> names;  // the input the name stands for, if any
  std::optional<input> looks_like;   // no input, but a word of it is one's name
  std::optional<compared> archived;  // no input: the table's own K, Z or Vc (see archived_unit)
  pressure_kind kind = pressure_kind::unsaid;  // what the name or its unit says
  bool kind_conflict = false;                  // the name says both absolute and gauge
  bool only_unit = false;                      // the field is nothing but a unit
  // When the name stands for no input: words after a comma or in brackets
  // that are neither a unit nor qualifiers ("мин" of "Давление (мин)"), and
  // last words that may be a unit or a part of the name ("атм" of "Рабс
  // атм"), as written; "" for none. A field -c picks with either and no
  // unit has no unit that can be told.
  std::string unread;
  std::string vague_unit;
  // The conditions the name says. For p, t and patm at standard or normal
  // conditions, and den at normal ones, `names` is none and `looks_like`
  // that input: the field is not its value.
  name_conditions conditions = name_conditions::unsaid;
};

// Reads a header field (UTF-8). The unit may follow the name after a comma,
// in parentheses or brackets, after an underscore, or as the last words:
// "p, MPa", "P (кПа)", "t [°C]", "T_C", "Давление кгс/см2", "P, MPa(a)". The
// name stands for an input only when all of it is understood: one of the
// input's names ("Давление", "Р", "pressure", "Рабс", "Тг", "Pгаза",
// "Рбар"), and besides it only qualifiers: газа, газ, gas, абс.,
// абсолютное, abs, absolute, изб., избыточное, gauge, ср. (fused too:
// "Tср", "Pабс.ср."), среднее, avg, mean, факт., измер.; for den the
// standard conditions (при с.у., с.у., ст. усл., std, at standard
// conditions, при 20 °С); and "содержание", "content" before a gas's name.
// A gas's words of a fraction ("доля", "мол. доля", "mole fraction",
// "доли"), before or after it, are its unit when no other is written. Any
// other word makes it something else ("Температура наружного воздуха",
// "Давление (мин)", "Плотность относительная", "Р бар"). Allocates.
header_field read_header_field(std::string_view field);

// The table's own values of a result, that a corrector logs beside its
// inputs, are named likewise, by the whole name and nothing else: K ("K",
// "Kсж", "коэффициент сжимаемости", "коэф. сжимаемости"), Z ("Z", "фактор
// сжимаемости", "compressibility factor") and the volume at standard
// conditions Vc ("Vс", "Vст", "V с.у.", "объем (стандартные условия)", "Vc",
// "Vst", "standard volume"). `archived` is set only where the unit fits too
// (archived_unit). No name of a normal volume (Vн, at 0 °C) is one of them.

// True when `unit` (as written; "" for none) fits the quantity `q`: none for
// k and z, none or a volume unit (m3) for vc.
bool archived_unit(compared q, std::string_view unit);

// A header field longer than this (in bytes, as written) names no input.
constexpr size_t longest_header_name = 256;

// The names accepted for each input, for messages, in `lang`: several
// lines. A static string.
const char* accepted_names(gascalc::language lang = gascalc::language::english);

}  // namespace gascalc_table
