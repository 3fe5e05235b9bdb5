// The PC speaker on SDL audio: a square wave of 1193181 / divisor Hz. Every
// change is stamped with the device's clock and applied at the sample that
// stands for that moment, a fixed latency later, so that a tone lasts exactly
// as long as the Delay between its Sound and NoSound, whatever the size of the
// audio buffers. SDL audio is open only while something sounds: an open SDL
// device wakes the process for every buffer even while paused, and the audio
// drivers' own threads wake it too.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/monotonic_clock.h"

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

// The SDL side: opens the audio device when a tone starts, closes it once the
// speaker has fallen silent. No audio device means silence.
class Speaker {
 public:
  // Changes are stamped with `clock`; `wakeEvent` is pushed (from the audio
  // thread) when the device could close.
  Speaker(const MonotonicClock& clock, uint32_t wakeEvent) : clock_(clock), wakeEvent_(wakeEvent) {}
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Sound (divisor > 0) or silence, from now on.
  void Set(uint16_t divisor);
  // While the window has no focus the speaker is silent; the tone that was
  // sounding comes back with the focus.
  void Mute(bool muted);
  // On the wake event: closes the device when it has nothing left to play.
  void CloseIfIdle();

 private:
  void Apply();
  bool Open(uint64_t micros);
  void QuitSubsystem();
  static void Fill(void* self, Uint8* stream, int length);

  const MonotonicClock& clock_;
  uint32_t wakeEvent_;
  SDL_AudioDeviceID device_ = 0;
  bool unavailable_ = false;
  bool subsystem_ = false;
  std::optional<ToneSchedule> schedule_;
  std::atomic<bool> wakeSent_{false};
  uint16_t divisor_ = 0;
  bool muted_ = false;
  uint16_t sounding_ = 0;  // what the schedule was last told
};

}  // namespace snake
