/*
 * Posts a recording to a hall over HTTP and turns the reply into text and an exit code. The
 * address is checked and completed before any input is read, and the whole recording is in memory
 * before the client connects. A reply of whatever status is printed first and then mapped to the
 * exit code; failures before a reply return sysexits codes of their own.
 */
#include "hall/hall_submit.h"

#include <httplib.h>
#include <sysexits.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

namespace snake {

namespace {

constexpr int kRefused = 1;

constexpr char kSubmitPath[] = "/api/games";

// Standard error gets the reason; standard output what the hall said.
void PrintAnswer(const httplib::Result& result, const std::string& base) {
  // Parsed without exceptions: a body that is not JSON gives a value for which is_object() is
  // false, and the raw body is printed instead.
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  if (result->status != 200 && result->status != 201) {
    std::string reason =
        answer.is_object() && answer.contains("error") && answer["error"].is_string()
            ? answer["error"].get<std::string>()
            : result->body;
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    std::fprintf(stderr, "snake-hall: the hall answered %d%s%s\n", result->status,
                 reason.empty() ? "" : ": ", reason.c_str());
    return;
  }
  // Still a success for the exit code, which depends on the status alone.
  if (!answer.is_object() || !answer.contains("entries")) {
    std::fputs(result->body.c_str(), stdout);
    return;
  }
  std::printf("%s\n", result->status == 201 ? "The hall verified the game:"
                                            : "The hall had this game already:");
  for (const nlohmann::json& entry : answer["entries"])
    std::printf("  rank %lld: %s, %d points, %s, length %d, walls %s\n", entry.value("rank", 0LL),
                entry.value("name", "").c_str(), entry.value("points", 0),
                entry.value("level", "").c_str(), entry.value("length", 0),
                entry.value("walls", "").c_str());
  std::printf("  recording: %s%s\n  animation: %s%s\n", base.c_str(),
              answer.value("recording", "").c_str(), base.c_str(),
              answer.value("animation", "").c_str());
}

}  // namespace

int SubmitRecording(const std::string& url, const std::string& file) {
  // scheme://host[:port] and a path, without a query or a fragment.
  const size_t scheme = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
  const size_t slash = scheme == 0 ? std::string::npos : url.find('/', scheme);
  const std::string base = scheme == 0 ? "" : url.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : url.substr(slash);
  if (base.size() <= scheme || url.find_first_of("?# ") != std::string::npos) {
    std::fprintf(stderr, "snake-hall: %s is not an http:// or https:// address\n", url.c_str());
    return EX_USAGE;
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  // sizeof counts the closing NUL, hence the - 1. An address that already ends in the path is left
  // as it is.
  if (path.size() < sizeof kSubmitPath - 1 ||
      path.compare(path.size() - (sizeof kSubmitPath - 1), std::string::npos, kSubmitPath) != 0)
    path += kSubmitPath;

  std::string body;
  if (file == "-") {
    body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "snake-hall: %s cannot be read\n", file.c_str());
      return EX_NOINPUT;
    }
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  httplib::Client client(base);
  client.set_connection_timeout(10, 0);
  // A replay may wait its turn in the hall's queue.
  client.set_read_timeout(600, 0);
  client.set_write_timeout(60, 0);
  const httplib::Result result = client.Post(path, body, "text/plain; charset=utf-8");
  // False only when no response came; an error status is still a result.
  if (!result) {
    std::fprintf(stderr, "snake-hall: cannot reach %s: %s\n", base.c_str(),
                 httplib::to_string(result.error()).c_str());
    return EX_UNAVAILABLE;
  }
  PrintAnswer(result, base);
  return result->status == 200 || result->status == 201 ? 0 : kRefused;
}

}  // namespace snake
