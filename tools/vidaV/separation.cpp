#include "separation.h"

#include <algorithm>

namespace vidav {

void ChannelMoments::Add(double x, double y) {
  ++n_;
  const double dx = x - mx_;
  const double dy = y - my_;
  mx_ += dx / static_cast<double>(n_);
  my_ += dy / static_cast<double>(n_);
  cxx_ += dx * (x - mx_);
  cyy_ += dy * (y - my_);
  cxy_ += dx * (y - my_);
}

// With a = (Ks x - y) / (Ks - kKf) and b = (y - kKf x) / (Ks - kKf), b's shape does not depend
// on Ks and a's sweeps from -b (at Ks = kKf) towards x as Ks grows, so corr(a, b) rises
// monotonically over Ks > kKf. Its zero is where
//   cov(Ks x - y, y - kKf x) = Ks (Sxy - kKf Sxx) + (kKf Sxy - Syy) = 0,
// and when that lies outside the interval, the end nearer to it is least correlated.
double ChannelMoments::EstimateKs() const {
  const double var_b = cyy_ - 2 * kKf * cxy_ + kKf * kKf * cxx_;
  if (n_ < 2 || !(var_b > 1e-12 * (cxx_ + cyy_)) || !(var_b > 0)) return kKsUndetermined;
  const double slope = cxy_ - kKf * cxx_;  // cov(x, b): the sign of corr(a, b) for large Ks
  const double offset = kKf * cxy_ - cyy_;
  if (!(slope > 0)) return kKsMax;  // negative all the way up: least at the top
  return std::clamp(-offset / slope, kKsMin, kKsMax);
}

}  // namespace vidav
