// gascalc-batch: the gas calculation over whole tables of records. The
// options, then the pipeline: the reader (this thread), the workers, the
// writer.
#include <fcntl.h>
#include <gascalc/inputs.h>
#include <gascalc/messages.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "file_input.h"
#include "output.h"
#include "pipeline.h"
#include "progress.h"
#include "signals.h"
#include "table/chunk.h"
#include "table/options.h"
#include "table/processors.h"
#include "table/reader.h"
#include "table/workbook_out.h"

using namespace gascalc_batch;
using namespace gascalc_table;

namespace {

// What the command line gave of one table option (table/options.h).
struct table_option_given {
  std::vector<std::string> values;  // a repeatable option's
  std::string value;                // another's
  CLI::Option* option = nullptr;    // that other, to see whether it was given
  std::array<bool, 2> flags{};      // an option of flags: which were given
};

struct options {
  std::vector<std::string> files;
  std::string output;  // -o: a file for the output; "" or "-" standard output
  std::array<table_option_given, table_option_count> table;
  int jobs = 0;
  bool strict = false;
  bool quiet = false;
  std::string summary_json;  // --summary-json FILE
};

int usage_error(const std::string& message) {
  std::cerr << "gascalc-batch: " << message
            << "\nTry 'gascalc-batch --help' for more information.\n";
  return 2;
}

// A whole number from `low` to `high`, with a message that says which rule
// the value breaks.
CLI::Validator number_in(long low, long high) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        long value = 0;
        return whole_number_problem(text, low, high, value);
      },
      "N");
}

// Registers the table options, as table/option_table.h lists them, into `given`.
void add_table_options(CLI::App& app, std::array<table_option_given, table_option_count>& given) {
  for (const table_option_info& o : table_options) {
    table_option_given& g = given[static_cast<size_t>(o.id)];
    if (o.flags[0].name != nullptr) {
      CLI::Option* first = app.add_flag(o.flags[0].name, g.flags[0], o.flags[0].help);
      // A second value without a flag of its own is the default.
      if (o.flags[1].name != nullptr) {
        app.add_flag(o.flags[1].name, g.flags[1], o.flags[1].help)->excludes(first);
      }
    } else if (o.repeatable) {
      app.add_option(o.names, g.values, o.help)
          ->type_name(o.type)
          ->allow_extra_args(false)
          ->take_all();
    } else {
      g.option = app.add_option(o.names, g.value, o.help)->type_name(o.type);
    }
  }
}

// Sets the table options the command line gave, in the table's order, then
// checks them together. "" or the message, in start.inputs.language where it
// has words in it.
std::string set_table_options(const std::array<table_option_given, table_option_count>& given,
                              dialect_choice& choice, table_choice& start) {
  options_given seen{};
  for (const table_option_info& o : table_options) {
    const table_option_given& g = given[static_cast<size_t>(o.id)];
    std::vector<std::string_view> values;
    if (o.flags[0].name != nullptr) {
      for (size_t f = 0; f < g.flags.size(); ++f) {
        if (g.flags[f]) values.emplace_back(o.flags[f].value);
      }
    } else if (o.repeatable) {
      values.assign(g.values.begin(), g.values.end());
    } else if (g.option->count() > 0) {
      values.emplace_back(g.value);
    }
    for (const std::string_view v : values) {
      if (option_refusal r; !take_table_option(o, v, choice, start, seen, r)) {
        return note_words(r.note, start.inputs.language);
      }
    }
  }
  return finish_table_options(choice, start);
}

