// csv-spectrum, a peer suite of CSV files with the records each must give
// as JSON, read by the table reader. Each case gets the five inputs in front
// of its fields (names in its header, numbers in its rows), so that every
// record is computed; its own fields must come out as the JSON has them, in
// the three separators the tables have (comma, semicolon, tab), with lone CR
// line ends as well, fed whole and byte by byte. The suite is installed by
// npm at test time (csv_spectrum_install.sh) into GASCALC_CSV_SPECTRUM_DIR;
// without it the test fails.
#include <gascalc/gas.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "number/number.h"
#include "table/reader.h"
#include "tests/reader_drain.h"

using namespace gascalc_table;

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The records of `text` as RFC 4180 reads them, fields unquoted, split by
// `sep`, ended by `eol` outside quotes (a CR before an LF is part of the
// line end). This small reader is the test's own, apart from the table
// library's.
std::vector<std::vector<std::string>> records(const std::string& text, char sep, char eol) {
  std::vector<std::vector<std::string>> out(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = out.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == sep) {
      out.back().emplace_back();
    } else if (c == eol ||
               (c == '\r' && eol == '\n' && i + 1 < text.size() && text[i + 1] == eol)) {
      if (c != eol) ++i;  // the LF of a CR LF
      out.emplace_back(1);
    } else {
      field += c;
    }
  }
  if (out.back().size() == 1 && out.back()[0].empty()) out.pop_back();  // after the last line end
  return out;
}

// `csv` (commas) with its separators outside quotes made `sep`, and `first`
// (fields joined by `sep`) put before the fields of its header and `rest`
// before those of every other record.
std::string adapted(const std::string& csv, char sep, const std::string& first,
                    const std::string& rest) {
  std::string out = first;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (c == '"') quoted = !quoted;  // a doubled quote toggles twice
    if (!quoted && c == ',') {
      out += sep;
      continue;
    }
    out += c;
    if (!quoted && c == '\n' && i + 1 < csv.size()) out += rest;
  }
  return out;
}

// The output of `table` through the reader, fed whole or byte by byte.
run_output read_table(const std::string& table, size_t piece) {
  table_reader reader(dialect_choice{}, table_choice{});
  run_output r;
  reader_drain drain;
  reader.begin_file("t");
  for (std::string_view rest = table; !rest.empty();) {
    const size_t n = std::min(rest.size(), piece);
    reader.feed(rest.substr(0, n));
    rest.remove_prefix(n);
    drain(reader, r);
  }
  reader.end_file();
  drain(reader, r);
  return r;
}

std::string shortest(double v) {
  char buf[gascalc_number::max_number_text];
  return std::string(buf, gascalc_number::format_number(buf, v, 0, '.'));
}

TEST(CsvSpectrum, EveryCaseReadAsItsJsonSays) {
  const std::filesystem::path dir = GASCALC_CSV_SPECTRUM_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir / "csvs"))
      << dir << " holds no csv-spectrum: csv_spectrum_install.sh installs it with npm";
  const gascalc::gas_evaluation e = gascalc::evaluate_input({5, 300, 0.7, 0.01, 0.01});
  const std::vector<std::string> results = {"1",
                                            "",
                                            shortest(e.results.z),
                                            shortest(e.results.zc),
                                            shortest(e.results.k),
                                            shortest(e.results.r),
                                            shortest(e.results.u),
                                            shortest(e.results.w),
                                            ""};
  const std::vector<std::string> result_names = {"in_range", "limit", "z", "zc",   "k",
                                                 "r",        "u",     "w", "error"};
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "csvs")) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const std::string csv = read_file(entry.path());
    nlohmann::ordered_json expected =
        nlohmann::ordered_json::parse(read_file(dir / "json" / (name + ".json")));
    // The suite's one known error: location_coordinates.json is one object,
    // not a list, and its phone number is not the CSV's. Noted here, and
    // checked to be the only difference.
    const bool known_error = name == "location_coordinates";
    if (known_error) {
      ASSERT_TRUE(expected.is_object());
      ASSERT_EQ(expected["Contact Phone Number"], "1234567890");
      expected["Contact Phone Number"] = "2095257564";  // as the CSV has it
      expected = nlohmann::ordered_json::array({expected});
    }
    ASSERT_TRUE(expected.is_array() && !expected.empty());
    const bool crlf = csv.find("\r\n") != std::string::npos;
    for (const char sep : {',', ';', '\t'}) {
      for (const char eol : {'\n', '\r'}) {
        if (eol == '\r' && crlf) continue;  // lone CRs from the LF cases only
        const std::string s(1, sep);
        std::string table = adapted(csv, sep, "p" + s + "t" + s + "den" + s + "co2" + s + "n2" + s,
                                    "5" + s + "300" + s + "0.7" + s + "1" + s + "1" + s);
        nlohmann::ordered_json want = expected;
        if (eol == '\r') {
          std::replace(table.begin(), table.end(), '\n', '\r');
          for (auto& record : want) {
            for (auto& [key, value] : record.items()) {
              std::string v = value.get<std::string>();
              std::replace(v.begin(), v.end(), '\n', '\r');
              value = v;
            }
          }
        }
        const std::string what = std::string("separator '") + sep + "', " +
                                 (eol == '\r' ? "lone CR"
                                  : crlf      ? "CR LF"
                                              : "LF");
        const run_output whole = read_table(table, table.size());
        EXPECT_EQ(whole.diagnostics, "") << what;
        EXPECT_TRUE(read_table(table, 1).text == whole.text) << what;
        const auto got = records(whole.text, sep, eol);
        ASSERT_EQ(got.size(), 1 + want.size()) << what << "\n" << whole.text;
        std::vector<std::string> head = {"p", "t", "den", "co2", "n2"};
        for (const auto& item : want[0].items()) head.push_back(item.key());
        head.insert(head.end(), result_names.begin(), result_names.end());
        EXPECT_EQ(got[0], head) << what;
        for (size_t r = 0; r < want.size(); ++r) {
          std::vector<std::string> row = {"5", "300", "0.7", "1", "1"};
          for (const auto& item : want[r].items()) row.push_back(item.value().get<std::string>());
          row.insert(row.end(), results.begin(), results.end());
          EXPECT_EQ(got[1 + r], row) << what << ", record " << r + 1;
        }
      }
    }
    ++cases;
  }
  EXPECT_EQ(cases, 12) << "csv-spectrum 2.0.0 has 12 cases: not all were read";
}

}  // namespace
