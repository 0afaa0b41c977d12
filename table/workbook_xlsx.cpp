// An .xlsx workbook: a zip archive (libzip, from the bytes in memory) of XML
// parts (expat, fed as they unpack). The parts are found as the workbook's
// relationships say: the package's root names the workbook, the workbook its
// sheets, shared strings and styles. Every part is bounded before and while
// it unpacks.
#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "table/workbook.h"
#include "table/workbook_format.h"

namespace gascalc_table {

namespace {

// Whole mebibytes, rounded down: 1572864 bytes give "1".
std::string mib(size_t bytes) { return std::to_string(bytes >> 20); }

file_refusal damaged(std::string what) { return {file_problem::damaged, {std::move(what)}}; }

// A part smaller than this is not judged by its ratio.
constexpr size_t ratio_floor = size_t{8} << 20;

// Drops a namespace prefix, so "r:id" reads as "id" and "x:row" as "row". The parser is made
// without namespace handling, so names arrive with their prefixes on.
std::string_view local_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

const char* attribute(const char** atts, std::string_view name) {
  // Expat passes attributes as name, value, name, value, ended by a null pointer, hence the step
  // of two.
  for (size_t i = 0; atts[i] != nullptr; i += 2) {
    if (local_name(atts[i]) == name) return atts[i + 1];
  }
  return nullptr;
}

// A missing attribute and an empty one look the same to the caller. The view points into expat's
// memory and lasts only for the callback, so handlers copy what they keep.
std::string_view attribute_or(const char** atts, std::string_view name) {
  const char* v = attribute(atts, name);
  return v != nullptr ? v : "";
}

// Text with the _xHHHH_ escapes of characters decoded (a CR is _x000D_);
// escapes of control characters other than tab and line ends stay as they
// are, as no table holds them.
void append_unescaped(std::string& out, std::string_view text) {
  size_t pos = 0;
  for (;;) {
    const size_t x = text.find("_x", pos);
    // An escape is seven characters long, so a "_x" nearer the end than that is plain text and
    // goes out with the tail.
    if (x == std::string_view::npos || x + 7 > text.size()) break;
    unsigned code = 0;
    const auto [p, ec] = std::from_chars(text.data() + x + 2, text.data() + x + 6, code, 16);
    // All four characters must be hex digits and an underscore must close them. Surrogate codes
    // stay escaped too, since they are not characters and have no valid UTF-8 form.
    if (ec != std::errc() || p != text.data() + x + 6 || text[x + 6] != '_' ||
        (code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
        (code >= 0xD800 && code < 0xE000)) {
      // Only the "_x" is copied before the search goes on, so an escape starting right after it is
      // still found: "_x_x0041_" becomes "_xA".
      out.append(text.substr(pos, x + 2 - pos));
      pos = x + 2;
      continue;
    }
    out.append(text.substr(pos, x - pos));
    // Four hex digits reach at most 0xFFFF, so three UTF-8 bytes are enough: 0xE9 becomes C3 A9,
    // and 0x20AC becomes E2 82 AC.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    // The search resumes after the closing underscore, so decoded text is not decoded again:
    // "_x005F_x000D_" gives the literal "_x000D_".
    pos = x + 7;
  }
  out.append(text.substr(pos));
}

// What an XML part's reader is told as expat parses it. A handler that sets
// `failure` stops the parse.
class xml_handler {
 public:
  virtual ~xml_handler() = default;
  virtual void start(std::string_view name, const char** atts) = 0;
  virtual void end(std::string_view /*name*/) {}
  virtual void text(std::string_view /*text*/) {}
  std::optional<file_refusal> failure;
};

// The zip archive, over the bytes in memory.
class package {
 public:
  explicit package(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to take ownership of the buffer; it reads the caller's bytes in
    // place, so they must outlive the package.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source != nullptr) {
      zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
      // The archive takes over the source only when it opens; after a failed open the source is
      // still ours to free.
      if (zip_ == nullptr) zip_source_free(source);
    }
    // The message is copied here because zip_error_fini may free the string it comes from.
    if (zip_ == nullptr) error_ = zip_error_strerror(&error);
    zip_error_fini(&error);
  }
  ~package() {
    // Discarding closes the archive without writing anything back, and frees the source with it.
    if (zip_ != nullptr) zip_discard(zip_);
  }
  package(const package&) = delete;
  package& operator=(const package&) = delete;

  bool open() const { return zip_ != nullptr; }
  const std::string& error() const { return error_; }
  // Needs an open archive. The lookup ignores case, as it does in unpack, so both agree on whether
  // a part is there.
  bool has(const std::string& name) const {
    return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0;
  }

  // Unpacks the part `name` in pieces to `take`, within the bounds: its own
  // size and ratio, and what all parts may unpack to. False in `found`
  // when there is no such part.
  template <class Take>
  std::optional<file_refusal> unpack(const std::string& name, bool& found, Take take) {
    // `take` gets each piece in order, then one empty piece with its second argument true. A
    // refusal from it ends the unpacking and is handed to the caller. A part that is not there is
    // no refusal: the caller looks at `found`.
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    found = index >= 0;
    if (!found) return std::nullopt;
    const auto i = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, i, 0, &st) != 0) return damaged(name + ": " + zip_strerror(zip_));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
      return file_refusal{file_problem::password, {}};
    }
    // A size the archive does not state counts as 0, so the first byte read from such a part is
    // already past its stated size and is refused.
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : 0;
    // The refusal names the part, its unpacked size in MiB and its packed size in KiB.
    const auto bomb = [&](zip_uint64_t unpacked) {
      return file_refusal{file_problem::zip_bomb,
                          {name, std::to_string(unpacked >> 20), std::to_string(packed >> 10)}};
    };
    // The added 1 keeps a packed size of 0 from dividing by zero. For example, 100 MiB packed into
    // 100 KiB has a ratio of 104857600 / 102401, which is 1023.
    if (size > ratio_floor && size / (packed + 1) > most_ratio) return bomb(size);
    // Compared by subtraction, so a huge stated size cannot overflow a sum. The difference cannot
    // go below zero, as unpacked_ grows only by amounts that passed this same bound.
    if (size > most_unpacked_bytes - unpacked_) {
      return file_refusal{file_problem::unpacks_too_big, {mib(most_unpacked_bytes)}};
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip_, i, 0), zip_fclose);
    if (!file) return damaged(name + ": " + zip_strerror(zip_));
    constexpr size_t piece = size_t{64} << 10;
    std::unique_ptr<char[]> buffer(new char[piece]);
    zip_uint64_t read = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer.get(), piece);
      if (n < 0) return damaged(name + ": " + zip_file_strerror(file.get()));
      read += static_cast<zip_uint64_t>(n);
      // Past its stated size, or the bound: stopped whatever the header said.
      if (read > size)
        return file_refusal{file_problem::zip_size_lie, {name, std::to_string(size)}};
      if (read > most_unpacked_bytes - unpacked_) return bomb(read);
      // The empty last piece is passed on as well: expat needs that final call to notice a
      // document that was cut short.
      if (auto refused = take(std::string_view(buffer.get(), static_cast<size_t>(n)), n == 0)) {
        return refused;
      }
      if (n == 0) break;
    }
    // Shared by all parts read from this package, so many parts of modest size still meet the
    // common bound.
    unpacked_ += read;
    return std::nullopt;
  }

  // Parses the XML part `name` with `h`.
  std::optional<file_refusal> parse(const std::string& name, xml_handler& h, bool& found) {
    // Expat calls back into `h` while unpack feeds it pieces, so the whole part is not held in
    // memory at once. When the part is missing, nothing is fed and `h` keeps the state it had.
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                   XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    XML_Parser p = parser.get();
    // Expat's callbacks are plain functions that capture nothing, so what they need travels
    // through the user data pointer. It lives on this stack frame, which lasts until the parse is
    // over.
    struct context {
      xml_handler* h;
      XML_Parser p;
      std::string name;
    } ctx{&h, p, name};
    XML_SetUserData(p, &ctx);
    XML_SetElementHandler(
        p,
        [](void* data, const XML_Char* element, const XML_Char** atts) {
          auto* c = static_cast<context*>(data);
          c->h->start(local_name(element), atts);
          // XML_FALSE makes the stop final rather than a pause, and XML_Parse then returns an
          // error.
          if (c->h->failure) XML_StopParser(c->p, XML_FALSE);
        },
        [](void* data, const XML_Char* element) {
          auto* c = static_cast<context*>(data);
          c->h->end(local_name(element));
          if (c->h->failure) XML_StopParser(c->p, XML_FALSE);
        });
    XML_SetCharacterDataHandler(p, [](void* data, const XML_Char* s, int len) {
      auto* c = static_cast<context*>(data);
      c->h->text(std::string_view(s, static_cast<size_t>(len)));
      if (c->h->failure) XML_StopParser(c->p, XML_FALSE);
    });
    // A workbook's parts have no document type; one may declare entities.
    XML_SetStartDoctypeDeclHandler(
        p, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
          auto* c = static_cast<context*>(data);
          c->h->failure = damaged(c->name + ": a document type declaration");
          XML_StopParser(c->p, XML_FALSE);
        });
    return unpack(
        name, found, [&](std::string_view bytes, bool last) -> std::optional<file_refusal> {
          const auto status = XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), last);
          // Looked at before the status: a stopped parse also reports an error, and the handler's
          // own reason says more than expat's "aborted".
          if (h.failure) return h.failure;
          if (status != XML_STATUS_OK) {
            if (XML_GetErrorCode(p) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
            return damaged(name + ": " + XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                           std::to_string(XML_GetCurrentLineNumber(p)));
          }
          return std::nullopt;
        });
  }

 private:
  zip_t* zip_ = nullptr;
  std::string error_;
  size_t unpacked_ = 0;
};

