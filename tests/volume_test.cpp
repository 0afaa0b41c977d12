// The volume at standard conditions against values worked out independently
// (Python floats, the same IEEE doubles, left to right): each expected value
// is exact, so a change of order or grouping fails in the last bit.
#include <gascalc/gas.h>
#include <gtest/gtest.h>

#include <cmath>

#include "bits.h"

namespace {

struct volume_case {
  double v, p, t, k;
  double vc;
};

TEST(StandardVolume, LeftToRightBitForBit) {
  const volume_case cases[] = {
      // Standard conditions with k 1: the volume itself.
      {1.0, 0.101325, 293.15, 1.0, 1.0},
      // An hour of a corrector at 0.5686 MPa and 5 °C.
      {125.4, 0.5686, 278.15, 0.914734865, 0x1.9563ecb2ebaebp+9},
      {37.25, 1.2, 263.15, 0.8712, 0x1.1a0d606c4de8cp+9},
      // Here v * (p * 293.15) / (0.101325 * t * k) ends in ...a2p+9.
      {68.05, 1.0322, 303.46, 0.88826, 0x1.78f56a38123a1p+9},
      // No volume, no standard volume.
      {0.0, 0.5, 280.0, 0.9, 0.0},
  };
  for (const volume_case& c : cases) {
    const double got = gascalc::compute_vc(c.v, c.p, c.t, c.k);
    EXPECT_EQ(gascalc_test::bits(got), gascalc_test::bits(c.vc))
        << "v " << c.v << ", p " << c.p << ", t " << c.t << ", k " << c.k;
  }
}

TEST(StandardVolume, NaNFlowsThrough) {
  EXPECT_TRUE(std::isnan(gascalc::compute_vc(NAN, 0.5, 280.0, 0.9)));
  EXPECT_TRUE(std::isnan(gascalc::compute_vc(10.0, 0.5, 280.0, NAN)));
}

}  // namespace
