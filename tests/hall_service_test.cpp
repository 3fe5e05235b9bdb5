// What the hall answers, apart from HTTP: a submission is credited with what
// its replay added and nothing else, a refusal says why, and the pictures
// are made by the game once and kept. The store is in memory and the replays
// end as each case says.
#include "hall/hall_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hall/credit.h"
#include "pc/cp866.h"
#include "support/hall_fakes.h"

namespace snake::testing {
namespace {

// A wrong content type is noted with EXPECT, so the body is still parsed and the case goes on. A
// body that is not JSON makes parse throw, which fails the case too.
nlohmann::json JsonIn(const Answer& answer) {
  EXPECT_EQ(answer.contentType, "application/json");
  return nlohmann::json::parse(answer.body);
}

// A body without an `error` member gives the empty text, so a case that searches it for a reason
// fails with a plain mismatch and not with an exception.
std::string ErrorIn(const Answer& answer) {
  return JsonIn(answer).value("error", "");
}

// The first header of that exact spelling wins. A missing header and an empty one both come back
// as "", so callers compare with the value they expect.
std::string HeaderIn(const Answer& answer, const std::string& name) {
  for (const auto& [header, value] : answer.headers)
    if (header == name) return value;
  return "";
}

// YYYY-MM-DD HH:MM:SS
bool IsDateAndTime(const std::string& text) {
  // A zero in the form stands for a digit, and any other character must be met as it is: at k = 4
  // the text needs a '-', at k = 0 it may hold 0 to 9. The shape alone is checked, so a month 99
  // would pass.
  const std::string form = "0000-00-00 00:00:00";
  if (text.size() != form.size()) return false;
  for (size_t k = 0; k < form.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (form[k] == '0' ? !digit : text[k] != form[k]) return false;
  }
  return true;
}

// Keeps the order of the array, so one comparison of lists checks both who is there and in which
// order. Every element must be an object with a text under `name`.
std::vector<std::string> NamesIn(const nlohmann::json& entries) {
  std::vector<std::string> names;
  for (const nlohmann::json& entry : entries) names.push_back(entry["name"]);
  return names;
}

// The suite bears the name of what it tests, snake::HallService.
class HallService : public ::testing::Test {
 protected:
  // Seven differs from the 5 seconds that a picture in the making answers with, so a case can tell
  // from Retry-After which kind of waiting was meant.
  HallService() { limits_.retryAfterSeconds = 7; }

  // Made at the first use, with the limits the case has set by then.
  snake::HallService& Service() {
    // A case that changes limits_ after this has to reset service_. The next call then builds a
    // new service over the same store, replays and background, much as a restarted server finds
    // its old data.
    if (!service_) service_.emplace(store_, replays_, background_, limits_);
    return *service_;
  }

  // A game stored as a verified one is, under its hash.
  void Store(const std::string& hash, const std::vector<HallEntry>& entries,
             const std::string& date = "2026-12-21 10:00:00") {
    // Goes to the store directly and not through Submit, so no replay is requested and no picture
    // is begun. The one text serves as the hash of the game and of its bytes.
    store_.AddGame({hash, hash, "wait 1\n", entries, date});
  }

