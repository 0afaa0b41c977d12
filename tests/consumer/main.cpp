// Uses the installed calculation the way a metering program would: checks the
// limits, then computes the compressibility factor and the derived values.
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/units.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

int main() {
  // 5 MPa, 300 K, 0.7 kg/m3, 1 % carbon dioxide, 1 % nitrogen (as fractions).
  const gascalc::gas_input in{5, 300, 0.7, 1.0 / 100, 1.0 / 100};
  if (!gascalc::in_method_range(in)) {
    fprintf(stderr, "typical input rejected\n");
    return 1;
  }
  const gascalc::z_terms zt = gascalc::compute_z(in);
  const double zc = gascalc::compute_zc(in);
  const double r = gascalc::compute_r(in, zt.z / zc);
  const double u = gascalc::compute_viscosity(in, zt);
  const double w = gascalc::compute_w(in);
  printf("z %.9G zc %.9G r %.9G u %.9G w %.9G\n", zt.z, zc, r, u, w);

  // The same digits as the program's report for this input.
  char z_text[32];
  snprintf(z_text, sizeof z_text, "%.9G", zt.z);
  int faults = 0;
  if (!(zt.z > 0.9 && zt.z < 1)) faults++;
  if (strcmp(z_text, "0.914734865") != 0) faults++;
  if (!(r > 30 && r < 40)) faults++;

  // Outside the limits: standard density below 0.66.
  const gascalc::gas_input light{5, 300, 0.65, 0.01, 0.01};
  if (gascalc::in_method_range(light)) faults++;

  // A missing value (NaN) is inside no limit.
  const gascalc::gas_input missing{5, 300, 0.7, NAN, 0.01};
  if (gascalc::in_method_range(missing)) faults++;

  // The whole calculation of a record as typed, in percent: k the ratio z / zc,
  // r the working density.
  gascalc::gas_record rec{5, 300, 0.7, 0, 0};
  rec.co2 = 1;
  rec.n2 = 1;
  const gascalc::gas_evaluation e = gascalc::evaluate(rec);
  if (e.limit != gascalc::gas_limit::none || e.results.z != zt.z || e.results.w != w) faults++;
  if (e.results.k != zt.z / zc || e.results.r != r) faults++;
  rec.n2 = 20;
  if (strcmp(gascalc::limit_name(gascalc::evaluate(rec).limit), "n2") != 0) faults++;

  // The same record in degrees Celsius and kilopascals, converted by the library.
  gascalc::record_units units;
  units.p = *gascalc::parse_unit("kPa");
  units.t = *gascalc::parse_unit("°C");
  const gascalc::gas_record typed{5000, 26.850000000000023, 0.7, 1, 1};
  const gascalc::gas_evaluation converted = gascalc::evaluate_input(gascalc::convert(typed, units));
  if (converted.limit != gascalc::gas_limit::none || !(fabs(converted.results.z - zt.z) < 1e-12))
    faults++;

  // The gross method on the same record, its method named as a user would.
  rec.n2 = 1;
  const auto method = gascalc::method_named("gross");
  if (!method) return 1;
  const gascalc::gas_evaluation g = gascalc::evaluate(rec, *method);
  if (g.limit != gascalc::gas_limit::none || !(fabs(g.results.k - 0.91663) < 5e-6)) faults++;
  gascalc::gas_evaluator worker(*method);
  if (worker.evaluate(gascalc::to_fractions(rec)).results.k != g.results.k) faults++;

  if (faults != 0) fprintf(stderr, "%d unexpected results\n", faults);
  return faults == 0 ? 0 : 1;
}
