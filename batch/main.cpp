// gascalc-batch: the gas calculation over whole tables of records. The
// options, then the pipeline: the reader (this thread), the workers, the
// writer.
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <exception>
#include <iostream>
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
#include "table/header.h"
#include "table/processors.h"
#include "table/reader.h"

using namespace gascalc_batch;
using namespace gascalc_table;

namespace {

struct options {
  std::vector<std::string> files;
  std::vector<std::string> columns;
  std::vector<std::string> constants;
  std::vector<std::string> units;
  std::string encoding;
  std::string pressure;
  std::vector<std::string> compares;
  std::string tolerance;
  int skip = 0;
  bool header = false;
  bool no_header = false;
  int jobs = 0;
  std::string delimiter;
  bool decimal_comma = false;
  bool decimal_point = false;
  int digits = 0;
  bool strict = false;
  bool quiet = false;
};

int usage_error(const std::string& message) {
  std::cerr << "gascalc-batch: " << message
            << "\nTry 'gascalc-batch --help' for more information.\n";
  return 2;
}

// A whole number from `low` to `high`, with a message that says which rule
// the value breaks.
CLI::Validator number_in(int low, int high) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [p, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || p != end || error == std::errc::invalid_argument) {
          return "a number is expected, not '" + text + "'";
        }
        if (error != std::errc() || value < low || value > high) {
          return text + " is not in " + std::to_string(low) + " to " + std::to_string(high);
        }
        return "";
      },
      "N");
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

// The part of --help after the options: the names, the units, their arithmetic.
const char* const help_footer = R"help(
Inputs: p (pressure), t (temperature), den (density at standard conditions),
co2 and n2 (gas contents), and patm (the atmospheric pressure, added to a
gauge p). Without -c or --const each is found in the header by its name,
understood whole, in any case: p pressure давление Р Рг Pгаза; t temperature
температура Т Тг tг Тгаза; den density плотность ρ; co2 xy CO₂ СО2 "диоксид
углерода" "углекислый газ"; n2 xa N₂ азот; patm pатм "Р атм" "атмосферное
давление". Beside the name only a unit and the qualifiers газа, газ, при с.у.,
с.у., ст. усл., абс., изб., ср. (and their English counterparts) may stand:
any other word makes it another column ("Температура наружного воздуха",
"Давление (мин)", "Плотность относительная" are not t, p, den). -c INPUT=NAME
matches a name so, without its unit. Without a header: the first five fields.
A header may be in UTF-8 or Windows-1251 (detected).

Pressure kind: p is absolute or gauge as its name ('Рабс', 'P abs',
'Давление изб.', 'Ризб'), its unit ('barg', 'bar(g)', 'psig', 'kPag',
'кгс/см2 изб.', 'ати'; 'ата', 'psia' absolute), -u or --pressure says. patm is
added to a gauge p only: a gauge p needs -c patm or --const patm; an absolute p
with either is refused, and a barometer column beside it is carried, unused; an
unsaid p beside a barometer column is refused (say --pressure); an unsaid p with
-c or --const patm is gauge. patm must be 0.05 to 0.115 MPa after its unit.

Units, from the header ("Давление, кгс/см2", "P (кПа)", "t [°C]", "T_C") or -u,
each converted in one step to the formulas' MPa, K and percent:
  p, patm  MPa (default); kPa v/1000; Pa v/1000000; bar v/10;
           kgf/cm2 (кгс/см2, ат, ати, ата) v*0.0980665; atm v*0.101325;
           mmHg (мм рт. ст.) v*0.000133322368421052632; psi v*0.006894757293168361
  t        K (default); C (°C, °С) v+273.15; F (v+459.67)/1.8
  co2, n2  % (default); fraction (д.е.): used as the fraction, not divided by 100
  den      kg/m3 only
