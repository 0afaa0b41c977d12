/*
 * Decides what a file is from its first bytes and words the reasons for not reading it as a table.
 * The bytes are compared with a list of fixed signatures first and with the opening tags of markup
 * second, and whatever matches neither is text. A kind that is not a table then becomes a typed
 * refusal, whose details are put into an English or a Russian message form, and a note carries
 * both wordings. Nothing is kept between calls, so a caller whose file arrives slowly passes the
 * whole beginning again each time, not just the new bytes.
 */
#include "table/file_kind.h"

#include <array>

namespace gascalc_table {

namespace {

// A signature: bytes at an offset; a kind has one or two of them.
struct part {
  // Counted from the first byte of the file, not from the end of the part before it.
  size_t offset;
  std::string_view bytes;
};

// A kind told by one part leaves the second with empty `bytes`, which sniff_file_kind passes over.
// When both are filled, both must match.
struct signature {
  file_kind kind;
  std::array<part, 2> parts;
};

using namespace std::string_view_literals;

// The sv suffix matters: "MM\0*" and the zero bytes of the BMP entry hold NULs, and a view made
// from a plain pointer would end at the first one, leaving "MM" to match ordinary text. The first
// entry that matches whole decides the kind.
const signature signatures[] = {
    {file_kind::zip, {{{0, "PK\x03\x04"sv}, {}}}},
    {file_kind::zip, {{{0, "PK\x05\x06"sv}, {}}}},  // an empty archive
    {file_kind::ole, {{{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, {}}}},
    {file_kind::pdf, {{{0, "%PDF-"sv}, {}}}},
    {file_kind::png, {{{0, "\x89PNG\r\n\x1A\n"sv}, {}}}},
    {file_kind::jpeg, {{{0, "\xFF\xD8\xFF"sv}, {}}}},
    {file_kind::gif, {{{0, "GIF87a"sv}, {}}}},
    {file_kind::gif, {{{0, "GIF89a"sv}, {}}}},
    {file_kind::bmp, {{{0, "BM"sv}, {6, "\0\0\0\0"sv}}}},  // its reserved bytes
    {file_kind::tiff, {{{0, "II*\0"sv}, {}}}},
    {file_kind::tiff, {{{0, "MM\0*"sv}, {}}}},
    {file_kind::webp, {{{0, "RIFF"sv}, {8, "WEBP"sv}}}},
    {file_kind::gzip, {{{0, "\x1F\x8B"sv}, {}}}},
    {file_kind::seven_zip, {{{0, "7z\xBC\xAF\x27\x1C"sv}, {}}}},
    {file_kind::rar, {{{0, "Rar!\x1A\x07"sv}, {}}}},
};

// The first tags of markup, matched in any case.
const struct {
  file_kind kind;
  // Keep these in lower case: match_at folds the letters of the file but compares the tag as it
  // stands, so a capital here could not match.
  std::string_view tag;
} tags[] = {
    {file_kind::html, "<!doctype html"},
    {file_kind::html, "<html"},
    {file_kind::html, "<table"},
    {file_kind::xml, "<?xml"},
};

// `partly` means that the bytes seen so far agree but there are too few of them, so more input may
// still turn it into `whole` or `no`.
enum class match { no, partly, whole };

// How `head` matches `bytes` at `offset`: `partly` when it ends first.
match match_at(std::string_view head, size_t offset, std::string_view bytes, bool fold) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Tested before the byte is read, so an offset past the end is no error: for "RIFF" alone, the
    // part "WEBP" at 8 gives 8 >= 4 and the answer is `partly`.
    if (offset + i >= head.size()) return match::partly;
    char c = head[offset + i];
    if (fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != bytes[i]) return match::no;
  }
  return match::whole;
}

}  // namespace

// Signatures and tags give three answers: a whole match returns its kind at once, a partial one
// sets `pending`, and a mismatch drops out. Only when nothing matched whole does `pending` choose
// between asking for more bytes and calling the file text.
std::optional<file_kind> sniff_file_kind(std::string_view head, bool at_end) {
  // Cutting the head makes the answer the same however much the caller has read beyond the limit.
  head = head.substr(0, sniffed_bytes);
  // A full head counts as the end: 64 blanks would otherwise stay pending for ever, and here they
  // become text.
  at_end = at_end || head.size() == sniffed_bytes;
  bool pending = false;
  for (const signature& s : signatures) {
    match m = match::whole;
    for (const part& p : s.parts) {
      if (p.bytes.empty()) continue;
      const match here = match_at(head, p.offset, p.bytes, false);
      // One part that fails rules the signature out, and the break keeps a later part from turning
      // `no` back into `partly`. A table starting "BMI;age" matches "BM", but its byte 6 is 'e'
      // and not zero, so it is not taken for a BMP.
      if (here == match::no) {
        m = match::no;
        break;
      }
      // With the four bytes "BMI;" the second BMP part lies past the end, so the signature stays
      // open until more bytes come.
      if (here == match::partly) m = match::partly;
    }
    if (m == match::whole) return s.kind;
    pending = pending || m == match::partly;
  }
  // Markup: its first tag after a byte-order mark and blanks.
  size_t pos = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // One or two bytes that begin a byte-order mark must wait: taken as text now, they would hide an
  // "<html" that follows the mark.
  if (pos == 0 && head.size() < 3 &&
      std::string_view("\xEF\xBB\xBF").substr(0, head.size()) == head) {
    pending = pending || !head.empty();
  }
  while (pos < head.size() &&
         (head[pos] == ' ' || head[pos] == '\t' || head[pos] == '\r' || head[pos] == '\n')) {
    ++pos;
  }
  // Also reached with a byte-order mark and nothing after it, where `pos` is 3.
  if (pos == head.size() && pos > 0) pending = true;  // blanks so far
  for (const auto& t : tags) {
    const match m = match_at(head, pos, t.tag, true);
    if (m == match::whole) return t.kind;
    // With no byte left after the blanks every tag would match `partly`; that case has been
    // settled above, so here at least one byte of the tag must have been seen.
    pending = pending || (m == match::partly && pos < head.size());
  }
  // At the end of the file an unfinished signature can no longer be completed, so a file holding
  // just "GIF8" is text.
  if (pending && !at_end) return std::nullopt;
  return file_kind::text;
}

