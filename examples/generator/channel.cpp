/*
 * Turns a session's shared waves, task and motion into one channel's signals. The constructor
 * draws this channel's gains, levels and local rhythm from its own random stream. Each Next call
 * mixes one session sample with them, adds drift and noise, subtracts the values held at the last
 * reset and quantises the result. Next runs once per row, in order, since row_ sets the local
 * wave's time.
 */
#include "channel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumetra::gen {

namespace {

constexpr std::uint64_t kChannelStreamBase = 100;

// Amplitudes in mM.
constexpr double kPulseOx = 0.0016, kRespOx = 0.0010, kMayerOx = 0.0030, kSlowOx = 0.0045;
constexpr double kPulseDx = 0.0004, kRespDx = -0.0004, kMayerDx = 0.0010, kSlowDx = 0.0015;
constexpr double kLocalOx = 0.0015, kLocalDx = 0.0005;
constexpr double kTaskOx = 0.025, kTaskDxRatio = -0.34;
constexpr double kMotionOx = 0.008, kMotionDx = 0.006;
constexpr double kNoiseOx = 0.0003, kNoiseDx = 0.00025, kNoise4 = 0.0002;
// The second group sees the same physiology, more weakly.
constexpr double kSystemic4 = 0.55, kTask4 = 0.3, kMotion4 = 0.7;
// StO2 moves with the oxygenation change, within what tissue shows at rest.
constexpr double kSto2PerMm = 45.0, kSto2Min = 60.05, kSto2Max = 74.95;

std::int64_t Quantise(double v, double scale) { return std::llround(v * scale); }

}  // namespace

// Stream 100 plus the channel number, so channel 3 draws from stream 103 of the same seed.
Channel::Channel(std::uint32_t seed, int channel, int period_ms)
    : rng_(seed, kChannelStreamBase + static_cast<std::uint64_t>(channel)),
      dt_(period_ms / 1000.0),
      drift_ox_(0.0022, 120, dt_),
      drift_dx_(0.0011, 150, dt_),
      drift_ox4_(0.0015, 100, dt_),
      drift_dx4_(0.0008, 130, dt_),
      drift_sto2_(1.0, 400, dt_) {
  // These draws run in a fixed order; reordering them changes every channel's values for a given
  // seed.
  gain_ = rng_.Uniform(0.7, 1.3);
  // Some spots sit over the working cortex, others barely respond.
  task_gain_ = rng_.Uniform(0.3, 1.4);
  motion_gain_ = rng_.Uniform(0.5, 1.5) * (rng_.Uniform() < 0.3 ? -1 : 1);
  // Only these channels flag errors when the session reports a motion error.
  artifact_prone_ = std::fabs(motion_gain_) > 0.9;
  sto2_base_ = rng_.Uniform(63, 71);
  level_base_ = rng_.Uniform(1500, 3200);
  local_hz_ = rng_.Uniform(0.05, 0.14);
  local_phase_ = rng_.Uniform(0, 2 * std::numbers::pi);
}

void Channel::Next(const SessionSample& s, ChannelSample& out) {
  const double local =
      std::sin(2 * std::numbers::pi * local_hz_ * static_cast<double>(row_) * dt_ + local_phase_);
  const double sys_ox =
      gain_ * (kPulseOx * s.pulse + kRespOx * s.resp + kMayerOx * s.mayer + kSlowOx * s.slow) +
      kLocalOx * local;
  const double sys_dx =
      gain_ * (kPulseDx * s.pulse + kRespDx * s.resp + kMayerDx * s.mayer + kSlowDx * s.slow) +
      kLocalDx * local;
  const double task_ox = kTaskOx * task_gain_ * s.task;
  const double task_dx = kTaskDxRatio * task_ox;
  const double motion = motion_gain_ * s.motion;

  const double ox =
      sys_ox + task_ox + drift_ox_.Next(rng_) + kMotionOx * motion + kNoiseOx * rng_.Normal();
  const double dx =
      sys_dx + task_dx + drift_dx_.Next(rng_) + kMotionDx * motion + kNoiseDx * rng_.Normal();
  const double ox4 = kSystemic4 * sys_ox + kTask4 * task_ox + drift_ox4_.Next(rng_) +
                     kMotion4 * kMotionOx * motion + kNoise4 * rng_.Normal();
  const double dx4 = kSystemic4 * sys_dx + kTask4 * task_dx + drift_dx4_.Next(rng_) +
                     kMotion4 * kMotionDx * motion + kNoise4 * rng_.Normal();

  // At the first row and at each reset the current values become the base, so the written
  // first-group and second-group values are zero on that row.
  if (row_ == 0 || s.event.kind == EventKind::kReset) {
    base_ox_ = ox;
    base_dx_ = dx;
    base_ox4_ = ox4;
    base_dx4_ = dx4;
  }
  out.ox = Quantise(ox - base_ox_, 1e4);
  out.dx = Quantise(dx - base_dx_, 1e4);
  // Summed after quantising, so the written TOHb equals the written OXHb plus DXHb exactly.
  out.to = out.ox + out.dx;
  out.ox4 = Quantise(ox4 - base_ox4_, 1e4);
  out.dx4 = Quantise(dx4 - base_dx4_, 1e4);
  out.to4 = out.ox4 + out.dx4;

  // StO2 and the light level use the absolute ox and dx, not the reset-relative ones; a 67.3 %
  // result is written as 6730.
  const double sto2 =
      sto2_base_ + kSto2PerMm * (ox - dx) + drift_sto2_.Next(rng_) + 0.05 * rng_.Normal();
  out.sto2 = Quantise(std::clamp(sto2, kSto2Min, kSto2Max), 1e2);
  // More blood in the light path absorbs more light.
  out.level = Quantise(level_base_ * (1 - 3 * (ox + dx)) + 4 * rng_.Normal(), 1);
  out.error1 = out.error2 = s.motion_error && artifact_prone_;
  ++row_;
}

}  // namespace lumetra::gen
