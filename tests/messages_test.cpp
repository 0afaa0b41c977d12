// The refusals' words: each id's text in English and Russian with its
// arguments in place, the front's fix where it spells one, and the catalogue
// whole (every id named, every text's arguments known).
#include <gascalc/messages.h>
#include <gascalc/record.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using gascalc::input;
using gascalc::language;
using gascalc::message_id;
using gascalc::refusal;
using gascalc::unit;

namespace {

// One refusal and its full text in both languages. The refusal's braces give, in order, the id,
// the input, the value as entered, the unit it was given in and the unit suggested instead; where
// nothing is suggested the two units are the same.
struct text_case {
  refusal r;
  // Handed to message_text as it stands for both languages, so a unit inside it keeps its Latin
  // spelling: the Russian text says "мм рт. ст." but still ends in "-u patm=mmHg".
  const char* fix;
  const char* english;
  const char* russian;
};

// Whole strings are compared, so the punctuation that comes and goes with the fix is covered too.
// Numbers follow the language: 0.0125 in English is 0,0125 in Russian.
TEST(Messages, TextsWithTheirArguments) {
  // The patm_not_atmospheric case passes a fix that its text has no place for, and expects it to
  // leave no trace. NAN stands for the value where the input is missing.
  const text_case cases[] = {
      {{message_id::patm_in_another_unit, input::patm, 745, unit::kpa, unit::mmhg},
       "-u patm=mmHg",
       "745 kPa is not an atmospheric pressure (0.05 to 0.115 MPa); in mmHg? -u patm=mmHg",
       "745 кПа — не атмосферное давление (от 0,05 до 0,115 МПа); в мм рт. ст.? -u patm=mmHg"},
      // Without the front's fix, the suggestion alone.
      {{message_id::patm_in_another_unit, input::patm, 1, unit::mpa, unit::bar},
       "",
       "1 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); in bar?",
       "1 МПа — не атмосферное давление (от 0,05 до 0,115 МПа); в бар?"},
      {{message_id::patm_not_atmospheric, input::patm, 0.0125, unit::mpa, unit::mpa},
       "patm_unit=bar",
       "0.0125 MPa is not an atmospheric pressure (0.05 to 0.115 MPa)",
       "0,0125 МПа — не атмосферное давление (от 0,05 до 0,115 МПа)"},
      {{message_id::input_missing, input::patm, NAN, unit::mpa, unit::mpa},
       "patm=",
       "patm is missing; give it with patm=",
       "нет значения patm; задайте его: patm="},
      {{message_id::input_missing, input::t, NAN, unit::k, unit::k},
       "",
       "t is missing",
       "нет значения t"},
      {{message_id::volume_negative, input::v, -3, unit::m3, unit::m3},
       "",
       "-3 is no volume: a working volume is not negative",
       "-3 — не объём: рабочий объём не бывает отрицательным"},
      {{message_id::unit_not_of_input, input::t, 300, unit::kpa, unit::kpa},
       "",
       "kPa is not a temperature unit; t takes K, C, F",
       "кПа — не единица температуры; t задаётся в K, °C, °F"},
      {{message_id::unit_not_of_input, input::patm, 0.1, unit::percent, unit::percent},
       "",
       "% is not a pressure unit; patm takes MPa, kPa, hPa, Pa, bar, mbar, kgf/cm2, atm, mmHg, "
       "psi",
       "мол. % — не единица давления; patm задаётся в МПа, кПа, гПа, Па, бар, мбар, кгс/см², "
       "атм, мм рт. ст., psi"},
      {{message_id::patm_without_gauge, input::patm, 0.1, unit::mpa, unit::mpa},
       "",
       "patm is given, but p is an absolute pressure; leave patm out, or give p as a gauge "
       "pressure",
       "задано patm, но p — абсолютное давление; уберите patm или задайте p как избыточное "
       "давление"},
  };
  for (const text_case& c : cases) {
    EXPECT_EQ(gascalc::message_text(c.r, language::english, c.fix), c.english);
    EXPECT_EQ(gascalc::message_text(c.r, language::russian, c.fix), c.russian);
  }
}

// The refusal of a unit reads as the unit reader's own message, for every
// input and every unit of another quantity.
TEST(Messages, UnitRefusalAsTheUnitReaderSaysIt) {
  for (const input in : gascalc::inputs_in_order) {
    for (const gascalc::unit_facts& f : gascalc::unit_table) {
      const unit u = f.u;
      // A unit of the input's own quantity is no ground for this refusal, so the pair is skipped:
      // kPa is passed over for patm but compared for t.
      if (gascalc::quantity_of(u) == gascalc::quantity_of(in)) continue;
      // The value 1 is filler, since this refusal's text shows only the unit and the input.
      const refusal r{message_id::unit_not_of_input, in, 1, u, u};
      // Only English is compared here, so rewording either source of this text alone breaks the
      // test.
      EXPECT_EQ(gascalc::message_text(r, language::english), gascalc::unit_refusal(in, u));
    }
  }
}

TEST(Messages, FixNamedWhereTheTextNamesOne) {
  const refusal missing{message_id::input_missing, input::patm, NAN, unit::kpa, unit::kpa};
  // The two units differ on purpose: expecting bar below shows that the fix takes the suggested
  // unit, not the MPa the value was given in.
  const refusal other_unit{message_id::patm_in_another_unit, input::patm, 1, unit::mpa, unit::bar};
  const refusal negative{message_id::volume_negative, input::v, -1, unit::m3, unit::m3};
  using kind = gascalc::message_fix::kind;
  EXPECT_EQ(gascalc::fix_of(missing).what, kind::value);
  EXPECT_EQ(gascalc::fix_of(missing).subject, input::patm);
  EXPECT_EQ(gascalc::fix_of(missing).u, unit::kpa);
  EXPECT_EQ(gascalc::fix_of(other_unit).what, kind::unit);
  EXPECT_EQ(gascalc::fix_of(other_unit).u, unit::bar);
  // With kind::none only the kind is checked; the subject and unit are left open.
  EXPECT_EQ(gascalc::fix_of(negative).what, kind::none);
  // A fix the text does not name is not added.
  EXPECT_EQ(gascalc::message_text(negative, language::english, "v=0"),
            "-1 is no volume: a working volume is not negative");
}

// Every id has its own name and, in both languages, a text whose arguments
// are all replaced.
TEST(Messages, CatalogueWhole) {
  std::set<std::string> names;
  // Ids are made by casting, so they must run from 0 to message_count - 1 without gaps.
  for (int i = 0; i < gascalc::message_count; ++i) {
    const auto id = static_cast<message_id>(i);
    const std::string name = gascalc::message_name(id);
    EXPECT_FALSE(name.empty());
    // insert returns false in second when the name is already in the set, which catches two ids
    // sharing a name.
    EXPECT_TRUE(names.insert(name).second) << name;
    // One refusal with every field filled serves all ids, even those that concern another input.
    // Its units differ, so a text naming both has two distinct ones to show.
    const refusal r{id, input::patm, 2, unit::mpa, unit::bar};
    for (const language lang : {language::english, language::russian}) {
      const std::string text = gascalc::message_text(r, lang, "FIX");
      EXPECT_FALSE(text.empty()) << name;
      // Neither the fix "FIX" nor the other arguments bring in a brace, so one found here belongs
      // to a placeholder left unreplaced. find_first_of matches either brace alone.
      EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << name << ": " << text;
    }
    // Equal texts would mean that one language's entry repeats the other's.
    EXPECT_NE(gascalc::message_text(r, language::english),
              gascalc::message_text(r, language::russian))
        << name;
  }
}

// The language code must be exactly "ru", ended by the string's end, "_" or "-"; "rus" therefore
// gives English, as do a null and an empty locale.
TEST(Messages, LanguageOfLocale) {
  const struct {
    const char* locale;
    language lang;
  } cases[] = {
      {"ru_RU.UTF-8", language::russian},
      {"ru", language::russian},
      {"ru-RU", language::russian},
      {"ru_UA.CP1251", language::russian},
      {"en_US.UTF-8", language::english},
      {"C", language::english},
      {"", language::english},
      {"rus", language::english},
      {nullptr, language::english},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gascalc::language_of_locale(c.locale), c.lang) << (c.locale ? c.locale : "null");
  }
}