namespace {

// Each refusal's message, {1} {2} {3} standing for its details.
const struct {
  file_problem problem;
  // A mark's number is its place in the refusal's details, counted from 1. Both languages are
  // filled from the same list, so a mark must mean the same detail in each, though their order in
  // the sentence may differ.
  const char* english;
  const char* russian;
} messages[] = {
    {file_problem::pdf, "a PDF, not a table: export the archive as CSV or Excel",
     "это PDF, а не таблица: выгрузите архив в CSV или Excel"},
    {file_problem::image, "a {1} image, not a table: export the archive as CSV or Excel",
     "это изображение {1}, а не таблица: выгрузите архив в CSV или Excel"},
    {file_problem::archive, "a {1} archive, not a table: unpack it and give the table inside",
     "это архив {1}, а не таблица: распакуйте его и передайте таблицу из него"},
    {file_problem::html,
     "an HTML page, not a table: open it in the spreadsheet and save it as CSV or .xlsx",
     "это HTML-страница, а не таблица: откройте её в табличном редакторе и сохраните в CSV или "
     ".xlsx"},
    {file_problem::xml,
     "an XML file, not a table: open it in the spreadsheet and save it as CSV or .xlsx",
     "это XML-файл, а не таблица: откройте его в табличном редакторе и сохраните в CSV или "
     ".xlsx"},
    {file_problem::zip_not_workbook,
     "a zip archive, not a workbook: unpack it and give the table inside, or export the archive "
     "as CSV or Excel",
     "это zip-архив, а не книга Excel: распакуйте его и передайте таблицу из него или выгрузите "
     "архив в CSV или Excel"},
    {file_problem::opendocument,
     "an OpenDocument spreadsheet (.ods), which is not read: save it as .xlsx or CSV",
     "это таблица OpenDocument (.ods), она не читается: сохраните её в .xlsx или CSV"},
    {file_problem::ole_not_workbook,
     "an Office file with no Excel workbook in it (a Word document, or a workbook locked by a "
     "password?): save the sheet as CSV or .xlsx without a password",
     "это файл Office без книги Excel (документ Word или книга, защищённая паролем?): сохраните "
     "лист в CSV или .xlsx без пароля"},
    {file_problem::empty, "an empty file, not a table: choose the file the archive was exported to",
     "пустой файл, а не таблица: выберите файл, в который выгружен архив"},
    {file_problem::no_rows,
     "no data rows: the file ends before its table's first row; export the archive with its rows",
     "нет строк с данными: файл кончается до первой строки таблицы; выгрузите архив вместе со "
     "строками"},
    {file_problem::too_big, "a workbook over {1} MiB, more than is read: save the sheet as CSV",
     "книга больше {1} МиБ, столько не читается: сохраните лист в CSV"},
    {file_problem::zip_bomb,
     "the workbook's part {1} would unpack to {2} MiB from {3} KiB: not read (a zip bomb?)",
     "часть книги {1} распаковалась бы в {2} МиБ из {3} КиБ: не читается (zip-бомба?)"},
    {file_problem::zip_size_lie,
     "the workbook's part {1} unpacks past the {2} bytes its archive states: not read (a damaged "
     "or forged archive)",
     "часть книги {1} распаковывается больше заявленных в архиве {2} байт: не читается "
     "(архив повреждён или подделан)"},
    {file_problem::unpacks_too_big,
     "the workbook unpacks to more than {1} MiB, more than is read: save the sheet as CSV",
     "книга распаковывается больше чем в {1} МиБ, столько не читается: сохраните лист в CSV"},
    {file_problem::too_many_cells,
     "sheet {1} has more than {2} cells, more than is read: save it as CSV",
     "на листе {1} больше {2} ячеек, столько не читается: сохраните его в CSV"},
    {file_problem::too_many_strings,
     "the workbook's text passes {1} MiB, more than is read: save the sheet as CSV",
     "текст книги больше {1} МиБ, столько не читается: сохраните лист в CSV"},
    {file_problem::text_too_big,
     "sheet {1} makes a table of more than {2} MiB, more than is read: save it as CSV",
     "лист {1} даёт таблицу больше {2} МиБ, столько не читается: сохраните его в CSV"},
    {file_problem::damaged,
     "a damaged workbook ({1}): open it in the spreadsheet and save it again",
     "книга повреждена ({1}): откройте её в табличном редакторе и сохраните заново"},
    {file_problem::password,
     "a workbook locked by a password: save the sheet as CSV or .xlsx without a password",
     "книга защищена паролем: сохраните лист в CSV или .xlsx без пароля"},
    {file_problem::no_sheets, "a workbook without sheets: there is no table to read",
     "в книге нет листов: читать нечего"},
    {file_problem::no_sheet_named, "the workbook has no sheet named '{1}'; its sheets: {2}",
     "в книге нет листа '{1}'; её листы: {2}"},
    {file_problem::no_sheet_number, "the workbook has no sheet {1}, only {2}: {3}",
     "в книге нет листа {1}, листов всего {2}: {3}"},
    {file_problem::not_worksheet, "sheet {1} is a chart, not a table: choose another sheet",
     "лист {1} — диаграмма, а не таблица: выберите другой лист"},
    {file_problem::empty_sheet,
     "sheet {1} is empty: choose the sheet with the table by {2}; "
     "the sheets: {3}",
     "лист {1} пуст: выберите лист с таблицей параметром {2}; листы: {3}"},
    {file_problem::blank_separator,
     "{1} does not apply to a workbook, whose cells may hold blanks: give ',', ';' or tab",
     "{1} не подходит для книги, в ячейках которой могут быть пробелы: укажите ',', ';' или "
     "табуляцию"},
    {file_problem::no_xls_reader,
     "an .xls workbook, and its reader gascalc-xls is not installed ({1}): reinstall gascalc, or "
     "save the sheet as .xlsx or CSV",
     "это книга .xls, а программа её чтения gascalc-xls не установлена ({1}): переустановите "
     "gascalc или сохраните лист в .xlsx или CSV"},
};

}  // namespace

