/*
 * Simulates one recording session that every channel shares. It covers a schedule of baseline
 * resets and task blocks, a task response, systemic physiology (pulse, breathing, Mayer waves,
 * slow drift) and head movement as accelerometer readings. Session::Next is called once per row.
 * It takes the event due at that row, updates the task response, then the systemic signals, then
 * movement, and returns a reference to one SessionSample that the next call overwrites. Events,
 * body and movement draw from three Rng streams of the same seed, so the draws of one part never
 * shift another's.
 */
#include "session.h"

#include <cmath>
#include <numbers>

namespace lumetra::gen {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::uint64_t kEventStream = 1, kBodyStream = 2, kMoveStream = 3;

constexpr double kGravity = 0.985;  // the sensor reads a little under 1 G at rest
constexpr double kSensorNoise = 0.004;
constexpr double kRestingTiltZ = 0.06;  // radians: the device sits a little forward of upright
constexpr int kTaskNumbers = 9;
constexpr std::int64_t kResetLeadMs = 8000, kFirstResetMs = 3000;

double Wrap(double phase) { return phase >= kTwoPi ? phase - kTwoPi : phase; }

// Fraction of the way a first-order low-pass moves toward its input in one step.
double LowPassStep(double tau_s, double dt) { return 1.0 - std::exp(-dt / tau_s); }

}  // namespace

EventSchedule::EventSchedule(std::uint32_t seed) : rng_(seed, kEventStream) {
  // The operator zeroes the baseline once the signals have settled after the start.
  queue_.push_back({kFirstResetMs, {EventKind::kReset, 0}});
  // The first block begins 30 to 38 s in, after the reset at 3 s.
  next_block_ms_ = 30000 + static_cast<std::int64_t>(rng_.Uniform(0, 8000));
}

// Truncating Uniform(lo, hi + 1) gives whole seconds lo..hi. For example, 15 and 25 give 15000 to
// 25000 ms.
std::int64_t EventSchedule::WholeSeconds(int lo, int hi) {
  return 1000 * static_cast<std::int64_t>(rng_.Uniform(lo, hi + 1));
}

void EventSchedule::PlanBlock() {
  // Blocks take task numbers 1 to 9 in turn, then start again at 1.
  const int number = block_++ % kTaskNumbers + 1;
  std::int64_t t = next_block_ms_;
  // The reset is 8 s before the block's first task. Due only looks at the queue front, so events
  // must be queued in time order. The 60 to 240 s gap between blocks keeps this reset after the
  // previous block's last end.
  queue_.push_back({t - kResetLeadMs, {EventKind::kReset, 0}});
  const int tasks = rng_.Uniform() < 0.3 ? 4 : 3;
  for (int k = 0; k < tasks; ++k) {
    const std::int64_t duration = WholeSeconds(15, 25);
    queue_.push_back({t, {EventKind::kStart, number}});
    queue_.push_back({t + duration, {EventKind::kEnd, number}});
    t += duration + WholeSeconds(20, 30);
  }
  next_block_ms_ = t + WholeSeconds(60, 240);
}

// Plans a new block whenever the queue runs out. Returns at most one event per call, and an empty
// Event when the front is not yet due, so an event comes out in the first row at or after its
// time. Two events before one row are spread over consecutive rows.
Event EventSchedule::Due(std::int64_t t_ms) {
  if (queue_.empty()) PlanBlock();
  if (queue_.front().t_ms > t_ms) return {};
  const Event e = queue_.front().event;
  queue_.pop_front();
  return e;
}

Session::Session(std::uint32_t seed, int period_ms)
    : dt_(period_ms / 1000.0),
      period_ms_(period_ms),
      events_(seed),
      rng_(seed, kBodyStream),
      move_rng_(seed, kMoveStream),
      pulse_drift_(0.06, 90, dt_),
      resp_drift_(0.02, 120, dt_),
      mayer_drift_(0.008, 200, dt_),
      mayer_gain_(0.35, 150, dt_),
      slow_drift_(0.6, 300, dt_),
      jerk_x_(1.0, 0.15, dt_),
      jerk_y_(1.0, 0.15, dt_),
      jerk_z_(1.0, 0.15, dt_) {
  pulse_hz_ = rng_.Uniform(1.0, 1.25);
  resp_phase_ = rng_.Uniform(0, kTwoPi);
  mayer_phase_ = rng_.Uniform(0, kTwoPi);
  slow_phase1_ = rng_.Uniform(0, kTwoPi);
  slow_phase2_ = rng_.Uniform(0, kTwoPi);
  k1_ = LowPassStep(2.5, dt_);
  k2_ = LowPassStep(2.5, dt_);
  k3_ = LowPassStep(12.0, dt_);
  next_burst_s_ = move_rng_.Exponential(60);
  tilt_x_ = tilt_target_x_ = move_rng_.Normal() * 0.05;
  tilt_z_ = tilt_target_z_ = kRestingTiltZ + move_rng_.Normal() * 0.05;
  tilt_k_ = LowPassStep(0.8, dt_);
  artifact_keep_ = std::exp(-dt_ / 1.2);
  artifact_step_ = std::sqrt(1 - artifact_keep_ * artifact_keep_);
}

