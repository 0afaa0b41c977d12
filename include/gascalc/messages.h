// Why a record's inputs are refused, as a typed value (an id and its
// arguments), and its words in English and in Russian. Each front says a
// refusal in its own words only where a way to fix it is named: it spells the
// fix (its option, parameter or field) and passes the spelling in.
#pragma once

#include <gascalc/inputs.h>
#include <gascalc/units.h>

#include <limits>
#include <string>
#include <string_view>

namespace gascalc {

// The languages a message is written in.
enum class language { english, russian };

// The language a locale's name asks for: Russian for "ru", "ru_RU.UTF-8",
// "ru-RU" and the like, English for anything else (and for null).
language language_of_locale(const char* locale);

// The language of a program's messages by its environment, as POSIX orders
// the variables: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty names the locale (null for one not set); none: English.
language language_of_environment(const char* lc_all, const char* lc_messages, const char* lang);

// The refusals, each with its text in both languages (calc/messages.cpp).
enum class message_id {
  input_missing,         // a record without one of its inputs
  unit_not_of_input,     // a unit that measures another quantity
  patm_without_gauge,    // patm given beside an absolute p
  volume_negative,       // v below 0, or not finite
  patm_not_atmospheric,  // patm outside the atmospheric pressures, in every unit
  patm_in_another_unit,  // the same, where another unit would make it one
};
constexpr int message_count = 6;

// The id's stable name, for machines (JSON): "input_missing",
// "unit_not_of_input", "patm_without_gauge", "volume_negative",
// "patm_not_atmospheric", "patm_in_another_unit". A static string.
const char* message_name(message_id id);

// A way to fix what a refusal is about, for the front to spell: give a value
// of `subject`, or give `subject` the unit `u`.
struct message_fix {
  enum class kind { none, value, unit };
  kind what = kind::none;
  input subject = input::p;
  unit u = unit::mpa;  // for kind::unit
};

// One refusal: what is wrong, with which input, and the values it is about.
struct refusal {
  message_id id = message_id::input_missing;
  input subject = input::p;                                 // the input it concerns
  double value = std::numeric_limits<double>::quiet_NaN();  // that input's value as given
  unit given = unit::mpa;                                   // its unit
  unit suggested = unit::mpa;  // patm_in_another_unit: the unit that makes it atmospheric
};

// The way to fix `r` that its text names: the value of a missing input, the
// suggested unit of patm; kind::none for the others.
message_fix fix_of(const refusal& r);

// The text of `r` in `lang`, without a trailing period, with `fix` (the
// front's spelling of fix_of(r), e.g. "-u patm=bar", "patm_unit=bar") where
// the text names it: "1 MPa is not an atmospheric pressure (0.05 to 0.115
// MPa); in bar? -u patm=bar". Numbers are written shortest, with a decimal
// comma in Russian. Allocates.
std::string message_text(const refusal& r, language lang, std::string_view fix = {});

// A unit's name in `lang`: unit_name(u) in English, its label ("МПа", "мм
// рт. ст.", "°C") in Russian. A static string.
const char* unit_name_in(unit u, language lang);

}  // namespace gascalc
