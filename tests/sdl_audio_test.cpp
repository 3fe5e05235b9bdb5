#include "window/sdl_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace snake {
namespace {

TEST(SdlAudioTest, ChangeTakesEffectAtTheSampleOfItsMoment) {
  struct Case {
    uint64_t micros, anchor;
    int rate;
    int64_t sample;
  } cases[] = {
      {0, 0, 48000, 0},           {1000, 0, 48000, 48},
      {999, 0, 48000, 48},  // not before its moment: rounded up
      {1001, 0, 48000, 49},       {1, 0, 48000, 1},
      {25000, 5000, 48000, 960},  {500, 1000, 48000, 0},  // asked for before sample 0: at once
      {1000000, 0, 44100, 44100}, {864000000000ull, 0, 48000, 41472000000ll},  // ten days on
  };
  for (const Case& c : cases)
    EXPECT_EQ(SampleOfChange(c.micros, c.anchor, c.rate), c.sample) << c.micros << " " << c.anchor;
}

constexpr int kRate = 48000;
constexpr int kRamp = ToneSchedule::kRampMicros * kRate / 1000000;

std::vector<int16_t> Render(ToneSchedule& schedule, int count, int chunk) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int done = 0; done < count; done += chunk)
    schedule.Render(out.data() + done, std::min(chunk, count - done));
  return out;
}

int FirstSounding(const std::vector<int16_t>& wave) {
  for (size_t i = 0; i < wave.size(); ++i)
    if (wave[i] != 0) return static_cast<int>(i);
  return -1;
}

int LastSounding(const std::vector<int16_t>& wave) {
  for (size_t i = wave.size(); i-- > 0;)
    if (wave[i] != 0) return static_cast<int>(i);
  return -1;
}

int RisingEdges(const std::vector<int16_t>& wave, size_t from, size_t to) {
  int edges = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (wave[i - 1] < 0 && wave[i] > 0) ++edges;
  return edges;
}

// Sound(1000) for 0.1 s, as the game asks for a tone: Sound, Delay, NoSound.
ToneSchedule ThousandHertzForATenth(uint64_t start) {
  ToneSchedule schedule(kRate, 0);
  schedule.Push({start, 1193});
  schedule.Push({start + 100000, 0});
  return schedule;
}

TEST(SdlAudioTest, ToneStartsAndStopsAtItsMomentsWhateverTheBuffers) {
  for (int chunk : {1, 100, 512, 4096, 48000}) {
    ToneSchedule schedule = ThousandHertzForATenth(1000);
    const std::vector<int16_t> wave = Render(schedule, kRate / 5, chunk);
    EXPECT_EQ(FirstSounding(wave), 48) << "buffers of " << chunk;
    EXPECT_EQ(LastSounding(wave), 48 + 4800 + kRamp - 2) << "buffers of " << chunk;
    EXPECT_TRUE(schedule.Idle());
  }
}

TEST(SdlAudioTest, ToneHasItsPitchAndFadesInAndOut) {
  ToneSchedule schedule = ThousandHertzForATenth(0);
  const std::vector<int16_t> wave = Render(schedule, kRate / 5, 512);
  // 1193181 / 1193 Hz for 0.1 s, less the fades.
  EXPECT_NEAR(RisingEdges(wave, 0, 4800), 100, 1);
  // The fade in rises from almost nothing to the full height, without a step.
  EXPECT_LT(std::abs(wave[0]), ToneSchedule::kAmplitude / 50);
  for (size_t i = 1; i < kRamp; ++i) EXPECT_LE(std::abs(wave[i - 1]), std::abs(wave[i])) << i;
  EXPECT_EQ(std::abs(wave[kRamp + 10]), ToneSchedule::kAmplitude);
  // The fade out after NoSound falls away the same way.
  for (size_t i = 4801; i < 4800 + kRamp; ++i)
    EXPECT_GE(std::abs(wave[i - 1]), std::abs(wave[i])) << i;
  EXPECT_EQ(wave[4800 + kRamp], 0);
}

TEST(SdlAudioTest, ChangeOfPitchWhileSoundingDoesNotFade) {
  ToneSchedule schedule(kRate, 0);
  schedule.Push({0, 1193});
  schedule.Push({50000, 2386});  // 500 Hz
  const std::vector<int16_t> wave = Render(schedule, kRate / 10, 512);
  for (size_t i = kRamp; i < kRate / 10; ++i)

    ASSERT_EQ(std::abs(wave[i]), ToneSchedule::kAmplitude) << i;
  EXPECT_NEAR(RisingEdges(wave, 2400, 4800), 25, 1);
  EXPECT_FALSE(schedule.Idle());
}

TEST(SdlAudioTest, IdleOnlyWhenSilentAndNothingWaits) {
  ToneSchedule schedule(kRate, 0);
  EXPECT_TRUE(schedule.Idle());
  schedule.Push({100000, 1193});
  EXPECT_FALSE(schedule.Idle());  // a tone is still to come
  Render(schedule, kRate / 5, 512);
  EXPECT_FALSE(schedule.Idle());  // it sounds
  schedule.Push({200000, 0});
  Render(schedule, kRamp / 2, 512);
  EXPECT_FALSE(schedule.Idle());  // fading out
  Render(schedule, kRamp, 512);
  EXPECT_TRUE(schedule.Idle());
}

TEST(SdlAudioTest, ToneOutOfHearingIsSilent) {
  ToneSchedule schedule(kRate, 0);
  schedule.Push({0, 18});  // 66 kHz, beyond what 48000 samples a second can hold
  const std::vector<int16_t> wave = Render(schedule, 4800, 512);
  EXPECT_EQ(FirstSounding(wave), -1);
}

}  // namespace
}  // namespace snake