// The image and archive formats share one problem each and differ in the detail, a format name
// that goes untranslated into both languages. A new kind needs a case here, or it falls through to
// nullopt and counts as readable.
std::optional<file_refusal> kind_refusal(file_kind kind) {
  switch (kind) {
    case file_kind::text:
    case file_kind::zip:
    case file_kind::ole:
      return std::nullopt;
    case file_kind::pdf:
      return file_refusal{file_problem::pdf, {}};
    case file_kind::png:
      return file_refusal{file_problem::image, {"PNG"}};
    case file_kind::jpeg:
      return file_refusal{file_problem::image, {"JPEG"}};
    case file_kind::gif:
      return file_refusal{file_problem::image, {"GIF"}};
    case file_kind::bmp:
      return file_refusal{file_problem::image, {"BMP"}};
    case file_kind::tiff:
      return file_refusal{file_problem::image, {"TIFF"}};
    case file_kind::webp:
      return file_refusal{file_problem::image, {"WebP"}};
    case file_kind::gzip:
      return file_refusal{file_problem::archive, {"gzip"}};
    case file_kind::seven_zip:
      return file_refusal{file_problem::archive, {"7-Zip"}};
    case file_kind::rar:
      return file_refusal{file_problem::archive, {"RAR"}};
    case file_kind::html:
      return file_refusal{file_problem::html, {}};
    case file_kind::xml:
      return file_refusal{file_problem::xml, {}};
  }
  return std::nullopt;
}

std::string refusal_text(const file_refusal& refusal, message_language language) {
  // A problem without a row in `messages` leaves this empty form, and so an empty text.
  const char* form = "";
  for (const auto& m : messages) {
    if (m.problem == refusal.problem) {
      form = language == message_language::russian ? m.russian : m.english;
      break;
    }
  }
  std::string text;
  for (const char* p = form; *p != '\0'; ++p) {
    // The tests stop at the first that fails, so nothing past the closing NUL is read. Only the
    // form is scanned for marks: a sheet whose own name contains "{2}" is copied as it is.
    if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}') {
      const auto i = static_cast<size_t>(p[1] - '1');
      // A mark that has no detail leaves nothing in its place.
      if (i < refusal.details.size()) text += refusal.details[i];
      // Passes the digit and the bracket; the loop's own step passes the third character.
      p += 2;
    } else {
      text += *p;
    }
  }
  return text;
}

table_note refusal_note(const file_refusal& refusal) {
  const file_problem p = refusal.problem;
  // These four problems are cured by choosing another sheet of the same workbook, which is why
  // they get a note id of their own.
  const bool sheet = p == file_problem::no_sheet_named || p == file_problem::no_sheet_number ||
                     p == file_problem::not_worksheet || p == file_problem::empty_sheet;
  return {sheet ? note_id::sheet_refused : note_id::not_a_table,
          nullptr,
          0,
          2,
          {refusal_text(refusal), refusal_text(refusal, message_language::russian)}};
}

}  // namespace gascalc_table
