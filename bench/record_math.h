// Force-included into a second copy of the calculation that logs its calls of
// pow and exp. The copy lives in its own namespace, so that it links next to
// the real one, which the benchmarks time untouched.
#pragma once

#include <math.h>  // first, so that the names below do not reach its declarations

double recorded_pow(double x, double y);
double recorded_exp(double x);

#define pow recorded_pow
#define exp recorded_exp
#define gascalc gascalc_recorded