  MemoryHallStore store_;
  FakeReplays replays_;
  FakeBackground background_;
  HallLimits limits_;
  // Declared last and so destroyed first, while the store, the replays and the background it was
  // built over are still alive.
  std::optional<snake::HallService> service_;
};

TEST_F(HallService, ARecordingWhoseReplayAddsRecordsIsStoredWithThoseEntries) {
  // The game of this recording begins from an empty table, so both entries at its end count as
  // added. Ann's third argument is the length that the answer must give back as 7.
  replays_.AnswerWith(EndingWith({Entry("Ann", 16, 7), Entry("Bob", 8)}));
  const std::string recording = RecordingFrom({});
  const Answer answer = Service().Submit(recording);

  EXPECT_EQ(answer.status, 201) << answer.body;
  const nlohmann::json json = JsonIn(answer);
  EXPECT_EQ(NamesIn(json["entries"]), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(json["entries"][0]["rank"], 1);
  EXPECT_EQ(json["entries"][0]["points"], 16);
  EXPECT_EQ(json["entries"][0]["length"], 7);
  EXPECT_EQ(json["entries"][1]["rank"], 2);
  // The number is taken from the answer, and the two paths and the lookup in the store are then
  // checked against it, so the case does not depend on how the store numbers its games.
  const int64_t game = json["game"];
  EXPECT_EQ(json["recording"], "/games/" + std::to_string(game) + ".txt");
  EXPECT_EQ(json["animation"], "/games/" + std::to_string(game) + ".gif");
  EXPECT_TRUE(IsDateAndTime(json["entries"][0]["date"])) << json["entries"][0]["date"];

  // ASSERT, because the lines below index the first request.
  ASSERT_EQ(replays_.Requests().size(), 1u);
  EXPECT_EQ(replays_.Requests()[0].script, recording) << "the replay runs the recording itself";
  // The replay that verifies a submission draws nothing. The first ten are drawn by a separate
  // request in the background, which this case never runs, and so one request is all there is.
  EXPECT_EQ(replays_.Requests()[0].picture, ReplayRequest::Picture::None);
  EXPECT_EQ(store_.EntryCount(), 2);
  EXPECT_EQ(store_.RecordingOf(game), recording);
}

TEST_F(HallService, ARecordingSentAgainGetsTheEntriesItAlreadyHas) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({});
  const nlohmann::json first = JsonIn(Service().Submit(recording));
  // Another game takes the first place meanwhile: the answer gives the
  // entry's place now.
  replays_.AnswerWith(EndingWith({Entry("Cid", 40)}));
  // Other keys make it another game. Cid's 40 goes above Ann's 16, which is what moves her from
  // rank 1 to rank 2, so the case cannot go on without it.
  ASSERT_EQ(Service().Submit(RecordingFrom({}, "wait 6000\nkey Esc\n")).status, 201);

  const Answer again = Service().Submit(recording);
  // 200 says that the game was there before, where 201 says that it was stored now. The ranks are
  // worked out anew for each answer.
  EXPECT_EQ(again.status, 200) << again.body;
  const nlohmann::json json = JsonIn(again);
  EXPECT_EQ(json["game"], first["game"]);
  EXPECT_EQ(NamesIn(json["entries"]), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(json["entries"][0]["rank"], 2);
  // The two requests are those of Ann's game and Cid's. The third submission is answered from the
  // store.
  EXPECT_EQ(replays_.Requests().size(), 2u) << "a recording stored before is not replayed again";
  EXPECT_EQ(store_.EntryCount(), 2);
}

// One game in other bytes is the same game: its replay is the same.
TEST_F(HallService, TheSameGameInOtherBytesIsTheGameStoredBefore) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  // The line ends with its newline, so it can be put before or after the clock line. The CRLF case
  // cuts that newline off to write its own ending.
  const std::string records = ScriptFrom(BlockOf({}), "");  // its records line
  const std::string game =
      "# snake 1.0, recorded\nclock 00:00:00.00\n" + records + "wait 5000\nkey A\nkey Esc\n";
  const nlohmann::json first = JsonIn(Service().Submit(game));
  // The comparisons below would also hold between two empty lists, so the first answer must have
  // its entry.
  ASSERT_EQ(first["entries"].size(), 1u);
  struct Case {
    const char* what;
    std::string body;
  };
  // Each body comes to the same play: midnight, an empty table, 5000 units, A, Esc. The waits of
  // 2000 and 3000 add up to 5000, a wait of 0 adds nothing, and byte 65 is the letter A.
  const Case same[] = {
      {"a trailing comment", game + "# played on a train\n"},
      {"blank lines", "\n\n" + game + "\n\n"},
      {"CRLF", "# snake 1.0, recorded\r\nclock 00:00:00.00\r\n" +
                   records.substr(0, records.size() - 1) + "\r\nwait 5000\r\nkey A\r\nkey Esc\r\n"},
      {"a wait split in two",
       "clock 00:00:00.00\n" + records + "wait 2000\nwait 3000\nkey A\nkey Esc\n"},
      {"the header lines swapped", records + "clock 00:00:00.00\nwait 5000\nkey A\nkey Esc\n"},
      {"the clock left out, which is midnight", records + "wait 5000\nkey A\nkey Esc\n"},
      {"a key named by its byte", records + "wait 5000\nkey byte 65\nkey Esc\n"},
      {"a key typed as text", records + "wait 5000\ntext A\nkey Esc\n"},
      {"a wait of nothing", records + "wait 0\nwait 5000\nkey A\nwait 0\nkey Esc\n"},
      {"F12, which the game never sees", records + "wait 5000\nkey A\nkey F12\nkey Esc\n"},
  };
  for (const Case& c : same) {
    SCOPED_TRACE(c.what);
    const Answer again = Service().Submit(c.body);
    // The replays would still answer with Ann's entry, so a body wrongly taken for a new game
    // would be stored and answered 201. The status alone tells the two apart.
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(JsonIn(again)["game"], first["game"]);
    EXPECT_EQ(JsonIn(again)["entries"], first["entries"]);
  }
  EXPECT_EQ(replays_.Requests().size(), 1u) << "the same game is replayed once";
  EXPECT_EQ(store_.EntryCount(), 1);

  // Each of these differs from the first game in one thing that the replay depends on: the time of
  // a key, the clock, the starting table, the key itself, the order of keys, or how long the game
  // runs on after the last one.
  const Case other[] = {
      {"a key a unit later", records + "wait 5001\nkey A\nkey Esc\n"},
      {"another clock", "clock 00:00:00.01\n" + records + "wait 5000\nkey A\nkey Esc\n"},
      {"another table", ScriptFrom(BlockOf({Entry("Old", 4)}), "wait 5000\nkey A\nkey Esc\n")},
      {"another key", records + "wait 5000\nkey a\nkey Esc\n"},
      {"the keys in another order", records + "wait 5000\nkey Esc\nkey A\n"},
      {"a longer wait at its end", game + "wait 900000\n"},
  };
  for (const Case& c : other) {
    SCOPED_TRACE(c.what);
    // A 201 for every row also shows that the six differ from one another, since a row equal to an
    // earlier one would be answered 200.
    EXPECT_EQ(Service().Submit(c.body).status, 201) << "another game";
  }
  // One replay for the first game and six for the others make seven. The ten bodies of the same
  // game added none.
  EXPECT_EQ(replays_.Requests().size(), 1u + std::size(other));
}

TEST_F(HallService, OnlyTheEntriesTheReplayAddedToTheTableItBeganFromAreCredited) {
  // The recording says its game began from a table with a planted entry; the
  // replay keeps it and adds Ann below it.
  const std::vector<HallEntry> planted = {Entry("Cheat", 9999, 40)};
  // Cheat stands at the end exactly as at the beginning, with the same name, points and length, so
  // what the replay added is Ann alone.
  replays_.AnswerWith(EndingWith({Entry("Cheat", 9999, 40), Entry("Ann", 8)}));
  const Answer answer = Service().Submit(RecordingFrom(planted));

  EXPECT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(NamesIn(JsonIn(answer)["entries"]), (std::vector<std::string>{"Ann"}));
  // Ten places are asked for, so a planted entry that got in would show as a second row. Ann is
  // second in her game's own table and first in the hall.
  const std::vector<RankedEntry> hall = store_.Ranks(0, 10);
  ASSERT_EQ(hall.size(), 1u);
  EXPECT_EQ(hall[0].entry.nickname, "Ann");
  EXPECT_EQ(hall[0].entry.bytes.size(), 65u) << "the entry is kept as the game wrote it";
}

TEST_F(HallService, ARecordingThatCannotBeTakenAsItIsIsNeitherReplayedNorStored) {
  // Set before the first Service() call, so the service is made with it. The last case below lasts
  // 10001 units, one over.
  limits_.maxUnits = 10000;
  const std::string table = RecordingFrom({}, "");
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string reason;
  };
  // 400 is for a text that cannot be read as a hall recording, 422 for one that reads well but
  // cannot be taken. The NUL case gives its length, 8, because a string made from a literal alone
  // would end at the NUL. In the last case both times print as 0:00:00.30, so the count of units
  // is what shows the excess.
  const Case cases[] = {
      {"bytes that are not UTF-8", table + "text \xff\n", 400, "UTF-8 text without NUL"},
      {"a NUL byte", table + std::string("wait 5\0\n", 8), 400, "without NUL bytes"},
      {"an unknown key, named with its line", table + "wait 5\nkey Hyper\n", 400,
       "recording:3: unknown key 'Hyper'"},
      {"a picture asked for", table + "wait 5\nshot a.png\n", 400,
       "recording:3: a recording for the hall takes no pictures"},
      {"no table to begin from", "wait 5\nkey Esc\n", 422, "holds no records line"},
      {"a game longer than the hall's limit", table + "wait 10001\nkey Esc\n", 422,
       "lasts 0:00:00.30 on its clock (10001 units), longer than the hall's limit of "
       "0:00:00.30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = Service().Submit(c.body);
    EXPECT_EQ(answer.status, c.status);
    // The reason is searched for and not compared whole, so the wording around it may change
    // without breaking the case.
    EXPECT_NE(ErrorIn(answer).find(c.reason), std::string::npos) << ErrorIn(answer);
  }
  // Checked once after the loop: the refusals come before the replay queue is asked, so a bad
  // recording costs no replay.
  EXPECT_TRUE(replays_.Requests().empty());
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, AReplayThatEarnsNothingIsAnsweredWithWhatItSaid) {
  struct Case {
    const char* what;
    ReplayResult result;
    int status;
    std::string reason;
  };
  // The first two pass on the text that came with the result, with 400 for a refused script and
  // 422 for a replay that was ended. In the third the replay finishes, but with the table it began
  // from, so the difference is empty and the service gives its own reason.
  const Case cases[] = {
      {"snake-replay refused the script", Refused("recording:4: wait needs a number"), 400,
       "recording:4: wait needs a number"},
      {"the replay was ended", Ended("the replay ran out of CPU time"), 422,
       "the replay ran out of CPU time"},
      {"the replay added no entry", Finished({Entry("Old", 50)}), 422,
       "the replay added no entry to the records table it began from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replays_.AnswerWith([&](const ReplayRequest&) { return c.result; });
    // The same recording is sent in each pass. A game that earned nothing is not remembered, so it
    // is replayed anew each time, which the count of three below confirms.
    const Answer answer = Service().Submit(RecordingFrom({Entry("Old", 50)}));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(ErrorIn(answer).find(c.reason), std::string::npos) << ErrorIn(answer);
  }
  EXPECT_EQ(replays_.Requests().size(), 3u);
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, ASubmissionThatFindsNoRoomForItsReplayIsToldWhenToComeBack) {
  // The lack of room is a passing state, so it is answered with 503 and the seconds from limits_,
  // and the recording is not kept for later: the sender has to send it again.
  replays_.HaveNoRoom();
  const Answer answer = Service().Submit(RecordingFrom({}));
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(HeaderIn(answer, "Retry-After"), "7");
  EXPECT_NE(ErrorIn(answer).find("busy"), std::string::npos) << ErrorIn(answer);
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, ASubmissionWhoseReplayIsDroppedIsToldTheHallIsStopping) {
  replays_.DropEvery();
  const Answer answer = Service().Submit(RecordingFrom({}));
  EXPECT_EQ(answer.status, 503);
  // The status is the same 503 as for a full queue, so the text is compared whole to tell the two
  // apart.
  EXPECT_EQ(ErrorIn(answer), "the hall is stopping");
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, AStoreThatFailsIsPassedOnForTheServerToAnswer) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string stored = RecordingFrom({});
  // Stored while the store still works, so that the cases below hold both a new submission and one
  // that the store had already taken.
  ASSERT_EQ(Service().Submit(stored).status, 201);
  store_.FailWith(MemoryHallStore::Failure::Unreachable);
  struct Case {
    const char* what;
    // The call is kept as a function so that it runs inside EXPECT_THROW. Called while the list is
    // built, it would throw outside the check and end the test.
    std::function<Answer()> ask;
  };
  const Case cases[] = {
      {"a new submission", [&] { return Service().Submit(RecordingFrom({}, "wait 7\n")); }},
      {"a stored one", [&] { return Service().Submit(stored); }},
      {"the page", [&] { return Service().Page(1); }},
      {"a player's page", [&] { return Service().PlayerPage("Ann", 1); }},
      {"the best of each name", [&] { return Service().BestOfEachName(0, 10); }},
      {"the records", [&] { return Service().Records(0, 10); }},
      {"the first ten", [&] { return Service().TopTenPicture(); }},
      {"a recording", [&] { return Service().RecordingText(1); }},
      {"an animation", [&] { return Service().Animation(1); }},
      {"the health", [&] { return Service().Health(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The service turns none of these failures into an Answer of its own. The exception leaves it,
    // for a new game, a stored one, the pages, the pictures and the health alike.
    EXPECT_THROW(c.ask(), StoreError);
  }
}

TEST_F(HallService, TheFrontPageIsATableOfPlayersEachNameOnceAtItsBest) {
  // In the hall's order the entries are Ann 40, Bob 30, Ann 16, Ann 12, Cid 8, Ann 4. Ann has four
  // entries but three games, because g3 gave her two, so a count of entries in place of games
  // would show.
  Store("g1", {Entry("Ann", 16)});
  Store("g2", {Entry("Bob", 30)});
  Store("g3", {Entry("Ann", 40), Entry("Ann", 12)});
  Store("g4", {Entry("Cid", 8), Entry("Ann", 4)});

  const Answer page = Service().Page(1);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  // The brackets keep the search to the text of a link. The name alone would also be found inside
  // the address it points to.
  const size_t ann = page.body.find(">Ann</a>");
  ASSERT_NE(ann, std::string::npos);
  EXPECT_EQ(page.body.find(">Ann</a>", ann + 1), std::string::npos) << "a name is listed once";
  EXPECT_LT(ann, page.body.find(">Bob</a>")) << "at its best, 40, above Bob's 30";
  EXPECT_NE(page.body.find("3 players with 6 entries"), std::string::npos);
  EXPECT_NE(page.body.find("<td class=\"n\">3</td>"), std::string::npos) << "Ann's 3 games";

  const nlohmann::json best = JsonIn(Service().BestOfEachName(0, 10));
  EXPECT_EQ(NamesIn(best["records"]), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
  EXPECT_EQ(best["total"], 3);
  EXPECT_EQ(best["records"][0]["points"], 40);
  EXPECT_EQ(best["records"][0]["games"], 3);
  // Place counts names and rank counts entries. For Ann both are 1, while Cid is third among the
  // names and fifth among the entries, so a mix-up of the two shows on Cid.
  EXPECT_EQ(best["records"][0]["place"], 1);
  EXPECT_EQ(best["records"][2]["place"], 3);
  EXPECT_EQ(best["records"][2]["rank"], 5) << "Cid's 8 is the hall's fifth entry";
  EXPECT_EQ(best["records"][0]["player"], "/players/Ann");
  // The same store seen by entries: a name comes back as often as it scored, and the total is 6
  // where the table of players has 3.
  const nlohmann::json every = JsonIn(Service().Records(0, 10));
  EXPECT_EQ(every["total"], 6) << "every entry is kept";
  EXPECT_EQ(NamesIn(every["records"]),
            (std::vector<std::string>{"Ann", "Bob", "Ann", "Ann", "Cid", "Ann"}));
}

TEST_F(HallService, TheFrontPageGoesOnAHundredPlayersAPage) {
  std::vector<HallEntry> entries;
  entries.reserve(250);
  // The name is appended, not added to a literal: GCC 12 at -O3 takes the
  // library's copy in "P" + std::to_string(k) for an overlap (-Wrestrict).
  for (int k = 0; k < 250; ++k) {
    std::string name = "P";
    name += std::to_string(k);
    // The points fall from 1000 to 751 without a tie, so player k stands at place k + 1 and
    // belongs on page k / 100 + 1: P99 ends the first page and P100 begins the second. The values
    // fit in 16 bits.
    entries.push_back(Entry(name, static_cast<int16_t>(1000 - k)));
  }
  Store("many", entries);
  struct Case {
    int64_t page;
    int status;
    std::string first, last, absent;
  };
  // Page 3 holds the last fifty. Page 4 is past the end and page 0 before the beginning, and both
  // are answered 404 and not with an empty table.
  const Case cases[] = {
      {1, 200, ">P0</a>", ">P99</a>", ">P100</a>"},
      {2, 200, ">P100</a>", ">P199</a>", ">P99</a>"},
      {3, 200, ">P200</a>", ">P249</a>", ">P199</a>"},
      {4, 404, "", "", ""},
      {0, 404, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const Answer page = Service().Page(c.page);
    EXPECT_EQ(page.status, c.status);
    // The rows of 404 have empty texts, and an empty text is found in any body, so the check for
    // an absent name would fail on them.
    if (c.status != 200) continue;
    EXPECT_NE(page.body.find(c.first), std::string::npos);
    EXPECT_NE(page.body.find(c.last), std::string::npos);
    EXPECT_EQ(page.body.find(c.absent), std::string::npos);
    EXPECT_NE(page.body.find("page " + std::to_string(c.page) + " of 3"), std::string::npos);
    // Two truths are compared: the link is there on pages 1 and 2 and missing on page 3, where it
    // would lead to the 404 of page 4.
    EXPECT_EQ(page.body.find("?page=" + std::to_string(c.page + 1)) != std::string::npos,
              c.page < 3)
        << "a link to the next page while there is one";
  }
  EXPECT_EQ(Service().Page(1).body.find("?page=0"), std::string::npos);
}

TEST_F(HallService, AnEmptyHallHasAFrontPage) {
  // A page past the last is a 404, but the first page exists even with no player to list.
  const Answer page = Service().Page(1);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("0 players with 0 entries"), std::string::npos);
}

TEST_F(HallService, APlayersPageListsEveryEntryOfTheNameByItsShownName) {
  const std::string russian = "\x8f\xe0\xa8\xa2\xa5\xe2";  // Привет
  const std::string symbols = "\x01\x7f";                  // ☺⌂
  // The names are stored in the game's own bytes, while the page is asked for and written in
  // UTF-8. By points the hall is 40, 16, 12, 8, so the Russian name holds ranks 1 and 2, with Bob
  // right below it.
  Store("g1", {Entry(russian, 16), Entry("Bob", 12)});
  Store("g2", {Entry(russian, 40)});
  Store("g3", {Entry(symbols, 8)});
  struct Case {
    std::string shown;
    int status;
    std::vector<std::string> cells;
  };
  // The semicolon after `1 game` keeps `1 games` from passing. The last row differs from the first
  // in its first letter alone, so names are matched with their case.
  const Case cases[] = {
      {"Привет",
       200,
       {"<h1>Привет</h1>", "<td class=\"n\">1</td><td class=\"n\">40</td>",
        "<td class=\"n\">2</td><td class=\"n\">16</td>", "with 2 games"}},
      {"☺⌂", 200, {"<h1>☺⌂</h1>", "<td class=\"n\">8</td>", "with 1 game;"}},
      {"Nobody", 404, {}},
      {"привет", 404, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const Answer page = Service().PlayerPage(c.shown, 1);
    EXPECT_EQ(page.status, c.status);
    for (const std::string& cell : c.cells)
      EXPECT_NE(page.body.find(cell), std::string::npos) << cell;
    if (c.status == 200) {
      EXPECT_EQ(page.body.find("Bob"), std::string::npos) << "another name's entry";
    }
  }
  // Both entries of the name fit on its first page, so a second one is a 404 even though the
  // player exists.
  EXPECT_EQ(Service().PlayerPage("Привет", 2).status, 404) << "it has one page";
}

TEST_F(HallService, EveryEntryLinksToWatchingItsGame) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const nlohmann::json taken = JsonIn(Service().Submit(RecordingFrom({})));
  const std::string game = std::to_string(taken["game"].get<int64_t>());
  // The part after # holds the path of the recording. The same text must come in the answer to a
  // submission, in the records, in the best of each name and on both pages.
  const std::string watch = "/play/#watch=/games/" + game + ".txt";
  EXPECT_EQ(taken["watch"], watch);
  EXPECT_EQ(taken["entries"][0]["watch"], watch);
  EXPECT_EQ(JsonIn(Service().Records(0, 1))["records"][0]["watch"], watch);
  EXPECT_EQ(JsonIn(Service().BestOfEachName(0, 1))["records"][0]["watch"], watch);
  const std::string link = "<a href=\"" + watch + "\">watch</a>";
  EXPECT_NE(Service().Page(1).body.find(link), std::string::npos);
  EXPECT_NE(Service().PlayerPage("Ann", 1).body.find(link), std::string::npos);
  EXPECT_NE(Service().Page(1).body.find("<a href=\"/play/\">"), std::string::npos)
      << "the front page leads to playing";
}

TEST_F(HallService, TheRecordsAreThePartOfTheTableAskedFor) {
  Store("hash", {Entry("Ann", 30), Entry("Bob", 20), Entry("Cid", 10)});
  struct Case {
    int64_t offset, limit;
    std::vector<std::string> names;
    int64_t firstRank;
  };
  // An offset at the end and a limit of zero are no errors: both are answered 200 with an empty
  // list and the full total of 3. The first rank is offset + 1, and the 0 in the empty rows is
  // never compared.
  const Case cases[] = {
      {0, 100, {"Ann", "Bob", "Cid"}, 1},
      {1, 1, {"Bob"}, 2},
      {2, 5, {"Cid"}, 3},
      {3, 5, {}, 0},
      {0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.limit));
    const Answer answer = Service().Records(c.offset, c.limit);
    ASSERT_EQ(answer.status, 200);
    const nlohmann::json json = JsonIn(answer);
    // Offset and limit come back as they were asked for, even where the table has fewer entries
    // left than that.
    EXPECT_EQ(json["offset"], c.offset);
    EXPECT_EQ(json["limit"], c.limit);
    EXPECT_EQ(json["total"], 3);
    EXPECT_EQ(NamesIn(json["records"]), c.names);
    if (!c.names.empty()) {
      EXPECT_EQ(json["records"][0]["rank"], c.firstRank);
    }
  }
}

TEST_F(HallService, TheFirstTenAreDrawnByTheGameInTheBackgroundOnceAndKept) {
  std::vector<HallEntry> hall;
  hall.reserve(10);
  // E0 has 100 points and E9 has 91, so the ten places are full and a new entry needs more than 91
  // to change them.
  for (int k = 0; k < 10; ++k)
    hall.push_back(Entry("E" + std::to_string(k), static_cast<int16_t>(100 - k)));
  Store("first", hall);
  // The made picture tells which table it was drawn from. The two bytes after the table's first
  // one begin the name in first place, which gives E0 here and To once Top leads.
  replays_.AnswerWith([](const ReplayRequest& request) {
    return Finished({}, "table of " + Utf8FromCp866(TableOf(request).substr(1, 2)));
  });

  // Asking begins the drawing and returns. The replay runs when the case calls RunAll, so the
  // empty list of requests below shows that the asking itself waited for nothing.
  const Answer waiting = Service().TopTenPicture();
  EXPECT_EQ(waiting.status, 202) << "nothing is drawn in a request";
  EXPECT_EQ(HeaderIn(waiting, "Retry-After"), "5");
  EXPECT_TRUE(replays_.Requests().empty());
  EXPECT_EQ(background_.RunAll(), 1);
  ASSERT_EQ(replays_.Requests().size(), 1u);
  // The table given to the game is the hall's first ten, byte for byte, and the picture asked for
  // is the one at the end of the replay.
  EXPECT_EQ(TableOf(replays_.Requests()[0]), BlockOf(hall));
  EXPECT_EQ(replays_.Requests()[0].picture, ReplayRequest::Picture::Final);

  const Answer picture = Service().TopTenPicture();
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/png");
  EXPECT_EQ(picture.body, "table of E0");
  // The address stays while the ten behind it change, so a cache has to ask again before it shows
  // its copy.
  EXPECT_EQ(HeaderIn(picture, "Cache-Control"), "no-cache");
  EXPECT_EQ(background_.RunAll(), 0) << "the same ten are not drawn again";

  Store("eleventh", {Entry("Low", 1)});
  Service().TopTenPicture();
  EXPECT_EQ(background_.RunAll(), 0) << "an entry below the tenth changes no picture";

  // 500 points go to the top and push E9 out, so the ten differ from those drawn. The old picture
  // is still served until the new one is made.
  Store("best", {Entry("Top", 500)});
  EXPECT_EQ(Service().TopTenPicture().body, "table of E0") << "the last ten drawn, meanwhile";
  EXPECT_EQ(background_.RunAll(), 1) << "a new first ten is drawn";
  // The expected table is made the same way: Top in front, the last one dropped, ten entries
  // again.
  hall.insert(hall.begin(), Entry("Top", 500));
  hall.pop_back();
  EXPECT_EQ(TableOf(replays_.Requests().back()), BlockOf(hall));
  EXPECT_EQ(Service().TopTenPicture().body, "table of To");
}

TEST_F(HallService, ASubmissionThatEntersTheFirstTenHasThemDrawnAtOnce) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  ASSERT_EQ(Service().Submit(RecordingFrom({})).status, 201);
  // Nobody has asked for the picture yet, so the one task waiting here was begun by Submit. The
  // first question after it is then answered 200 at once.
  EXPECT_EQ(background_.RunAll(), 1);
  EXPECT_EQ(replays_.Requests().back().picture, ReplayRequest::Picture::Final);
  EXPECT_EQ(Service().TopTenPicture().status, 200);
}

TEST_F(HallService, AGamesAnimationIsMadeOnceInTheBackgroundWithinItsBounds) {
  limits_.animationSeconds = 120;
  limits_.animationBytes = 5000;
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({});
  const int64_t game = JsonIn(Service().Submit(recording))["game"];
  // Submit has also begun a drawing of the first ten. It is run out of the way here, so that the
  // tasks and requests counted below are the animation's.
  background_.RunAll();
  const size_t before = replays_.Requests().size();
  replays_.AnswerWith([](const ReplayRequest&) { return Finished({}, "GIF89a..."); });

  for (int ask = 0; ask < 3; ++ask) {
    // The first question begins the making and the next two find it begun, but all three get the
    // same answer.
    const Answer waiting = Service().Animation(game);
    EXPECT_EQ(waiting.status, 202);
    EXPECT_EQ(HeaderIn(waiting, "Retry-After"), "5");
    EXPECT_NE(ErrorIn(waiting).find("being made"), std::string::npos);
  }
  EXPECT_EQ(replays_.Requests().size(), before) << "no replay in a request";
  EXPECT_EQ(background_.RunAll(), 1) << "asked three times, made once";
  ASSERT_EQ(replays_.Requests().size(), before + 1);
  const ReplayRequest made = replays_.Requests().back();
  // The animation comes from a second replay of the stored recording, and it carries the bounds on
  // seconds and bytes that the case put in limits_.
  EXPECT_EQ(made.script, recording);
  EXPECT_EQ(made.picture, ReplayRequest::Picture::Animation);
  EXPECT_EQ(made.animationSeconds, 120);
  EXPECT_EQ(made.animationBytes, 5000u);

  const Answer animation = Service().Animation(game);
  EXPECT_EQ(animation.status, 200);
  EXPECT_EQ(animation.contentType, "image/gif");
  EXPECT_EQ(animation.body, "GIF89a...");
  // 31536000 seconds are 365 days. A stored game does not change, so its animation may be kept
  // that long, unlike the picture of the first ten.
  EXPECT_EQ(HeaderIn(animation, "Cache-Control"), "public, max-age=31536000");
  EXPECT_EQ(background_.RunAll(), 0);
}

TEST_F(HallService, AnAnimationThatFailedIsKeptAsAFailureAndNotMadeAgain) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const int64_t game = JsonIn(Service().Submit(RecordingFrom({})))["game"];
  background_.RunAll();
  replays_.AnswerWith([](const ReplayRequest&) {
    return Ended("the replay could not write its files: the animation would grow past its limit");
  });
  // The first question still gets 202, since the failure is known only after the background has
  // run.
  EXPECT_EQ(Service().Animation(game).status, 202);
  EXPECT_EQ(background_.RunAll(), 1);
  const size_t made = replays_.Requests().size();
  for (int ask = 0; ask < 3; ++ask) {
    // The answer joins three parts: that there is no animation, that it could not be made, and the
    // text the replay ended with. It is read from the store, so asking again starts nothing.
    const Answer failed = Service().Animation(game);
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(ErrorIn(failed),
              "this game has no animation: the animation could not be made: the replay could "
              "not write its files: the animation would grow past its limit");
  }
  EXPECT_EQ(background_.RunAll(), 0);
  EXPECT_EQ(replays_.Requests().size(), made) << "a failure is not tried again";
}

TEST_F(HallService, APictureThatAStoppedServerLeftIsMadeWhenItIsAskedForAgain) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const int64_t game = JsonIn(Service().Submit(RecordingFrom({})))["game"];
  background_.RunAll();
  replays_.AnswerWith([](const ReplayRequest&) { return Finished({}, "GIF89a..."); });
  EXPECT_EQ(Service().Animation(game).status, 202);
  // The task is gone but its claim stays in the store, which is what a server that stops in the
  // middle of the making leaves behind.
  background_.DropAll();
  EXPECT_EQ(Service().Animation(game).status, 202);
  EXPECT_EQ(background_.RunAll(), 0) << "a making begun lately is waited for";

  // A limit of -1 second makes even a claim taken a moment ago too old, so the case need not wait.
  // The service is made anew to get it, while store_ still holds the claim.
  limits_.pictureStaleSeconds = -1;
  service_.reset();
  EXPECT_EQ(Service().Animation(game).status, 202);
  EXPECT_EQ(background_.RunAll(), 1) << "one left long ago is taken over";
  EXPECT_EQ(Service().Animation(game).status, 200);
}

TEST_F(HallService, APictureThatFindsNoRoomIsMadeWhenItIsAskedForAgain) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const int64_t game = JsonIn(Service().Submit(RecordingFrom({})))["game"];
  background_.RunAll();

