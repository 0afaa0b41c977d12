// Fuzzes workbooks: any bytes read as a table file (a zip as .xlsx, an OLE
// file as .xls), or any XML as the parts of an .xlsx made around it. Nothing
// may crash or leak; a refusal has a message; and a sheet's text is a
// table no cell can be misread in: every record has the same fields.
//
// The input: a mode byte, then the bytes. Mode bits 0-1 choose the
// separator the options give (none, ',', ';', tab), bit 2 a decimal comma
// for the output; with bit 7 the bytes are the parts of an .xlsx (its sheet,
// then its shared strings, then its styles, 0xFE between), else the file.
//
// An .xls is read by freexl in a child process, whose faults on crafted
// files (it reads past its own buffers) end only the child, which is told
// as a damaged workbook; under libFuzzer such a child would report them as
// its own. So new OLE inputs are left out there, and the .xls seeds replay
// in the test builds, through the child.
#include <stddef.h>
#include <stdint.h>
#include <zip.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "table/dialect.h"
#include "table/file_kind.h"
#include "table/reader.h"
#include "table/workbook.h"

using namespace gascalc_table;

namespace {

// A zip archive of `parts`, stored, as its bytes.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  for (const auto& [name, bytes] : parts) {
    const zip_int64_t i =
        zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  zip_close(z);
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
    bytes.resize(st.size);
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
  }
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

std::string xlsx_around(std::string_view data) {
  std::vector<std::string> pieces(1);
  for (const char c : data) {
    if (static_cast<unsigned char>(c) == 0xFE && pieces.size() < 3) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  pieces.resize(3);
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook><sheets><sheet name=\"s\" r:id=\"a\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
           "/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"b\" Type=\"" + rel +
           "/sharedStrings\" Target=\"strings.xml\"/><Relationship Id=\"c\" Type=\"" + rel +
           "/styles\" Target=\"styles.xml\"/></Relationships>"},
  };
  // A part left empty is left out.
  const char* const names[] = {"xl/sheet.xml", "xl/strings.xml", "xl/styles.xml"};
  for (size_t i = 0; i < 3; ++i) {
    if (!pieces[i].empty()) parts.emplace_back(names[i], pieces[i]);
  }
  return zip_of(parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string bytes = (mode & 0x80) != 0 ? xlsx_around(rest) : std::string(rest);
  dialect_choice choice;
  const separator seps[] = {0, ',', ';', '\t'};
  choice.sep = seps[mode & 3];
  choice.mark = (mode & 4) != 0 && choice.sep != ',' ? ',' : 0;
  table_choice start;
#ifdef GASCALC_LIBFUZZER
  if (sniff_file_kind(bytes, true) == file_kind::ole) return 0;
#endif
  const table_file f = read_table_file(bytes, choice, start);
  if (f.kind == file_kind::text) {
    check(!f.refusal && f.text.empty(), "text is read as it is");
    return 0;
  }
  if (f.refusal) {
    check(!refusal_text(*f.refusal).empty(), "a refusal has a message");
    check(f.text.empty(), "a refusal has no text");
    return 0;
  }
  check(!f.text.empty() && f.text.back() == '\n', "a sheet's text is whole lines");
  check(f.sep == (choice.sep != 0 ? choice.sep : f.sep) && f.sep != ' ', "the separator");
  // Every record as wide as the first: no cell splits or joins another.
  std::string_view text = f.text;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  record_scanner records(f.sep);
  size_t width = 0;
  while (!text.empty()) {
    const char* end = records.scan(text.data(), text.data() + text.size(), true);
    check(end != nullptr, "each record ends", text.substr(0, 80));
    const size_t taken = static_cast<size_t>(end - text.data());
    const std::string_view record = text.substr(0, taken - 1);
    const size_t fields = all_fields(record, f.sep).size();
    if (width == 0) width = fields;
    check(fields == width, "every record as wide as the first", record.substr(0, 80));
    text.remove_prefix(taken);
  }
  return 0;
}
