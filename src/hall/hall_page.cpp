/*
 * Builds the hall's web pages, JSON objects and links as strings from ranked entries and players
 * that the caller has already fetched. Small helpers make cells, links and the pager, and the two
 * page functions join them between a shared head and tail. Stored text goes through Shown on its
 * way into markup, or through PlayerLink on its way into an address; NicknameFromShown turns the
 * name in such an address back into stored bytes. Cell and the text of Link take finished markup,
 * so escaping has to happen before them, and just once.
 */
#include "hall/hall_page.h"

#include <array>

#include "hall/hall_paging.h"
#include "pc/cp866.h"

namespace snake {

namespace {

std::string GameLink(int64_t game, const char* suffix) {
  return "/games/" + std::to_string(game) + suffix;
}

// The game's colours: black, light grey text, red title, green heads, brown
// rules, light cyan links. Narrow screens keep the place, the name, the
// points, the games and the link to watch.
constexpr char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<style>\n"
    "body{background:#000;color:#aaa;font-family:monospace;margin:0 auto;padding:.5em;"
    "max-width:60em}\n"
    "h1{color:#a00;font-size:1.6em}a{color:#5ff}p,nav{line-height:1.6}\n"
    "img{display:block;width:100%;max-width:640px;height:auto;image-rendering:pixelated}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th{color:#0a0;text-align:left}th,td{border:1px solid #a50;padding:.2em .4em}\n"
    "td.n{text-align:right}td.name{overflow-wrap:anywhere}\n"
    "@media (max-width:40em){.wide{display:none}body{font-size:12px}}\n"
    "</style>\n";

// Escapes the title itself, so callers pass plain UTF-8. It also closes the head element that
// kHead leaves open.
std::string Head(const std::string& title) {
  return std::string(kHead) + "<title>" + HtmlEscaped(title) + "</title>\n</head>\n<body>\n";
}

constexpr char kTail[] = "</body>\n</html>\n";

// The conversion has to come first: it turns control bytes into the game's symbols, which
// HtmlEscaped would otherwise replace with U+FFFD.
std::string Shown(const std::string& cp866) {
  return HtmlEscaped(Utf8FromCp866(cp866));
}

// The text goes in as markup, which lets a cell hold links; callers escape plain text beforehand.
// The kind is one or more CSS classes, such as "n wide" for a right-aligned number that narrow
// screens hide.
std::string Cell(const std::string& text, const char* kind = nullptr) {
  return std::string("<td") + (kind ? std::string(" class=\"") + kind + "\"" : "") + ">" + text +
         "</td>";
}

// Escapes the address but not the text, which may already be escaped, as a name from Shown is.
std::string Link(const std::string& href, const std::string& text) {
  return "<a href=\"" + HtmlEscaped(href) + "\">" + text + "</a>";
}

std::string GameLinks(int64_t game) {
  return Link(WatchLink(game), "watch") + "<span class=\"wide\"> " +
         Link(GameLink(game, ".txt"), "recording") + " " +
         Link(GameLink(game, ".gif"), "animation") + "</span>";
}

// The cells of an entry after its name: points, then what narrow screens
// leave out.
std::string EntryCells(const RankedEntry& ranked) {
  return Cell(std::to_string(ranked.entry.points), "n") + Cell(Shown(ranked.entry.level), "wide") +
         Cell(std::to_string(ranked.entry.length), "n wide") +
         Cell(Shown(ranked.entry.walls), "wide") +
         Cell(HtmlEscaped(ranked.date.substr(0, 10)), "wide");
}

// Takes `more` apart from `pages` because a caller may not know the total: with 0 pages the "page
// N of M" part is left out and the links still work. Page 1 has no link back.
std::string Pager(const std::string& base, int64_t page, bool more, int64_t pages) {
  std::string nav = "<nav>";
  if (page > 1)
    nav += Link(base + "?page=" + std::to_string(page - 1),
                "&larr; page " + std::to_string(page - 1)) +
           " ";
  if (pages > 0) nav += "page " + std::to_string(page) + " of " + std::to_string(pages) + " ";
  if (more)
    nav += Link(base + "?page=" + std::to_string(page + 1),
                "page " + std::to_string(page + 1) + " &rarr;");
  return nav + "</nav>\n";
}

// The characters that a URL may carry without percent-encoding. The explicit ranges keep the
// answer independent of the locale, and bytes from 0x80 up fail every test.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The code point of the UTF-8 sequence at `at`, and where the next begins;
// U+FFFD for a byte that begins none.
char32_t NextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  // The high bits of the lead byte give the length: 110 starts two bytes, 1110 three and 11110
  // four. A continuation byte in the lead's place gives 0.
  const int length = lead < 0x80       ? 1
                     : lead >> 5 == 6  ? 2
                     : lead >> 4 == 14 ? 3
                     : lead >> 3 == 30 ? 4
                                       : 0;
  // A sequence cut off by the end of the text is treated like a bad lead byte. Moving on by one
  // byte keeps the caller's loop advancing, and the bounds test keeps the reads below inside the
  // text.
  if (length == 0 || at + static_cast<size_t>(length) > text.size()) {
    ++at;
    return 0xFFFD;
  }
  // The mask strips the length bits from the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For D0 90 the lead leaves 0x10, and (0x10 << 6) | 0x10 is U+0410.
  auto point = static_cast<char32_t>(length == 1 ? lead : lead & (0x3F >> (length - 1)));
  for (int k = 1; k < length; ++k)
    point = (point << 6) | (byte(at + static_cast<size_t>(k)) & 0x3F);
  at += static_cast<size_t>(length);
  return point;
}

}  // namespace

