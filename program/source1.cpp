// The run (program unit Source1): read, convert, judge, report, stop.
#include <gascalc/gas.h>

#include "console/console.h"
#include "run.h"

using gascalc::gas_input;
using gascalc::gas_record;
using gascalc::z_terms;

namespace {

// Verdict lines, code page 866 bytes.
constexpr char accepted[] =
    "\x8C\xA5\xE2\xAE\xA4 \xE0\xA0\xA1\xAE\xE2\xA0\xA5\xE2";  // "Метод работает"
constexpr char rejected[] =
    "\x8C\xA5\xE2\xAE\xA4 \xAD\xA5 \xE0\xA0\xA1\xAE\xE2\xA0\xA5\xE2";  // "Метод не работает"

constexpr int type_double = TYDREAL;
constexpr int type_text = TYCHAR;
constexpr int one = 1;

cilist read_list = {0, 5, 0, nullptr, 0};
cilist report_line = {0, 6, 0, nullptr, 0};

// One report line: the text item and, when given, one real item.
template <ftnlen N>
void write_line(const char (&text)[N], const double* value = nullptr) {
  s_wsle(&report_line);
  do_lio(&type_text, &one, const_cast<char*>(text), N - 1);
  if (value != nullptr) do_lio(&type_double, &one, const_cast<double*>(value), sizeof(double));
  e_wsle();
}

}  // namespace

void MAIN__() {
  // Members that a null item or a slash leaves unassigned hold +0.0.
  gas_record rec{};
  s_rsle(&read_list);
  do_lio(&type_double, &one, &rec.p, sizeof(double));
  do_lio(&type_double, &one, &rec.t, sizeof(double));
  do_lio(&type_double, &one, &rec.den, sizeof(double));
  do_lio(&type_double, &one, &rec.co2, sizeof(double));
  do_lio(&type_double, &one, &rec.n2, sizeof(double));
  e_rsle();

  // Percent to fractions, once, before the limits are checked.
  const gas_input in = gascalc::to_fractions(rec);

  if (!gascalc::in_method_range(in)) {
    write_line(rejected);
    s_stop("", 0);
  }
  write_line(accepted);

  // Each line is written as soon as its value exists.
  const z_terms zt = gascalc::compute_z(in);
  write_line("Z=", &zt.z);
  const double zc = gascalc::compute_zc(in);
  write_line("ZC=", &zc);
  const double k = zt.z / zc;
  write_line("K=", &k);
  const double r = gascalc::compute_r(in, k);
  write_line("R=", &r);
  const double u = gascalc::compute_viscosity(in, zt);  // ut below 0.5 MPa
  write_line("U=", &u);
  const double w = gascalc::compute_w(in);
  write_line("W=", &w);

  s_stop("", 0);
}
