#include "hall/hall_routes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>

#include "hall/hall_paging.h"
#include "hall/page_files.h"

namespace snake {

namespace {

using Captured = std::vector<std::string>;
using Context = HallRoutes::Context;

Answer WithReason(int status, const std::string& reason) {
  return {status, "application/json", nlohmann::json{{"error", reason}}.dump() + "\n", {}};
}

Answer Missing() {
  return WithReason(404, "no such game");
}

Answer NoSuchPage() {
  return WithReason(404, "no such page");
}

std::optional<int64_t> Number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < 0) return std::nullopt;
  return value;
}

// Each address has its share of submissions and of reads; beyond it, the
// client is told when to come back.
Answer SubmissionAnswer(Context& hall, const HallRequest& request) {
  if (std::optional<Answer> refused = hall.service.Admit(request.address, Traffic::Submission))
    return *refused;
  return hall.service.Submit(request.body);
}

template <typename Ask>
Answer Read(Context& hall, const HallRequest& request, Ask ask) {
  if (std::optional<Answer> refused = hall.service.Admit(request.address, Traffic::Read))
    return *refused;
  return ask();
}

// The page asked for, from 1: nothing when `page` is not a page number.
std::optional<int64_t> PageAskedFor(const HallRequest& request) {
  const std::optional<std::string> text = request.Parameter("page");
  if (!text) return 1;
  const std::optional<int64_t> page = Number(*text);
  if (!page || *page < 1) return std::nullopt;
  return page;
}

Answer PageNumberIsWrong() {
  return WithReason(400, "page is a whole number from 1");
}

Answer FrontPage(Context& hall, const HallRequest& request) {
  const std::optional<int64_t> page = PageAskedFor(request);
  return page ? hall.service.Page(*page) : PageNumberIsWrong();
}

Answer PlayerAnswer(Context& hall, const HallRequest& request, const std::string& name) {
  const std::optional<int64_t> page = PageAskedFor(request);
  return page ? hall.service.PlayerPage(name, *page) : PageNumberIsWrong();
}

// The page that a browser may send recordings from asks first.
Answer SubmissionOptions() {
  return {204,
          "",
          "",
          {{"Access-Control-Allow-Methods", "POST, GET"},
           {"Access-Control-Allow-Headers", "Content-Type"},
           {"Access-Control-Max-Age", "86400"}}};
}

// A part of the table: from `offset`, `limit` entries (the page's hundred
// unless asked otherwise); every entry, or with `names=best` each name once
// at its best, as the front page shows them.
Answer RecordsAnswer(Context& hall, const HallRequest& request) {
  const std::optional<std::string> offsetText = request.Parameter("offset");
  const std::optional<std::string> limitText = request.Parameter("limit");
  const std::optional<std::string> names = request.Parameter("names");
  const std::optional<int64_t> offset = offsetText ? Number(*offsetText) : 0;
  const std::optional<int64_t> limit = limitText ? Number(*limitText) : kPageRows;
  if (!offset || !limit || *limit > 1000)
    return WithReason(400, "offset and limit are whole numbers, limit at most 1000");
  if (names && *names != "best") return WithReason(400, "names is best, or not given");
  return names ? hall.service.BestOfEachName(*offset, *limit)
               : hall.service.Records(*offset, *limit);
}

// A game's recording or its animation, by the number in its path.
Answer GameFileAnswer(Context& hall, Answer (HallService::*file)(int64_t),
                      const std::string& gameText) {
  const std::optional<int64_t> game = Number(gameText);
  return game ? (hall.service.*file)(*game) : Missing();
}

// The hall's health, and whether it serves the page.
Answer HealthAnswer(Context& hall) {
  Answer answer = hall.service.Health();
  nlohmann::json health = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !health.is_object()) return answer;
  health["page"] = hall.settings.page.empty() ? nlohmann::json() : nlohmann::json("/play/");
  answer.body = health.dump() + "\n";
  return answer;
}

// The page's folder without its slash is the folder with it, which the
// page's relative addresses (its files, its worker's scope) are taken from.
Answer PageFolderAnswer(Context& hall) {
  if (hall.settings.page.empty()) return NoSuchPage();
  return {301, "", "", {{"Location", "play/"}}};
}

Answer PageAnswer(Context& hall, const HallRequest& request, const Captured& path) {
  if (hall.settings.page.empty()) return NoSuchPage();
  std::optional<Answer> file =
      PageFileAnswer(hall.settings.page, path, request.Header("If-None-Match"));
  return file ? std::move(*file) : NoSuchPage();
}

// What the hall answers. A pattern is the path with `{number}` (digits) or
// `{text}` (anything but a slash, decoded) standing for a part of a segment,
// and a last segment `{path}` for the rest of the path, a segment each;
// what they stand for is handed to the handler in their order.
struct Route {
  std::string_view method;
  std::string_view pattern;
  Answer (*answer)(Context& hall, const HallRequest& request, const Captured& captured);
  bool mayWaitForReplay = false;
};

