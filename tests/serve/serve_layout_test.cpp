// POST /api/v1/table/layout says what the table library decides: the lines
// gascalc-batch writes of the inputs, the dialect, and the first rows'
// inputs and results bit for bit as the library and gascalc-batch give them.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "as_parameters.h"
#include "http_client.h"
#include "process.h"
#include "server_process.h"
#include "table/names.h"
#include "table/record.h"

using namespace gascalc_serve_test;

namespace {

// One run of gascalc-batch, kept in the two forms the tests compare: `out` is later cut into lines
// and looked up by line number, `told` is compared whole and in order with the answer's
// "described".
struct batch_result {
  std::string out;
  std::vector<std::string> told;  // its lines of what it read, without "gascalc-batch: -: ",
                                  // options named as URL parameters
};

batch_result run_batch(const std::string& table, const std::vector<std::string>& args) {
  gascalc_test::run_options options;
  options.args = args;
  const gascalc_test::run_result r = gascalc_test::run_program(table, options, GASCALC_BATCH_EXE);
  batch_result b{r.out, {}};
  std::istringstream err(r.err);
  const std::string prefix = "gascalc-batch: -: ";
  for (std::string line; std::getline(err, line);) {
    // rfind with position 0 can match at the start of the line alone, so this is a "starts with"
    // test. Lines without the whole prefix are dropped, and as_parameters turns the options in the
    // rest into URL parameters, so that they can equal the server's text.
    if (line.rfind(prefix, 0) == 0) b.told.push_back(as_parameters(line.substr(prefix.size())));
  }
  return b;
}

// Cuts at each `sep` with no regard to quotes, so it suits text whose fields and lines hold no
// quoted separator. An empty string gives an empty vector, not one empty field.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, sep)) out.push_back(field);
  // getline reports no field after a final separator: "a;b;" would give two fields. The third,
  // empty one is added here, which keeps positions counted from the end right.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// `text` (UTF-8) in UTF-16LE.
std::string utf16le(const std::string& text) {
  // Takes well-formed UTF-8 of one to three bytes a character: continuation bytes are read without
  // a length check, and no surrogate pairs are made, so the text must stay within U+FFFF. No
  // byte-order mark is written; callers put FF FE in front themselves.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Where char is signed, a byte such as 0xD0 would be negative and fail both comparisons below;
    // as unsigned char it compares by its value.
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned u = c;
    size_t n = 1;
    if (c >= 0xE0) {
      // Three bytes carry 4 + 6 + 6 bits: E2 80 94 gives 0x2000 | 0 | 0x14 = 0x2014.
      u = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0) {
      // Two bytes carry 5 + 6 bits: D0 92 gives 0x10 << 6 | 0x12 = 0x412, which goes out as 12 04.
      u = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      n = 2;
    }
    // The low byte goes first, which is what makes the result little-endian whatever machine the
    // test runs on.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
    i += n;
  }
  return out;
}

// The bit pattern of a double, so that EXPECT_EQ on two of them allows no rounding difference at
// all and also tells 0.0 from -0.0. memcpy is the defined way to read the bytes; a pointer cast
// would break the aliasing rules.
uint64_t bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// One table with the same request in two spellings: `query` and `args` must ask for the same
// thing, or the comparison of the endpoint with gascalc-batch means nothing. `sep` cuts the
// program's output and feeds the library, while `separator` is the word the JSON uses, as ' '
// against "space".
struct layout_case {
  const char* what;
  std::string table;
  std::string query;              // the endpoint's parameters
  std::vector<std::string> args;  // gascalc-batch's options for the same
  char sep;
  std::string separator;  // as the answer says it
  std::string decimal;
  std::string encoding;
  size_t titles;
};

