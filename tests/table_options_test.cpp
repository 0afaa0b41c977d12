// The table options set by name, as both fronts set them: each option's names
// on each front, the order they come in not mattering, a second value refused
// where an option does not repeat, and messages that spell the options as the
// front does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "table/options.h"
#include "table/reader.h"

using namespace gascalc_table;

namespace {

// On failure `error` holds the message, and `choice` and `start` hold whatever was set before the
// stop. An empty `error` means every pair was taken and the finishing check passed.
struct set_result {
  std::string error;
  dialect_choice choice;
  table_choice start;
};

// Sets {parameter, value} pairs in order, as `front`, then finishes.
set_result set_all(option_front front,
                   const std::vector<std::pair<std::string, std::string>>& given) {
  set_result r;
  // Must come before the first option is set: set_table_option is not passed the front, so the one
  // stored here is what lets its messages spell options as that front does.
  r.start.inputs.front = front;
  // Starts zeroed and is handed to each set_table_option call of this run, so repeats are noticed
  // within one call of set_all and not between calls.
  options_given seen{};
  for (const auto& [name, value] : given) {
    const table_option_info* o = table_option_named(name);
    if (o == nullptr) {
      r.error = "no option " + name;
      return r;
    }
    r.error = set_table_option(*o, value, r.choice, r.start, seen);
    if (!r.error.empty()) return r;
  }
  // Some refusals can only be made once all options are in. A unit for patm is accepted when
  // const=patm=100 comes after it, so its absence can't be reported while setting the unit.
  r.error = finish_table_options(r.choice, r.start);
  return r;
}

TEST(TableOptions, EachOptionFoundByItsParameterInItsPlace) {
  for (size_t i = 0; i < table_options.size(); ++i) {
    const table_option_info& o = table_options[i];
    // An option's id is its index in table_options, so an entry inserted or moved without the enum
    // changing to match fails here.
    EXPECT_EQ(static_cast<size_t>(o.id), i) << o.parameter;
    // Compares addresses: the lookup must return the table's own entry, not an equal copy.
    EXPECT_EQ(table_option_named(o.parameter), &o) << o.parameter;
    // Either named flags or a flag with a value, never both.
    EXPECT_NE(o.flags[0].name != nullptr, *o.names != '\0') << o.parameter;
  }
  EXPECT_EQ(table_option_named("jobs"), nullptr);
}

// An empty value drops the "=" or the argument and leaves the bare name. For flag options the
// batch spelling takes in the value: decimal with "comma" is --decimal-comma, and const_from_title
// gives the same flag for "yes" and for "".
TEST(TableOptions, SpelledAsEachFrontSpellsThem) {
  const struct {
    table_option option;
    std::string value, batch, http;
  } cases[] = {
      {table_option::column, "p=3", "-c p=3", "column=p=3"},
      {table_option::constant, "patm=NUMBER", "--const patm=NUMBER", "const=patm=NUMBER"},
      {table_option::unit, "", "-u", "unit"},
      {table_option::pressure, "gauge", "--pressure gauge", "pressure=gauge"},
      {table_option::decimal, "comma", "--decimal-comma", "decimal=comma"},
      {table_option::header, "no", "--no-header", "header=no"},
      {table_option::const_from_title, "yes", "--const-from-title", "const_from_title=yes"},
      {table_option::const_from_title, "", "--const-from-title", "const_from_title"},
      {table_option::delimiter, "", "--delimiter", "delimiter"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelled(option_front::batch, c.option, c.value), c.batch);
    EXPECT_EQ(spelled(option_front::http, c.option, c.value), c.http);
  }
}

TEST(TableOptions, TheirOrderDoesNotMatter) {
  using pairs = std::vector<std::pair<std::string, std::string>>;
  // Each set given forwards and backwards: the same outcome.
  const struct {
    pairs given;
    std::string error;  // over HTTP
  } cases[] = {
      {{{"delimiter", ","}, {"decimal", "comma"}},
       "decimal=comma needs a separator other than a comma"},
      {{{"unit", "patm=kPa"}, {"const", "patm=100"}}, ""},
      {{{"unit", "patm=kPa"}, {"column", "p=1"}},
       "unit=patm=kPa: patm is not read; give it with column=patm=FIELD or const=patm=NUMBER"},
      {{{"column", "p=2"}, {"column", "t=2"}}, "column: field 2 is given for both p and t"},
      {{{"decimal", "comma"}, {"delimiter", ";"}, {"header", "no"}, {"skip", "2"}}, ""},
  };
  for (const auto& c : cases) {
    // Reversing also pins the wording: p=2 and t=2 are reported as "both p and t" whichever came
    // first.
    pairs backwards(c.given.rbegin(), c.given.rend());
    const set_result f = set_all(option_front::http, c.given);
    const set_result b = set_all(option_front::http, backwards);
    const std::string what = c.given[0].first + "=" + c.given[0].second;
    EXPECT_EQ(f.error, c.error) << what;
    EXPECT_EQ(b.error, f.error) << what;
    EXPECT_EQ(b.choice.sep, f.choice.sep) << what;
    EXPECT_EQ(b.choice.mark, f.choice.mark) << what;
    EXPECT_EQ(b.start.skip, f.start.skip) << what;
    EXPECT_EQ(b.start.header, f.start.header) << what;
  }
}

// Giving the same value again is refused too, as skip=1 twice shows. Options that repeat do so
// here for different inputs.
TEST(TableOptions, ASecondValueOnlyWhereTheOptionRepeats) {
  EXPECT_EQ(set_all(option_front::http, {{"skip", "1"}, {"skip", "1"}}).error,
            "skip is given twice");
  EXPECT_EQ(set_all(option_front::batch, {{"encoding", "utf-8"}, {"encoding", "cp1251"}}).error,
            "--encoding is given twice");
  EXPECT_EQ(set_all(option_front::batch, {{"pressure", "gauge"}, {"pressure", "gauge"}}).error,
            "--pressure is given twice");
  const set_result r = set_all(option_front::http, {{"column", "p=1"},
                                                    {"column", "t=2"},
                                                    {"unit", "p=kPa"},
                                                    {"unit", "t=C"},
                                                    {"const", "den=0.7"},
                                                    {"const", "co2=1"}});
  EXPECT_EQ(r.error, "");
  // Fields are counted from 1 in the option and from 0 when stored, so t=2 becomes 1 at t's index,
  // 1.
  EXPECT_EQ(r.start.inputs.column[1].field, 1);
  // ASSERT rather than EXPECT, to leave the test before the next line dereferences an empty
  // optional.
  ASSERT_TRUE(r.start.inputs.unit[1].has_value());
  EXPECT_EQ(*r.start.inputs.unit[1], gascalc::unit::c);
}

TEST(TableOptions, ValuesRefusedWithTheOptionAsTheFrontSpellsIt) {
  const struct {
    std::string name, value, batch, http;  // batch "": not a value gascalc-batch passes
  } cases[] = {
      {"digits", "18", "--digits: 18 is not in 0 to 17", "digits: 18 is not in 0 to 17"},
      {"digits", "1e3", "--digits: a number is expected, not '1e3'",
       "digits: a number is expected, not '1e3'"},
      {"delimiter", "", "--delimiter: a separator is expected: ',', ';', tab or space",
       "delimiter: a separator is expected: ',', ';', tab or space"},
      {"encoding", "koi8-r", "--encoding: unknown encoding 'koi8-r': utf-8 or cp1251",
       "encoding: unknown encoding 'koi8-r': utf-8 or cp1251"},
      {"column", "p=0", "-c p=0: field numbers run from 1", "column=p=0: field numbers run from 1"},
      {"pressure", "relative", "--pressure relative: absolute or gauge",
       "pressure=relative: absolute or gauge"},
      {"tolerance", "-1", "--tolerance -1: a deviation in percent, 0 or more, is expected",
       "tolerance=-1: a deviation in percent, 0 or more, is expected"},
      {"header", "maybe", "", "header: yes or no, not 'maybe'"},
  };
  for (const auto& c : cases) {
    if (!c.batch.empty()) {  // gascalc-batch gives header as flags, never a word
      EXPECT_EQ(set_all(option_front::batch, {{c.name, c.value}}).error, c.batch) << c.name;
    }
    // Each value goes through a fresh set_all, so no case can be refused as a repeat of the one
    // before.
    EXPECT_EQ(set_all(option_front::http, {{c.name, c.value}}).error, c.http) << c.name;
  }
}

}  // namespace

