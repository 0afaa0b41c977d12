// Workbooks and the kinds of files: what the first bytes say, each refusal's
// message, dates and percents as a spreadsheet shows them, and workbooks
// made here (by libxlsxwriter, and part by part with libzip) read as the
// text a spreadsheet saves as CSV.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "table/file_kind.h"
#include "table/reader.h"
#include "table/workbook.h"
#include "table/workbook_format.h"

using namespace gascalc_table;

namespace {

// Reads in binary, so CR and LF come back as written. A path that cannot be opened gives an empty
// string rather than a failure here, and the test then fails on what the reader says of no bytes.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same name gives the same path, so a second file of that name replaces the first. That does
// no harm as long as the callers read the bytes back before they return, as zip_of and
// made_workbook do.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "gascalc-workbook-" + name;
}

// A zip archive of `parts` (name, bytes), as its bytes.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string path = temp_path("parts.zip");
  // What an earlier run left at this fixed path must not end up in the new archive.
  std::remove(path.c_str());
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, bytes] : parts) {
    // With 0 as the last argument libzip neither copies nor frees the bytes, and it reads them
    // only in zip_close. They must therefore stay alive until then, which holds because the loop
    // binds references to the caller's `parts`.
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE), 0);
  }
  // The archive is written to disk here, so the file can be read back only after this call.
  EXPECT_EQ(zip_close(z), 0);
  return file_bytes(path);
}

// A plain pointer, which is why the parts below wrap it in std::string before joining with +.
const char* const xml_head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// An .xlsx of one sheet whose <sheetData> is `rows`, with `strings` as its
// shared string items and `styles` as its styles part ("" for none).
std::string xlsx_of(const std::string& rows, const std::string& strings = "",
                    const std::string& styles = "", const std::string& workbook_pr = "") {
  // The leading blank lets this be put straight after an element's name, as in "<sst" + ns.
  const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The targets are written both ways a package allows: the sheet and the strings relative to xl/,
  // the styles from the root as /xl/styles.xml. The reader has to resolve both to names in the
  // archive.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       std::string(xml_head) +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
           rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml",
       std::string(xml_head) + "<workbook" + ns + " xmlns:r=\"" + rel + "\">" + workbook_pr +
           R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       std::string(xml_head) +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
           rel + R"(/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" +
           rel + R"(/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type=")" +
           rel + R"(/styles" Target="/xl/styles.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", std::string(xml_head) + "<worksheet" + ns + "><sheetData>" +
                                       rows + "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml", std::string(xml_head) + "<sst" + ns + ">" + strings + "</sst>"},
  };
  // Without styles the relationship rId3 still names the part, but the archive does not hold it.
  // The damaged-cell tests rely on the reader going on to the cells all the same.
  if (!styles.empty()) {
    parts.emplace_back("xl/styles.xml",
                       std::string(xml_head) + "<styleSheet" + ns + ">" + styles + "</styleSheet>");
  }
  return zip_of(parts);
}

// What a read gave, flattened to strings so that a test can compare whole messages.
struct read_result {
  std::string text;
  std::string refusal;  // its message, "" when read
  // The reader's notes in words, in the order it gave them; the tests index into this.
  std::vector<std::string> described;
};

// Takes bytes through the whole reader, from telling the kind of file to the CSV text. An empty
// `sheet` leaves the choice to the reader, and a default `choice` leaves the separator and decimal
// mark to it.
read_result read(const std::string& bytes, const std::string& sheet = "",
                 const dialect_choice& choice = {}) {
  table_choice start;
  start.sheet = sheet;
  const table_file f = read_table_file(bytes, choice, start);
  std::vector<std::string> described;
  for (const table_note& n : f.notes) described.push_back(note_words(n));
  // The text is passed on even beside a refusal, so a test can check that a refused file yields
  // none of it.
  return {f.text, f.refusal ? refusal_text(*f.refusal) : "", described};
}

