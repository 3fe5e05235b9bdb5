// The controls of watching, the same in the window and the page: the keys,
// the speeds, times as the viewer writes and reads them, the title, and
// where each control takes the viewer.
#include "host/watch_controls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/keyboard.h"

namespace snake {
namespace {

// The keys through the keyboard rule, as a host gives them.
TEST(WatchControls, TheKeys) {
  // Each row goes through MeaningOfKey first, so the test covers the keyboard rule and
  // ControlOfPress together. Space is given by its text alone, with Key::Other.
  struct Case {
    const char* what;
    HostKey key;
    WatchControl control;
  };
  const Shifts plain{};
  const Shifts shift{true, false, false, false, false};
  // On a PC keyboard the scan codes of Up and Left are 72 and 75, which are also the character
  // codes of H and K. The two upper-case rows demand that the letters are not taken for those
  // arrows.
  const Case cases[] = {
      {"Space", {Key::Other, " ", plain}, WatchControl::PlayPause},
      {"Left", {Key::Left, "", plain}, WatchControl::Back10},
      {"Right", {Key::Right, "", plain}, WatchControl::Forward10},
      {"the keypad's Right without NumLock", {Key::Keypad6, "", plain}, WatchControl::Forward10},
      {"Page Up", {Key::PageUp, "", plain}, WatchControl::Back60},
      {"Page Down", {Key::PageDown, "", plain}, WatchControl::Forward60},
      {"Up", {Key::Up, "", plain}, WatchControl::Faster},
      {"Down", {Key::Down, "", plain}, WatchControl::Slower},
      {"Home", {Key::Home, "", plain}, WatchControl::ToStart},
      {"End", {Key::End, "", plain}, WatchControl::ToEnd},
      {"Esc", {Key::Escape, "", plain}, WatchControl::Leave},
      {"upper-case H, which steers a game, is no Up", {Key::H, "H", shift}, WatchControl::None},
      {"upper-case K is no Left", {Key::K, "K", shift}, WatchControl::None},
      {"Enter", {Key::Enter, "", plain}, WatchControl::None},
      {"a letter", {Key::A, "a", plain}, WatchControl::None},
      {"Insert", {Key::Insert, "", plain}, WatchControl::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyMeaning meaning = MeaningOfKey(c.key);
    // ASSERT rather than EXPECT, because the next line reads the first press; a failure here ends
    // the whole test, not just this row.
    ASSERT_EQ(meaning.presses.size(), 1u);
    EXPECT_EQ(ControlOfPress(meaning.presses[0]), c.control);
  }
}

TEST(WatchControls, Speeds) {
  // A speed is an index, from 0 for 0.25x to 6 for 16x. One trailing x is allowed, but a number
  // between the steps, such as 3, is refused rather than rounded.
  const struct {
    const char* text;
    std::optional<int> speed;
  } cases[] = {
      {"0.25", 0},
      {"0.5", 1},
      {"1", kGameSpeed},
      {"1x", kGameSpeed},
      {"2", 3},
      {"4x", 4},
      {"8", 5},
      {"16", 6},
      {"3", std::nullopt},
      {"32", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"1xx", std::nullopt},
      {".5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWatchSpeed(c.text), c.speed);
  }
  // Indexed by speed, so a new speed needs its name here too, or the loop would read past the
  // array.
  const char* const names[] = {"0.25x", "0.5x", "1x", "2x", "4x", "8x", "16x"};
  for (int speed = kSlowestSpeed; speed <= kFastestSpeed; ++speed)
    EXPECT_EQ(WatchSpeedText(speed), names[speed]);
}

TEST(WatchControls, TimesAsTheViewerWritesThem) {
  // The expected values are in microseconds and are turned into units below. Only the last field
  // may have a fraction, and a field after a colon must stay below 60, while the first may be
  // larger: 83:00 is 4980 seconds. The row of twenty nines is more than 64 bits can hold and must
  // be refused, not wrapped.
  const struct {
    const char* text;
    std::optional<uint64_t> micros;
  } cases[] = {
      {"0", 0},
      {"95.5", 95500000},
      {"95.", 95000000},
      {"0.000030", 30},
      {"0.0000309", 30},  // past the microsecond
      {"01:23", 83000000},
      {"83:00", 4980000000},  // minutes before the first colon may be many
      {"1:02:03", 3723000000},
      {"00:59.5", 59500000},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1:60", std::nullopt},
      {"1:2:60", std::nullopt},
      {"1:60:00", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"1.5:00", std::nullopt},
      {":30", std::nullopt},
      {"1:", std::nullopt},
      {"-5", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<uint64_t> units = ParseWatchTime(c.text);
    // With both sides known to agree on having a value, a refused text compares 0 with (0 + 29) /
    // 30, which is 0 as well.
    ASSERT_EQ(units.has_value(), c.micros.has_value());
    // A unit is 30 microseconds and a time is rounded up to a whole one: 95.5 s is 3183333.3 units
    // and becomes 3183334. Digits past the microsecond are dropped before that, so 0.0000309 is 1
    // unit, not 2.
    EXPECT_EQ(units.value_or(0), (c.micros.value_or(0) + 29) / 30);
  }
}

TEST(WatchControls, TimesAsTheViewerReadsThem) {
  // The text cuts down to whole seconds: 33333 units are 999990 microseconds and still read 00:00,
  // while 33334 are 1000020.
  EXPECT_EQ(WatchTimeText(0, false), "00:00");
  EXPECT_EQ(WatchTimeText(33333, false), "00:00");  // 0.99999 s
  EXPECT_EQ(WatchTimeText(33334, false), "00:01");
  // This round trip needs the rounding up in ParseWatchTime. 83 s become 2766667 units, just past
  // 83 s; one unit fewer would be 82.99998 s and read 01:22.
  EXPECT_EQ(WatchTimeText(*ParseWatchTime("01:23"), false), "01:23");
  EXPECT_EQ(WatchTimeText(UnitsOfSeconds(83), false), "01:23");
  // The second argument asks for the hours field, which is written even when it is zero, as the
  // next check shows.
  EXPECT_EQ(WatchTimeText(UnitsOfSeconds(3723), true), "01:02:03");
  EXPECT_EQ(WatchTimeText(UnitsOfSeconds(83), true), "00:01:23");

  // The speed and the two flags keep their defaults here; the first title shows these to be 1x,
  // neither paused nor ended.
  WatchState state;
  state.position = UnitsOfSeconds(83);
  state.length = UnitsOfSeconds(300);
  EXPECT_EQ(WatchPositionText(state), "01:23 / 05:00");
  EXPECT_EQ(WatchTitle("game.txt", state), "game.txt 01:23 / 05:00 1x");
  state.paused = true;
  state.speed = 0;
  EXPECT_EQ(WatchTitle("game.txt", state), "game.txt 01:23 / 05:00 0.25x paused");
  // Once ended, the length is shown in place of the position, which is still 83 s here, and
  // "ended" is written instead of "paused" although both flags are set.
  state.ended = true;
  EXPECT_EQ(WatchTitle("game.txt", state), "game.txt 05:00 / 05:00 0.25x ended");
  // The length decides whether hours are written, for both times alike: 3599 s still fit minutes
  // and seconds, 3600 s do not.
  state.length = UnitsOfSeconds(3599);
  EXPECT_EQ(WatchPositionText(state), "59:59 / 59:59");
  state.length = UnitsOfSeconds(3600);
  EXPECT_EQ(WatchPositionText(state), "01:00:00 / 01:00:00");
}

// From where the viewer stands (position, length, ended), what each control
// does: the move, and the pause and the speed after it.
TEST(WatchControls, WhereEachControlTakesTheViewer) {
  using Kind = WatchMove::Kind;
  const uint64_t length = UnitsOfSeconds(300);
  const uint64_t middle = UnitsOfSeconds(100);
  // `before` is the state the control meets; `paused` and `speed` are expected after it. `target`
  // is 0 in the rows that expect Stay or Leave.
  struct Case {
    const char* what;
    WatchControl control;
    WatchState before;
    Kind kind;
    uint64_t target;
    bool paused;
    int speed;
  };
  // The fields are position, length, speed, paused and ended, in that order.
  const WatchState playing{middle, length, kGameSpeed, false, false};
  const WatchState paused{middle, length, kGameSpeed, true, false};
  // Ten seconds back from 4 s would fall below zero, which an unsigned position cannot hold, so
  // the start is expected.
  const WatchState nearStart{UnitsOfSeconds(4), length, kGameSpeed, false, false};
  // Ten seconds on from 295 s would be 305 s of 300, and the expected target is then kWatchEnd,
  // not the length.
  const WatchState nearEnd{UnitsOfSeconds(295), length, kGameSpeed, false, false};
  const WatchState ended{length, length, kGameSpeed, false, true};
  const WatchState fastest{middle, length, kFastestSpeed, false, false};
  const WatchState slowest{middle, length, kSlowestSpeed, false, false};
  // Targets are written as sums of units because rounding up each part can add a unit: 100 s and
  // 10 s are 3333334 + 333334 = 3666668 units, but 110 s alone are 3666667.
  const Case cases[] = {
      {"Space pauses", WatchControl::PlayPause, playing, Kind::Stay, 0, true, kGameSpeed},
      {"Space plays", WatchControl::PlayPause, paused, Kind::Stay, 0, false, kGameSpeed},
      {"Space at the end plays from the start", WatchControl::PlayPause, ended, Kind::Seek, 0,
       false, kGameSpeed},
      {"back 10 s", WatchControl::Back10, playing, Kind::Seek, middle - UnitsOfSeconds(10), false,
       kGameSpeed},
      {"back 10 s, paused, stays paused", WatchControl::Back10, paused, Kind::Seek,
       middle - UnitsOfSeconds(10), true, kGameSpeed},
      {"back 10 s near the start is the start", WatchControl::Back10, nearStart, Kind::Seek, 0,
       false, kGameSpeed},
      {"back 10 s from the end", WatchControl::Back10, ended, Kind::Seek,
       length - UnitsOfSeconds(10), false, kGameSpeed},
      {"forward 10 s", WatchControl::Forward10, playing, Kind::Seek, middle + UnitsOfSeconds(10),
       false, kGameSpeed},
      {"forward 10 s near the end is the end", WatchControl::Forward10, nearEnd, Kind::Seek,
       kWatchEnd, false, kGameSpeed},
      {"forward at the end stays", WatchControl::Forward10, ended, Kind::Stay, 0, false,
       kGameSpeed},
      {"back 60 s", WatchControl::Back60, playing, Kind::Seek, middle - UnitsOfSeconds(60), false,
       kGameSpeed},
      {"forward 60 s", WatchControl::Forward60, playing, Kind::Seek, middle + UnitsOfSeconds(60),
       false, kGameSpeed},
      {"forward 60 s past the end is the end", WatchControl::Forward60, nearEnd, Kind::Seek,
       kWatchEnd, false, kGameSpeed},
      {"faster", WatchControl::Faster, playing, Kind::Stay, 0, false, kGameSpeed + 1},
      {"faster than the fastest", WatchControl::Faster, fastest, Kind::Stay, 0, false,
       kFastestSpeed},
      {"slower", WatchControl::Slower, playing, Kind::Stay, 0, false, kGameSpeed - 1},
      {"slower than the slowest", WatchControl::Slower, slowest, Kind::Stay, 0, false,
       kSlowestSpeed},
      {"the start", WatchControl::ToStart, playing, Kind::Seek, 0, false, kGameSpeed},
      {"the start from the end", WatchControl::ToStart, ended, Kind::Seek, 0, false, kGameSpeed},
      {"the end", WatchControl::ToEnd, paused, Kind::Seek, kWatchEnd, true, kGameSpeed},
      {"the end at the end stays", WatchControl::ToEnd, ended, Kind::Stay, 0, false, kGameSpeed},
      {"Esc leaves", WatchControl::Leave, playing, Kind::Leave, 0, false, kGameSpeed},
      {"another key does nothing", WatchControl::None, paused, Kind::Stay, 0, true, kGameSpeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ApplyWatchControl changes the state it is given, so it gets a copy and `c.before` stays as
    // the measure.
    WatchState state = c.before;
    const WatchMove move = ApplyWatchControl(c.control, state);
    EXPECT_EQ(move.kind, c.kind);
    EXPECT_EQ(move.target, c.target);
    EXPECT_EQ(state.paused, c.paused);
    EXPECT_EQ(state.speed, c.speed);
    // Even a Seek leaves the position and the ended flag as they were: the control only returns
    // where to go, and changes nothing but the pause and the speed.
    EXPECT_EQ(state.position, c.before.position);
    EXPECT_EQ(state.ended, c.before.ended);
  }
}

}  // namespace
}  // namespace snake