  replays_.HaveNoRoom();
  EXPECT_EQ(Service().Animation(game).status, 202);
  // The task runs but gets no replay. That is not kept as a failure: the claim is given up, so the
  // next question begins the making again, where an animation that failed stays a 404.
  background_.RunAll();
  replays_.AnswerWith([](const ReplayRequest&) { return Finished({}, "GIF89a..."); });
  EXPECT_EQ(Service().Animation(game).status, 202) << "asked again: begun again";
  EXPECT_EQ(background_.RunAll(), 1);
  EXPECT_EQ(Service().Animation(game).status, 200);

  background_.HaveNoRoom();
  // The game is looked up before the background is asked for room, so an unknown one is a 404 even
  // when there is none.
  const Answer busy = Service().Animation(game + 1);
  EXPECT_EQ(busy.status, 404) << "no such game";
  Store("other", {Entry("Bob", 4)});
  // Now the game exists but its making cannot be begun, so the answer is 503 with the seconds from
  // limits_, not the 202 that promises a picture under way.
  const Answer full = Service().Animation(game + 1);
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(HeaderIn(full, "Retry-After"), "7");
}

TEST_F(HallService, AGameThatIsNotStoredHasNoRecordingAndNoAnimation) {
  // In an empty store no number is taken, neither zero nor the first one a store might give.
  for (const int64_t game : {0, 1, 99}) {
    SCOPED_TRACE(game);
    EXPECT_EQ(Service().RecordingText(game).status, 404);
    EXPECT_EQ(ErrorIn(Service().Animation(game)), "no such game");
  }
  EXPECT_TRUE(replays_.Requests().empty());
}

TEST_F(HallService, AStoredRecordingIsServedByteForByte) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  // The text mixes CRLF with LF and has a comment and letters outside ASCII. None of that is
  // tidied up on the way in or out, though the hash of a game passes over such differences.
  const std::string recording = RecordingFrom({}, "# typed on a phone\r\nwait 5\ntext Привет\n");
  const int64_t game = JsonIn(Service().Submit(recording))["game"];
  const Answer text = Service().RecordingText(game);
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(text.body, recording);
}

