#include "hall/hall_page.h"

#include "pc/cp866.h"

namespace snake {

namespace {

std::string GameLink(int64_t game, const char* suffix) {
  return "/games/" + std::to_string(game) + suffix;
}

}  // namespace

nlohmann::json JsonOf(const RankedEntry& ranked) {
  return {{"rank", ranked.rank},
          {"name", Utf8FromCp866(ranked.entry.nickname)},
          {"points", ranked.entry.points},
          {"level", Utf8FromCp866(ranked.entry.level)},
          {"length", ranked.entry.length},
          {"walls", Utf8FromCp866(ranked.entry.walls)},
          {"date", ranked.date},
          {"game", ranked.game},
          {"recording", GameLink(ranked.game, ".txt")},
          {"animation", GameLink(ranked.game, ".gif")}};
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters never reach the page: a stored name shows the
        // game's symbols for them.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
          out += "&#xFFFD;";
        else
          out += c;
    }
  }
  return out;
}

std::string HallPage(const std::vector<RankedEntry>& ranks, int64_t total) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Snake: the hall of fame</title>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<style>\n"
      "body{background:#000;color:#aaa;font-family:monospace;margin:2em}\n"
      "h1{color:#a00}a{color:#5ff}table{border-collapse:collapse}\n"
      "th{color:#0a0;text-align:left}th,td{border:1px solid #a50;padding:.2em .6em}\n"
      "td.n{text-align:right}\n"
      "</style>\n</head>\n<body>\n<h1>The hall of fame</h1>\n"
      "<p>Every game here was replayed by the hall with the game's own rules; each score "
      "is what its keys give. The replay cannot tell whether a person pressed them.</p>\n"
      "<p><img src=\"/top10.png\" width=\"640\" height=\"480\" "
      "alt=\"The first ten, as the game shows its records\"></p>\n";
  page += "<p>" + std::to_string(total) + (total == 1 ? " entry" : " entries") + "; the first " +
          std::to_string(ranks.size()) + " are below.</p>\n";
  page +=
      "<table>\n<thead><tr><th>\xE2\x84\x96</th><th>Name</th><th>Points</th><th>Level</th>"
      "<th>Length</th><th>Walls</th><th>Date</th><th>Game</th></tr></thead>\n<tbody>\n";
  for (const RankedEntry& ranked : ranks) {
    page += "<tr><td class=\"n\">" + std::to_string(ranked.rank) + "</td><td>" +
            HtmlEscaped(Utf8FromCp866(ranked.entry.nickname)) + "</td><td class=\"n\">" +
            std::to_string(ranked.entry.points) + "</td><td>" +
            HtmlEscaped(Utf8FromCp866(ranked.entry.level)) + "</td><td class=\"n\">" +
            std::to_string(ranked.entry.length) + "</td><td>" +
            HtmlEscaped(Utf8FromCp866(ranked.entry.walls)) + "</td><td>" +
            HtmlEscaped(ranked.date.substr(0, 10)) + "</td><td><a href=\"" +
            GameLink(ranked.game, ".txt") + "\">recording</a> <a href=\"" +
            GameLink(ranked.game, ".gif") + "\">animation</a></td></tr>\n";
  }
  page +=
      "</tbody>\n</table>\n<p>The same table as JSON: <a href=\"/api/records\">"
      "/api/records</a></p>\n</body>\n</html>\n";
  return page;
}

}  // namespace snake