// A workbook made by libxlsxwriter at `name`, its bytes once `make` has
// filled it.
template <class Make>
std::string made_workbook(const std::string& name, Make make, bool constant_memory = false) {
  const std::string path = temp_path(name);
  lxw_workbook_options options = {};
  // In constant memory mode libxlsxwriter writes strings inline in the sheet instead of in a
  // shared string table, and rows must be written in order. This gives the reader the other layout
  // of string cells.
  options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  make(wb);
  // Closing writes the file and frees the workbook, so the pointers `make` got are dead from here
  // on.
  EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
  return file_bytes(path);
}

TEST(FileKind, TheFirstBytesSay) {
  const struct {
    // Not a char pointer, since some heads hold zero bytes. Those are built with an explicit
    // length; a bare literal would end at its first zero.
    std::string head;
    // True when no more bytes will come, so the answer can no longer be put off.
    bool at_end;
    // Empty means that more bytes are needed. "P" may still become "PK\x03\x04" or "%PDF"-like
    // text of its own kind, so it waits, but at the end of the input it is text; "Pressure" is
    // text at once, as its second byte rules the zip signature out.
    std::optional<file_kind> kind;
  } cases[] = {
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3", false, file_kind::pdf},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), false, file_kind::png},
      {"\xFF\xD8\xFF\xE0", false, file_kind::jpeg},
      {"GIF89a\x01", false, file_kind::gif},
      {std::string("BM\x36\0\0\0\0\0\0\0", 10), false, file_kind::bmp},
      {"BMW;p;t;den;co2;n2\n", false, file_kind::text},  // no reserved zeros
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), false, file_kind::webp},
      {"PK\x03\x04\x14", false, file_kind::zip},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false, file_kind::ole},
      {"\x1F\x8B\x08", false, file_kind::gzip},
      {"\xEF\xBB\xBF\r\n  <!DOCTYPE HTML>", false, file_kind::html},
      {"<?xml version=\"1.0\"?><Workbook", false, file_kind::xml},
      // Text at once, however few bytes: a slow table is never held back.
      {"5", false, file_kind::text},
      {"p;t;den;co2;n2\n", false, file_kind::text},
      {std::string("\xFF\xFE"
                   "5\0",
                   4),
       false, file_kind::text},  // UTF-16: the reader's
      {"Pressure", false, file_kind::text},
      // The start of a signature waits for the bytes that decide.
      {"P", false, std::nullopt},
      {"PK\x03", false, std::nullopt},
      {"\xEF\xBB", false, std::nullopt},
      {"\n\n", false, std::nullopt},
      {"<ht", false, std::nullopt},
      {"P", true, file_kind::text},
      {"", true, file_kind::text},
      {std::string(64, ' '), false, file_kind::text},  // as far as is looked
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_file_kind(c.head, c.at_end), c.kind) << c.head;
  }
}

TEST(FileKind, RefusalsSayWhatTheFileIsInBothLanguages) {
  EXPECT_EQ(read("%PDF-1.4\nbinary").refusal,
            "a PDF, not a table: export the archive as CSV or Excel");
  EXPECT_EQ(read("\x89PNG\r\n\x1A\n....").refusal,
            "a PNG image, not a table: export the archive as CSV or Excel");
  // Asked of refusal_text directly, because read() takes the message in the default language.
  EXPECT_EQ(refusal_text({file_problem::image, {"PNG"}}, message_language::russian),
            "это изображение PNG, а не таблица: выгрузите архив в CSV или Excel");
  EXPECT_EQ(read(zip_of({{"report.txt", "p;t;den;co2;n2\n"}})).refusal,
            "a zip archive, not a workbook: unpack it and give the table inside, or export the "
            "archive as CSV or Excel");
  EXPECT_EQ(read(zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                         {"content.xml", "<x/>"}}))
                .refusal,
            "an OpenDocument spreadsheet (.ods), which is not read: save it as .xlsx or CSV");
  // The signature of an OLE file with nothing but zeros after it: the kind is recognised, but no
  // workbook can be found inside. Only the first 18 characters are compared, the length of "a
  // damaged workbook", so the detail that follows is left open.
  EXPECT_EQ(read(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'))
                .refusal.substr(0, 18),
            "a damaged workbook");
  // Every problem has both texts, each naming its details.
  for (int p = 0; p <= static_cast<int>(file_problem::blank_separator); ++p) {
    // The cast walks the enum by number, from 0 to blank_separator. A problem added after that one
    // would not be visited, so the loop's bound has to move with the enum's end.
    const file_refusal r{static_cast<file_problem>(p), {"<1>", "<2>", "<3>"}};
    const std::string en = refusal_text(r), ru = refusal_text(r, message_language::russian);
    EXPECT_FALSE(en.empty()) << p;
    EXPECT_FALSE(ru.empty()) << p;
    EXPECT_NE(en, ru) << p;
    for (const char* d : {"<1>", "<2>", "<3>"}) {
      // Holds when both texts name the detail or neither does. A text may use fewer than three
      // details, but not different ones in the two languages.
      EXPECT_EQ(en.find(d) == std::string::npos, ru.find(d) == std::string::npos) << p << en;
    }
  }
}

