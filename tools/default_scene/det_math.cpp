/*
 * Computes sine, cosine and small numeric helpers from basic arithmetic and floor, without the
 * library's trigonometric functions, whose last digits may differ between platforms. Sin and Cos
 * reduce the angle to a quadrant and a small remainder, then choose a series and sign by quadrant.
 */
#include "tools/default_scene/det_math.h"

#include <cmath>

namespace default_scene {

namespace {

// Taylor series on [-pi/4, pi/4]; 12 terms are far beyond double precision there.
double SinSeries(double x) {
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n < 12; ++n) {
    // Each term comes from the one before, so no factorial is needed: n = 1 gives -x³/6.
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

double CosSeries(double x) {
  const double x2 = x * x;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 12; ++n) {
    term *= -x2 / ((2.0 * n - 1.0) * (2.0 * n));
    sum += term;
  }
  return sum;
}

// Reduces to r in [-pi/4, pi/4] and the quadrant q with radians = q * pi/2 + r.
void Reduce(double radians, double* r, long long* q) {
  const double halfPi = Pi / 2.0;
  // Rounds to the nearest quarter turn: 3 radians gives k = 2 and r = -0.1416.
  const double k = std::floor(radians / halfPi + 0.5);
  *q = static_cast<long long>(k);
  *r = radians - k * halfPi;
}

}  // namespace

double Sin(double radians) {
  double r = 0;
  long long q = 0;
  Reduce(radians, &r, &q);
  // Negative quadrants need the extra + 4, as % keeps the sign: -1 becomes 3.
  switch (((q % 4) + 4) % 4) {
    case 0:
      return SinSeries(r);
    case 1:
      return CosSeries(r);
    case 2:
      return -SinSeries(r);
    default:
      return -CosSeries(r);
  }
}

double Cos(double radians) {
  double r = 0;
  long long q = 0;
  Reduce(radians, &r, &q);
  switch (((q % 4) + 4) % 4) {
    case 0:
      return CosSeries(r);
    case 1:
      return -SinSeries(r);
    case 2:
      return -CosSeries(r);
    default:
      return SinSeries(r);
  }
}

double IntPow(double base, unsigned exponent) {
  double result = 1.0;
  // Squares base once per exponent bit: 5 multiplies in base and base⁴.
  while (exponent) {
    if (exponent & 1u) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// The edges must differ, or the division has a zero divisor.
double SmoothStep(double edge0, double edge1, double v) {
  const double t = Clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace default_scene