const Route kRoutes[] = {
    {"POST", "/api/games",
     [](Context& hall, const HallRequest& request, const Captured&) {
       return SubmissionAnswer(hall, request);
     },
     true},
    {"OPTIONS", "/api/games",
     [](Context&, const HallRequest&, const Captured&) { return SubmissionOptions(); }},
    {"GET", "/",
     [](Context& hall, const HallRequest& request, const Captured&) {
       return Read(hall, request, [&] { return FrontPage(hall, request); });
     }},
    {"GET", "/players/{text}",
     [](Context& hall, const HallRequest& request, const Captured& captured) {
       return Read(hall, request, [&] { return PlayerAnswer(hall, request, captured[0]); });
     }},
    // A name of no characters has a page too.
    {"GET", "/players/",
     [](Context& hall, const HallRequest& request, const Captured&) {
       return Read(hall, request, [&] { return PlayerAnswer(hall, request, ""); });
     }},
    {"GET", "/top10.png",
     [](Context& hall, const HallRequest& request, const Captured&) {
       return Read(hall, request, [&] { return hall.service.TopTenPicture(); });
     }},
    {"GET", "/api/records",
     [](Context& hall, const HallRequest& request, const Captured&) {
       return Read(hall, request, [&] { return RecordsAnswer(hall, request); });
     }},
    {"GET", "/games/{number}.txt",
     [](Context& hall, const HallRequest& request, const Captured& captured) {
       return Read(hall, request,
                   [&] { return GameFileAnswer(hall, &HallService::RecordingText, captured[0]); });
     }},
    {"GET", "/games/{number}.gif",
     [](Context& hall, const HallRequest& request, const Captured& captured) {
       return Read(hall, request,
                   [&] { return GameFileAnswer(hall, &HallService::Animation, captured[0]); });
     }},
    {"GET", "/healthz",
     [](Context& hall, const HallRequest&, const Captured&) { return HealthAnswer(hall); }},
    {"GET", "/play",
     [](Context& hall, const HallRequest&, const Captured&) { return PageFolderAnswer(hall); }},
    {"GET", "/play/hall.json",
     [](Context& hall, const HallRequest&, const Captured&) {
       return hall.settings.page.empty() ? NoSuchPage() : PageHallAnswer();
     }},
    {"GET", "/play/{path}",
     [](Context& hall, const HallRequest& request, const Captured& path) {
       return PageAnswer(hall, request, path);
     }},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text that a percent-encoded part of a target stands for, `+` read as
// a space where the part is a query's; nothing when a `%` is not followed by
// two hexadecimal digits.
std::optional<std::string> Decoded(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%') {
      const int high = k + 2 < text.size() ? HexDigit(text[k + 1]) : -1;
      const int low = high >= 0 ? HexDigit(text[k + 2]) : -1;
      if (low < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(high * 16 + low));
      k += 2;
    } else {
      decoded.push_back(plusIsSpace && text[k] == '+' ? ' ' : text[k]);
    }
  }
  return decoded;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// One segment of a path against one of a pattern: its captured part, if the
// pattern's segment has one.
bool MatchSegment(std::string_view pattern, const std::string& segment, Captured& captured) {
  const size_t open = pattern.find('{');
  if (open == std::string_view::npos) return pattern == segment;
  const size_t close = pattern.find('}', open);
  const std::string_view prefix = pattern.substr(0, open);
  const std::string_view kind = pattern.substr(open + 1, close - open - 1);
  const std::string_view suffix = pattern.substr(close + 1);
  if (segment.size() <= prefix.size() + suffix.size() || !segment.starts_with(prefix) ||
      !segment.ends_with(suffix))
    return false;
  std::string part = segment.substr(prefix.size(), segment.size() - prefix.size() - suffix.size());
  if (kind == "number" &&
      !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  captured.push_back(std::move(part));
  return true;
}

// What the pattern captures of the path, or nothing when the path is not
// one of the pattern's.
std::optional<Captured> Match(std::string_view pattern, std::string_view path) {
  const std::vector<std::string_view> patternSegments = Split(pattern, '/');
  const std::vector<std::string_view> pathSegments = Split(path, '/');
  const bool rest = patternSegments.back() == "{path}";
  if (rest ? pathSegments.size() < patternSegments.size()
           : pathSegments.size() != patternSegments.size())
    return std::nullopt;
  Captured captured;
  for (size_t k = 0; k < pathSegments.size(); ++k) {
    std::optional<std::string> segment = Decoded(pathSegments[k], false);
    if (!segment) return std::nullopt;
    if (rest && k + 1 >= patternSegments.size()) {
      captured.push_back(std::move(*segment));
    } else if (!MatchSegment(patternSegments[k], *segment, captured)) {
      return std::nullopt;
    }
  }
  return captured;
}

std::string StoreFaultInWords(StoreFault fault) {
  switch (fault) {
    case StoreFault::DiskFull:
      return "the hall's database has no room left: its disk is full";
    case StoreFault::Unanswered:
      return "the hall's database does not answer";
    case StoreFault::Unreachable:
    case StoreFault::Refused:
      break;
  }
  return "the hall's database cannot be reached";
}

// A failure inside a route: a database that cannot be reached is a "later",
// anything else the hall's own fault. The operator reads which.
Answer FailureAnswer(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    Answer answer = WithReason(503, StoreFaultInWords(error.fault));
    answer.headers.push_back({"Retry-After", "10"});
    answer.note = error.what();
    return answer;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "snake-hall: unknown failure\n");
  }
  Answer answer = WithReason(500, "the hall failed");
  answer.note = "the hall failed: see its standard error";
  return answer;
}