TEST(WorkbookFormat, DatesAndTimesAsShown) {
  const struct {
    // Days, with the time of day as the fraction: 46357 is 1 December 2026 and 46357.5 its noon. 1
    // a.m. is stored a few millionths of a second short of 1/24 of a day, so plain cutting would
    // show 00:59.
    double serial;
    // "mm" is the month in "dd.mm.yyyy" but the minutes beside hours or seconds, as in "mm:ss.0".
    // "[h]" counts hours past a day, so 1.5 days are 36:00:00, not 12:00:00.
    const char* code;
    // The calendar from 1900 keeps a 29 February 1900 that never was: serial 60 shows it, and 61
    // is 1 March. Dates from March 1900 on depend on that extra day being counted.
    const char* shown;
    // The 1904 calendar starts 1462 days later: 44926 + 1462 = 46388, which is 31 days after 46357
    // and so 1 January 2027.
    bool date1904 = false;
  } cases[] = {
      {46357.041666666664, "dd.mm.yyyy hh:mm", "01.12.2026 01:00"},  // 1 a.m., not 00:59
      {46357.041666666664, "DD.MM.YYYY HH:MM:SS", "01.12.2026 01:00:00"},
      {46357.999999, "dd.mm.yyyy", "01.12.2026"},
      {46357.9999999, "dd.mm.yyyy hh:mm:ss", "02.12.2026 00:00:00"},  // rounded to the second
      {46357.5, "h:mm AM/PM", "12:00 PM"},
      {46357.25, "h:mm a/p", "6:00 a"},
      {46357.0104166, "h:mm", "0:15"},  // 15:00 minutes shown whole, seconds cut
      {1.5, "[h]:mm:ss", "36:00:00"},
      {0.000011574074074074073, "mm:ss.0", "00:01.0"},
      {46357, "d-mmm-yy", "1-Dec-26"},
      {46357, "dddd, mmmm d, yyyy", "Tuesday, December 1, 2026"},
      {46357, "yyyy\\-mm\\-dd\" г.\"", "2026-12-01 г."},
      {46357, "[$-419]dd/mm/yyyy;@", "01/12/2026"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {61, "yyyy-mm-dd", "1900-03-01"},
      {1, "yyyy-mm-dd", "1900-01-01"},
      {44926, "dd.mm.yyyy", "01.01.2027", true},  // counted from 1904
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(write_date(c.serial, c.date1904, c.code, out)) << c.code;
    EXPECT_EQ(out, c.shown) << c.serial << " " << c.code;
    // The same code must also be classed as a date, or a cell could be written as a date by one
    // function and as a plain number by the other.
    EXPECT_EQ(format_kind(c.code), shown_as::date) << c.code;
  }
  std::string out;
  // Both ends of the range are refused: a negative serial, and the day after 31 December 9999,
  // which is 2958465. `out` must be left untouched, as the check below shows.
  EXPECT_FALSE(write_date(-1, false, "dd.mm.yyyy", out));
  EXPECT_FALSE(write_date(2958466, false, "dd.mm.yyyy", out));
  EXPECT_EQ(out, "");
  // Letters and signs count only where they are part of the format. The d in [Red], the E of an
  // exponent and a slash or percent sign inside quotes make neither a date nor a percent.
  const struct {
    const char* code;
    shown_as kind;
  } kinds[] = {
      {"General", shown_as::number},
      {"0.00E+00", shown_as::number},
      {"#,##0.00\\ \"м3/ч\"", shown_as::number},
      {"0.0000;[Red]-0.0000", shown_as::number},
      {"0.00%", shown_as::percent},
      {"\"%\"0.0", shown_as::number},
      {"[h]:mm", shown_as::date},
      {"mm:ss", shown_as::date},
  };
  for (const auto& k : kinds) EXPECT_EQ(format_kind(k.code), k.kind) << k.code;
  // A workbook gives these formats by number alone, without a code, so the code has to come from
  // here. Number 2 comes back as "General", which format_kind classes as a plain number.
  EXPECT_EQ(builtin_format(14), "dd.mm.yyyy");
  EXPECT_EQ(builtin_format(22), "dd.mm.yyyy h:mm");
  EXPECT_EQ(builtin_format(2), "General");
}

// Cells of every kind, part by part: shared strings with rich runs and
// phonetic runs, escapes, inline strings, formulas, booleans, errors, cells
// without references, styles that show dates and percents.
TEST(Workbook, CellsAsACsvHasThem) {
  // Cells name these by position from 0. Item 1 joins its two runs to "T, °C", item 2 drops the
  // phonetic run and gives "код", item 3 turns its escapes into CR and LF, and item 5 is empty.
  const std::string strings =
      "<si><t>P абс., МПа</t></si><si><r><t>T, </t></r><r><t>°C</t></r></si>"
      "<si><t>ко</t><rPh><t>KO</t></rPh><t>д</t></si><si><t>a_x000D__x000A_b</t></si>"
      "<si><t>say \"hi\", twice</t></si><si><t/></si>";
  // A cell's s counts from 0 within cellXfs alone: 1 is the custom date, 2 the percent, 3 a time.
  // The xf in cellStyleXfs is there to be passed over; counting it too would shift every style by
  // one.
  const std::string styles =
      R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="dd.mm.yyyy hh:mm"/></numFmts>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
      R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="10"/>)"
      R"(<xf numFmtId="20"/></cellXfs>)";
  // Row 3 is left out and must come back as a blank line. The first cells of row 4 have no
  // reference, so each takes the next column, A to D. G4 holds the empty string and adds no
  // seventh column: the lines have six fields.
  const std::string rows =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
      R"(<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>0.55359999999999998</v></c><c r="B2" s="2"><v>1.2E-2</v></c>)"
      R"(<c r="C2" s="1"><v>46357.041666666664</v></c><c r="E2" t="b"><v>1</v></c></row>)"
      R"(<row r="4"><c t="inlineStr"><is><t>inline</t></is></c><c t="str"><f>A1</f><v>x;y</v></c>)"
      R"(<c t="e"><v>#N/A</v></c><c s="3"><v>0.5</v></c><c r="F4" t="s"><v>4</v></c>)"
      R"(<c r="G4" t="s"><v>5</v></c></row>)";
  const read_result r = read(xlsx_of(rows, strings, styles));
  EXPECT_EQ(r.refusal, "");
  // 0.55359999999999998 comes out as 0.5536, the short form of the same number, and 0.5 under the
  // time style as 12:00. Fields with a comma, a quote or a line break are quoted; "x;y" is not, as
  // the separator is a comma.
  EXPECT_EQ(r.text,
            "\xEF\xBB\xBF\"P абс., МПа\",\"T, °C\",код,\"a\r\nb\",,\n"
            "0.5536,1.2,01.12.2026 01:00,,TRUE,\n"
            ",,,,,\n"
            "inline,x;y,#N/A,12:00,,\"say \"\"hi\"\", twice\"\n");
  // An assertion that stops the test, since the next check indexes the second note.
  ASSERT_EQ(r.described.size(), 2u);
  EXPECT_EQ(r.described[1],
            "1 number cell shown as percents, read as the percents shown "
            "(0.012 as 1.2)");
}