// What stopped the run, for its message.
std::string reason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// True when `name` ends in `suffix`, in any case.
bool ends_in(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Decides the kind of output from --format and -o's name, which must not
// say two things: "" or the usage error. Sets `choice.workbook`.
std::string output_kind(const options& opt, bool format_given, dialect_choice& choice) {
  const std::string& out = opt.output;
  const bool named = !out.empty() && out != "-";
  if (named && ends_in(out, ".xls")) {
    return "-o " + out + ": workbooks are written as .xlsx, not .xls: name it .xlsx";
  }
  const bool xlsx_name = named && ends_in(out, ".xlsx");
  const bool text_name =
      named && (ends_in(out, ".csv") || ends_in(out, ".txt") || ends_in(out, ".tsv"));
  if (format_given && choice.workbook && text_name) {
    return "-o " + out +
           " names a text file, but --format xlsx asks for a workbook: name it "
           ".xlsx, or leave --format out";
  }
  if (format_given && !choice.workbook && xlsx_name) {
    return "-o " + out +
           " names a workbook, but --format csv asks for text: name it .csv, or "
           "leave --format out";
  }
  if (xlsx_name) choice.workbook = true;
  if (choice.workbook && !named && isatty(1) == 1) {
    return "--format xlsx writes a workbook, which a terminal does not show: give -o FILE.xlsx, "
           "or send standard output to a file";
  }
  // The output must not be one of the inputs, which it would overwrite.
  struct stat target = {};
  if (named && stat(out.c_str(), &target) == 0) {
    for (const std::string& file : opt.files) {
      struct stat in = {};
      if (file != "-" && stat(file.c_str(), &in) == 0 && in.st_dev == target.st_dev &&
          in.st_ino == target.st_ino) {
        std::string error = "-o " + out;
        return error.append(" is the input file ").append(file).append(": give another name");
      }
    }
  }
  return {};
}

// Opens -o's file for writing: its descriptor, or -1 with the message said.
int open_output(const std::string& name, progress& prog) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) prog.message("gascalc-batch: " + name + ": " + std::strerror(errno));
  return fd;
}

// The part of --help after the options: the names, the units (listed from
// the library's table between the two parts), their arithmetic.
const char* const help_footer_head = R"help(
Inputs: p (pressure), t (temperature), den (density at standard conditions),
co2 and n2 (gas contents), and patm (the atmospheric pressure, added to a
gauge p). Without -c or --const each is found in the header by its name,
understood whole, in any case: p pressure давление Р Рг Pгаза; t temperature
температура Т Тг tг Тгаза; den density плотность ρ; co2 xy CO₂ СО2 "диоксид
углерода" "углекислый газ"; n2 xa N₂ азот; patm pатм "Р атм" Рбар "атмосферное
давление". Beside the name only a unit and the qualifiers газа, газ, абс., изб.,
ср. (and their English counterparts) may stand, and for den при с.у., с.у., ст.
усл., std, при 20 °С (a p or t at standard conditions is not the working one);
"доля", "мол. доля", "mole fraction" make a gas's unit the fraction. Any other
word makes it another column ("Температура наружного воздуха", "Давление
(мин)", "Плотность относительная" are not t, p, den). -c INPUT=NAME matches a
name so, without its unit; a field -c picks keeps its name's unit and kind.
Without a header: the first five fields.
A header may be in UTF-8 or Windows-1251 (detected).

Pressure kind: p is absolute or gauge as its name ('Рабс', 'P abs',
'Давление изб.', 'Ризб'), its unit ('barg', 'bar(g)', 'kPa(g)', 'МПа(и)',
'кгс/см2 изб.', 'ати'; 'ата', 'psia', 'MPa(a)', 'МПа(а)' absolute), -u or
--pressure says. patm is added to a gauge p only: a gauge p needs -c patm or
--const patm; an absolute p with either is refused, and a barometer column
beside it is carried, unused; an unsaid p beside a barometer column is refused
(say --pressure); an unsaid p with -c or --const patm is gauge. patm must be 0.05 to 0.115 MPa after its unit.

Units, from the header ("Давление, кгс/см2", "P (кПа)", "t [°C]", "T_C") or -u,
in any case, each converted to the formulas' MPa, K and fraction one IEEE
operation a step:
)help";

const char* const help_footer_tail =
    R"help(patm has p's unit unless said. A p with no unit is read as MPa: check it.