// Sets three results for one table side by side: the endpoint's JSON, the output of a
// gascalc-batch process, and read_record called in the test itself. The layout for read_record is
// built from the JSON, so a field number or unit misreported there shows up as different input
// bits.
TEST(ServeLayout, TheTableLibrarysDecisions) {
  server_process server;
  // Port 0 stands for a server that did not come up; the test ends here with what the server wrote
  // to its error stream instead of failing on every request.
  ASSERT_NE(server.port(), 0) << server.err();
  // "Давление, кгс/см2;Температура, °С;Ратм, мм рт. ст." in Windows-1251.
  const std::string cp1251 =
      "\xC4\xE0\xE2\xEB\xE5\xED\xE8\xE5, \xEA\xE3\xF1/\xF1\xEC"
      "2;\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0, \xB0\xD1;\xD0\xE0\xF2\xEC, \xEC\xEC "
      "\xF0\xF2. \xF1\xF2.\r\n48,1;6,3;748,5\r\n48,4;5,8;748,5\r\n;;\r\n49,0;-40;748,2\r\n";
  // The tables differ in what has to be detected: separator, decimal mark, encoding, a title line,
  // a units row. The last one has no usable header names, so its columns are given by number, and
  // its constant n2=1,5 has a decimal comma although the table's own mark is a point.
  const std::vector<layout_case> cases = {
      {"plain",
       "p,t,den,co2,n2\n5,300,0.7,1,1\n6.1,290.5,0.72,1.5,0.8\n",
       "",
       {},
       ',',
       ",",
       ".",
       "utf-8",
       0},
      {"cp1251 archive, gauge p, the analysis as constants",
       cp1251,
       "const=den=0.7&const=co2=1.2&const=n2=0.8&pressure=gauge",
       {"--const", "den=0.7,co2=1.2,n2=0.8", "--pressure", "gauge"},
       ';',
       ";",
       ",",
       "cp1251",
       0},
      {"title line, units row, kPa and °C",
       "Отчёт за март\nP;T;den;co2;n2\nкПа;°С;;;\n"
       "4900;20,5;0,7;1;1\n5100;-3;0,69;1,1;0,9\n",
       "",
       {},
       ';',
       ";",
       ",",
       "utf-8",
       1},
      {"columns chosen, a constant with a decimal comma",
       "a b c d e f\nx 5 300 0.7 1 1\n",
       "column=p=2&column=t=3&column=den=4&column=co2=5&const=n2=1,5",
       {"-c", "p=2,t=3,den=4,co2=5", "--const", "n2=1,5"},
       ' ',
       "space",
       ".",
       "utf-8",
       0},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    // rows=10 is more than any of these tables holds, the longest having four lines under its
    // header. The case's own parameters follow after an "&", left out when there are none.
    const reply r =
        post(server.port(), "/api/v1/table/layout?rows=10" + (c.query.empty() ? "" : "&" + c.query),
             c.table, "text/csv");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto j = nlohmann::json::parse(r.body);
    const batch_result b = run_batch(c.table, c.args);
    // The lines gascalc-batch writes of the inputs are the answer's.
    EXPECT_EQ(j["described"].get<std::vector<std::string>>(), b.told);
    EXPECT_EQ(j["separator"], c.separator);
    EXPECT_EQ(j["decimal"], c.decimal);
    EXPECT_EQ(j["encoding"], c.encoding);
    EXPECT_EQ(j["titles"].size(), c.titles);
    // Each row's inputs as the library reads them, and its k as gascalc-batch
    // writes it (the shortest form that reads back), bit for bit.
    gascalc_table::layout lay;
    // Rebuilds the library's layout from the answer, input by input, with name_of giving the JSON
    // key for each index. An input whose "from" is neither "field" nor "constant" keeps the
    // source's default state.
    for (size_t k = 0; k < gascalc_table::all_inputs; ++k) {
      const auto& in = j["inputs"][gascalc_table::name_of(gascalc_table::input(k))];
      gascalc_table::source& s = lay.inputs[k];
      if (in["from"] == "field") {
        s.from = gascalc_table::source::kind::field;
        // The JSON counts fields from 1, as column=p=2 does, and the library from 0: p=2 becomes
        // index 1, which is the "5" in "x 5 300 0.7 1 1".
        s.field = in["field"].get<int>() - 1;
      } else if (in["from"] == "constant") {
        s.from = gascalc_table::source::kind::constant;
        s.value = in["value"].get<double>();
      }
      if (in.contains("unit")) {
        const auto u = gascalc::parse_unit(in["unit"].get<std::string>());
        // Stops before the optional is dereferenced below if the library cannot read back the unit
        // name the server wrote.
        ASSERT_TRUE(u.has_value()) << in;
        s.unit = *u;
      }
    }
    // Comes after the loop, when sources, constants and units are all filled in, and before the
    // first read_record that uses the layout.
    gascalc_table::prepare(lay);
    // Output and input are both cut into lines so that one line number finds a row in either. This
    // relies on gascalc-batch writing a line for each line of the table, titles and units
    // included, and on no record here having a line break inside it.
    std::vector<std::string> out_lines = split(b.out, '\n');
    const std::vector<std::string> in_lines = split(c.table, '\n');
    // Without this an answer with no rows would pass, as the loop below would check nothing.
    ASSERT_FALSE(j["rows"].empty());
    for (const auto& row : j["rows"]) {
      const long line = row["line"].get<long>();
      std::string text = in_lines[static_cast<size_t>(line - 1)];
      // The cut was at '\n' alone, so a table with CRLF line ends leaves a '\r' that would
      // otherwise be part of the last field.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      gascalc::record_result computed;
      std::string error;
      const auto mark = j["decimal"] == "," ? gascalc_table::decimal_mark::comma
                                            : gascalc_table::decimal_mark::point;
      // The line is passed in the table's own bytes, with no decoding. That works for the cp1251
      // table too, because its data rows are plain ASCII; its Cyrillic is in the header.
      const auto status = gascalc_table::read_record(text, lay, c.sep, mark, computed, error);
      // Refers into `computed`, so its values are those read_record has just filled in.
      const gascalc::gas_input& in = computed.input;
      std::string out = out_lines[static_cast<size_t>(line - 1)];
      if (!out.empty() && out.back() == '\r') out.pop_back();
      const std::vector<std::string> fields = split(out, c.sep == ' ' ? ' ' : c.sep);
      // Here the library must refuse the row as well, but the two reasons are not compared. There
      // are no values to check in such a row, so it goes on to the next.
      if (row["status"] != "ok") {
        EXPECT_NE(status, gascalc_table::record_status::ok) << text;
        continue;
      }
      ASSERT_EQ(status, gascalc_table::record_status::ok) << text << error;
      // These are the values after conversion, in MPa and kelvin: in the table with a units row,
      // 4900 кПа stands for 4.9 MPa and 20,5 °С for 293.65 K.
      EXPECT_EQ(bits(row["p_mpa"].get<double>()), bits(in.p)) << text;
      EXPECT_EQ(bits(row["t_k"].get<double>()), bits(in.t)) << text;
      EXPECT_EQ(bits(row["den"].get<double>()), bits(in.den)) << text;
      EXPECT_EQ(bits(row["xy"].get<double>()), bits(in.xy)) << text;
      EXPECT_EQ(bits(row["xa"].get<double>()), bits(in.xa)) << text;
      // The indices below are counted back from the end in unsigned arithmetic; with too few
      // fields they would wrap around to a huge number and read out of bounds.
      ASSERT_GE(fields.size(), 9U) << out;
      // The tables are three to six fields wide, so a result has no fixed position from the left;
      // from the right, k is the fifth field in all of them.
      std::string k = fields[fields.size() - 5];
      // A table with a decimal comma gets its results with one too. In the C locale std::stod
      // stops at a comma, so "0,91" would read as 0.
      for (char& ch : k) ch = ch == ',' ? '.' : ch;
      if (row["in_range"].get<bool>()) {
        EXPECT_EQ(bits(row["k"].get<double>()), bits(std::stod(k))) << out;
      } else {
        // Outside the range there is no k to parse, and std::stod would throw on the empty field.
        // What is compared instead is the name of the limit, eighth from the end.
        EXPECT_EQ(k, "") << out;
        EXPECT_EQ(row["limit"], fields[fields.size() - 8]) << out;
      }
    }
  }
}