TEST(Workbook, Dates1904AndDamage) {
  const std::string pr = R"(<workbookPr date1904="1"/>)";
  const std::string styles =
      R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
  // Serial 0 is a real date only in the 1904 calendar, where it is the first day. The text is
  // plain ASCII, and no byte order mark comes before it, unlike the texts with Cyrillic.
  EXPECT_EQ(read(xlsx_of(R"(<row r="1"><c s="1"><v>0</v></c></row>)", "", styles, pr)).text,
            "01.01.1904\n");
  // The rows go into a workbook with no shared strings and no styles, so string 7 cannot exist.
  // Cells without a reference are still named by the place counted for them. The last case has no
  // rows and is an empty sheet, not a damaged one.
  const struct {
    std::string rows;
    std::string message;
  } damaged[] = {
      {R"(<row r="1"><c t="s"><v>7</v></c></row>)",
       "a damaged workbook (the cell at column 1, row 1 names a string that is not there)"},
      {R"(<row r="1"><c><v>abc</v></c></row>)",
       "a damaged workbook (the cell at column 1, row 1 holds 'abc' as a number)"},
      {R"(<row r="2"/><row r="1"/>)",
       "a damaged workbook (sheet 1 'Лист1': its cells are out of order)"},
      {R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>1</v></c></row>)",
       "a damaged workbook (sheet 1 'Лист1': its cells are out of order)"},
      {R"(<row r="1"><c r="A0"><v>1</v></c></row>)", "a damaged workbook (a cell at 'A0')"},
      {R"(<row r="1"><c><v>1</v></row>)",
       "a damaged workbook (xl/worksheets/sheet1.xml: mismatched tag at line 1)"},
      {"",
       "sheet 1 'Лист1' is empty: choose the sheet with the table by --sheet; the sheets: 1 "
       "'Лист1'"},
  };
  const std::string fix = ": open it in the spreadsheet and save it again";
  for (const auto& d : damaged) {
    // rfind from position 0 asks whether the message starts with "a damaged". Only those end with
    // the advice to save the file again; the empty sheet has advice of its own.
    const std::string message = d.message.rfind("a damaged", 0) == 0 ? d.message + fix : d.message;
    EXPECT_EQ(read(xlsx_of(d.rows)).refusal, message) << d.rows;
  }
  // A document type, which could declare entities, is no workbook part.
  EXPECT_EQ(read(zip_of({{"_rels/.rels", "<!DOCTYPE x [<!ENTITY a 'b'>]><x/>"}})).refusal,
            "a damaged workbook (_rels/.rels: a document type declaration)" + fix);
}

