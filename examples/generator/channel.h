// One channel's haemoglobin signals: the session's systemic waves and task response as
// this spot of tissue shows them, its own drift and noise, and the device's baseline
// reset. Values come out quantised as the devices write them.
#pragma once

#include <cstdint>

#include "rng.h"
#include "session.h"

namespace lumetra::gen {

struct ChannelSample {
  // First group (OXHb-35, DXHb-35, TOHb-35) and second group (OXHb-4, DXHb-4, and their
  // sum), in units of 0.0001 mM; TOHb is the sum of the written OXHb and DXHb.
  std::int64_t ox, dx, to, ox4, dx4, to4;
  std::int64_t sto2;   // units of 0.01 %
  std::int64_t level;  // detected light, arbitrary units
  bool error1, error2;
};

class Channel {
 public:
  // Channels of one seed differ by number; a channel number names the same spot of tissue
  // in every format.
  Channel(std::uint32_t seed, int channel, int period_ms);
  void Next(const SessionSample& s, ChannelSample& out);

 private:
  Rng rng_;
  double gain_, task_gain_, motion_gain_, sto2_base_, level_base_;
  double local_hz_, local_phase_, dt_;
  bool artifact_prone_;
  std::int64_t row_ = 0;
  Drift drift_ox_, drift_dx_, drift_ox4_, drift_dx4_, drift_sto2_;
  // Values at the last reset: the devices report changes from there.
  double base_ox_ = 0, base_dx_ = 0, base_ox4_ = 0, base_dx4_ = 0;
};

}  // namespace lumetra::gen