TEST(ServeLayout, RowsAreRecordsAsTheReaderCutsThem) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // A quoted line break inside a record, and a last line without its end.
  const std::string table =
      "note,p,t,den,co2,n2\n\"a\nb\",5,300,0.7,1,1\nc,6,300,0.7,1,1\nd,7,300,0.7,1,1";
  const reply r = post(server.port(), "/api/v1/table/layout", table, "text/csv");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = nlohmann::json::parse(r.body);
  // The size is asserted before any indexing: on a const json, operator[] with an index past the
  // end is undefined, not an exception.
  ASSERT_EQ(j["rows"].size(), 3U);
  EXPECT_EQ(j["rows"][0]["fields"][0], "\"a\nb\"");
  EXPECT_EQ(j["rows"][0]["status"], "ok");
  EXPECT_EQ(j["rows"][1]["line"], 4);
  EXPECT_EQ(j["rows"][2]["line"], 5);
  // The last record has no line end and must still be complete. A p without a unit is in MPa, so 7
  // arrives with the bits of 7.0.
  EXPECT_EQ(bits(j["rows"][2]["p_mpa"].get<double>()), bits(7.0));
}

// A number with the other mark than the table's is no value: the row is
// bad with its reason, never a v of 1.234 for "1,234".
TEST(ServeLayout, TheOtherMarkIsNoValue) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // The points in 0.7 and 2.5 settle the decimal mark. The quotes keep 1,234 together as field 6;
  // unquoted, the comma would cut it in two.
  const std::string table = "p,t,den,co2,n2,v\n5,300,0.7,1,1,2.5\n5,300,0.7,1,1,\"1,234\"\n";
  const reply r = post(server.port(), "/api/v1/table/layout", table, "text/csv");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = nlohmann::json::parse(r.body);
  ASSERT_EQ(j["rows"].size(), 2U);
  EXPECT_EQ(bits(j["rows"][0]["v"].get<double>()), bits(2.5));
  EXPECT_EQ(j["rows"][1]["status"], "bad");
  EXPECT_TRUE(j["rows"][1]["v"].is_null()) << j["rows"][1];
  EXPECT_EQ(j["rows"][1]["error"],
            "field 6 (v): 1,234 in a file whose decimal mark is a point: a thousands separator? "
            "write 1234");
}