const SessionSample& Session::Next() {
  const double t = static_cast<double>(row_) * dt_;
  s_.event = events_.Due(row_ * period_ms_);
  // Task runs first because Systemic reads stage2_ to speed the pulse during a task.
  Task(s_.event);
  Systemic(t);
  Movement(t);
  ++row_;
  return s_;
}

void Session::Task(Event e) {
  if (e.kind == EventKind::kStart) in_task_ = true;
  if (e.kind == EventKind::kEnd) in_task_ = false;
  // Two 2.5 s stages delay and smooth the task's on/off signal. Subtracting a quarter of a 12 s
  // lag of it makes the response sag during a long task and dip below zero after the task ends.
  stage1_ += k1_ * ((in_task_ ? 1.0 : 0.0) - stage1_);
  stage2_ += k2_ * (stage1_ - stage2_);
  undershoot_ += k3_ * (stage2_ - undershoot_);
  s_.task = 1.2 * stage2_ - 0.25 * undershoot_;
}

void Session::Systemic(double t) {
  const double resp = std::sin(resp_phase_);
  // The heart speeds up a little on breathing in and during a task.
  const double hz = pulse_hz_ + 0.04 * resp + pulse_drift_.Next(rng_) + 0.1 * stage2_;
  pulse_phase_ = Wrap(pulse_phase_ + kTwoPi * hz * dt_);
  resp_phase_ = Wrap(resp_phase_ + kTwoPi * (0.25 + resp_drift_.Next(rng_)) * dt_);
  mayer_phase_ = Wrap(mayer_phase_ + kTwoPi * (0.1 + mayer_drift_.Next(rng_)) * dt_);

  // A steep systolic rise and a dicrotic notch, from three harmonics of one sine.
  const double sn = std::sin(pulse_phase_), cs = std::cos(pulse_phase_);
  // Double- and triple-angle identities give the second and third harmonics without calling sin
  // and cos again.
  const double s2 = 2 * sn * cs, c2 = cs * cs - sn * sn;
  const double s3 = sn * (3 - 4 * sn * sn), c3 = cs * (4 * cs * cs - 3);
  // The harmonics are shifted by 0.9 and 1.8 rad against the fundamental. The division by 1.3
  // scales the waveform down.
  s_.pulse = (sn + 0.45 * (s2 * std::cos(0.9) - c2 * std::sin(0.9)) +
              0.12 * (s3 * std::cos(1.8) - c3 * std::sin(1.8))) /
             1.3;
  s_.resp = resp;
  s_.mayer = (1 + mayer_gain_.Next(rng_)) * std::sin(mayer_phase_);
  s_.slow = 0.6 * std::sin(kTwoPi * 0.031 * t + slow_phase1_) +
            0.4 * std::sin(kTwoPi * 0.0113 * t + slow_phase2_) + slow_drift_.Next(rng_);
  // Beats per minute from the current rate. For example, 1.1 Hz gives 66.
  s_.pulse_rate = static_cast<int>(std::lround(60 * hz));
}

void Session::Movement(double t) {
  // The first burst comes after a mean of 60 s. Each later burst comes a mean of 75 s after the
  // previous one ends.
  if (t >= next_burst_s_) {
    burst_end_s_ = t + move_rng_.Uniform(0.4, 2.5);
    burst_g_ = move_rng_.Uniform(0.05, 0.35);
    // A movement leaves the head in a slightly different posture.
    tilt_target_x_ = move_rng_.Normal() * 0.05;
    tilt_target_z_ = kRestingTiltZ + move_rng_.Normal() * 0.05;
    next_burst_s_ = burst_end_s_ + move_rng_.Exponential(75);
  }
  const bool moving = t < burst_end_s_;
  const double g = moving ? burst_g_ : 0.0;
  // The jerk processes run in every row so that the draws do not depend on the bursts.
  const double jx = g * jerk_x_.Next(move_rng_), jy = g * jerk_y_.Next(move_rng_),
               jz = g * jerk_z_.Next(move_rng_);
  // The tilt eases toward its target with a 0.8 s time constant, so a posture change stays smooth.
  tilt_x_ += tilt_k_ * (tilt_target_x_ - tilt_x_);
  tilt_z_ += tilt_k_ * (tilt_target_z_ - tilt_z_);
  // Gravity is projected through the two tilts. At zero tilt, gy reads -0.985 and gx and gz read
  // only noise.
  s_.gx = kGravity * std::sin(tilt_x_) + jx + kSensorNoise * move_rng_.Normal();
  s_.gz = kGravity * std::sin(tilt_z_) * std::cos(tilt_x_) + jz + kSensorNoise * move_rng_.Normal();
  s_.gy =
      -kGravity * std::cos(tilt_x_) * std::cos(tilt_z_) + jy + kSensorNoise * move_rng_.Normal();
  const double shake = move_rng_.Normal();
  // The artifact decays with a 1.2 s time constant and is driven only during a burst. The shake
  // value is drawn in every row, so the stream stays aligned.
  s_.motion = s_.motion * artifact_keep_ + (moving ? 1.5 * burst_g_ * artifact_step_ * shake : 0.0);
  // A row counts as a motion error only during a burst whose summed jerk exceeds 0.4.
  s_.motion_error = moving && std::fabs(jx) + std::fabs(jy) + std::fabs(jz) > 0.4;
}

}  // namespace lumetra::gen