TEST_F(HallService, AnAddressHasItsShareOfSubmissionsAndOfReadsApart) {
  limits_.submissionsPerMinute = 2;
  limits_.readsPerMinute = 3;
  struct Case {
    Traffic traffic;
    const char* address;
    bool admitted;
  };
  // The order of the rows matters, as each one uses up a share. The third submission is over its
  // two, yet the same address still has its three reads, and the second address begins with full
  // shares of both.
  const Case cases[] = {
      {Traffic::Submission, "10.0.0.1", true},  {Traffic::Submission, "10.0.0.1", true},
      {Traffic::Submission, "10.0.0.1", false}, {Traffic::Read, "10.0.0.1", true},
      {Traffic::Read, "10.0.0.1", true},        {Traffic::Read, "10.0.0.1", true},
      {Traffic::Read, "10.0.0.1", false},       {Traffic::Read, "10.0.0.2", true},
      {Traffic::Submission, "10.0.0.2", true},
  };
  for (const Case& c : cases) {
    const std::optional<Answer> refused = Service().Admit(c.address, c.traffic);
    // No answer means that the request is admitted. A refusal has to name at least one second to
    // wait, but the exact number depends on the clock.
    EXPECT_EQ(!refused, c.admitted) << c.address;
    if (!refused) continue;
    EXPECT_EQ(refused->status, 429);
    EXPECT_GE(std::stoi(HeaderIn(*refused, "Retry-After")), 1);
    EXPECT_NE(ErrorIn(*refused).find("too many"), std::string::npos);
  }
}

TEST_F(HallService, HealthIsTheStoreAnswering) {
  // With a store that works the answer is 200. With one that fails, Health throws as the other
  // questions do.
  const Answer health = Service().Health();
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(JsonIn(health)["status"], "ok");
}

}  // namespace
}  // namespace snake::testing