Rows with every input field empty or an outage mark (-, —, н/д, нет данных,
N/A, #Н/Д) get empty results.

Volumes: v is the working volume of the row, m3 (V, Vр, Vраб, Vw, volume,
"объем (рабочие условия)"; never the standard volume Vс, Vст, "V с.у."). With
v, the result vc follows w: vc = v * p / 0.101325 * 293.15 / t / k, left to
right, p absolute in MPa, t in K. --compare k=FIELD (z, vc likewise) adds
k_dev = (archived - computed) / computed * 100. Without -q a summary ends
standard error: rows by cause with the volume each holds, sums of v and vc,
each comparison's largest and mean deviation and the rows beyond --tolerance.
Exit status: 0 done; 1 bad rows or a failure; 2 usage error; 4 (or 5 with bad
rows) some compared row beyond the tolerance. See gascalc-batch(1).)help";

// The methods and their limits, as the library's table has them, wrapped at
// 79 columns: the paragraph of --help after the units.
std::string methods_help() {
  std::string text = "Methods (--method):";
  for (const gascalc::gas_method m : gascalc::methods_in_order) {
    text += std::string(" ") + gascalc::method_name(m) + ", " + gascalc::method_title(m) +
            (m == gascalc::gas_method::nx19 ? " of gascalc (the default)" : "") + ", within";
    const char* sep = " ";
    for (const gascalc::method_limit& l : gascalc::limits_of(m)) {
      const char* what = l.limit == gascalc::gas_limit::hs ? " (the calorific value)"
                         : l.limit == gascalc::gas_limit::methane
                             ? " (the equivalent hydrocarbon's molar mass)"
                             : "";
      text += std::string(sep) + gascalc::limit_name(l.limit) + what + " " +
              gascalc::limit_bounds_text(m, l.limit) + " " + gascalc::limit_unit_text(m, l.limit);
      sep = ", ";
    }
    text += ";";
  }
  text +=
      " the gross method's own refusals (characterisation, solution) and those found from the "
      "analysis (hs, methane) say why in the error field. Both give z, zc and k; r, u and w "
      "follow alike. They differ by up to about 1 % (0.01 % at 1 MPa). With --compare k or z "
      "the summary says how the archived values sit against each method.";
  std::string wrapped;
  size_t column = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const size_t word = end - at;
    if (column > 0 && column + 1 + word > 79) {
      wrapped += '\n';
      column = 0;
    } else if (column > 0) {
      wrapped += ' ';
      ++column;
    }
    wrapped.append(text, at, word);
    column += word;
    at = end + 1;
  }
  return "\n\n" + wrapped;
}