// A part that would unpack far past its packed size is refused before it
// is unpacked; one whose header understates its size is stopped where it
// passes what it said.
TEST(Workbook, ZipBombsAreRefused) {
  // 16 MiB of blanks, which deflate packs to a tiny part of that size.
  const std::string big_rows = std::string(size_t{16} << 20, ' ');
  const read_result bomb = read(xlsx_of(big_rows));
  // Cut at 70 characters, just before the packed size, which depends on how well the zip library
  // compresses.
  EXPECT_EQ(bomb.refusal.substr(0, 70),
            "the workbook's part xl/worksheets/sheet1.xml would unpack to 16 MiB fr");
  EXPECT_NE(bomb.refusal.find("(a zip bomb?)"), std::string::npos) << bomb.refusal;
  // The same archive with its central directory saying the sheet is 1000
  // bytes: a refusal all the same, never a short sheet.
  std::string lying = xlsx_of(big_rows);
  const std::string name = "xl/worksheets/sheet1.xml";
  // Each entry of the central directory starts with this signature. Its unpacked size stands at
  // offset 24 in four bytes, low byte first, and its name at offset 46.
  for (size_t at = lying.find("PK\x01\x02"); at != std::string::npos;
       at = lying.find("PK\x01\x02", at + 4)) {
    if (lying.compare(at + 46, name.size(), name) != 0) continue;
    // 0x03E8 is 1000. A part stated this small passes the check on stated sizes, so only counting
    // the bytes as they unpack can catch it.
    lying[at + 24] = '\xE8', lying[at + 25] = '\x03', lying[at + 26] = 0, lying[at + 27] = 0;
  }
  const read_result lie = read(lying);
  EXPECT_EQ(lie.refusal,
            "the workbook's part xl/worksheets/sheet1.xml unpacks past the 1000 bytes its archive "
            "states: not read (a damaged or forged archive)");
  // The first 1000 bytes must not be passed on as if they were the table.
  EXPECT_EQ(lie.text, "");
}