// A preview row whose value the library refuses has its error in Russian
// too; one bad for its text (no number) is in English alone.
TEST(ServeLayout, ARefusedRowIsSaidInRussianToo) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // The first row's -2 is a number and fails as a volume; the second row's x fails earlier, as
  // text that is no number.
  const std::string table = "p,t,den,co2,n2,v\n5,300,0.7,1,1,-2\n5,300,0.7,1,1,x\n";
  const reply r = post(server.port(), "/api/v1/table/layout", table, "text/csv");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = nlohmann::json::parse(r.body);
  ASSERT_EQ(j["rows"].size(), 2U) << r.body;
  EXPECT_EQ(j["rows"][0]["error"],
            "field 6 (v): -2 is no volume: a working volume is not negative");
  // value() gives "" when the key is absent, so a missing translation is reported as an ordinary
  // mismatch.
  EXPECT_EQ(j["rows"][0].value("message_ru", ""),
            "поле 6 (v): -2 — не объём: рабочий объём не бывает отрицательным");
  EXPECT_EQ(j["rows"][1]["status"], "bad");
  EXPECT_FALSE(j["rows"][1].contains("message_ru")) << j["rows"][1];
}

TEST(ServeLayout, TheUsageErrorAsData) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // A header without p, a field that looks like it.
  reply r = post(server.port(), "/api/v1/table/layout",
                 "Time;Pressure at inlet, MPa;t;den;co2;n2\n1;5;300;0.7;1;1\n", "text/csv");
  ASSERT_EQ(r.status, 400) << r.body;
  auto j = nlohmann::json::parse(r.body);
  EXPECT_EQ(j["missing"], nlohmann::json::array({"p"}));
  // The whole array is compared, so a second candidate or an extra key in this one would fail too.
  // The field number counts from 1.
  EXPECT_EQ(j["candidates"],
            nlohmann::json::parse(R"([{"input":"p","field":2,"name":"Pressure at inlet, MPa"}])"));
  EXPECT_EQ(j["header_fields"].size(), 6U);
  // The data rows are given although no layout was found, here with the value under the candidate
  // column.
  EXPECT_EQ(j["rows"][0]["fields"][1], "5");
  EXPECT_FALSE(j["needs_pressure"].get<bool>());
  // Without den, co2, n2 and beside a barometer, with the analysis given.
  r = post(server.port(), "/api/v1/table/layout", "p;t;den;co2;n2;patm\n5;300;0,7;1;1;0,1\n",
           "text/csv");
  ASSERT_EQ(r.status, 400) << r.body;
  j = nlohmann::json::parse(r.body);
  // All inputs have a field, so nothing is missing. What stops the table is that a barometer
  // column is there and nothing says whether p is gauge or absolute.
  EXPECT_TRUE(j["missing"].empty());
  EXPECT_TRUE(j["needs_pressure"].get<bool>());
  EXPECT_EQ(j["barometer_field"], 6);
  // In UTF-16 the header's fields and the rows under it are the reader's
  // own decoding, as the table endpoint reads them.
  const std::string utf16 = "\xFF\xFE" + utf16le(
                                             "Время;Давление на входе, МПа;t;den;co2;n2\r\n"
                                             "1;5;300;0,7;1;1\r\n\r\n2;6;300;0,7;1;1\r\n");
  r = post(server.port(), "/api/v1/table/layout", utf16, "text/csv");
  ASSERT_EQ(r.status, 400) << r.body;
  j = nlohmann::json::parse(r.body);
  EXPECT_EQ(j["line"], 1);
  // The names come back in UTF-8, the encoding of JSON, whatever the file was in.
  EXPECT_EQ(j["header_fields"][1], "Давление на входе, МПа");
  EXPECT_EQ(j["candidates"][0]["name"], "Давление на входе, МПа");
  // The blank line between the data rows is no row of the preview but still counts as a line:
  // header 1, first row 2, blank 3, second row 4.
  ASSERT_EQ(j["rows"].size(), 2U);
  EXPECT_EQ(j["rows"][1]["line"], 4);
  EXPECT_EQ(j["rows"][1]["fields"][1], "6");
  // A title line's analysis not asked for: how to, as a parameter.
  r = post(server.port(), "/api/v1/table/layout",
           "Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85\nДата;Р, МПа;Т, °С\n01.03;0,5;15\n",
           "text/csv");
  ASSERT_EQ(r.status, 400) << r.body;
  j = nlohmann::json::parse(r.body);
  EXPECT_NE(j["error"].get<std::string>().find(
                "a title line gives den, co2 and n2: take them with const_from_title=yes"),
            std::string::npos)
      << r.body;
  // p and t are found in the header by their Cyrillic names, so the three analysis inputs remain,
  // and the array comparison fixes their order as well.
  EXPECT_EQ(j["missing"], nlohmann::json::array({"den", "co2", "n2"}));
  // Bad parameters are the table endpoint's.
  EXPECT_EQ(post(server.port(), "/api/v1/table/layout?rows=x", "p\n", "text/csv").status, 400);
  EXPECT_EQ(post(server.port(), "/api/v1/table/layout?pressure=maybe", "p\n", "text/csv").status,
            400);
}