// The recording's path sits in the fragment, which a browser keeps to itself, so the server sees
// just a request for /play/.
std::string WatchLink(int64_t game) {
  return "/play/#watch=" + GameLink(game, ".txt");
}

// Encodes the UTF-8 form byte by byte, so one stored character can become several escapes: byte
// 0x80, the Cyrillic capital A, gives %D0%90. An empty nickname gives "/players/" alone.
std::string PlayerLink(const std::string& nickname) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string link = "/players/";
  for (const char c : Utf8FromCp866(nickname)) {
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      link += c;
    } else {
      link += '%';
      link += kDigits[byte >> 4];
      link += kDigits[byte & 15];
    }
  }
  return link;
}

std::string NicknameFromShown(const std::string& shown) {
  // The symbol of each byte, built once on the first call. Byte 0 is entered as U+FFFD, which is
  // also what NextCodePoint returns for a malformed byte, so either one reads back as byte 0.
  static const std::array<char32_t, 256> kShown = [] {
    std::array<char32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
      table[static_cast<size_t>(byte)] =
          byte == 0 ? 0xFFFD : UnicodeFromCp866(static_cast<uint8_t>(byte));
    return table;
  }();
  std::string nickname;
  for (size_t at = 0; at < shown.size();) {
    const char32_t point = NextCodePoint(shown, at);
    // Searches from byte 0 up, so the lowest byte wins if two share a symbol. A code point that no
    // byte shows adds nothing to the name.
    for (size_t byte = 0; byte < kShown.size(); ++byte)
      if (kShown[byte] == point) {
        nickname += static_cast<char>(byte);
        break;
      }
  }
  return nickname;
}

// Texts are converted to UTF-8 because the JSON library by default throws when it dumps invalid
// UTF-8. They are not HTML-escaped, and the date is given whole, where the pages cut it to ten
// characters.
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
          {"animation", GameLink(ranked.game, ".gif")},
          {"watch", WatchLink(ranked.game)},
          {"player", PlayerLink(ranked.entry.nickname)}};
}

// Extends the object of the best entry, so "rank" remains that entry's place among all entries
// while "place" counts players.
nlohmann::json JsonOf(const RankedPlayer& player) {
  nlohmann::json json = JsonOf(player.best);
  json["place"] = player.place;
  json["games"] = player.games;
  return json;
}

// Works in one pass, so the ampersands it writes are not escaped again. Both kinds of quote are
// covered, which makes the result fit for attribute values as well as text.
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

