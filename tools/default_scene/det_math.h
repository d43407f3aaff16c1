#pragma once
// Arithmetic that gives the same bits on every build of the generator.
//
// The committed data must be reproduced byte for byte by the test, in the optimised build and in the
// sanitizer build alike. The C library's transcendental functions may be folded at compile time in one
// build and called at run time in another, with results that can differ in the last bit, so the
// generator takes sines, cosines and powers from here: they use only +, -, *, / and sqrt, which IEEE-754
// rounds exactly the same way everywhere.
// That also needs multiply-adds left unfused: the project compiles in ISO mode (no GNU extensions), where
// GCC does not contract them.

#include <cstdint>

namespace default_scene {

inline constexpr double Pi = 3.14159265358979323846;

// Sine and cosine of an angle in radians (any magnitude), accurate to about 1e-15.
double Sin(double radians);
double Cos(double radians);
// base^exponent by repeated squaring.
double IntPow(double base, unsigned exponent);

double Clamp(double v, double lo, double hi);
double Lerp(double a, double b, double t);
// Hermite step 0 -> 1 between edge0 and edge1.
double SmoothStep(double edge0, double edge1, double v);

}  // namespace default_scene
