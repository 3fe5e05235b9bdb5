#include "window/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/console.h"

namespace snake {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBufferSamples = 512;
// Beyond one buffer, how far behind the clock the wave runs: room for the
// audio thread to be late without a change arriving after its sample.
constexpr uint64_t kLatencyMarginMicros = 10000;

// ALSA prints its own failures (eight lines for a machine without a sound
// card, when the default device will not open) through a handler of its own.
// The game says once that it plays silently instead, so ALSA's handler is
// made a quiet one. ALSA is not linked here: it is reached in the process
// where SDL's ALSA driver already has it (RTLD_NOLOAD: never loaded for
// this), so nothing changes when SDL plays through another driver.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "alsa") != 0) return;
  // Kept open, so that the library and the handler stay as set.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!alsa) return;
  if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaError);
}

void SayPlayingSilently() {
  std::fprintf(stderr, "snake: no sound device; playing silently\n");
}

}  // namespace

int64_t SampleOfChange(uint64_t micros, uint64_t anchorMicros, int sampleRate) {
  if (micros <= anchorMicros) return 0;
  const uint64_t elapsed = micros - anchorMicros;
  // Rounded up: the change takes effect at the first sample that is not
  // earlier than it.
  return static_cast<int64_t>((elapsed * static_cast<uint64_t>(sampleRate) + 999999) / 1000000);
}

ToneSchedule::ToneSchedule(int sampleRate, uint64_t anchorMicros)
    : rate_(sampleRate),
      anchor_(anchorMicros),
      rampSamples_(std::max(1, static_cast<int>(int64_t{kRampMicros} * sampleRate / 1000000))) {}

void ToneSchedule::Render(int16_t* out, int count) {
  for (int i = 0; i < count; ++i, ++position_) {
    while (!changes_.empty() &&
           SampleOfChange(changes_.front().micros, anchor_, rate_) <= position_) {
      const uint16_t divisor = changes_.front().divisor;
      changes_.pop_front();
      if (divisor == 0) {
        on_ = false;
        continue;
      }
      // A new tone starts its wave afresh; a change of pitch while sounding
      // goes on from where the wave is, as the speaker's timer did.
      if (!on_ && level_ == 0) phase_ = 0;
      frequency_ = static_cast<double>(kSpeakerClock) / divisor;
      on_ = true;
    }
    level_ = on_ ? std::min(rampSamples_, level_ + 1) : std::max(0, level_ - 1);
    // Above half the sample rate the wave cannot be written down; it would
    // be out of hearing anyway.
    if (level_ == 0 || frequency_ * 2 >= rate_) {
      out[i] = 0;
      continue;
    }
    const int height = kAmplitude * level_ / rampSamples_;
    out[i] = static_cast<int16_t>(phase_ < 0.5 ? height : -height);
    phase_ += frequency_ / rate_;
    if (phase_ >= 1) phase_ -= std::floor(phase_);
  }
}

bool ToneSchedule::Idle() const {
  return changes_.empty() && !on_ && level_ == 0;
}

Speaker::Speaker(const MonotonicClock& clock) : clock_(clock), thread_([this] { Serve(); }) {}

Speaker::~Speaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Speaker::Set(uint16_t divisor) {
  divisor_ = divisor;
  Apply();
}

void Speaker::Mute(bool muted) {
  muted_ = muted;
  Apply();
}

// The change is stamped now, on the game's thread; when the device's thread
// gets to it does not move it.
void Speaker::Apply() {
  const uint16_t wanted = muted_ ? 0 : divisor_;
  if (wanted == sounding_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handed_.push_back({clock_.Micros(), wanted});
  }
  wake_.notify_one();
  sounding_ = wanted;
}

void Speaker::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !handed_.empty() || idle_; });
    if (stopping_) break;
    if (!handed_.empty()) {
      std::deque<ToneChange> changes;
      changes.swap(handed_);
      idle_ = false;
      lock.unlock();
      if (device_ || Open(changes.front().micros)) {
        SDL_LockAudioDevice(device_);
        for (const ToneChange& change : changes) schedule_->Push(change);
        SDL_UnlockAudioDevice(device_);
      }
      lock.lock();
      continue;
    }
    // The callback found nothing left to play; a change handed over since
    // then keeps the device open.
    idle_ = false;
    lock.unlock();
    if (device_) {
      SDL_LockAudioDevice(device_);
      const bool idle = schedule_->Idle();
      SDL_UnlockAudioDevice(device_);
      if (idle) Close();
    }
    lock.lock();
  }
  lock.unlock();
  Close();
}

bool Speaker::Open(uint64_t micros) {
  if (unavailable_) return false;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      unavailable_ = true;
      SayPlayingSilently();
      return false;
    }
    subsystem_ = true;
    QuietenAlsa();
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &Speaker::Fill;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!device_) {
    // Once for the whole run: the device stays closed, and so silent, from
    // now on.
    unavailable_ = true;
    Close();
    SayPlayingSilently();
    return false;
  }
  const uint64_t latency =
      static_cast<uint64_t>(obtained.samples) * 1000000 / static_cast<uint64_t>(obtained.freq) +
      kLatencyMarginMicros;
  const uint64_t opened = clock_.Micros();
  // Sample 0 stands for a moment one latency ago, so every change is known
  // before its sample is written; when opening took longer than that, for the
  // moment the tone was asked for, so that it still sounds in full.
  const uint64_t anchor = std::min(micros, opened > latency ? opened - latency : 0);
  schedule_.emplace(obtained.freq, anchor);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// SDL's audio drivers keep threads of their own that wake the process (ALSA's
// looks for new devices ten times a second), device or not: the subsystem goes
// with the device.
void Speaker::Close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  schedule_.reset();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

void Speaker::Fill(void* self, Uint8* stream, int length) {
  auto* speaker = static_cast<Speaker*>(self);
  speaker->schedule_->Render(reinterpret_cast<int16_t*>(stream), length / 2);
  if (!speaker->schedule_->Idle()) return;
  {
    std::lock_guard<std::mutex> lock(speaker->mutex_);
    if (speaker->idle_) return;
    speaker->idle_ = true;
  }
  speaker->wake_.notify_one();
}

}  // namespace snake