std::string PlayersPage(const std::vector<RankedPlayer>& players, int64_t totalPlayers,
                        int64_t totalEntries, int64_t page, int64_t pages) {
  std::string html = Head("Snake: the hall of fame") +
                     "<h1>The hall of fame</h1>\n"
                     "<nav>" +
                     Link("/play/", "Play Snake") + " " + Link("/api/records?names=best", "JSON") +
                     "</nav>\n"
                     "<p>Every game here was replayed by the hall with the game's own rules; each "
                     "score is what its keys give. The replay cannot tell whether a person pressed "
                     "them.</p>\n"
                     "<p><img src=\"/top10.png\" width=\"640\" height=\"480\" "
                     "alt=\"The first ten, as the game shows its records\"></p>\n";
  html += "<p>" + std::to_string(totalPlayers) + (totalPlayers == 1 ? " player" : " players") +
          " with " + std::to_string(totalEntries) + (totalEntries == 1 ? " entry" : " entries") +
          ", each name once at its best.</p>\n";
  // The total is known here, so whether a next page exists follows from the page numbers and not
  // from the number of rows.
  html += Pager("/", page, page < pages, pages);
  html +=
      "<table>\n<thead><tr><th>\xE2\x84\x96</th><th>Name</th><th>Points</th>"
      "<th class=\"wide\">Level</th><th class=\"wide\">Length</th><th class=\"wide\">Walls</th>"
      "<th class=\"wide\">Date</th><th>Games</th><th>Best</th></tr></thead>\n<tbody>\n";
  for (const RankedPlayer& player : players)
    html += "<tr>" + Cell(std::to_string(player.place), "n") +
            Cell(Link(PlayerLink(player.best.entry.nickname), Shown(player.best.entry.nickname)),
                 "name") +
            EntryCells(player.best) + Cell(std::to_string(player.games), "n") +
            Cell(GameLinks(player.best.game)) + "</tr>\n";
  html += "</tbody>\n</table>\n" + Pager("/", page, page < pages, pages) +
          "<p>Every entry as JSON: " + Link("/api/records", "/api/records") + "</p>\n";
  return html + kTail;
}

std::string PlayerEntriesPage(const RankedPlayer& player, const std::vector<RankedEntry>& entries,
                              int64_t page) {
  const std::string name = Shown(player.best.entry.nickname);
  // Head gets the unescaped name because it escapes its title; passing `name` would show an
  // ampersand as "&amp;" in the title.
  std::string html = Head("Snake: " + Utf8FromCp866(player.best.entry.nickname)) + "<h1>" + name +
                     "</h1>\n<nav>" + Link("/", "The hall of fame") + " " +
                     Link("/play/", "Play Snake") + "</nav>\n";
  html += "<p>Place " + std::to_string(player.place) + " among the players, with " +
          std::to_string(player.games) + (player.games == 1 ? " game" : " games") +
          "; every entry of the name, best first.</p>\n";
  // The extra row is a signal and is not shown: 101 entries give 100 rows and a link to the next
  // page, while exactly 100 give no link.
  const bool more = static_cast<int64_t>(entries.size()) > kPageRows;
  const std::string base = PlayerLink(player.best.entry.nickname);
  html += Pager(base, page, more, 0);
  html +=
      "<table>\n<thead><tr><th>\xE2\x84\x96</th><th>Points</th><th class=\"wide\">Level</th>"
      "<th class=\"wide\">Length</th><th class=\"wide\">Walls</th><th class=\"wide\">Date</th>"
      "<th>Game</th></tr></thead>\n<tbody>\n";
  for (size_t k = 0; k < entries.size() && static_cast<int64_t>(k) < kPageRows; ++k)
    html += "<tr>" + Cell(std::to_string(entries[k].rank), "n") + EntryCells(entries[k]) +
            Cell(GameLinks(entries[k].game)) + "</tr>\n";
  html += "</tbody>\n</table>\n" + Pager(base, page, more, 0);
  return html + kTail;
}

}  // namespace snake
