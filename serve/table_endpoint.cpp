#include "table_endpoint.h"

#include <algorithm>
#include <cstring>

#include "table/number.h"
#include "table/reader.h"
#include "table/unit.h"

namespace gascalc_serve {

namespace {

using namespace gascalc_table;

// The table's name in the reader's messages.
constexpr const char* file_name = "table";

// The separator a delimiter parameter names, as gascalc-batch's -d names
// them, or 0.
separator separator_named(const std::string& name) {
  if (name == "," || name == "comma") return ',';
  if (name == ";" || name == "semicolon") return ';';
  if (name == "\t" || name == "tab") return '\t';
  if (name == " " || name == "space" || name == "blank" || name == "blanks") return ' ';
  return 0;
}

// The options of the query, as gascalc-batch's options. Returns "" or the
// error.
std::string read_options(const name_values& query, dialect_choice& choice) {
  std::vector<std::string> seen;
  for (const auto& [name, value] : query) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      return "parameter '" + name + "' given twice";
    }
    seen.push_back(name);
    const std::string label = "parameter '" + name + "'";
    if (name == "digits") {
      double d = 0;
      if (parse_number(value, false, d) != number_status::ok || d < 0 || d > 17 ||
          static_cast<int>(d) != d) {
        return label + ": not a number of digits from 0 (the shortest form) to 17";
      }
      choice.digits = static_cast<int>(d);
    } else if (name == "delimiter") {
      choice.sep = separator_named(value);
      if (choice.sep == 0) {
        return label + ": unknown separator '" + value + "'; known: comma, semicolon, tab, space";
      }
    } else if (name == "decimal") {
      if (value != "comma" && value != "point") return label + ": not 'comma' or 'point'";
      choice.mark = value == "comma" ? ',' : '.';
    } else {
      return "unknown parameter '" + name + "'; known: digits, delimiter, decimal";
    }
  }
  if (choice.sep == ',' && choice.mark == ',') {
    return "decimal=comma needs a delimiter other than a comma";
  }
  return {};
}

// The output of one table, unit by unit: the body is fed to the reader a
// unit's worth at a time, each unit computed when the one before is sent.
class table_source : public body_source {
 public:
  table_source(std::string&& body, const dialect_choice& choice)
      : body_(std::move(body)), reader_(choice) {
    reader_.begin_file(file_name);
  }

  // Computes the first output, so that an error before any row is known
  // before the answer's status is. Returns "" or the error.
  std::string start() {
    while (pos_ == out_.text.size() && !done_) {
      if (!next_unit()) break;
      if (!error_.empty()) return error_;
    }
    return {};
  }

  size_t read(char* out, size_t max) override {
    size_t n = 0;
    while (n < max) {
      if (pos_ < out_.text.size()) {
        const size_t k = std::min(max - n, out_.text.size() - pos_);
        std::memcpy(out + n, out_.text.data() + pos_, k);
        pos_ += k, n += k;
        continue;
      }
      if (!next_unit()) break;
    }
    return n;
  }

 private:
  // Computes the next unit into out_. False at the end of the output.
  bool next_unit() {
    while (!done_ && !reader_.ready()) {
      if (reader_.stopped()) {
        done_ = true;
      } else if (fed_ < body_.size()) {
        const size_t n = std::min(unit_bytes, body_.size() - fed_);
        reader_.feed(std::string_view(body_).substr(fed_, n));
        fed_ += n;
      } else if (!ended_) {
        reader_.end_file();
        ended_ = true;
      } else {
        done_ = true;
      }
    }
    if (!reader_.next(unit_)) return false;
    if (unit_.info.kind == unit_kind::note) {
      // A table that cannot be read: gascalc-batch's message, for the
      // status when nothing is written yet.
      if (unit_.info.note_status >= 2 && error_.empty()) error_ = unit_.info.note;
      out_.clear();
    } else {
      compute_unit(unit_, out_);
    }
    pos_ = 0;
    return true;
  }

  std::string body_;
  table_reader reader_;
  work_unit unit_;
  row_output out_;
  size_t pos_ = 0;
  size_t fed_ = 0;
  bool ended_ = false;
  bool done_ = false;
  std::string error_;
};

}  // namespace

response table_answer(request& req) {
  dialect_choice choice;
  if (std::string error = read_options(req.query, choice); !error.empty()) {
    return error_response(bad_request, error);
  }
  auto source = std::make_unique<table_source>(std::move(req.body), choice);
  if (std::string error = source->start(); !error.empty()) {
    // The reader names gascalc-batch's option; here it is a parameter.
    constexpr std::string_view option = "--decimal-comma";
    if (error.compare(0, option.size(), option) == 0)
      error.replace(0, option.size(), "decimal=comma");
    return error_response(bad_request, error);
  }
  response r;
  r.content_type = "text/csv";
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"gascalc.csv\"");
  r.source = std::move(source);
  return r;
}

}  // namespace gascalc_serve
