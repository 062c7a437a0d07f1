// What all channels of one session share, row by row: the event marks the operator set,
// the subject's heartbeat, breathing and slow vascular waves, the haemodynamic response
// to the tasks, and head movement as the accelerometer sees it.
#pragma once

#include <cstdint>
#include <deque>

#include "rng.h"

namespace lumetra::gen {

enum class EventKind { kNone, kReset, kStart, kEnd };

struct Event {
  EventKind kind = EventKind::kNone;
  int number = 0;  // task number 1..9 of a start or end mark
};

struct SessionSample {
  Event event;
  double pulse = 0;               // cardiac pulse wave, about unit amplitude
  double resp = 0;                // respiration, unit amplitude
  double mayer = 0;               // ~0.1 Hz vasomotion
  double slow = 0;                // slower waves and drift
  double task = 0;                // response to the tasks: 0 at rest, about 1 late in a task
  double motion = 0;              // motion artifact shape, signed, decays after a movement
  bool motion_error = false;      // movement strong enough for the device to flag its samples
  double gx = 0, gy = 0, gz = 0;  // G
  int pulse_rate = 0;             // beats per minute
};

// Blocks of three or four tasks with one task number, a reset of the baseline a few
// seconds after the start and shortly before each block, and a pause between blocks. Depends on the
// seed alone, so every file of a session, whatever its format or length, carries the same marks.
class EventSchedule {
 public:
  explicit EventSchedule(std::uint32_t seed);
  // The earliest pending event due at `t_ms`, or none. One event per call, so a row
  // never carries two marks; a late one moves to the next row.
  Event Due(std::int64_t t_ms);

 private:
  struct Timed {
    std::int64_t t_ms;
    Event event;
  };
  void PlanBlock();
  std::int64_t WholeSeconds(int lo, int hi);

  Rng rng_;
  std::deque<Timed> queue_;
  std::int64_t next_block_ms_;
  int block_ = 0;
};

class Session {
 public:
  Session(std::uint32_t seed, int period_ms);
  // Advances to the next row.
  const SessionSample& Next();

 private:
  void Systemic(double t);
  void Task(Event e);
  void Movement(double t);

  const double dt_;
  const std::int64_t period_ms_;
  std::int64_t row_ = 0;
  EventSchedule events_;
  Rng rng_;       // physiology, one fixed set of draws per row
  Rng move_rng_;  // movement
  SessionSample s_;

  // Physiology.
  double pulse_hz_, pulse_phase_ = 0, resp_phase_, mayer_phase_, slow_phase1_, slow_phase2_;
  Drift pulse_drift_, resp_drift_, mayer_drift_, mayer_gain_, slow_drift_;
  // Task response: the task box through two low-pass stages, less a slower undershoot.
  bool in_task_ = false;
  double stage1_ = 0, stage2_ = 0, undershoot_ = 0;
  double k1_, k2_, k3_;
  // Movement.
  double next_burst_s_, burst_end_s_ = -1, burst_g_ = 0;
  Drift jerk_x_, jerk_y_, jerk_z_;
  double tilt_x_, tilt_z_, tilt_target_x_, tilt_target_z_, tilt_k_;
  double artifact_keep_, artifact_step_;
};

}  // namespace lumetra::gen
