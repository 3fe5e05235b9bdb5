// The PC speaker on SDL audio: a square wave of 1193181 / divisor Hz. Every
// change is stamped with the device's clock and applied at the sample that
// stands for that moment, a fixed latency later, so that a tone lasts exactly
// as long as the Delay between its Sound and NoSound, whatever the size of the
// audio buffers. SDL audio is open only while something sounds: an open SDL
// device wakes the process for every buffer even while paused, and the audio
// drivers' own threads wake it too.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "host/monotonic_clock.h"

namespace snake {

// A change of the speaker at a moment of the device's clock, in microseconds.
struct ToneChange {
  uint64_t micros;
  uint16_t divisor;  // 0: silence
};

// The sample at which a change stamped `micros` takes effect when sample 0
// stands for `anchorMicros`; changes from before the anchor act at once.
int64_t SampleOfChange(uint64_t micros, uint64_t anchorMicros, int sampleRate);

// The wave itself, fed with time-stamped changes. No SDL in it: the audio
// callback only asks it for samples.
class ToneSchedule {
 public:
  static constexpr int16_t kAmplitude = 6000;
  // Start and stop fade over this long, so that they do not click.
  static constexpr int kRampMicros = 4000;

  ToneSchedule(int sampleRate, uint64_t anchorMicros);

  void Push(ToneChange change) { changes_.push_back(change); }
  void Render(int16_t* out, int count);
  // Silent, faded out and with no change waiting: the device may close.
  bool Idle() const;

 private:
  int rate_;
  uint64_t anchor_;
  int64_t position_ = 0;  // the next sample's number
  std::deque<ToneChange> changes_;
  double frequency_ = 0;  // of the tone sounding or fading out
  double phase_ = 0;      // 0..1 through one period
  bool on_ = false;
  int rampSamples_;
  int level_ = 0;  // 0..rampSamples_, one step a sample towards on_
};

// The SDL side. The audio device is opened when a tone starts and closed once
// the speaker has fallen silent: an open SDL device wakes the process for
// every buffer even while paused. Opening and closing take tens of
// milliseconds (more without a sound server), longer than a step of the
// fastest game, so they happen on a thread of the speaker's own; the game's
// thread only hands it time-stamped changes and never waits for the device.
// While silent that thread sleeps without waking.
class Speaker {
 public:
  // Changes are stamped with `clock`.
  explicit Speaker(const MonotonicClock& clock);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Sound (divisor > 0) or silence, from now on.
  void Set(uint16_t divisor);
  // While the window has no focus the speaker is silent; the tone that was
  // sounding comes back with the focus.
  void Mute(bool muted);

 private:
  void Apply();
  // The device's thread: opens, feeds and closes the device.
  void Serve();
  bool Open(uint64_t micros);
  void Close();
  static void Fill(void* self, Uint8* stream, int length);

  const MonotonicClock& clock_;
  uint16_t divisor_ = 0;
  bool muted_ = false;
  uint16_t sounding_ = 0;  // what the device's thread was last told

  // Shared with the device's thread and the audio callback.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ToneChange> handed_;  // changes not yet given to the schedule
  bool idle_ = false;              // the callback found the schedule idle
  bool stopping_ = false;

  // The device's thread's own.
  SDL_AudioDeviceID device_ = 0;
  bool unavailable_ = false;
  bool subsystem_ = false;
  std::optional<ToneSchedule> schedule_;  // read by the callback under SDL's lock
  std::thread thread_;
};

}  // namespace snake
