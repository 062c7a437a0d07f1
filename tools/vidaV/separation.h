// The separation of one channel's OXHb x(t) and DXHb y(t) into two components: one in which
// DXHb follows OXHb with the fixed negative ratio kKf (stored as CF), one in which it follows
// with a positive ratio Ks (stored as CS):
//   x = a + b,  y = kKf a + Ks b.
// Ks is the value in (0, kKsMax] that leaves the two components' OXHb, a and b, least
// correlated over the recording.
#pragma once

namespace vidav {

inline constexpr double kKf = -0.6;
inline constexpr double kKsMax = 5.0;
// The interval is open at 0; this is the smallest Ks the four decimals of ks.txt can show.
inline constexpr double kKsMin = 0.0001;
// Where no Ks is better than another (b does not vary), this one is taken.
inline constexpr double kKsUndetermined = 1.0;

// Means and co-moments of (x, y) gathered row by row (Welford's update, stable over a
// day-long recording).
class ChannelMoments {
 public:
  void Add(double x, double y);
  long Count() const { return n_; }
  double EstimateKs() const;

 private:
  long n_ = 0;
  double mx_ = 0, my_ = 0;
  double cxx_ = 0, cyy_ = 0, cxy_ = 0;  // sums of products of deviations
};

struct Components {
  double ox_cf, dx_cf, ox_cs, dx_cs;
};

inline Components Separate(double x, double y, double ks) {
  const double d = ks - kKf;  // positive: Ks > 0 > kKf
  const double a = (ks * x - y) / d;
  const double b = (y - kKf * x) / d;
  return {a, kKf * a, b, ks * b};
}

}  // namespace vidav
