/*
 * Turns key presses into controls and controls into changes of the watching state, and converts
 * speeds and times to and from text. A press goes through ControlOfPress to a WatchControl, which
 * ApplyWatchControl then carries out. Pause and speed are changed in the caller's WatchState at
 * once, while a change of position or leaving is only returned as a WatchMove for the caller to
 * perform. Nothing is kept here between calls.
 */
#include "host/watch_controls.h"

#include <cstdio>
#include <vector>

#include "pc/pc_keys.h"

namespace snake {

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
// Longer than any recording can be, and far from overflowing.
constexpr uint64_t kLongestSeconds = uint64_t{1} << 40;

// Whole seconds, or seconds with a fraction (to the microsecond) when
// `fraction` allows it; nothing for anything else.
std::optional<uint64_t> MicrosOf(std::string_view field, bool fraction) {
  // `scale` is the worth of the last fraction digit read: "95.5" gives 95 seconds, then 5 * 100000
  // micros, so 95500000.
  uint64_t seconds = 0, micros = 0, scale = kMicrosPerSecond;
  bool digits = false, point = false;
  for (char c : field) {
    if (c == '.' && fraction && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so the next multiplication by ten cannot wrap however long the
        // field is.
        if (seconds > kLongestSeconds) return std::nullopt;
      } else if (scale > 1) {
        // Once `scale` is down to 1, after six digits, further ones are accepted but dropped.
        scale /= 10;
        micros += static_cast<uint64_t>(c - '0') * scale;
      }
    } else {
      return std::nullopt;
    }
  }
  // An empty field or a lone point is refused, while "5." and ".5" pass.
  if (!digits) return std::nullopt;
  return seconds * kMicrosPerSecond + micros;
}

std::string TwoDigits(uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02llu", static_cast<unsigned long long>(n));
  return text;
}

// A seek by `seconds` from where the viewer stands: before the start is the
// start, at or past the length is the end.
WatchMove SeekBy(const WatchState& state, int64_t seconds) {
  const uint64_t span = UnitsOfSeconds(static_cast<uint64_t>(seconds < 0 ? -seconds : seconds));
  // At the end the length counts as the position, so Back10 there lands 10 s before the end.
  const uint64_t from = state.ended ? state.length : state.position;
  if (seconds < 0) return {WatchMove::Kind::Seek, from > span ? from - span : 0};
  if (state.ended) return {};
  const uint64_t to = from + span;
  return {WatchMove::Kind::Seek, to >= state.length ? kWatchEnd : to};
}

}  // namespace

WatchControl ControlOfPress(KeyPress press) {
  if (press.character == ' ') return WatchControl::PlayPause;
  if (press.character == kKeyEsc) return WatchControl::Leave;
  // A scan code counts only when the press carries no character.
  if (press.character != 0) return WatchControl::None;
  switch (press.scan) {
    case kKeyLeft:
      return WatchControl::Back10;
    case kKeyRight:
      return WatchControl::Forward10;
    case kKeyPgUp:
      return WatchControl::Back60;
    case kKeyPgDn:
      return WatchControl::Forward60;
    case kKeyUp:
      return WatchControl::Faster;
    case kKeyDown:
      return WatchControl::Slower;
    case kKeyHome:
      return WatchControl::ToStart;
    case kKeyEnd:
      return WatchControl::ToEnd;
    default:
      return WatchControl::None;
  }
}

std::optional<int> ParseWatchSpeed(std::string_view text) {
  if (!text.empty() && text.back() == 'x') text.remove_suffix(1);
  // Comparing with the names WatchSpeedText writes keeps reading and writing in step; "0.50" or
  // "1.0" is therefore refused.
  for (int speed = kSlowestSpeed; speed <= kFastestSpeed; ++speed) {
    std::string name = WatchSpeedText(speed);
    name.pop_back();
    if (text == name) return speed;
  }
  return std::nullopt;
}

std::string WatchSpeedText(int speed) {
  // `speed` is an index into the table, not a factor, and must lie within kSlowestSpeed and
  // kFastestSpeed: index 4 holds 16 quarters, hence "4x".
  const uint64_t quarters = kWatchQuarters[static_cast<size_t>(speed)];
  if (quarters == 1) return "0.25x";
  if (quarters == 2) return "0.5x";
  return std::to_string(quarters / 4) + "x";
}

std::optional<uint64_t> ParseWatchTime(std::string_view text) {
  std::vector<std::string_view> fields;
  // At least one field is always stored, so an empty text reaches MicrosOf as an empty field and
  // is refused there.
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 3) return std::nullopt;
  uint64_t micros = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    const std::optional<uint64_t> field = MicrosOf(fields[i], last);
    if (!field) return std::nullopt;
    // After a colon, minutes and seconds count up to 59.
    if (i > 0 && *field >= 60 * kMicrosPerSecond) return std::nullopt;
    // Each further field moves the earlier ones up by sixty: "1:02:03.5" goes from 1 to 62 to
    // 3723.5 seconds, held in micros.
    micros = micros * 60 + *field;
    if (micros / kMicrosPerSecond > kLongestSeconds) return std::nullopt;
  }
  return UnitsOfMicros(micros);
}

std::string WatchTimeText(uint64_t units, bool hours) {
  const uint64_t seconds = units * kMicrosecondsPerUnit / kMicrosPerSecond;
  if (hours)
    return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
           TwoDigits(seconds % 60);
  // Without `hours` the minutes run on past 59: 3700 seconds read "61:40".
  return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

std::string WatchPositionText(const WatchState& state) {
  // The length decides the form of both times, so the text keeps its shape while the position
  // advances.
  const bool hours = state.length >= UnitsOfSeconds(3600);
  return WatchTimeText(state.ended ? state.length : state.position, hours) + " / " +
         WatchTimeText(state.length, hours);
}

std::string WatchTitle(std::string_view name, const WatchState& state) {
  std::string title =
      std::string(name) + " " + WatchPositionText(state) + " " + WatchSpeedText(state.speed);
  if (state.ended)
    title += " ended";
  else if (state.paused)
    title += " paused";
  return title;
}

WatchMove ApplyWatchControl(WatchControl control, WatchState& state) {
  switch (control) {
    case WatchControl::PlayPause:
      // `ended` stays set here; WatchDevice::Go still needs it to see that the program must be run
      // again.
      if (state.ended) {
        state.paused = false;
        return {WatchMove::Kind::Seek, 0};
      }
      state.paused = !state.paused;
      return {};
    case WatchControl::Back10:
      return SeekBy(state, -10);
    case WatchControl::Forward10:
      return SeekBy(state, 10);
    case WatchControl::Back60:
      return SeekBy(state, -60);
    case WatchControl::Forward60:
      return SeekBy(state, 60);
    case WatchControl::Faster:
      // Stopping at the last speed keeps `speed` a valid index into kWatchQuarters.
      if (state.speed < kFastestSpeed) ++state.speed;
      return {};
    case WatchControl::Slower:
      if (state.speed > kSlowestSpeed) --state.speed;
      return {};
    case WatchControl::ToStart:
      // Seeks leave `paused` alone, so a paused viewer is still paused on arrival.
      return {WatchMove::Kind::Seek, 0};
    case WatchControl::ToEnd:
      if (state.ended) return {};
      return {WatchMove::Kind::Seek, kWatchEnd};
    case WatchControl::Leave:
      return {WatchMove::Kind::Leave, 0};
    case WatchControl::None:
      return {};
  }
  return {};
}

}  // namespace snake
