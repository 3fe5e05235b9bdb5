#include "platform/sdl_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/console.h"

namespace snake {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBufferSamples = 512;
// Beyond one buffer, how far behind the clock the wave runs: room for the
// audio thread to be late without a change arriving after its sample.
constexpr uint64_t kLatencyMarginMicros = 10000;

}  // namespace

int64_t SampleOfChange(uint64_t micros, uint64_t anchorMicros, int sampleRate) {
  if (micros <= anchorMicros) return 0;
  const uint64_t elapsed = micros - anchorMicros;
  // Rounded up: the change takes effect at the first sample that is not
  // earlier than it.
  return static_cast<int64_t>((elapsed * sampleRate + 999999) / 1000000);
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

Speaker::~Speaker() {
  if (device_) SDL_CloseAudioDevice(device_);
  QuitSubsystem();
}

void Speaker::Set(uint16_t divisor) {
  divisor_ = divisor;
  Apply();
}

void Speaker::Mute(bool muted) {
  muted_ = muted;
  Apply();
}

void Speaker::Apply() {
  const uint16_t wanted = muted_ ? 0 : divisor_;
  if (wanted == sounding_) return;
  const uint64_t micros = clock_.Micros();
  if (!device_ && !Open(micros)) return;
  SDL_LockAudioDevice(device_);
  schedule_->Push({micros, wanted});
  wakeSent_ = false;
  SDL_UnlockAudioDevice(device_);
  sounding_ = wanted;
}

bool Speaker::Open(uint64_t micros) {
  if (unavailable_) return false;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      unavailable_ = true;
      return false;
    }
    subsystem_ = true;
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
    unavailable_ = true;
    QuitSubsystem();
    return false;
  }
  const uint64_t latency =
      static_cast<uint64_t>(obtained.samples) * 1000000 / obtained.freq + kLatencyMarginMicros;
  const uint64_t opened = clock_.Micros();
  // Sample 0 stands for a moment one latency ago, so every change is known
  // before its sample is written; when opening took longer than that, for the
  // moment the tone was asked for, so that it still sounds in full.
  const uint64_t anchor = std::min(micros, opened > latency ? opened - latency : 0);
  schedule_.emplace(obtained.freq, anchor);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Speaker::Fill(void* self, Uint8* stream, int length) {
  auto* speaker = static_cast<Speaker*>(self);
  speaker->schedule_->Render(reinterpret_cast<int16_t*>(stream), length / 2);
  if (speaker->wakeEvent_ != static_cast<uint32_t>(-1) && speaker->schedule_->Idle() &&
      !speaker->wakeSent_.exchange(true)) {
    SDL_Event event{};
    event.type = speaker->wakeEvent_;
    SDL_PushEvent(&event);
  }
}

void Speaker::CloseIfIdle() {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  const bool idle = schedule_->Idle();
  SDL_UnlockAudioDevice(device_);
  if (!idle) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  schedule_.reset();
  sounding_ = 0;
  wakeSent_ = false;
  QuitSubsystem();
}

// SDL's audio drivers keep threads of their own that wake the process (ALSA's
// looks for new devices ten times a second), device or not.
void Speaker::QuitSubsystem() {
  if (!subsystem_) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

}  // namespace snake
