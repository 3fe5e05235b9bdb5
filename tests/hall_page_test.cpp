// The hall's table as a page and as JSON: names are only ever shown.
#include "hall/hall_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cp866.h"

namespace snake {
namespace {

// Builds ranking entries with awkward names and checks how they come out in the HTML page, in the
// JSON and in a player's link. Names go in as the game's single bytes and are expected back as
// UTF-8, escaped for the place they stand in. The page and JSON tests take their entries from
// Ranked, which derives the other numbers from the rank: rank 3 gives game 43 and 97 points, so
// the expected links and points follow from it.
RankedEntry Ranked(int64_t rank, const std::string& nickname) {
  RankedEntry ranked;
  ranked.rank = rank;
  ranked.game = rank + 40;
  ranked.date = "2026-12-21 10:00:00";
  ranked.entry.nickname = nickname;
  ranked.entry.points = static_cast<int16_t>(100 - rank);
  ranked.entry.level = "Normal";
  ranked.entry.length = 6;
  ranked.entry.walls = "Off";
  return ranked;
}

TEST(HallPage, TextIsEscaped) {
  struct Case {
    std::string text, html;
  };
  // The tab is replaced like the bell: here control bytes become U+FFFD, while a name's byte 7 is
  // drawn as a symbol in the next test.
  const Case cases[] = {
      {"plain", "plain"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"a&b", "a&amp;b"},
      {"bell\x07tab\t", "bell&#xFFFD;tab&#xFFFD;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscaped(c.text), c.html) << c.text;
}

TEST(HallPage, NamesAreShownAsTheGameDrawsThemAndNeverAsMarkup) {
  const std::vector<RankedEntry> ranks = {
      Ranked(1, "<script>alert(\"x\")</script>"),
      Ranked(2, "O'Brien \"the\" <b>"),
      Ranked(3, "\x01\x07\x1b\x7f\xfc"),
      Ranked(4, "\x8f\xe0\xa8\xa2\xa5\xe2"),
  };
  std::vector<RankedPlayer> players;
  for (const RankedEntry& ranked : ranks) players.push_back({ranked.rank, 1, ranked});
  const std::string page = PlayersPage(players, 4, 4, 1, 1);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("O&#39;Brien &quot;the&quot; &lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.find("\xE2\x98\xBA\xE2\x80\xA2\xE2\x86\x90\xE2\x8C\x82\xE2\x84\x96"),
            std::string::npos)
      << "the symbols the game draws for 1, 7, 27, 127 and the numero sign";
  EXPECT_NE(page.find("Привет"), std::string::npos);
  // Without the cast, a signed char would make each byte of a UTF-8 symbol negative and fail the
  // comparison.
  for (char c : page) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  // Game 41 is the first entry's: rank 1 plus 40.
  EXPECT_NE(page.find("<a href=\"/games/41.gif\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/games/41.txt\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/play/#watch=/games/41.txt\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/players/O%27Brien%20%22the%22%20%3Cb%3E\">"), std::string::npos)
      << "a player's link is the name percent-encoded";
}

TEST(HallPage, JsonCarriesTheEntryInUtf8) {
  const nlohmann::json json = JsonOf(Ranked(3, "<\"\x01\xfc"));
  EXPECT_EQ(json["rank"], 3);
  // The name keeps its bare < and quote here, since HTML escaping belongs to the page alone.
  EXPECT_EQ(json["name"], "<\"\xE2\x98\xBA\xE2\x84\x96");
  EXPECT_EQ(json["points"], 97);
  EXPECT_EQ(json["level"], "Normal");
  EXPECT_EQ(json["length"], 6);
  EXPECT_EQ(json["walls"], "Off");
  EXPECT_EQ(json["date"], "2026-12-21 10:00:00");
  EXPECT_EQ(json["recording"], "/games/43.txt");
  EXPECT_EQ(json["animation"], "/games/43.gif");
  EXPECT_EQ(json["watch"], "/play/#watch=/games/43.txt");
  EXPECT_EQ(json.dump().find('\x01'), std::string::npos);
}

// A name comes back from its page's address as the bytes the game stored.
TEST(HallPage, ANamesLinkLeadsBackToItsBytes) {
  // The name with a NUL is given its length, as a plain literal would end at the NUL and test the
  // empty name twice.
  const std::string names[] = {"Ann",
                               "\x8f\xe0\xa8\xa2\xa5\xe2",
                               "\x01\x07\x1b\x7f\xfc",
                               "a/b?c#d e%",
                               "",
                               std::string("\0x", 2),
                               "\xff\xb0"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string link = PlayerLink(name);
    // The prefix is nine characters long, so the search below starts at index 9 and looks at the
    // encoded name alone. It must hold first, hence the ASSERT.
    ASSERT_EQ(link.rfind("/players/", 0), 0u);
    EXPECT_EQ(link.find_first_of("/?# ", 9), std::string::npos) << link;
    EXPECT_EQ(NicknameFromShown(Utf8FromCp866(name)), name);
  }
  // A character outside the code page gives an empty name, not a substitute byte.
  EXPECT_EQ(NicknameFromShown("\xf0\x9f\x90\x8d"), "") << "no byte shows a snake";
}

}  // namespace
}  // namespace snake