// LC_ALL, then LC_MESSAGES, then LANG: the first set and not empty decides,
// even for English over a Russian one after it.
TEST(Messages, LanguageOfEnvironment) {
  // A null pointer is an unset variable, "" one that is set but empty; both pass the choice on.
  // With LC_ALL empty and LANG "ru_RU.UTF-8" the result is Russian, while LC_ALL "C" settles on
  // English before LANG is looked at.
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    language expected;
  } cases[] = {
      {nullptr, nullptr, "ru_RU.UTF-8", language::russian},
      {nullptr, nullptr, "en_US.UTF-8", language::english},
      {nullptr, nullptr, nullptr, language::english},
      {"C", nullptr, "ru_RU.UTF-8", language::english},
      {"", nullptr, "ru_RU.UTF-8", language::russian},
      {nullptr, "ru_RU.CP1251", "en_US.UTF-8", language::russian},
      {nullptr, "C.UTF-8", "ru_RU.UTF-8", language::english},
      {"", "", "ru", language::russian},
      {"ru_RU.UTF-8", "C", "C", language::russian},
  };
  for (const auto& c : cases) {
    // Quotes keep an empty value ('') apart from an unset one in the failure message, and the null
    // check comes first because append must not be given a null pointer.
    const auto shown = [](const char* v) {
      return v ? std::string(1, '\'').append(v).append(1, '\'') : std::string("unset");
    };
    // The settings are passed as arguments in order of precedence, so the outcome does not hang on
    // the environment the tests run in.
    EXPECT_EQ(gascalc::language_of_environment(c.lc_all, c.lc_messages, c.lang), c.expected)
        << "LC_ALL " << shown(c.lc_all) << ", LC_MESSAGES " << shown(c.lc_messages) << ", LANG "
        << shown(c.lang);
  }
}

}  // namespace
