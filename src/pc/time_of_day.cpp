/*
 * Converts a time of day between its text, its four fields and a count of hundredths since
 * midnight. TimeOfDayAfter does its sums on that count, so one remainder carries past midnight and
 * plain divisions split the result back into fields. Parsing leaves the caller's time alone unless
 * the whole text is good.
 */
#include "pc/time_of_day.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "pc/console.h"

namespace snake {

namespace {

constexpr uint64_t kHundredthsPerDay = 24ull * 60 * 60 * 100;
constexpr uint64_t kMicrosecondsPerHundredth = 10000;

uint64_t HundredthsOf(TimeOfDay time) {
  return ((static_cast<uint64_t>(time.hours) * 60 + static_cast<uint64_t>(time.minutes)) * 60 +
          static_cast<uint64_t>(time.seconds)) *
             100 +
         static_cast<uint64_t>(time.hundredths);
}

}  // namespace

// Exactly two digits a field, as the clock line is written: no sign, no
// blank, no one-digit field that would read ".5" as five hundredths.
bool ParseTimeOfDay(const std::string& text, TimeOfDay& time) {
  static constexpr char kShape[] = "dd:dd:dd.dd";
  if (text.size() != sizeof kShape - 1) return false;
  int fields[4] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != 'd') {
      if (text[i] != kShape[i]) return false;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    // A field and its separator take three characters, so i / 3 picks the field: positions 6 and 7
    // give 2, the seconds.
    int& field = fields[i / 3];
    field = field * 10 + (text[i] - '0');
  }
  const auto [h, m, s, hs] = fields;
  // Two digits cannot pass 99, so the hundredths need no check.
  if (h > 23 || m > 59 || s > 59) return false;
  time = {h, m, s, hs};
  return true;
}

std::string FormatTimeOfDay(TimeOfDay time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hours % 100, time.minutes % 100,
                time.seconds % 100, time.hundredths % 100);
  return text;
}

TimeOfDay TimeOfDayAfter(TimeOfDay start, uint64_t units) {
  // 23:59:59.99 is 8639999 hundredths; one more makes 8640000, which the remainder turns into 0,
  // midnight. Units are multiplied before the division, so only a last part of a hundredth is
  // dropped.
  const uint64_t hundredths =
      (HundredthsOf(start) + units * kMicrosecondsPerUnit / kMicrosecondsPerHundredth) %
      kHundredthsPerDay;
  TimeOfDay time;
  time.hundredths = static_cast<int>(hundredths % 100);
  time.seconds = static_cast<int>(hundredths / 100 % 60);
  time.minutes = static_cast<int>(hundredths / 6000 % 60);
  time.hours = static_cast<int>(hundredths / 360000);
  return time;
}

TimeOfDay WallTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  // The part below a whole second, cut and not rounded: 987 milliseconds give 98.
  const auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch))
          .count() /
      10;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths)};
}

}  // namespace snake