TEST(Workbook, MadeByASpreadsheetWriter) {
  // A title block (merged), a blank row, the header and its units row, dates
  // and times, a blank row among the records, two sheets.
  const std::string archive = made_workbook("archive.xlsx", [](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Архив");
    lxw_format* when = workbook_add_format(wb);
    format_set_num_format(when, "dd.mm.yyyy hh:mm");
    // Rows and columns count from 0 here. Only the first of the six merged cells holds the text,
    // so the other five become empty fields.
    worksheet_merge_range(ws, 0, 0, 0, 5, "Архив часовой, узел 1", nullptr);
    const char* header[] = {"Дата", "P абс.", "T", "den", "co2", "n2"};
    const char* units[] = {"", "МПа", "°C", "кг/м3", "%", "%"};
    for (lxw_col_t c = 0; c < 6; ++c) {
      worksheet_write_string(ws, 2, c, header[c], nullptr);
      // The date column has no unit and its cell is never written, so the units row must still
      // start with an empty field.
      if (*units[c] != '\0') worksheet_write_string(ws, 3, c, units[c], nullptr);
    }
    const double values[2][5] = {{0.5536, 5.36, 0.682, 0.08, 0.85},
                                 {0.5758, 4.16, 0.682, 0.08, 0.85}};
    for (lxw_row_t r = 0; r < 2; ++r) {
      lxw_datetime t = {2026, 12, 1, static_cast<int>(r), 0, 0};
      // The records go to rows 4 and 6, which leaves row 5 blank between them. The hour is the
      // record's index, hence 00:00 and 01:00.
      worksheet_write_datetime(ws, 4 + 2 * r, 0, &t, when);
      for (lxw_col_t c = 0; c < 5; ++c)
        worksheet_write_number(ws, 4 + 2 * r, c + 1, values[r][c], nullptr);
    }
    worksheet_write_string(workbook_add_worksheet(wb, "Итоги"), 0, 0, "всего", nullptr);
  });
  const std::string csv =
      "\xEF\xBB\xBF\"Архив часовой, узел 1\",,,,,\n,,,,,\nДата,P абс.,T,den,co2,n2\n"
      ",МПа,°C,кг/м3,%,%\n01.12.2026 00:00,0.5536,5.36,0.682,0.08,0.85\n,,,,,\n"
      "01.12.2026 01:00,0.5758,4.16,0.682,0.08,0.85\n";
  // With no sheet asked for, the first one is read, and asking for it by name gives the same text.
  // "2" below picks a sheet by number.
  EXPECT_EQ(read(archive).text, csv);
  EXPECT_EQ(read(archive, "Архив").text, csv);
  EXPECT_EQ(read(archive, "2").text, "\xEF\xBB\xBFвсего\n");
  EXPECT_EQ(read(archive, "Итоги").described[0],
            "an .xlsx workbook: sheet 2 'Итоги' of 2, read as its cells saved as CSV: ',' between "
            "fields, numbers with a decimal point");
  EXPECT_EQ(read(archive, "3").refusal,
            "the workbook has no sheet 3, only 2: 1 'Архив', 2 'Итоги'");
  // A name that merely ends in a digit is looked up as a name, not as a number.
  EXPECT_EQ(read(archive, "Архив2").refusal,
            "the workbook has no sheet named 'Архив2'; its sheets: 1 'Архив', 2 'Итоги'");
  // The options' separator holds, quoting what it would split.
  dialect_choice tabs;
  tabs.sep = '\t';
  // With tabs between fields the comma in the title splits nothing, so no quote stands between
  // "узел 1" and the first tab.
  EXPECT_NE(read(archive, "", tabs).text.find("узел 1\t\t\t\t\t\n\t\t\t\t\t\nДата\tP абс.\t"),
            std::string::npos);
  dialect_choice blanks;
  blanks.sep = ' ';
  EXPECT_EQ(
      read(archive, "", blanks).refusal,
      "--delimiter space does not apply to a workbook, whose cells may hold blanks: give ',', "
      "';' or tab");

  // An empty first sheet, a hidden one, strings written inline.
  const std::string sheets = made_workbook(
      "sheets.xlsx",
      [](lxw_workbook* wb) {
        workbook_add_worksheet(wb, "Пусто");
        lxw_worksheet* hidden = workbook_add_worksheet(wb, "Скрыт");
        worksheet_write_string(hidden, 0, 0, "секрет", nullptr);
        // A hidden sheet takes no number: "2" means 'Данные', the third sheet in the file, while
        // 'Скрыт' can still be read by its name.
        worksheet_hide(hidden);
        lxw_worksheet* data = workbook_add_worksheet(wb, "Данные");
        worksheet_write_string(data, 0, 0, "p", nullptr);
        worksheet_write_number(data, 1, 0, 5, nullptr);
      },
      true);
  // The reader does not go on to the next sheet with data by itself; it lists the sheets and
  // leaves the choice to the user.
  EXPECT_EQ(read(sheets).refusal,
            "sheet 1 'Пусто' is empty: choose the sheet with the table by --sheet; the sheets: 1 "
            "'Пусто', 'Скрыт' (hidden), 2 'Данные'");
  EXPECT_EQ(read(sheets, "2").text, "p\n5\n");
  EXPECT_EQ(read(sheets, "Скрыт").text, "\xEF\xBB\xBFсекрет\n");
}

