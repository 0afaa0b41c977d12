// The notes of a table run in both languages: each id's words, the file and
// the arguments in their places, and the notes without Russian words of
// their own said in English.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "table/note.h"

namespace {

using gascalc::language;
using namespace gascalc_table;

TEST(TableNote, WordsInBothLanguages) {
  const auto file = std::make_shared<const std::string>("archive.csv");
  const struct {
    table_note note;
    std::string english;
    std::string russian;
  } cases[] = {
      {{note_id::utf16_without_mark, file, 0, 2, {"7", "UTF-16LE"}},
       "archive.csv: a NUL byte at byte 7: UTF-16 without a byte-order mark is not read; convert "
       "the file to UTF-8, e.g. iconv -f UTF-16LE -t UTF-8 archive.csv > utf8.csv",
       "archive.csv: нулевой байт в позиции 7: файл в UTF-16 без метки порядка байтов (BOM) не "
       "читается; сохраните его в UTF-8, например: iconv -f UTF-16LE -t UTF-8 archive.csv > "
       "utf8.csv"},
      {{note_id::holds_results, file, 3, 2, {"--replace"}},
       "archive.csv:3: the table already holds results; --replace to compute them again",
       "archive.csv:3: таблица уже содержит результаты; для повторного расчёта задайте "
       "--replace"},
      {{note_id::quote_not_closed, file, 12, 2, {"40", "1200"}},
       "archive.csv:12: a quote opened in this row is not closed before the end of the file: it "
       "would make the last 40 lines (1200 bytes) one field; the rest of the file is not read; "
       "close the quote, or double a quote inside a quoted field (\"\")",
       "archive.csv:12: кавычка, открытая в этой строке, не закрыта до конца файла: остаток "
       "файла (строк: 40, байт: 1200) стал бы одним полем и не прочитан; закройте кавычку или "
       "удвойте кавычку внутри поля в кавычках (\"\")"},
      {{note_id::decimal_comma_conflict, {}, 0, 2, {"decimal=comma"}},
       "decimal=comma needs a separator other than a comma",
       "при decimal=comma разделителем полей не может быть запятая"},
      // A refusal of the file brings its words in both languages.
      {{note_id::not_a_table, file, 0, 2, {"a PDF, not a table", "это PDF, а не таблица"}},
       "archive.csv: a PDF, not a table",
       "archive.csv: это PDF, а не таблица"},
      // How a workbook's sheet was read, its separator and mark in each language.
      {{note_id::sheet_read,
        file,
        0,
        0,
        {".xlsx", "1 'Архив'", "2", "tabs", "comma as 3 text cells of numbers have it", "табуляция",
         "запятая (она в текстовых ячейках с числами: 3)"}},
       "archive.csv: an .xlsx workbook: sheet 1 'Архив' of 2, read as its cells saved as CSV: "
       "tabs between fields, numbers with a decimal comma as 3 text cells of numbers have it",
       "archive.csv: книга .xlsx: лист 1 'Архив' из 2, прочитан как его ячейки, сохранённые в "
       "CSV: между полями табуляция, в числах десятичная запятая (она в текстовых ячейках с "
       "числами: 3)"},
      {{note_id::percent_shown, file, 0, 0, {"2", "s"}},
       "archive.csv: 2 number cells shown as percents, read as the percents shown (0.012 as 1.2)",
       "archive.csv: числовых ячеек, показанных в процентах: 2; прочитаны как показанные "
       "проценты (0,012 как 1,2)"},
      // Words made elsewhere in English stay English.
      {{note_id::no_layout, file, 1, 2, {"the header names no field for n2"}},
       "archive.csv:1: the header names no field for n2",
       "archive.csv:1: the header names no field for n2"},
      {{note_id::file_unreadable, file, 0, 2, {"No such file or directory"}},
       "archive.csv: No such file or directory",
       "archive.csv: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note_text(c.note), c.english) << note_name(c.note.id);
    EXPECT_EQ(note_text(c.note, language::russian), c.russian) << note_name(c.note.id);
  }
}

// Every note with Russian words has all of them: each argument its English
// names is in its place, and the words are not the English ones.
TEST(TableNote, EveryRussianWordingIsWhole) {
  const auto file = std::make_shared<const std::string>("FILE");
  for (int i = 0; i <= static_cast<int>(note_id::meter_index); ++i) {
    const auto id = static_cast<note_id>(i);
    table_note n{id, file, 0, 2, {"A0", "A1", "A2", "A3"}};
    EXPECT_TRUE(has_words_in(id, language::english));
    if (!has_words_in(id, language::russian)) {
      EXPECT_EQ(note_words(n, language::russian), note_words(n)) << note_name(id);
      continue;
    }
    // Their Russian is an argument of its own.
    if (id == note_id::not_a_table || id == note_id::sheet_refused) continue;
    const std::string english = note_words(n), russian = note_words(n, language::russian);
    EXPECT_NE(russian, english) << note_name(id);
    EXPECT_EQ(russian.find('{'), std::string::npos) << note_name(id);
    for (const char* arg : {"A0", "A1", "A2", "A3", "FILE"}) {
      // malformed_utf16's detail ({1}) is English: the Russian leaves it out.
      if (id == note_id::malformed_utf16 && std::string(arg) == "A1") continue;
      EXPECT_EQ(english.find(arg) != std::string::npos, russian.find(arg) != std::string::npos)
          << note_name(id) << " " << arg;
    }
  }
}

}  // namespace
