// The shortest decimal of a double by R. Giulietti's Schubfach: the
// rounding interval of the double is scaled by a power of ten so that the
// candidates are the integers next to it, and rounding to odd keeps every
// comparison with them exact. Here only powers 10^m with m from 0 to 38 are
// used, which hold exactly in 128 bits: the products are exact, no
// approximation is involved. Outside that range std::to_chars writes it.
#include "number/shortest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace gascalc_number {

namespace {

using u128 = unsigned __int128;

constexpr int largest_m = 38;  // 10^38 < 2^128

// 10^m shifted to [2^127, 2^128), and floor(log2(10^m)).
struct power {
  u128 g;
  int log2;
};

constexpr int bit_width(u128 x) {
  const auto hi = static_cast<uint64_t>(x >> 64);
  return static_cast<int>(hi != 0 ? 64 + std::bit_width(hi)
                                  : std::bit_width(static_cast<uint64_t>(x)));
}

constexpr std::array<power, largest_m + 1> powers = [] {
  std::array<power, largest_m + 1> t{};
  u128 p = 1;
  for (int m = 0; m <= largest_m; ++m) {
    const int f = bit_width(p) - 1;
    t[static_cast<size_t>(m)] = {p << (127 - f), f};
    p *= 10;
  }
  return t;
}();

// floor(log10(2^q)), or floor(log10(3/4 * 2^q)) when `lower_closer`.
constexpr int floor_log10_pow2(int q, bool lower_closer) {
  return static_cast<int>((int64_t{q} * 661971961083 - (lower_closer ? 274743187321 : 0)) >> 41);
}

// The binary exponents handled: 2^q * c with c in [2^52, 2^53).
constexpr int lowest_q = -125;
constexpr int highest_q = 0;

// The formula above against exact integers over those exponents: with
// Q = -q and m = -k, 10^k <= x * 2^q < 10^(k + 1) for x = 1 and x = 3/4.
constexpr bool floor_log10_exact() {
  for (int q = lowest_q; q <= highest_q; ++q) {
    for (const bool closer : {false, true}) {
      const int m = -floor_log10_pow2(q, closer);
      if (m < 0 || m > largest_m) return false;
      u128 ten_m = 1;
      for (int i = 0; i < m; ++i) ten_m *= 10;
      const u128 two_q = u128{1} << (-q + (closer ? 2 : 0));
      const u128 x = closer ? 3 : 1;
      if (!(two_q <= x * ten_m)) return false;
      if (m > 0 && !(x * (ten_m / 10) < two_q)) return false;
    }
  }
  return true;
}
static_assert(floor_log10_exact());

// g * cp / 2^128 rounded to odd: its floor, with the last bit set when
// anything is left below.
uint64_t round_to_odd(u128 g, uint64_t cp) {
  const u128 x = static_cast<u128>(static_cast<uint64_t>(g)) * cp;
  const u128 y = static_cast<u128>(static_cast<uint64_t>(g >> 64)) * cp + (x >> 64);
  const bool below = static_cast<uint64_t>(y) != 0 || static_cast<uint64_t>(x) != 0;
  return static_cast<uint64_t>(y >> 64) | static_cast<uint64_t>(below);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the 8 digits of x (below 10^8), leading zeros included, to out.
[[gnu::always_inline]] inline void write_8_digits(char* out, uint32_t x) {
  const uint32_t a = x / 10000, b = x % 10000;
  const auto pair = [](uint32_t v) { return digit_pairs + 2 * static_cast<size_t>(v); };
  std::memcpy(out, pair(a / 100), 2);
  std::memcpy(out + 2, pair(a % 100), 2);
  std::memcpy(out + 4, pair(b / 100), 2);
  std::memcpy(out + 6, pair(b % 100), 2);
}

constexpr std::array<uint64_t, 18> powers_of_ten = [] {
  std::array<uint64_t, 18> t{};
  uint64_t p = 1;
  for (uint64_t& x : t) x = p, p *= 10;
  return t;
}();

// The number of decimal digits of d, 1 to 17.
int decimal_digits(uint64_t d) {
  const int t =
      static_cast<int>(std::bit_width(d)) * 1233 >> 12;  // floor(log10(2^bits)): n or n - 1
  return t + 1 - static_cast<int>(d < powers_of_ten[static_cast<size_t>(t)]);
}

}  // namespace

char* write_shortest(char* out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const int q = biased - 1075;
  if (biased == 0 || q < lowest_q || q > highest_q) {
    return std::to_chars(out, out + 32, value).ptr;  // zero, subnormals, large, inf and nan
  }
  const uint64_t c = fraction | uint64_t{1} << 52;

  // The rounding interval [cbl, cbr] / 4 * 2^q around v = cb / 4 * 2^q,
  // its ends included when c is even (they read back as v, ties to even).
  const bool lower_closer = fraction == 0;
  const uint64_t cb = c << 2;
  const uint64_t cbl = cb - 2 + static_cast<uint64_t>(lower_closer);
  const uint64_t cbr = cb + 2;
  const int k = floor_log10_pow2(q, lower_closer);
  const power& p = powers[static_cast<size_t>(-k)];
  const int h = q + p.log2 + 1;  // 1 to 4: g * (cb << h) / 2^128 = 4 v 10^-k
  const uint64_t vb = round_to_odd(p.g, cb << h);
  const uint64_t vbl = round_to_odd(p.g, cbl << h);
  const uint64_t vbr = round_to_odd(p.g, cbr << h);
  const uint64_t odd = c & 1;
  const uint64_t lower = vbl + odd, upper = vbr - odd;

  // The decimal d * 10^e: one digit shorter when a multiple of ten is in
  // the interval (at most one is), else the nearer of s and s + 1 that is
  // inside, ties to even.
  uint64_t d = 0;
  int e = k;
  const uint64_t s = vb >> 2;
  const uint64_t sp = s / 10;
  const bool up_inside = lower <= 40 * sp, wp_inside = 40 * sp + 40 <= upper;
  if (up_inside != wp_inside) {
    d = sp + static_cast<uint64_t>(wp_inside);
    e = k + 1;
  } else {
    const bool u_inside = lower <= 4 * s, w_inside = 4 * s + 4 <= upper;
    if (u_inside != w_inside) {
      d = s + static_cast<uint64_t>(w_inside);
    } else {
      const uint64_t mid = 4 * s + 2;
      d = s + static_cast<uint64_t>(vb > mid || (vb == mid && (s & 1) != 0));
    }
  }
  while (d % 10 == 0) d /= 10, ++e;
  const int n = decimal_digits(d);
  const int point = e + n;  // digits before the decimal point; <= 0: "0.00..."

  // The fixed form when it is no longer than the exponent one (to_chars
  // prefers it on a tie), put together in `text` by copies of a fixed
  // length, each longer than needed, then moved to `out` whole.
  char digits[48];  // d's digits end at digits + 24
  write_8_digits(digits + 16, static_cast<uint32_t>(d % 100000000));
  const uint64_t high = d / 100000000;
  write_8_digits(digits + 8, static_cast<uint32_t>(high % 100000000));
  digits[7] = static_cast<char>('0' + high / 100000000);
  const char* const first = digits + 24 - n;
  char text[64];
  char* t = text;
  if ((bits >> 63) != 0) *t++ = '-';
  const int exponent_length = n + (n > 1 ? 1 : 0) + 4;  // d.ddde-05: the exponent is -22 to 15
  if (point > 0 && point < n) {                         // point and n - point at most 16
    std::memcpy(t, first, 16);
    std::memcpy(t + point + 1, first + point, 16);
    t[point] = '.';
    t += n + 1;
  } else if (point <= 0 && n + 2 - point <= exponent_length) {  // at most 3 zeros after the point
    std::memcpy(t, "0.000", 5);
    std::memcpy(t + 2 - point, first, 24);
    t += n + 2 - point;
  } else if (point >= n && point <= exponent_length) {  // at most 5 zeros after the digits
    std::memcpy(t, first, 24);
    std::fill_n(t + n, 8, '0');
    t += point;
  } else {
    const int e10 = point - 1;
    t[0] = first[0];
    if (n > 1) {
      t[1] = '.';
      std::memcpy(t + 2, first + 1, 16);
      t += n + 1;
    } else {
      t += 1;
    }
    std::memcpy(t, e10 < 0 ? "e-" : "e+", 2);
    std::memcpy(t + 2, digit_pairs + 2 * static_cast<size_t>(e10 < 0 ? -e10 : e10), 2);
    t += 4;
  }
  std::memcpy(out, text, 32);
  return out + (t - text);
}

}  // namespace gascalc_number