// A note of the table reader that stops a table is answered by both table
// endpoints in the evaluate endpoint's shape: its English, its name, and its
// Russian where it has Russian words; none where its words are a layout's
// message, made in English only.
TEST(ServeLayout, NotesAreNamedAndSaidInRussian) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // Bodies with zero bytes are built with an explicit length, because a std::string made from a
  // plain literal ends at the first zero. The position in the surrogate case is 2 bytes of mark
  // plus three characters of 2 bytes, so the bad unit starts at byte 8, counted from 0.
  const struct {
    std::string body;
    std::string id;
    std::string english;  // a part of it
    std::string russian;  // the whole of it, "" for none
  } cases[] = {
      {std::string("p\0,\0", 4), "utf16_without_mark",
       "UTF-16 without a byte-order mark is not read",
       "нулевой байт в позиции 1: файл в UTF-16 без метки порядка байтов (BOM) не читается; "
       "сохраните его в UTF-8, например: iconv -f UTF-16LE -t UTF-8 table > utf8.csv"},
      {"\xFF\xFE" + utf16le("p,t") + std::string("\x00\xDC", 2), "malformed_utf16",
       "malformed UTF-16 at byte 8 (a low surrogate without its high one)",
       "ошибка кодировки UTF-16 в позиции 8; остаток файла не прочитан; проверьте кодировку "
       "файла, например: iconv -f UTF-16 -t UTF-8 table > utf8.csv"},
      {"", "not_a_table", "an empty file, not a table",
       "пустой файл, а не таблица: выберите файл, в который выгружен архив"},
      {"p,кгс/см2,t,den,co2,n2\n5,1,300,0.7,1,1\n", "no_layout", "is only a unit", ""},
  };
  for (const auto& c : cases) {
    // The same body goes to both endpoints and must get the same id and texts from each.
    for (const char* path : {"/api/v1/table", "/api/v1/table/layout"}) {
      const reply r = post(server.port(), path, c.body, "text/csv");
      ASSERT_EQ(r.status, 400) << path << " " << c.id << " " << r.body;
      const nlohmann::json j = nlohmann::json::parse(r.body);
      EXPECT_NE(j.value("error", "").find(c.english), std::string::npos) << path << r.body;
      EXPECT_EQ(j.value("id", ""), c.id) << path << r.body;
      // An absent message_ru and an empty one look alike here; "" in the case accepts either.
      EXPECT_EQ(j.value("message_ru", ""), c.russian) << path << r.body;
    }
  }
}

