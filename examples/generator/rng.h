// Random numbers that are the same on every platform, so a seed names one recording
// wherever it is generated (the standard distributions are implementation-defined).
#pragma once

#include <cmath>
#include <cstdint>

namespace lumetra::gen {

// xoshiro256**, seeded through splitmix64 from a seed and a stream number.
class Rng {
 public:
  Rng(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull ^ (stream + 1) * 0xD1B54A32D192ED03ull;
    for (std::uint64_t& s : s_) s = SplitMix(x);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

  // [0, 1)
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

  // Near-normal with unit variance: the sum of four 16-bit uniforms. Tails end at about
  // 3.5 sigma, which is all measurement noise needs, at the cost of one draw.
  double Normal() {
    const std::uint64_t r = Next();
    const double sum =
        static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
    return (sum * 0x1.0p-16 - 2.0) * 1.7320508075688772;
  }

  // Exponentially distributed with the given mean.
  double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t s_[4];
};

// A mean-reverting random walk (Ornstein-Uhlenbeck) sampled at a fixed step: slow drifts
// that wander but never run away, however long the recording.
class Drift {
 public:
  Drift(double sigma, double tau_s, double dt_s)
      : keep_(std::exp(-dt_s / tau_s)), step_(sigma * std::sqrt(1.0 - keep_ * keep_)) {}
  double Next(Rng& rng) { return x_ = x_ * keep_ + step_ * rng.Normal(); }
  double value() const { return x_; }
  void Set(double x) { x_ = x; }

 private:
  double keep_, step_;
  double x_ = 0;
};

}  // namespace lumetra::gen