// The manual pages are the reference for both fronts: every option of the
// table is there under each of its names (roff writes '-' as \-).
TEST(TableOptions, EveryOptionInBothManualPages) {
  // A page that can't be opened comes back as an empty string, which the two ASSERT_FALSE checks
  // below turn into a failure.
  const auto page = [](const char* name) {
    std::ifstream in(std::string(GASCALC_SOURCE_DIR) + "/man/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Turns --no-header into \-\-no\-header, the form in which the page source holds it.
  const auto roff = [](std::string_view flag) {
    std::string out;
    for (const char c : flag) out.append(c == '-' ? "\\-" : std::string(1, c));
    return out;
  };
  const std::string batch = page("gascalc-batch.1");
  const std::string serve = page("gascalc-serve.1");
  ASSERT_FALSE(batch.empty());
  ASSERT_FALSE(serve.empty());
  for (const table_option_info& o : table_options) {
    SCOPED_TRACE(o.parameter);
    // The parameter must be alone on its .B line. The closing line end keeps const from being
    // found in const_from_title.
    EXPECT_NE(serve.find(std::string("\n.B ") + o.parameter + "\n"), std::string::npos);
    std::string_view names = o.names;
    while (!names.empty()) {
      const size_t comma = names.find(',');
      const std::string_view name = names.substr(0, comma);
      EXPECT_NE(batch.find(roff(name)), std::string::npos) << name;
      // After the last name `comma` is npos, and npos + 1 wraps to 0: substr would return the same
      // text again and the loop would not end. Hence the explicit empty view.
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    for (const option_flag& f : o.flags) {
      // Unused flag slots have a null name, which must not reach roff, as a string_view can't be
      // built from a null pointer.
      if (f.name != nullptr) {
        EXPECT_NE(batch.find(roff(f.name)), std::string::npos) << f.name;
      }
    }
  }
}