// The refusals of a layout and of the options that have Russian words are
// named and said in both languages, with the input they are about; a
// refused parameter with English words alone is option_refused.
TEST(ServeLayout, RefusalsAreNamedAndSaidInBothLanguages) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  // A table that is fine by itself, so in the cases that use it the refusal comes from the query
  // alone.
  const std::string plain = "p;t;den;co2;n2\n5;300;0,7;1;1\n";
  // The names each input is found by, as the report of missing inputs lists them.
  const std::string accepted_en = gascalc_table::accepted_names(gascalc::language::english);
  const std::string accepted_ru = gascalc_table::accepted_names(gascalc::language::russian);
  // Both texts are compared whole in this test, so a changed word or space in a message fails its
  // case. The messages may restate a parameter: unit=p=barg is answered as "unit=p=bar (gauge)",
  // and const=patm=1 with no unit is taken in p's unit, hence "1 MPa".
  const struct {
    std::string query;
    std::string body;
    std::string id;
    std::string input;  // "" for none
    std::string english;
    std::string russian;  // "" for none
  } cases[] = {
      {"", "p;t;den;co2;n2;Ратм\n5;300;0,7;1;1;0,1\n", "kind_unsaid", "p",
       "field 6 'Ратм' is an atmospheric pressure, and nothing says whether p is absolute or "
       "gauge: say pressure=gauge (patm is added to p) or pressure=absolute (the field is "
       "carried, not used)",
       "поле 6 'Ратм' — атмосферное давление, а вид давления p (абсолютное или избыточное) не "
       "указан: задайте pressure=gauge (patm прибавляется к p) или pressure=absolute (поле "
       "переносится, не используется)"},
      {"pressure=gauge", plain, "gauge_without_patm", "patm",
       "p is a gauge pressure (pressure=gauge): give the atmospheric pressure with "
       "const=patm=NUMBER (in p's unit, or unit=patm=UNIT) or column=patm=FIELD",
       "p — избыточное давление (pressure=gauge): задайте атмосферное давление константой "
       "const=patm=NUMBER (в единице p или unit=patm=UNIT) или столбцом column=patm=FIELD"},
      {"unit=p=barg&pressure=absolute", plain, "kind_disagrees", "p",
       "p: unit=p=bar (gauge) says gauge, pressure=absolute says absolute: make them agree",
       "вид давления p: по unit=p=bar (избыточное) оно избыточное, по pressure=absolute — "
       "абсолютное; согласуйте их"},
      {"", "Pизб, кгс/см2;t;den;co2;n2\n5;300;0,7;1;1\n", "gauge_without_patm", "patm",
       "p is a gauge pressure (field 1 'Pизб, кгс/см2'): give the atmospheric pressure with "
       "const=patm=NUMBER (in p's unit, or unit=patm=UNIT) or column=patm=FIELD",
       "p — избыточное давление (поле 1 'Pизб, кгс/см2'): задайте атмосферное давление "
       "константой const=patm=NUMBER (в единице p или unit=patm=UNIT) или столбцом "
       "column=patm=FIELD"},
      {"", "Рабс изб;t;den;co2;n2\n5;300;0,7;1;1\n", "kind_twice", "p",
       "field 1 'Рабс изб' says both absolute and gauge: say which with pressure",
       "поле 1 'Рабс изб' говорит, что давление и абсолютное, и избыточное: укажите вид "
       "давления, pressure"},
      {"pressure=absolute&const=patm=0.1", plain, "absolute_with_patm", "patm",
       "p is absolute (pressure=absolute) but const=patm gives an atmospheric pressure, which is "
       "added to a gauge p only: drop it, or say pressure=gauge if p is gauge",
       "p — абсолютное давление (pressure=absolute), но const=patm задаёт атмосферное давление, "
       "а оно прибавляется только к избыточному p: уберите его или задайте pressure=gauge, если "
       "p избыточное"},
      {"pressure=gauge&const=patm=1", plain, "patm_refused", "patm",
       "const=patm=1: 1 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); in bar? "
       "unit=patm=bar",
       "const=patm=1: 1 МПа — не атмосферное давление (от 0,05 до 0,115 МПа); в бар? "
       "unit=patm=bar"},
      {"", "p;t;den;co2;n2;Давление\n5;300;0,7;1;1;1\n", "field_named_twice", "p",
       "fields 1 'p' and 6 'Давление' both name p: choose one with column=p=FIELD",
       "поля 1 'p' и 6 'Давление' оба названы как p: выберите одно с помощью column=p=FIELD"},
      {"column=p=a", "a;a;t;den;co2;n2\n5;5;300;0,7;1;1\n", "name_names_two", "p",
       "column=p=a: fields 1 and 2 are both named so; give the field's number",
       "column=p=a: так названы два поля, 1 и 2; укажите номер поля"},
      {"column=p=xx", plain, "name_names_none", "p",
       "column=p=xx: no field of the header is named so; its fields: 1 'p' 2 't' 3 'den' 4 'co2' "
       "5 'n2'",
       "column=p=xx: в заголовке нет поля с таким названием; его поля: 1 'p' 2 't' 3 'den' "
       "4 'co2' 5 'n2'"},
      {"column=p=9", plain, "field_beyond_header", "p", "column=p=9: the header has 5 fields",
       "column=p=9: в заголовке полей всего 5"},
      {"compare=k=9", plain, "field_beyond_header", "", "compare=k=9: the header has 5 fields",
       "compare=k=9: в заголовке полей всего 5"},
      {"unit=v=m3", plain, "unit_not_read", "v",
       "unit=v=m3: v is not read; give it with column=v=FIELD or const=v=NUMBER",
       "unit=v=m3: v не читается из таблицы; задайте его: column=v=FIELD или const=v=NUMBER"},
      {"const=t=abc", plain, "const_not_a_number", "t", "const=t=abc: 'abc' is not a number",
       "Константа t: не число, 'abc' (const=t=abc)"},
      {"tolerance=x", plain, "tolerance_refused", "",
       "tolerance=x: a deviation in percent, 0 or more, is expected",
       "tolerance=x: нужно отклонение в процентах, 0 или больше"},
      {"tolerance=k=1,k=2", plain, "tolerance_refused", "",
       "tolerance=k=1,k=2: the tolerance of k is given twice",
       "tolerance=k=1,k=2: допуск k задан дважды"},
      {"", "p;t при с.у.;den;co2;n2\n5;300;0,7;1;1\n", "inputs_missing", "t",
       "the header names no field for t\n"
       "  its fields: 1 'p' (p), 2 't при с.у.', 3 'den' (den), 4 'co2' (co2), 5 'n2' (n2)\n"
       "  field 2 't при с.у.' is t at standard conditions, not the working t; if it is the "
       "working t, take it with column=t=2\n" +
           accepted_en +
           "\n  or say where each input is with column=INPUT=FIELD, a field number or a name (e.g. "
           "column=t=N for field N), or give it with const=INPUT=NUMBER",
       "в заголовке нет поля для t\n"
       "  его поля: 1 'p' (p), 2 't при с.у.', 3 'den' (den), 4 'co2' (co2), 5 'n2' (n2)\n"
       "  поле 2 't при с.у.' — t при стандартных условиях, а не в рабочих; если это t в рабочих "
       "условиях, возьмите его с помощью column=t=2\n" +
           accepted_ru +
           "\n  или укажите, где каждое входное значение: column=INPUT=FIELD, номер поля или "
           "название (например, column=t=N для поля N), или задайте его константой "
           "const=INPUT=NUMBER"},
      {"delimiter=x", plain, "option_refused", "",
       "delimiter: unknown separator 'x': ',' (comma), ';' (semicolon), tab or space", ""},
  };
  for (const auto& c : cases) {
    // With an empty query the path ends in a bare "?", which must count as no parameters.
    const reply r = post(server.port(), "/api/v1/table/layout?" + c.query, c.body, "text/csv");
    // An ASSERT leaves the whole test, so after a wrong status the remaining cases are not run;
    // the EXPECTs below let them go on.
    ASSERT_EQ(r.status, 400) << c.query << " " << r.body;
    const nlohmann::json j = nlohmann::json::parse(r.body);
    EXPECT_EQ(j.value("id", ""), c.id) << c.query << " " << r.body;
    EXPECT_EQ(j.value("input", ""), c.input) << c.query << " " << r.body;
    EXPECT_EQ(j.value("error", ""), c.english) << c.query;
    EXPECT_EQ(j.value("message_ru", ""), c.russian) << c.query;
  }
}

