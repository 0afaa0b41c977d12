#include "table/options.h"

#include <charconv>

#include "table/reader.h"

namespace gascalc_table {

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
    {table_option::sheet,
     "sheet",
     "--sheet",
     "--sheet",
     "NAME|N",
     false,
     "Read a workbook's (.xlsx, .xls) sheet NAME, or its Nth sheet (default: the first)",
     {}},
}};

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
  if (o.flags[0].name != nullptr) {
    for (const option_flag& f : o.flags) {
      if (value == f.value) return f.name;
    }
    return text.append(o.flags[0].name).append(" or ").append(o.flags[1].name);
  }
  text = o.said;
  if (!value.empty()) text.append(" ").append(value);
  return text;
}

std::string whole_number_problem(std::string_view text, long low, long high, long& value) {
  const char* end = text.data() + text.size();
  const auto [p, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || p != end || error == std::errc::invalid_argument) {
    std::string problem = "a number is expected, not '";
    return problem.append(text).append("'");
  }
  if (error != std::errc() || value < low || value > high) {
    std::string problem(text);
    return problem.append(" is not in ")
        .append(std::to_string(low))
        .append(" to ")
        .append(std::to_string(high));
  }
  return {};
}

namespace {

// Whether `value` is one of an option's two named values; `second` when it
// is the second.
bool one_of(std::string_view value, const std::array<option_flag, 2>& flags, bool& second) {
  second = value == flags[1].value;
  return second || value == flags[0].value;
}

}  // namespace

std::string set_table_option(const table_option_info& option, std::string_view value,
                             dialect_choice& choice, table_choice& start, options_given& given) {
  const option_front front = start.inputs.front;
  const size_t index = static_cast<size_t>(option.id);
  if (!option.repeatable && given[index]) return spelled(front, option.id) + " is given twice";
  given[index] = true;
  // The option's name and what is wrong with its value.
  const auto wrong = [&](std::string_view what) {
    std::string message = spelled(front, option.id);
    return message.append(": ").append(what);
  };
  std::string error;
  long number = 0;
  bool second = false;
  const std::array<option_flag, 2>& flags = option.flags;
  switch (option.id) {
    case table_option::delimiter:
      if (value.empty()) return wrong("a separator is expected: ',', ';', tab or space");
      choice.sep = separator_named(value);
      if (choice.sep == 0) {
        return wrong(std::string("unknown separator '")
                         .append(value)
                         .append("': ',' (comma), ';' (semicolon), tab or space"));
      }
      return {};
    case table_option::decimal:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("comma or point, not '").append(value).append("'"));
      }
      choice.mark = second ? '.' : ',';
      return {};
    case table_option::digits:
      error = whole_number_problem(value, 0, 17, number);
      if (!error.empty()) return wrong(error);
      choice.digits = static_cast<int>(number);
      return {};
    case table_option::column:
    case table_option::constant:
    case table_option::unit:
    case table_option::pressure:
    case table_option::compare:
    case table_option::tolerance: {
      // The options of the inputs, read by header.h's add_*_option, in
      // table_option's order.
      static_assert(static_cast<size_t>(table_option::tolerance) -
                        static_cast<size_t>(table_option::column) ==
                    5);
      using add_function = bool (*)(std::string_view, input_options&, std::string&);
      static constexpr std::array<add_function, 6> add = {add_column_option,  add_const_option,
                                                          add_unit_option,    add_pressure_option,
                                                          add_compare_option, add_tolerance_option};
      const size_t k = index - static_cast<size_t>(table_option::column);
      return add[k](value, start.inputs, error) ? std::string() : error;
    }
    case table_option::encoding:
      start.encoding = encoding_named(value);
      if (!start.encoding) {
        return wrong(std::string("unknown encoding '").append(value).append("': utf-8 or cp1251"));
      }
      return {};
    case table_option::skip:
      error = whole_number_problem(value, 0, 1000000000, number);
      if (!error.empty()) return wrong(error);
      start.skip = number;
      return {};
    case table_option::header:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("yes or no, not '").append(value).append("'"));
      }
      start.header = second ? header_mode::absent : header_mode::present;
      return {};
    case table_option::sheet:
      if (value.empty()) return wrong("a sheet's name or number is expected");
      start.sheet = value;
      return {};
  }
  return {};
}

std::string finish_table_options(const dialect_choice& choice, const table_choice& start) {
  std::string error;
  if (!check_options(start.inputs, error)) return error;
  if (choice.sep == ',' && choice.mark == ',') return comma_conflict(start.inputs.front);
  return {};
}

std::string comma_conflict(option_front front) {
  return spelled(front, table_option::decimal, "comma") + " needs a separator other than a comma";
}

}  // namespace gascalc_table
