/* The floor of the whole-run cost: about the least a C program can do for
   the same job. It reads five doubles with scanf, calls pow a few times and
   prints seven lines with printf. bench/run.sh builds it with the compiler
   that builds gascalc, -O2, statically linked. */
#include <math.h>
#include <stdio.h>

int main(void) {
  double p, t, den, xy, xa;
  if (scanf("%lf %lf %lf %lf %lf", &p, &t, &den, &xy, &xa) != 5) return 1;
  const double pk = 2.9585 * (1.608 - 0.05994 * den + xy / 100 - 0.392 * xa / 100);
  const double ta = 0.71892 * t / (88.25 * (0.9915 + 1.759 * den)) + 0.0007;
  const double z = 0.1 * p / pk / pow(ta, 3.25);
  const double zc = 1 - pow(0.0741 * den - 0.006, 2.0);
  const double u = 3.24e-06 * (pow(t, 0.5) + 1.37 - 9.09 * pow(den, 0.125));
  const double w = 1.556 - 0.00039 * t + pow(p / t, 1.43);
  printf(" ok\n");
  printf(" Z=  %.9G\n", z);
  printf(" ZC=  %.9G\n", zc);
  printf(" K=  %.9G\n", z / zc);
  printf(" R=  %.9G\n", den * p / (t * z));
  printf(" U=  %.9G\n", u);
  printf(" W=  %.9G\n", w);
  return 0;
}