TEST(ServeLayout, TheTablesSummaryIsGascalcBatchs) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string table =
      "p,t,den,co2,n2\n5,300,0.7,1,1\n5,300,0.5,1,1\n,,,,\n5,x,0.7,1,1\n5,200,0.7,1,1\n";
  // The summary travels in a response header, which leaves the body free to be the finished table,
  // equal byte for byte to what gascalc-batch writes.
  const reply r = post(server.port(), "/api/v1/table?summary=yes", table, "text/csv");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = nlohmann::json::parse(r.header("x-gascalc-summary"));
  gascalc_test::run_options options;
  const gascalc_test::run_result b = gascalc_test::run_program(table, options, GASCALC_BATCH_EXE);
  EXPECT_EQ(r.body, b.out);
  // gascalc-batch's last line, the counts.
  const std::vector<std::string> err = split(b.err.substr(0, b.err.size() - 1), '\n');
  // The server's lines carry no program name, so it is put in front before comparing.
  EXPECT_EQ("gascalc-batch: " + j["lines"].back().get<std::string>(), err.back());
  EXPECT_EQ(j["computed"], 1);
  // Compared as a whole object: inputs with nothing outside must be present with 0, not left out.
  EXPECT_EQ(j["outside"], nlohmann::json::parse(R"({"den":1,"n2":0,"co2":0,"t":1,"p":0})"));
  EXPECT_EQ(j["outside_total"], 2);
  EXPECT_EQ(j["without_data"], 1);
  EXPECT_EQ(j["bad"], 1);
  EXPECT_EQ(j["bad_rows"][0]["line"], 5);
}

}  // namespace