patm has p's unit unless said. A p with no unit is read as MPa: check it.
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
  auto* delimiter =
      app.add_option("-d,--delimiter", opt.delimiter,
                     "Field separator: ',', ';', tab or space (runs of blanks); default: detected")
          ->type_name("SEP");
  auto* comma =
      app.add_flag("--decimal-comma", opt.decimal_comma, "Write results with a decimal comma");
  app.add_flag("--decimal-point", opt.decimal_point, "Write results with a decimal point")
      ->excludes(comma);
  app.add_option("--digits", opt.digits,
                 "Write N significant digits (default: the shortest form that reads back)")
      ->check(number_in(1, 17))
      ->type_name("N");
  app.add_option("-c,--column", opt.columns,
                 "Read INPUT from FIELD, a field number (from 1) or a header name; repeatable, "
                 "and lists: -c p=3,t=4")
      ->type_name("INPUT=FIELD")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--const", opt.constants, "Give INPUT the value NUMBER on every row; repeatable")
      ->type_name("INPUT=NUMBER")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("-u,--unit", opt.units,
                 "Read INPUT in UNIT, whatever the header says; repeatable: -u p=kPa,t=C")
      ->type_name("INPUT=UNIT")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--pressure", opt.pressure,
                 "p is absolute or gauge (default: as its name or unit says; see below)")
      ->type_name("KIND");
  app.add_option("--compare", opt.compares,
                 "Compare the table's own QUANTITY (k, z or vc) in FIELD with the computed one: "
                 "a column QUANTITY_dev, percent; repeatable")
      ->type_name("QUANTITY=FIELD")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--tolerance", opt.tolerance,
                 "Count compared rows with |deviation| above PCT percent (default: 0.1); "
                 "status 4 when there is one")
      ->type_name("PCT");
  app.add_option("--encoding", opt.encoding,
                 "Read the headers as utf-8 or cp1251 (default: UTF-8 when valid, else cp1251)")
      ->type_name("NAME");
  app.add_option("--skip", opt.skip,
                 "Pass the first N lines of each file through unchanged, before its table")
      ->check(number_in(0, 1000000000))
      ->type_name("N");
  auto* header = app.add_flag("--header", opt.header, "The first line is a header");
  app.add_flag("--no-header", opt.no_header, "The first line is a record")->excludes(header);
  app.add_flag("--strict", opt.strict, "Stop at the first bad row");
  app.add_flag("-q,--quiet", opt.quiet,
               "Show no progress line, and say nothing of what was read or how many rows");
  app.footer(help_footer);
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
  if (delimiter->count() > 0) {
    if (opt.delimiter.empty()) {
      return usage_error("--delimiter: a separator is expected: ',', ';', tab or space");
    }
    choice.sep = separator_named(opt.delimiter);
    if (choice.sep == 0)
      return usage_error("--delimiter: unknown separator '" + opt.delimiter + "'");
  }
  if (choice.sep == ',' && opt.decimal_comma) {
    return usage_error("--decimal-comma needs a separator other than a comma");
  }
  choice.mark = opt.decimal_comma ? ',' : opt.decimal_point ? '.' : '\0';
  choice.digits = opt.digits;

  table_choice start;
  std::string error;
  for (const std::string& v : opt.columns) {
    if (!add_column_option(v, start.inputs, error)) return usage_error(error);
  }
  for (const std::string& v : opt.constants) {
    if (!add_const_option(v, start.inputs, error)) return usage_error(error);
  }
  for (const std::string& v : opt.units) {
    if (!add_unit_option(v, start.inputs, error)) return usage_error(error);
  }
  if (!opt.pressure.empty() && !add_pressure_option(opt.pressure, start.inputs, error)) {
    return usage_error(error);
  }
  for (const std::string& v : opt.compares) {
    if (!add_compare_option(v, start.inputs, error)) return usage_error(error);
  }
  if (!opt.tolerance.empty() && !add_tolerance_option(opt.tolerance, start.inputs, error)) {
    return usage_error(error);
  }
  const double tolerance = start.inputs.tolerance;
  if (!check_options(start.inputs, error)) return usage_error(error);
  if (!opt.encoding.empty()) {
    start.encoding = encoding_named(opt.encoding);
    if (!start.encoding) {
      return usage_error("--encoding: unknown encoding '" + opt.encoding + "': utf-8 or cp1251");
    }
  }
  start.header = opt.header      ? header_mode::present
                 : opt.no_header ? header_mode::absent
                                 : header_mode::automatic;
  start.skip = opt.skip;
  start.tell = !opt.quiet;
  if (opt.files.empty()) opt.files.emplace_back("-");
  const int jobs = opt.jobs != 0 ? opt.jobs : static_cast<int>(gascalc_table::processor_count());
  // Buffers that grew for an unusual line are freed: with a fixed threshold
  // (glibc's moves up as big blocks are freed) the allocator gives them back
  // to the system instead of keeping them for a later use that may not come.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);

  catch_stop_signals();
  progress prog(!opt.quiet && isatty(2) == 1);
  table_writer writer(opt.strict, !opt.quiet, prog, tolerance);
  ordered_pipeline pipeline(
      jobs, [](const chunk& chunk, row_output& out) { compute_chunk(chunk, out); },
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
  if (failure) prog.message("gascalc-batch: " + reason(failure));
  end_by_stop_signal();
  return failure ? 1 : writer.status();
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
