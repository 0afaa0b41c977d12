/*
 * Keeps the fixed rows that describe the table options and the two functions that read them. One
 * finds a row by its URL parameter; the other turns an option and a value back into the text a
 * user would have given, for use in messages. The rows are constant and shared, so pointers to
 * them stay good. An option of named values leaves `said` empty and is spelled through its flags
 * instead.
 */
#include "table/option_table.h"

namespace gascalc_table {

// The rows must stand in table_option's order: spelled takes the enum value as the index and does
// not look at `id`. The order of two flags matters as well, since the setters take the first as
// comma or yes and the second as point or no; swapping them would reverse the setting.
const std::array<table_option_info, table_option_count> table_options = {{
    {table_option::delimiter,
     "delimiter",
     "-d,--delimiter",
     "--delimiter",
     "SEP",
     false,
     "Field separator: ',', ';', tab or space (runs of blanks); default: detected",
     {}},
    {table_option::decimal,
     "decimal",
     "",
     "",
     "comma|point",
     false,
     "",
     {{{"--decimal-comma", "comma", "Write results with a decimal comma"},
       {"--decimal-point", "point", "Write results with a decimal point"}}}},
    {table_option::digits,
     "digits",
     "--digits",
     "--digits",
     "N",
     false,
     "Write N significant digits (default: the shortest form that reads back)",
     {}},
    {table_option::column,
     "column",
     "-c,--column",
     "-c",
     "INPUT=FIELD",
     true,
     "Read INPUT from FIELD, a field number (from 1) or a header name; repeatable, and lists: "
     "-c p=3,t=4",
     {}},
    {table_option::constant,
     "const",
     "--const",
     "--const",
     "INPUT=NUMBER",
     true,
     "Give INPUT the value NUMBER on every row; repeatable",
     {}},
    {table_option::const_from_title,
     "const_from_title",
     "",
     "",
     "yes|no",
     false,
     "",
     {{{"--const-from-title", "yes",
        "Take a title line of name;value pairs (\"Плотность, кг/м3;0,6820;CO2, %;0,08\") as "
        "constants, each name an input's with its unit"},
       {nullptr, "no", nullptr}}}},
    {table_option::unit,
     "unit",
     "-u,--unit",
     "-u",
     "INPUT=UNIT",
     true,
     "Read INPUT in UNIT, whatever the header says; repeatable: -u p=kPa,t=C",
     {}},
    {table_option::pressure,
     "pressure",
     "--pressure",
     "--pressure",
     "KIND",
     false,
     "p is absolute or gauge (default: as its name or unit says; see below)",
     {}},
    {table_option::compare,
     "compare",
     "--compare",
     "--compare",
     "QUANTITY=FIELD",
     true,
     "Compare the table's own QUANTITY (k, z or vc) in FIELD with the computed one: a column "
     "QUANTITY_dev, percent; repeatable",
     {}},
    {table_option::tolerance,
     "tolerance",
     "--tolerance",
     "--tolerance",
     "PCT",
     false,
     "Count compared rows with |deviation| above PCT percent (default: 0.1); status 4 when there "
     "is one",
     {}},
    {table_option::encoding,
     "encoding",
     "--encoding",
     "--encoding",
     "NAME",
     false,
     "Read the headers as utf-8 or cp1251 (default: UTF-8 when valid, else cp1251)",
     {}},
    {table_option::skip,
     "skip",
     "--skip",
     "--skip",
     "N",
     false,
     "Pass the first N lines of each file through unchanged, before its table",
     {}},
    {table_option::header,
     "header",
     "",
     "",
     "yes|no",
     false,
     "",
     {{{"--header", "yes", "The first line is a header"},
       {"--no-header", "no", "The first line is a record"}}}},
    {table_option::replace,
     "replace",
     "",
     "",
     "yes|no",
     false,
     "",
     {{{"--replace", "yes",
        "Compute the results of a table that already holds them again, in place of the old "
        "ones"},
       {nullptr, "no", nullptr}}}},
    {table_option::sheet,
     "sheet",
     "--sheet",
     "--sheet",
     "NAME|N",
     false,
     "Read a workbook's (.xlsx, .xls) sheet NAME, or its Nth sheet (default: the first)",
     {}},
    {table_option::format,
     "format",
     "--format",
     "--format",
     "csv|xlsx",
     false,
     "Write the output as CSV text (default) or as an .xlsx workbook: the table with its "
     "results, a summary sheet and charts",
     {}},
}};

// Compares the whole name, case included: "column" is found, "-c" and "Column" are not.
const table_option_info* table_option_named(std::string_view parameter) {
  for (const table_option_info& o : table_options) {
    if (parameter == o.parameter) return &o;
  }
  return nullptr;
}

std::string spelled(option_front front, table_option option, std::string_view value) {
  const table_option_info& o = table_options[static_cast<size_t>(option)];
  std::string text;
  if (front == option_front::http) {
    text = o.parameter;
    if (!value.empty()) text.append("=").append(value);
    return text;
  }
  // A row without flags has null names here, so the first flag must be a named one for its option
  // to take this path.
  if (o.flags[0].name != nullptr) {
    for (const option_flag& f : o.flags) {
      if (f.name != nullptr && value == f.value) return f.name;
    }
    // Reached when the value has no flag of its own: replace with "no", or with no value, gives
    // "--replace".
    if (o.flags[1].name == nullptr) return o.flags[0].name;
    // Either flag could be meant, so decimal without a value gives "--decimal-comma or
    // --decimal-point".
    return text.append(o.flags[0].name).append(" or ").append(o.flags[1].name);
  }
  // An ordinary option: constant with "p=3" gives "--const p=3".
  text = o.said;
  if (!value.empty()) text.append(" ").append(value);
  return text;
}

}  // namespace gascalc_table
