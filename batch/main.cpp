// gascalc-batch: the gas calculation over whole tables of records. The
// options, then the pipeline: the reader (this thread), the workers, the
// writer.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "input.h"
#include "output.h"
#include "pipeline.h"
#include "progress.h"
#include "table/reader.h"
#include "table/unit.h"

using namespace gascalc_batch;

namespace {

struct options {
  std::vector<std::string> files;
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

// The separator an option value names, or 0.
separator separator_named(const std::string& name) {
  if (name == "," || name == "comma") return ',';
  if (name == ";" || name == "semicolon") return ';';
  if (name == "\t" || name == "tab") return '\t';
  if (name == " " || name == "space" || name == "blank" || name == "blanks") return ' ';
  return 0;
}

int run(int argc, char** argv) {
  options opt;
  CLI::App app{
      "Computes the gas properties of every record of tables of records (the columns p, t, den,\n"
      "co2 and n2, or the first five fields) and writes each line with its results added.\n"
      "Reads each FILE in turn, or standard input when there is none or for '-'.\n"
      "See gascalc-batch(1).",
      "gascalc-batch"};
  app.add_option("FILE", opt.files, "Input tables (default: standard input)");
  app.add_option("-j,--jobs", opt.jobs, "Compute with N threads (default: the processors)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_option("-d,--delimiter", opt.delimiter,
                 "Field separator: ',', ';', tab or space (runs of blanks); default: detected")
      ->type_name("SEP");
  auto* comma =
      app.add_flag("--decimal-comma", opt.decimal_comma, "Write results with a decimal comma");
  app.add_flag("--decimal-point", opt.decimal_point, "Write results with a decimal point")
      ->excludes(comma);
  app.add_option("--digits", opt.digits,
                 "Write N significant digits (default: the shortest form that reads back)")
      ->check(CLI::Range(1, 17))
      ->type_name("N");
  app.add_flag("--strict", opt.strict, "Stop at the first bad row");
  app.add_flag("-q,--quiet", opt.quiet, "Show no progress line");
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
  if (!opt.delimiter.empty()) {
    choice.sep = separator_named(opt.delimiter);
    if (choice.sep == 0)
      return usage_error("--delimiter: unknown separator '" + opt.delimiter + "'");
  }
  if (choice.sep == ',' && opt.decimal_comma) {
    return usage_error("--decimal-comma needs a separator other than a comma");
  }
  choice.mark = opt.decimal_comma ? ',' : opt.decimal_point ? '.' : '\0';
  choice.digits = opt.digits;
  if (opt.files.empty()) opt.files.emplace_back("-");
  int jobs = opt.jobs;
  if (jobs == 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  progress prog(!opt.quiet && isatty(2) == 1);
  table_writer writer(opt.strict, prog);
  ordered_pipeline pipeline(
      jobs, [](batch& b) { compute_unit(b.unit, b.out); },
      [&](batch& b) { return writer.write(b); });
  table_reader reader(choice);
  file_input input(reader, pipeline, prog);
  for (const std::string& file : opt.files) {
    if (!input.read_file(file)) break;
  }
  pipeline.finish();
  writer.finish();
  return writer.status();
}

}  // namespace

// What can still throw is a failure of the system: no thread, no memory.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "gascalc-batch: " << e.what() << '\n';
    return 1;
  }
}
