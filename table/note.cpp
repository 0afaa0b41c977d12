// The wordings of the notes, one entry an id, its English and Russian side
// by side, with {0}, {1} for the arguments and {file} for the file's name. A
// Russian wording of nullptr: the note has no Russian words (its words are an
// argument made in English), and says them in English.
#include "table/note.h"

#include <array>
#include <string_view>

namespace gascalc_table {

namespace {

// Turns a note, held as an id with its arguments, into words in English or Russian. A compile-time
// table holds the wordings and is indexed directly by the id's numeric value, so its order must
// follow the enum, which a static_assert checks during the build. The functions that need a
// wording get it through one lookup. note_words picks the language's pattern and fills its
// placeholders from the note, and note_text puts the file and line in front of that result.
// Nothing here changes after compilation, so calls may come in any order.
struct wording {
  // Read only by in_id_order. Lookups go by the entry's place in the array, so this field proves
  // the place is right and does not find the entry.
  note_id id;
  // The same in both languages, and in each entry spelled like the enumerator. The build does not
  // compare the two, so a renamed id needs this string changed by hand.
  const char* name;
  // Must not be nullptr: note_words falls back to it and builds a string_view from it, which needs
  // a real string.
  const char* english;
  // Draws on the same argument list as the English but may use other places in it. In
  // kind_disagrees the English takes {0} to {3} and the Russian {4} to {7}, because the inserted
  // words themselves differ by language. Whoever makes the note has to supply the arguments for
  // both, in the places both patterns expect.
  const char* russian;
};

// A new id needs its entry at the same position as in the enum, and the size raised with it. With
// a size larger than the list, the spare entries would be zero-filled and carry id 0, which
// in_id_order rejects; with a size too small the initializer does not compile.
constexpr std::array<wording, 33> wordings = {{
    {note_id::reading, "reading", "{0}", nullptr},
    {note_id::file_unreadable, "file_unreadable", "{0}", nullptr},
    {note_id::input_is_output, "input_is_output", "input file is output file",
     "входной файл совпадает с выходным"},
    {note_id::utf16_without_mark, "utf16_without_mark",
     "a NUL byte at byte {0}: UTF-16 without a byte-order mark is not read; convert the file to "
     "UTF-8, e.g. iconv -f {1} -t UTF-8 {file} > utf8.csv",
     "нулевой байт в позиции {0}: файл в UTF-16 без метки порядка байтов (BOM) не читается; "
     "сохраните его в UTF-8, например: iconv -f {1} -t UTF-8 {file} > utf8.csv"},
    {note_id::malformed_utf16, "malformed_utf16",
     "malformed UTF-16 at byte {0} ({1}); the rest of the file is not read; check its encoding, "
     "e.g. iconv -f UTF-16 -t UTF-8 {file} > utf8.csv",
     "ошибка кодировки UTF-16 в позиции {0}; остаток файла не прочитан; проверьте кодировку "
     "файла, например: iconv -f UTF-16 -t UTF-8 {file} > utf8.csv"},
    {note_id::no_layout, "no_layout", "{0}", nullptr},
    {note_id::headerless_after_header, "headerless_after_header",
     "no header, after a table with one: its rows would be read by their places, not by the "
     "names above them; give it its own header line, or run it on its own",
     "нет заголовка, хотя у предыдущей таблицы он есть: строки читались бы по порядку полей, а "
     "не по названиям над ними; дайте таблице свою строку заголовка или обработайте её "
     "отдельно"},
    {note_id::holds_results, "holds_results",
     "the table already holds results; {0} to compute them again",
     "таблица уже содержит результаты; для повторного расчёта задайте {0}"},
    {note_id::results_not_last, "results_not_last",
     "the results in fields {0} to {1} are followed by field {2} {3}; only results that end the "
     "line are computed again: move that field before them, or remove it",
     "за результатами в полях {0}–{1} следует поле {2} {3}; пересчитываются только результаты "
     "в конце строки: перенесите это поле перед ними или удалите его"},
    {note_id::quote_not_closed, "quote_not_closed",
     "a quote opened in this row is not closed before the end of the file: it would make the "
     "last {0} lines ({1} bytes) one field; the rest of the file is not read; close the quote, "
     "or double a quote inside a quoted field (\"\")",
     "кавычка, открытая в этой строке, не закрыта до конца файла: остаток файла (строк: {0}, "
     "байт: {1}) стал бы одним полем и не прочитан; закройте кавычку или удвойте кавычку "
     "внутри поля в кавычках (\"\")"},
    {note_id::decimal_comma_conflict, "decimal_comma_conflict",
     "{0} needs a separator other than a comma",
     "при {0} разделителем полей не может быть запятая"},
    {note_id::not_a_table, "not_a_table", "{0}", "{1}"},
    {note_id::sheet_refused, "sheet_refused", "{0}", "{1}"},
    {note_id::meter_index, "meter_index",
     "v (field {0}) only grows, by steps far smaller than its values ({1}, ...): a meter's "
     "index, not each row's volume; the file is not read; read it with {2}, which takes each "
     "row's volume as the difference from the row before, or, if it is each row's volume, "
     "say so with {3}",
     "v (поле {0}) только растёт, шагами много меньше своих значений ({1}, ...): это показания "
     "счётчика, а не объём каждой строки; файл не прочитан; прочитайте его с {2}, тогда объём "
     "строки — разность с предыдущей строкой, а если это объём каждой строки, укажите {3}"},
    {note_id::inputs_missing, "inputs_missing", "{0}", "{1}"},
    {note_id::kind_unsaid, "kind_unsaid",
     "field {0} {1} is an atmospheric pressure, and nothing says whether p is absolute or gauge: "
     "say {2} (patm is added to p) or {3} (the field is carried, not used)",
     "поле {0} {1} — атмосферное давление, а вид давления p (абсолютное или избыточное) не "
     "указан: задайте {2} (patm прибавляется к p) или {3} (поле переносится, не используется)"},
    {note_id::gauge_without_patm, "gauge_without_patm",
     "p is a gauge pressure ({0}): give the atmospheric pressure with {1} (in p's unit, or {2}) "
     "or {3}",
     "p — избыточное давление ({4}): задайте атмосферное давление константой {1} (в единице p "
     "или {2}) или столбцом {3}"},
    {note_id::kind_disagrees, "kind_disagrees", "p: {0} says {1}, {2} says {3}: make them agree",
     "вид давления p: по {6} оно {4}, по {7} — {5}; согласуйте их"},
    {note_id::kind_twice, "kind_twice",
     "field {0} says both absolute and gauge: say which with {1}",
     "поле {0} говорит, что давление и абсолютное, и избыточное: укажите вид давления, {1}"},
    {note_id::absolute_with_patm, "absolute_with_patm",
     "p is absolute ({0}) but {1} gives an atmospheric pressure, which is added to a gauge p "
     "only: drop it, or say {2} if p is gauge",
     "p — абсолютное давление ({3}), но {4} задаёт атмосферное давление, а оно прибавляется "
     "только к избыточному p: уберите его или задайте {2}, если p избыточное"},
    {note_id::patm_refused, "patm_refused", "{0}: {1}", "{0}: {2}"},
    {note_id::field_named_twice, "field_named_twice",
     "fields {0} and {1} both name {2}: choose one with {3}",
     "поля {0} и {1} оба названы как {2}: выберите одно с помощью {3}"},
    {note_id::name_names_two, "name_names_two",
     "{0}: fields {1} and {2} are both named so; give the field's number",
     "{0}: так названы два поля, {1} и {2}; укажите номер поля"},
    {note_id::name_names_none, "name_names_none",
     "{0}: no field of the header is named so; its fields:{1}",
     "{0}: в заголовке нет поля с таким названием; его поля:{1}"},
    {note_id::field_beyond_header, "field_beyond_header", "{0}: the header has {1} {2}",
     "{0}: в заголовке полей всего {1}"},
    {note_id::unit_not_read, "unit_not_read", "{0}: {1} is not read; give it with {2} or {3}",
     "{0}: {1} не читается из таблицы; задайте его: {2} или {3}"},
    {note_id::option_refused, "option_refused", "{0}", nullptr},
    {note_id::const_not_a_number, "const_not_a_number", "{0}: {1} is not a number",
     "Константа {2}: не число, {1} ({0})"},
    {note_id::tolerance_refused, "tolerance_refused", "{0}: {1}", "{0}: {2}"},
    {note_id::body_over_limit, "body_over_limit", "request body over the limit of {0} ({1})",
     "файл (тело запроса) больше, чем принимает сервер: предел {0} ({1})"},
    {note_id::sheet_read, "sheet_read",
     "an {0} workbook: sheet {1} of {2}, read as its cells saved as CSV: {3} between fields, "
     "numbers with a decimal {4}",
     "книга {0}: лист {1} из {2}, прочитан как его ячейки, сохранённые в CSV: между полями {5}, "
     "в числах десятичная {6}"},
    {note_id::percent_shown, "percent_shown",
     "{0} number cell{1} shown as percents, read as the percents shown (0.012 as 1.2)",
     "числовых ячеек, показанных в процентах: {0}; прочитаны как показанные проценты (0,012 как "
     "1,2)"},
    {note_id::dates_iso, "dates_iso",
     "dates and times written as yyyy-mm-dd hh:mm:ss, not as shown",
     "даты и время записаны в виде yyyy-mm-dd hh:mm:ss, а не так, как показаны в книге"},
}};

// Compares each entry's id with its own index, so two swapped entries or one inserted in the wrong
// place give false. It sees only the entries present: an id added at the end of the enum without a
// wording does not show here.
constexpr bool in_id_order() {
  for (size_t i = 0; i < wordings.size(); ++i) {
    if (static_cast<size_t>(wordings[i].id) != i) return false;
  }
  return true;
}
// Makes a misplaced entry a build error. Without it a note would silently come out with another
// note's words.
static_assert(in_id_order(), "the wordings are in the order of note_id");

// Indexes with no range check, so `id` must be one that has an entry. The reference is to static
// storage and stays valid for the whole run, as do the strings it points to.
const wording& wording_of(note_id id) { return wordings[static_cast<size_t>(id)]; }

}  // namespace

// Returns a static string, which the caller must not free.
const char* note_name(note_id id) { return wording_of(id).name; }

// False exactly where note_words, asked for Russian, would fall back to English. A caller can thus
// learn beforehand that the words will not be in the language asked for.
bool has_words_in(note_id id, gascalc::language lang) {
  return lang == gascalc::language::english || wording_of(id).russian != nullptr;
}

// Picks out the ids whose words describe how a workbook's cells were turned into text: the sheet
// chosen, percents, and dates. sheet_refused is not among them. A new note of this sort has to be
// added here by hand.
bool tells_sheet(note_id id) {
  return id == note_id::sheet_read || id == note_id::percent_shown || id == note_id::dates_iso;
}

// Copies the pattern in a single pass, replacing placeholders as it meets them. Inserted text is
// not scanned again, so a file name or argument that contains "{1}" appears as it is.
std::string note_words(const table_note& n, gascalc::language lang) {
  const wording& w = wording_of(n.id);
  // The same test for a Russian wording as in has_words_in; the two must stay in step.
  const std::string_view pattern =
      lang == gascalc::language::russian && w.russian != nullptr ? w.russian : w.english;
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Searching byte by byte is sound in the UTF-8 Russian text, since no byte of a multi-byte
    // character equals an ASCII brace. A '{' with no '}' after it gives npos and is copied as an
    // ordinary character.
    const size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += pattern[i];
      continue;
    }
    const std::string_view name = pattern.substr(i + 1, close - i - 1);
    if (name == "file") {
      // A note without a file leaves the placeholder empty.
      if (n.file) out += *n.file;
    } else {
      // Only the first character counts, so a pattern can refer to arguments 0 to 9 and no
      // further. A character below '0' wraps to a huge unsigned value, which the size test then
      // turns away.
      const size_t k = static_cast<size_t>(name[0] - '0');
      // An argument the note does not have adds nothing, and the words around it remain.
      if (k < n.args.size()) out += n.args[k];
    }
    // Moves to the closing brace, and the loop's increment steps past it. For "{0} needs", i goes
    // from 0 to 2, and copying resumes at 3 with the space.
    i = close;
  }
  return out;
}

std::string note_text(const table_note& n, gascalc::language lang) {
  std::string out;
  if (n.file) {
    out = *n.file;
    // Zero or less stands for a note about the file as a whole, so no number is written.
    if (n.line > 0) out.append(":").append(std::to_string(n.line));
    out += ": ";
  }
  return out + note_words(n, lang);
}

}  // namespace gascalc_table