// The directory of a part's name, with its slash: "xl/".
std::string directory_of(const std::string& part) {
  // A name without a slash lies at the package's root and gives an empty string.
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// The part a relationship's target names, from the part `from` is in.
std::string resolve(const std::string& from, std::string_view target) {
  // A leading slash counts from the package's root, anything else from the directory of `from`.
  // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
  // "../a.xml" gives "a.xml".
  std::string path = target.substr(0, 1) == "/" ? std::string(target.substr(1))
                                                : directory_of(from) + std::string(target);
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    // With no slash left, the segment runs to the end of the path; pos then becomes one past the
    // size and ends the loop.
    const size_t slash = std::min(path.find('/', pos), path.size());
    const std::string segment = path.substr(pos, slash - pos);
    if (segment == "..") {
      // A ".." at the root is dropped, so the result cannot climb out of the package.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

// The relationships part of `part`: "xl/_rels/workbook.xml.rels".
std::string rels_of(const std::string& part) {
  // An empty `part` stands for the package itself and gives "_rels/.rels".
  const std::string dir = directory_of(part);
  return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

struct relationship {
  std::string type;    // its last segment: "worksheet", "sharedStrings"
  std::string target;  // the part, resolved
};

// Gathers one relationships part into a map by Id. Targets are resolved against `from`, the part
// that the relationships belong to, not the .rels part they are written in.
class rels_handler : public xml_handler {
 public:
  explicit rels_handler(std::string from) : from_(std::move(from)) {}
  void start(std::string_view name, const char** atts) override {
    // An external target lies outside the package, so there is no part to resolve it to.
    if (name != "Relationship" || attribute_or(atts, "TargetMode") == "External") return;
    std::string_view type = attribute_or(atts, "Type");
    // With no slash, rfind gives npos and adding 1 wraps to 0, so the type is kept whole.
    type.remove_prefix(std::min(type.size(), type.rfind('/') + 1));
    rels[std::string(attribute_or(atts, "Id"))] = {std::string(type),
                                                   resolve(from_, attribute_or(atts, "Target"))};
  }
  std::map<std::string, relationship> rels;

 private:
  std::string from_;
};

// Gathers the sheets in the workbook's order. `sheets` and `ids` grow together, so the same index
// in both means the same sheet; read_xlsx relies on that to find each sheet's part.
class workbook_handler : public xml_handler {
 public:
  void start(std::string_view name, const char** atts) override {
    if (name == "workbookPr") {
      const std::string_view v = attribute_or(atts, "date1904");
      date1904 = v == "1" || v == "true";
    } else if (name == "sheet") {
      const std::string_view state = attribute_or(atts, "state");
      sheets.push_back({std::string(attribute_or(atts, "name")),
                        state == "hidden" || state == "veryHidden", true});
      // Matches the prefixed "r:id", which is the key into the workbook's relationships; "sheetId"
      // is a different name and is not taken.
      ids.emplace_back(attribute_or(atts, "id"));
    }
  }
  bool date1904 = false;
  std::vector<sheet_entry> sheets;
  std::vector<std::string> ids;
};

// What each cell style shows its number as, by the style's index.
class styles_handler : public xml_handler {
 public:
  // The section flags matter because <numFmt> and <xf> also occur elsewhere in a styles part.
  // Cells index the <xf> entries of <cellXfs> alone, and counting others would shift every style.
  void start(std::string_view name, const char** atts) override {
    if (name == "numFmts") {
      in_formats_ = true;
    } else if (name == "cellXfs") {
      in_styles_ = true;
    } else if (name == "numFmt" && in_formats_) {
      int id = -1;
      const std::string_view v = attribute_or(atts, "numFmtId");
      std::from_chars(v.data(), v.data() + v.size(), id);
      codes_[id] = attribute_or(atts, "formatCode");
    } else if (name == "xf" && in_styles_) {
      // An unreadable or missing numFmtId leaves 0. The entry is pushed all the same, because its
      // position is the index that cells refer to.
      int id = 0;
      const std::string_view v = attribute_or(atts, "numFmtId");
      std::from_chars(v.data(), v.data() + v.size(), id);
      format_ids_.push_back(id);
    }
  }
  void end(std::string_view name) override {
    if (name == "numFmts") in_formats_ = false;
    if (name == "cellXfs") in_styles_ = false;
  }
  // The format of style `index`, read once: "General" for none.
  const number_format& format(size_t index) {
    if (index >= format_ids_.size()) return general_;
    // Call this after the styles are parsed: a later resize would move formats that callers hold
    // references to.
    if (formats_.size() < format_ids_.size()) formats_.resize(format_ids_.size());
    std::optional<number_format>& f = formats_[index];
    if (!f) {
      const int id = format_ids_[index];
      const auto own = codes_.find(id);
      // A code the workbook defines itself wins over the built-in one of the same id.
      f.emplace(own != codes_.end() ? std::string_view(own->second) : builtin_format(id));
    }
    return *f;
  }

 private:
  bool in_formats_ = false;
  bool in_styles_ = false;
  std::map<int, std::string> codes_;
  std::vector<int> format_ids_;
  std::vector<std::optional<number_format>> formats_;
  const number_format general_{"General"};
};

// A string item's text, its phonetic runs left out: of <si> or <is>.
class string_text {
 public:
  // Phonetic runs hold <t> elements of their own, so both flags are needed to tell their text from
  // the string's. A rich string has several <t> elements, whose text is joined.
  void start(std::string_view name) {
    if (name == "t") in_t_ = true;
    if (name == "rPh") in_phonetic_ = true;
  }
  void end(std::string_view name) {
    if (name == "t") in_t_ = false;
    if (name == "rPh") in_phonetic_ = false;
  }
  bool taking() const { return in_t_ && !in_phonetic_; }

 private:
  bool in_t_ = false;
  bool in_phonetic_ = false;
};

// Bounds the text being gathered for one string or value.
std::optional<file_refusal> gather(std::string& into, std::string_view text) {
  // Checked before appending, so the gathered text does not grow past the bound even while its
  // element is still open.
  if (into.size() + text.size() > most_sheet_text) {
    return file_refusal{file_problem::too_many_strings, {mib(most_sheet_text)}};
  }
  into.append(text);
  return std::nullopt;
}

// Stores each <si> in the sheet's texts and notes where it went. A cell names a shared string by
// its position, so empty items are entered too; skipping one would shift those after it.
class shared_strings_handler : public xml_handler {
 public:
  explicit shared_strings_handler(sheet& s) : sheet_(s) {}
  void start(std::string_view name, const char** /*atts*/) override {
    if (name == "si") {
      in_item_ = true;
      raw_.clear();
    }
    if (in_item_) item_.start(name);
  }
  void end(std::string_view name) override {
    if (in_item_) item_.end(name);
    if (name != "si" || !in_item_) return;
    in_item_ = false;
    if (strings.size() >= most_sheet_cells) {
      failure = file_refusal{file_problem::too_many_cells,
                             {sheet_.name(), std::to_string(most_sheet_cells)}};
      return;
    }
    text_.clear();
    // Unescaped only once the item is whole, as expat may hand over text in pieces that split an
    // escape.
    append_unescaped(text_, raw_);
    uint32_t offset = 0;
    // The assignment is the test: a refusal from keep_text is left in `failure`, which stops the
    // parse.
    if ((failure = sheet_.keep_text(text_, offset))) return;
    strings.emplace_back(offset, static_cast<uint32_t>(text_.size()));
  }
  void text(std::string_view t) override {
    if (in_item_ && item_.taking()) failure = gather(raw_, t);
  }
  std::vector<std::pair<uint32_t, uint32_t>> strings;  // offset and size in the sheet's texts

 private:
  sheet& sheet_;
  bool in_item_ = false;
  string_text item_;
  std::string raw_, text_;
};

// "B12" to column 1 (from 0) and row 11; false for no reference.
bool cell_reference(std::string_view ref, uint32_t& column, uint32_t& row) {
  size_t i = 0;
  uint32_t c = 0;
  // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, so column 27 from 0. The limit
  // of three letters keeps `c` small; a fourth is left for the number parse, which fails on it.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) {
    c = c * 26 + static_cast<uint32_t>(ref[i] - 'A' + 1);
    ++i;
  }
  uint32_t r = 0;
  const auto [p, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  // The last column, "XFD", comes to 16384. Both outputs are left untouched when the reference is
  // refused.
  if (i == 0 || c > 16384 || ec != std::errc() || p != ref.data() + ref.size() || r < 1 ||
      r > 1048576) {
    return false;
  }
  column = c - 1;
  row = r - 1;
  return true;
}

class sheet_handler : public xml_handler {
 public:
  // Holds references, so the sheet, strings and styles must outlive it. Strings and styles must be
  // parsed before the cells, since each cell is resolved as soon as it ends.
  sheet_handler(sheet& s, const shared_strings_handler& strings, styles_handler& styles,
                bool date1904)
      : sheet_(s), strings_(strings), styles_(styles), date1904_(date1904) {}

  void start(std::string_view name, const char** atts) override {
    if (name == "sheetData") {
      in_data_ = true;
    } else if (!in_data_) {
      return;
    } else if (name == "row") {
      // A row without a number follows the one before it; a stated number counts from 1 and is
      // brought down to 0.
      uint32_t row = next_row_;
      const std::string_view r = attribute_or(atts, "r");
      if (!r.empty()) {
        const auto [p, ec] = std::from_chars(r.data(), r.data() + r.size(), row);
        if (ec != std::errc() || p != r.data() + r.size() || row < 1 || row > 1048576) {
          failure = damaged("a row numbered '" + std::string(r) + "'");
          return;
        }
        --row;
      }
      failure = sheet_.start_row(row);
      // While the row is open this is also its own number counted from 1, which add_cell uses in
      // its messages.
      next_row_ = row + 1;
      next_column_ = 0;
      in_row_ = true;
    } else if (name == "c" && in_row_) {
      in_cell_ = true;
      // A cell without a reference takes the column after the previous cell's; cell_reference
      // overwrites this when there is one.
      column_ = next_column_;
      const std::string_view ref = attribute_or(atts, "r");
      uint32_t row = 0;
      if (!ref.empty() && !cell_reference(ref, column_, row)) {
        failure = damaged("a cell at '" + std::string(ref) + "'");
        return;
      }
      next_column_ = column_ + 1;
      type_ = attribute_or(atts, "t");
      style_ = 0;
      const std::string_view s = attribute_or(atts, "s");
      // A missing or unreadable style leaves 0, the first cell style.
      std::from_chars(s.data(), s.data() + s.size(), style_);
      value_.clear();
      // Stays false for a cell that has a style but no value, and end() then adds nothing for it.
      has_value_ = false;
    } else if (in_cell_ && name == "v") {
      in_value_ = true;
      has_value_ = true;
    } else if (in_cell_ && name == "is") {
      in_inline_ = true;
      has_value_ = true;
    } else if (in_inline_) {
      inline_.start(name);
    }
  }

  void end(std::string_view name) override {
    if (name == "sheetData") {
      in_data_ = false;
    } else if (name == "row") {
      in_row_ = false;
    } else if (name == "v") {
      in_value_ = false;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      inline_.end(name);
    } else if (name == "c" && in_cell_) {
      in_cell_ = false;
      // Added at the end tag, when the type, the style and all pieces of the value are known.
      if (has_value_) failure = add_cell();
    }
  }

  void text(std::string_view t) override {
    // Text outside a value or an inline string, such as a formula's, is passed over.
    if (in_value_ || (in_inline_ && inline_.taking())) failure = gather(value_, t);
  }

 private:
  // Turns the finished cell into text or a number by its type, and for numbers by its style. What
  // the sheet refuses is passed back and stops the parse.
  std::optional<file_refusal> add_cell() {
    const std::string where =
        "the cell at column " + std::to_string(column_ + 1) + ", row " + std::to_string(next_row_);
    if (type_ == "s") {
      size_t index = 0;
      const auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      if (ec != std::errc() || p != value_.data() + value_.size() ||
          index >= strings_.strings.size()) {
        return damaged(where + " names a string that is not there");
      }
      // The text was kept when the shared strings were read, so the cell only points at it by
      // offset and size.
      const auto [offset, size] = strings_.strings[index];
      return sheet_.add_kept_text(column_, offset, size);
    }
    // These types carry their text as written: inline strings, formula results, error values such
    // as "#N/A" and ISO dates.
    if (type_ == "inlineStr" || type_ == "str" || type_ == "e" || type_ == "d") {
      text_.clear();
      append_unescaped(text_, value_);
      return sheet_.add_text(column_, text_);
    }
    if (type_ == "b") return sheet_.add_text(column_, value_ == "1" ? "TRUE" : "FALSE");
    // A cell without a type is a number, as the format's default has it.
    if (!type_.empty() && type_ != "n") return damaged(where + " is of type '" + type_ + "'");
    std::string_view v = value_;
    // Spaces are trimmed because from_chars does not skip them and the check below wants the whole
    // value used up.
    while (!v.empty() && (v.front() == ' ' || v.front() == '\n' || v.front() == '\t')) {
      v.remove_prefix(1);
    }
    while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\t')) {
      v.remove_suffix(1);
    }
    if (v.empty()) return std::nullopt;
    double number = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    // from_chars accepts "inf" and "nan", so finiteness is tested separately. The message quotes
    // at most 40 bytes of the value.
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(number)) {
      return damaged(where + " holds '" + std::string(v.substr(0, 40)) + "' as a number");
    }
    const number_format& format = styles_.format(style_);
    switch (format.kind()) {
      case shown_as::date:
        text_.clear();
        // When write_date returns false, the cell is kept as the plain number instead.
        if (format.write_date(number, date1904_, text_)) return sheet_.add_text(column_, text_);
        return sheet_.add_number(column_, number, false);
      case shown_as::percent:
        return sheet_.add_number(column_, number, true);
      case shown_as::number:
        break;
    }
    return sheet_.add_number(column_, number, false);
  }

  sheet& sheet_;
  const shared_strings_handler& strings_;
  styles_handler& styles_;
  const bool date1904_;
  bool in_data_ = false, in_row_ = false, in_cell_ = false, in_value_ = false, in_inline_ = false;
  bool has_value_ = false;
  // All count from 0: the row and column a following element takes when it states none, and the
  // column of the open cell.
  uint32_t next_row_ = 0, next_column_ = 0, column_ = 0;
  size_t style_ = 0;
  std::string type_;
  std::string value_, text_;
  string_text inline_;
};

}  // namespace

// Finds the workbook, picks the sheet `which` asks for, then reads styles and shared strings
// before the cells. The first refusal ends the read. `out` is filled before the cells are parsed,
// so it can hold a partial sheet when a refusal is returned.
std::optional<file_refusal> read_xlsx(std::string_view bytes, std::string_view which,
                                      std::optional<sheet>& out, workbook_read& read) {
  package zip(bytes);
  if (!zip.open()) return damaged("not a whole zip archive: " + zip.error());
  bool found = false;
  // An OpenDocument file says so in its first part.
  std::string mimetype;
  auto refused = zip.unpack("mimetype", found, [&](std::string_view b, bool) {
    // Keeps the first 128 bytes at most: with 100 held, a further piece adds up to 28.
    mimetype.append(b.substr(0, 128 - std::min<size_t>(128, mimetype.size())));
    return std::optional<file_refusal>();
  });
  if (refused) return refused;
  if (mimetype.rfind("application/vnd.oasis.opendocument", 0) == 0) {
    return file_refusal{file_problem::opendocument, {}};
  }
  // The package's root names its main part.
  rels_handler root("");
  // A missing root part is not refused here; the usual name "xl/workbook.xml" is tried below.
  if ((refused = zip.parse("_rels/.rels", root, found))) return refused;
  std::string workbook;
  for (const auto& [id, rel] : root.rels) {
    if (rel.type == "officeDocument") workbook = rel.target;
  }
  if (workbook.empty() && zip.has("xl/workbook.xml")) workbook = "xl/workbook.xml";
  if (workbook.empty() || !zip.has(workbook)) {
    return file_refusal{file_problem::zip_not_workbook, {}};
  }
  workbook_handler book;
  if ((refused = zip.parse(workbook, book, found))) return refused;
  rels_handler parts(workbook);
  if ((refused = zip.parse(rels_of(workbook), parts, found))) return refused;
  if (!found) return damaged("its workbook's relationships are not in it");
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const auto rel = parts.rels.find(book.ids[i]);
    // Other kinds of sheet, such as chart sheets, and sheets whose id has no relationship are
    // marked as not being worksheets before one is chosen.
    book.sheets[i].worksheet = rel != parts.rels.end() && rel->second.type == "worksheet";
  }
  size_t index = 0;
  if ((refused = choose_sheet(book.sheets, which, index, read.label))) return refused;
  read.list = sheet_list(book.sheets);
  read.sheets = book.sheets.size();
  // Dereferenced below without a check, so it needs choose_sheet to have picked an entry marked as
  // a worksheet; that mark is set only when the relationship was found.
  const auto chosen = parts.rels.find(book.ids[index]);
  // Must come after choose_sheet, which supplies the label, and before the handlers below, which
  // keep references to the sheet.
  out.emplace(read.label);
  styles_handler styles;
  shared_strings_handler strings(*out);
  // The map runs in Id order, so styles and strings may come either way round; neither needs the
  // other. A workbook may lack both: numbers then show as "General", and a cell naming a shared
  // string is refused.
  for (const auto& [id, rel] : parts.rels) {
    if (rel.type == "styles" && (refused = zip.parse(rel.target, styles, found))) return refused;
    if (rel.type == "sharedStrings" && (refused = zip.parse(rel.target, strings, found))) {
      return refused;
    }
  }
  sheet_handler cells(*out, strings, styles, book.date1904);
  if ((refused = zip.parse(chosen->second.target, cells, found))) return refused;
  if (!found) return damaged("its sheet " + read.label + " is not in it");
  return std::nullopt;
}

}  // namespace gascalc_table