// The methods that the path's entries take, as `Allow` names them, each
// once: a GET takes a HEAD too.
std::string Allowed(const std::vector<std::string_view>& methods) {
  std::string allow;
  for (auto method = methods.begin(); method != methods.end(); ++method) {
    if (std::find(methods.begin(), method, *method) != method) continue;
    allow += (allow.empty() ? "" : ", ") + std::string(*method);
    if (*method == "GET") allow += ", HEAD";
  }
  return allow;
}

// A HEAD is its GET without the body.
std::string_view AsGet(const std::string& method) {
  return method == "HEAD" ? std::string_view("GET") : std::string_view(method);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> parameters;
  for (const std::string_view part : Split(query, '&')) {
    if (part.empty()) continue;
    const size_t equals = part.find('=');
    const std::string_view name = part.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    parameters.emplace_back(Decoded(name, true).value_or(std::string(name)),
                            Decoded(value, true).value_or(std::string(value)));
  }
  return parameters;
}

std::optional<std::string> HallRequest::Parameter(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<std::string> HallRequest::Header(std::string_view name) const {
  const auto same = [](unsigned char a, unsigned char b) {
    return std::tolower(a) == std::tolower(b);
  };
  for (const auto& [key, value] : headers)
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(), same)) return value;
  return std::nullopt;
}

HallRoutes::HallRoutes(HallService& service, RouteSettings settings)
    : settings_(std::move(settings)), context_{service, settings_} {}

Answer HallRoutes::Respond(const HallRequest& request) {
  return Dressed(Routed(request));
}

Answer HallRoutes::Routed(const HallRequest& request) {
  const std::string_view method = AsGet(request.method);
  std::vector<std::string_view> allowed;
  for (const Route& route : kRoutes) {
    const std::optional<Captured> captured = Match(route.pattern, request.path);
    if (!captured) continue;
    if (route.method != method) {
      allowed.push_back(route.method);
      continue;
    }
    try {
      return route.answer(context_, request, *captured);
    } catch (...) {
      return FailureAnswer(std::current_exception());
    }
  }
  if (allowed.empty()) return NoSuchPage();
  Answer answer =
      WithReason(405, "this page does not take that method; Allow names those it takes");
  answer.headers.push_back({"Allow", Allowed(allowed)});
  return answer;
}

bool HallRoutes::MayWaitForReplay(const HallRequest& request) const {
  const std::string_view method = AsGet(request.method);
  return std::any_of(std::begin(kRoutes), std::end(kRoutes), [&](const Route& route) {
    return route.mayWaitForReplay && route.method == method && Match(route.pattern, request.path);
  });
}

Answer HallRoutes::Refusal(int status) const {
  switch (status) {
    case 400:
      return Dressed(WithReason(status, "the request cannot be read"));
    case 408:
      return Dressed(WithReason(status, "the request took too long to arrive"));
    case 413:
      return Dressed(WithReason(
          status, "a recording is at most " + std::to_string(settings_.maxBodyBytes) + " bytes"));
    case 414:
      return Dressed(WithReason(status, "the address is too long"));
    case 431:
      return Dressed(WithReason(status, "the request's header is too long"));
    default:
      return Dressed(WithReason(status, "the request cannot be answered"));
  }
}

// Every answer forbids the browser to guess its type, and lets the page's
// origin, when there is one, read it.
Answer HallRoutes::Dressed(Answer answer) const {
  answer.headers.push_back({"X-Content-Type-Options", "nosniff"});
  if (!settings_.origin.empty()) {
    answer.headers.push_back({"Access-Control-Allow-Origin", settings_.origin});
    answer.headers.push_back({"Vary", "Origin"});
  }
  return answer;
}

}  // namespace snake