int run(int argc, char** argv) {
  options opt;
  CLI::App app{
      "Computes the gas properties of every record of tables of records (the inputs p, t, den,\n"
      "co2 and n2 by header name, by -c or --const, or the first five fields) and writes each\n"
      "line with its results added.\n"
      "Reads each FILE in turn, or standard input when there is none or for '-'.\n"
      "See gascalc-batch(1).",
      "gascalc-batch"};
  app.add_option("FILE", opt.files, "Input tables (default: standard input)");
  app.add_option("-j,--jobs", opt.jobs, "Compute with N threads (default: the processors)")
      ->check(number_in(1, 1024))
      ->type_name("N");
  add_table_options(app, opt.table);
  app.add_option("-o,--output", opt.output,
                 "Write the output to FILE (default: standard output); a FILE.xlsx is a "
                 "workbook")
      ->type_name("FILE");
  app.add_flag("--strict", opt.strict, "Stop at the first bad row");
  app.add_option("--summary-json", opt.summary_json,
                 "Write the run's summary to FILE as JSON, its figures exact (also with -q)")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", opt.quiet,
               "Show no progress line, and say nothing of what was read or how many rows");
  app.footer(help_footer_head + gascalc::units_listing(2) + help_footer_tail + methods_help());
  app.set_version_flag("--version", std::string("gascalc-batch ") + GASCALC_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  dialect_choice choice;
  table_choice start;
  // The library's refusals, the notes and the refusals of the layouts and
  // options that have words in it in the locale's language; the summary and
  // --help in English.
  const gascalc::language language = gascalc::language_of_environment(
      std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  start.inputs.language = language;
  if (std::string error = set_table_options(opt.table, choice, start); !error.empty()) {
    return usage_error(error);
  }
  const bool format_given =
      opt.table[static_cast<size_t>(table_option::format)].option->count() > 0;
  if (std::string error = output_kind(opt, format_given, choice); !error.empty()) {
    return usage_error(error);
  }
  const bool to_file = !opt.output.empty() && opt.output != "-";
  const tolerances tolerance = start.inputs.tolerance;
  start.tell = !opt.quiet;
  // The summary is made when it is said, written to a file, or put on a
  // workbook's summary sheet.
  start.summary = !opt.quiet || !opt.summary_json.empty() || choice.workbook;
  if (opt.files.empty()) opt.files.emplace_back("-");
  const int jobs = opt.jobs != 0 ? opt.jobs : static_cast<int>(gascalc_table::processor_count());
  // Buffers that grew for an unusual line are freed: with a fixed threshold
  // (glibc's moves up as big blocks are freed) the allocator gives them back
  // to the system instead of keeping them for a later use that may not come.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);

  catch_stop_signals();
  progress prog(!opt.quiet && isatty(2) == 1);
  // Text goes to -o's file from the start; a workbook is made in memory and
  // written where it goes once the run has come to its end.
  std::unique_ptr<workbook_writer> workbook;
  if (choice.workbook) {
    workbook = std::make_unique<workbook_writer>();
  } else if (to_file) {
    const int fd = open_output(opt.output, prog);
    if (fd < 0) return 2;
    if (dup2(fd, 1) < 0) return 1;
    ::close(fd);
  }
  table_writer writer(opt.strict, !opt.quiet, prog, tolerance, choice.digits, workbook.get(),
                      language);
  // Each worker computes with evaluators of its own, which keep the gross
  // method's analysis from chunk to chunk.
  ordered_pipeline pipeline(
      jobs,
      [] {
        return [evaluators = row_evaluators()](const chunk& chunk, row_output& out) mutable {
          compute_chunk(chunk, out, evaluators);
        };
      },
      [&](const chunk& chunk, const row_output& out) { return writer.write(chunk, out); });
  std::exception_ptr failure;
  try {
    table_reader reader(choice, std::move(start));
    file_input input(reader, pipeline, prog);
    for (const std::string& file : opt.files) {
      if (!input.read_file(file)) break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  pipeline.finish();
  if (!failure) failure = pipeline.failure();
  writer.finish();
  if (!opt.summary_json.empty()) writer.write_summary_json(opt.summary_json);
  if (failure) prog.message("gascalc-batch: " + reason(failure));
  int status = failure ? 1 : writer.status();
  // A workbook of a run that failed or stopped is not written: it would
  // look whole.
  if (workbook && !failure && !writer.stopped() && stop_signal() == 0) {
    std::string error;
    const std::unique_ptr<workbook_bytes> bytes = workbook->finish(writer.summary(), error);
    const std::string name = to_file ? opt.output : std::string("standard output");
    const int fd = !bytes ? -1 : to_file ? open_output(opt.output, prog) : 1;
    if (bytes && fd >= 0) error = bytes->write_to(fd);
    if (!error.empty()) prog.message("gascalc-batch: " + name + ": " + error);
    if (!bytes || fd < 0 || !error.empty()) status = 1;
    if (to_file && fd >= 0) ::close(fd);
  } else if (workbook) {
    prog.message("gascalc-batch: no workbook written: the run stopped before the end of its input");
    status = std::max(status, 1);
  }
  end_by_stop_signal();
  return status;
}

}  // namespace

// What can still throw is a failure of the system before the run: no
// memory for the options or the pipeline.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    constexpr char message[] = "gascalc-batch: out of memory\n";
    [[maybe_unused]] const ssize_t n = write(2, message, sizeof message - 1);
  } catch (const std::exception& e) {
    std::cerr << "gascalc-batch: " << e.what() << '\n';
  }
  return 1;
}