// Number cells take the decimal mark of the text cells that hold numbers,
// so a field never has the other mark than its neighbours.
TEST(Workbook, DecimalMarkOfTheTextCells) {
  // Column p holds strings and column den the number 0.682, so the way den is written shows which
  // decimal mark was chosen.
  const auto book = [](const char* name, std::vector<std::string> texts) {
    return made_workbook(name, [&](lxw_workbook* wb) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, "s");
      worksheet_write_string(ws, 0, 0, "p", nullptr);
      worksheet_write_string(ws, 0, 1, "den", nullptr);
      for (size_t i = 0; i < texts.size(); ++i) {
        worksheet_write_string(ws, static_cast<lxw_row_t>(i + 1), 0, texts[i].c_str(), nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 1, 0.682, nullptr);
      }
    });
  };
  // A decimal comma brings ';' between fields. "x,5" is no number and does not count, so the
  // points book keeps the point and quotes that cell. In the mixed book the comma wins, two cells
  // to one, yet the text 0.5 stays as it was. Without a mark in the texts the point is used,
  // unless the options ask for a comma. A forced ',' separator keeps the point in number cells and
  // quotes "0,5536".
  const struct {
    std::string bytes;
    dialect_choice choice;
    std::string text;
  } cases[] = {
      {book("commas.xlsx", {"0,5536", "0,5758"}), {}, "p;den\n0,5536;0,682\n0,5758;0,682\n"},
      {book("points.xlsx", {"0.5536", "x,5"}), {}, "p,den\n0.5536,0.682\n\"x,5\",0.682\n"},
      {book("mixed.xlsx", {"0,5", "0.5", "0,6"}), {}, "p;den\n0,5;0,682\n0.5;0,682\n0,6;0,682\n"},
      {book("none.xlsx", {"5"}), {}, "p,den\n5,0.682\n"},
      {book("none2.xlsx", {"5"}), {0, ',', 0}, "p;den\n5;0,682\n"},
      {book("forced.xlsx", {"0,5536"}), {',', 0, 0}, "p,den\n\"0,5536\",0.682\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes, "", c.choice).text, c.text);
}

}  // namespace
