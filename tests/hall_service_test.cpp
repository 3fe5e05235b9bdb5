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
#include "support/hall_fakes.h"
#include "support/library_copies.h"

namespace snake::testing {
namespace {

nlohmann::json JsonIn(const Answer& answer) {
  EXPECT_EQ(answer.contentType, "application/json");
  return nlohmann::json::parse(answer.body);
}

std::string ErrorIn(const Answer& answer) {
  return JsonIn(answer).value("error", "");
}

std::string HeaderIn(const Answer& answer, const std::string& name) {
  for (const auto& [header, value] : answer.headers)
    if (header == name) return value;
  return "";
}

// YYYY-MM-DD HH:MM:SS
bool IsDateAndTime(const std::string& text) {
  const std::string form = "0000-00-00 00:00:00";
  if (text.size() != form.size()) return false;
  for (size_t k = 0; k < form.size(); ++k) {
    const bool digit = text[k] >= '0' && text[k] <= '9';
    if (form[k] == '0' ? !digit : text[k] != form[k]) return false;
  }
  return true;
}

std::vector<std::string> NamesIn(const nlohmann::json& entries) {
  std::vector<std::string> names;
  for (const nlohmann::json& entry : entries) names.push_back(entry["name"]);
  return names;
}

// The suite bears the name of what it tests, snake::HallService.
class HallService : public ::testing::Test {
 protected:
  HallService() { limits_.retryAfterSeconds = 7; }

  // Made at the first use, with the limits the case has set by then.
  snake::HallService& Service() {
    if (!service_) service_.emplace(store_, replays_, limits_);
    return *service_;
  }

  MemoryHallStore store_;
  FakeReplays replays_;
  HallLimits limits_;
  std::optional<snake::HallService> service_;
};

TEST_F(HallService, ARecordingWhoseReplayAddsRecordsIsStoredWithThoseEntries) {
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
  const int64_t game = json["game"];
  EXPECT_EQ(json["recording"], "/games/" + std::to_string(game) + ".txt");
  EXPECT_EQ(json["animation"], "/games/" + std::to_string(game) + ".gif");
  EXPECT_TRUE(IsDateAndTime(json["entries"][0]["date"])) << json["entries"][0]["date"];

  ASSERT_EQ(replays_.Requests().size(), 1u);
  EXPECT_EQ(replays_.Requests()[0].script, recording) << "the replay runs the recording itself";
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
  ASSERT_EQ(Service().Submit(RecordingFrom({}, "wait 6000\nkey Esc\n")).status, 201);

  const Answer again = Service().Submit(recording);
  EXPECT_EQ(again.status, 200) << again.body;
  const nlohmann::json json = JsonIn(again);
  EXPECT_EQ(json["game"], first["game"]);
  EXPECT_EQ(NamesIn(json["entries"]), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(json["entries"][0]["rank"], 2);
  EXPECT_EQ(replays_.Requests().size(), 2u) << "a recording stored before is not replayed again";
  EXPECT_EQ(store_.EntryCount(), 2);
}

TEST_F(HallService, OnlyTheEntriesTheReplayAddedToTheTableItBeganFromAreCredited) {
  // The recording says its game began from a table with a planted entry; the
  // replay keeps it and adds Ann below it.
  const std::vector<HallEntry> planted = {Entry("Cheat", 9999, 40)};
  replays_.AnswerWith(EndingWith({Entry("Cheat", 9999, 40), Entry("Ann", 8)}));
  const Answer answer = Service().Submit(RecordingFrom(planted));

  EXPECT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(NamesIn(JsonIn(answer)["entries"]), (std::vector<std::string>{"Ann"}));
  const std::vector<RankedEntry> hall = store_.Ranks(0, 10);
  ASSERT_EQ(hall.size(), 1u);
  EXPECT_EQ(hall[0].entry.nickname, "Ann");
  EXPECT_EQ(hall[0].entry.bytes.size(), 65u) << "the entry is kept as the game wrote it";
}

TEST_F(HallService, ARecordingThatCannotBeTakenAsItIsIsNeitherReplayedNorStored) {
  limits_.maxUnits = 10000;
  const std::string table = RecordingFrom({}, "");
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string reason;
  };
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
    EXPECT_NE(ErrorIn(answer).find(c.reason), std::string::npos) << ErrorIn(answer);
  }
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
    const Answer answer = Service().Submit(RecordingFrom({Entry("Old", 50)}));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(ErrorIn(answer).find(c.reason), std::string::npos) << ErrorIn(answer);
  }
  EXPECT_EQ(replays_.Requests().size(), 3u);
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, ASubmissionThatFindsNoRoomForItsReplayIsToldWhenToComeBack) {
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
  EXPECT_EQ(ErrorIn(answer), "the hall is stopping");
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallService, AStoreThatFailsIsPassedOnForTheServerToAnswer) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string stored = RecordingFrom({});
  ASSERT_EQ(Service().Submit(stored).status, 201);
  store_.FailWith(MemoryHallStore::Failure::Unreachable);
  struct Case {
    const char* what;
    std::function<Answer()> ask;
  };
  const Case cases[] = {
      {"a new submission", [&] { return Service().Submit(RecordingFrom({}, "wait 7\n")); }},
      {"a stored one", [&] { return Service().Submit(stored); }},
      {"the page", [&] { return Service().Page(); }},
      {"the records", [&] { return Service().Records(0, 10); }},
      {"the first ten", [&] { return Service().TopTenPicture(); }},
      {"a recording", [&] { return Service().RecordingText(1); }},
      {"an animation", [&] { return Service().Animation(1); }},
      {"the health", [&] { return Service().Health(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.ask(), StoreError);
  }
}

// GCC 12 at -O3 takes the library's copy in "P" + std::to_string(k)
// for an overlap, which it is not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
TEST_F(HallService, ThePageShowsTheFirstHundredAndCountsEveryEntry) {
  std::vector<HallEntry> entries;
  entries.reserve(101);
  for (int k = 0; k < 101; ++k) entries.push_back(Entry("P" + std::to_string(k), 5));
  store_.AddGame("hash", "wait 1\n", entries, "2026-12-21 10:00:00");

  const Answer page = Service().Page();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("101 entries; the first 100 are below."), std::string::npos);
  EXPECT_NE(page.body.find("<td>P99</td>"), std::string::npos);
  EXPECT_EQ(page.body.find("<td>P100</td>"), std::string::npos);
}
END_QUIET_GCC12_LIBRARY_COPIES

TEST_F(HallService, TheRecordsAreThePartOfTheTableAskedFor) {
  store_.AddGame("hash", "wait 1\n", {Entry("Ann", 30), Entry("Bob", 20), Entry("Cid", 10)},
                 "2026-12-21 10:00:00");
  struct Case {
    int64_t offset, limit;
    std::vector<std::string> names;
    int64_t firstRank;
  };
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
    EXPECT_EQ(json["offset"], c.offset);
    EXPECT_EQ(json["limit"], c.limit);
    EXPECT_EQ(json["total"], 3);
    EXPECT_EQ(NamesIn(json["records"]), c.names);
    if (!c.names.empty()) {
      EXPECT_EQ(json["records"][0]["rank"], c.firstRank);
    }
  }
}

// GCC 12 at -O3 takes the library's copy in "E" + std::to_string(k)
// for an overlap, which it is not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
TEST_F(HallService, TheFirstTenAreDrawnByTheGameFromTheirTableOnceAndKept) {
  std::vector<HallEntry> hall;
  hall.reserve(10);
  for (int k = 0; k < 10; ++k)
    hall.push_back(Entry("E" + std::to_string(k), static_cast<int16_t>(100 - k)));
  store_.AddGame("first", "wait 1\n", hall, "2026-12-21 10:00:00");
  replays_.AnswerWith([](const ReplayRequest& request) {
    return Finished(
        {}, "picture of " + std::string(TableOf(request) == BlockOf({}) ? "none" : "a table"));
  });

  const Answer picture = Service().TopTenPicture();
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/png");
  EXPECT_EQ(picture.body, "picture of a table");
  EXPECT_EQ(HeaderIn(picture, "Cache-Control"), "no-cache");
  ASSERT_EQ(replays_.Requests().size(), 1u);
  EXPECT_EQ(TableOf(replays_.Requests()[0]), BlockOf(hall));
  EXPECT_EQ(replays_.Requests()[0].picture, ReplayRequest::Picture::Final);

  EXPECT_EQ(Service().TopTenPicture().body, "picture of a table");
  EXPECT_EQ(replays_.Requests().size(), 1u) << "the same ten are not drawn again";

  store_.AddGame("eleventh", "wait 2\n", {Entry("Low", 1)}, "2026-12-21 11:00:00");
  Service().TopTenPicture();
  EXPECT_EQ(replays_.Requests().size(), 1u) << "an entry below the tenth changes no picture";

  store_.AddGame("best", "wait 3\n", {Entry("Top", 500)}, "2026-12-21 12:00:00");
  Service().TopTenPicture();
  ASSERT_EQ(replays_.Requests().size(), 2u) << "a new first ten is drawn";
  hall.insert(hall.begin(), Entry("Top", 500));
  hall.pop_back();
  EXPECT_EQ(TableOf(replays_.Requests()[1]), BlockOf(hall));
}
END_QUIET_GCC12_LIBRARY_COPIES

TEST_F(HallService, AGamesAnimationIsMadeByItsReplayOnceAndKept) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({});
  const int64_t game = JsonIn(Service().Submit(recording))["game"];
  replays_.AnswerWith([](const ReplayRequest&) { return Finished({}, "GIF89a..."); });

  const Answer animation = Service().Animation(game);
  EXPECT_EQ(animation.status, 200);
  EXPECT_EQ(animation.contentType, "image/gif");
  EXPECT_EQ(animation.body, "GIF89a...");
  EXPECT_EQ(HeaderIn(animation, "Cache-Control"), "public, max-age=31536000");
  ASSERT_EQ(replays_.Requests().size(), 2u);
  EXPECT_EQ(replays_.Requests()[1].script, recording);
  EXPECT_EQ(replays_.Requests()[1].picture, ReplayRequest::Picture::Animation);

  EXPECT_EQ(Service().Animation(game).body, "GIF89a...");
  EXPECT_EQ(replays_.Requests().size(), 2u) << "an animation is made once";
}

TEST_F(HallService, APictureThatCannotBeMadeIsAFaultOrALater) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const int64_t game = JsonIn(Service().Submit(RecordingFrom({})))["game"];
  store_.AddGame("unreadable", "key Hyper\n", {Entry("Bad", 1)}, "2026-12-21 10:00:00");
  struct Case {
    const char* what;
    std::function<void()> replays;
    std::function<Answer()> ask;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"the first ten, a replay that ended",
       [&] { replays_.AnswerWith([](const ReplayRequest&) { return Ended("killed"); }); },
       [&] { return Service().TopTenPicture(); }, 500,
       "the records table could not be drawn: killed"},
      {"an animation, a replay that ended",
       [&] { replays_.AnswerWith([](const ReplayRequest&) { return Ended("killed"); }); },
       [&] { return Service().Animation(game); }, 500, "the animation could not be made: killed"},
      {"an animation of a stored recording that cannot be read", [] {},
       [&] { return Service().Animation(game + 1); }, 500, "the stored recording cannot be read"},
      {"the first ten, no room", [&] { replays_.HaveNoRoom(); },
       [&] { return Service().TopTenPicture(); }, 503, "busy"},
      {"an animation, no room", [&] { replays_.HaveNoRoom(); },
       [&] { return Service().Animation(game); }, 503, "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.replays();
    const Answer answer = c.ask();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(ErrorIn(answer).find(c.reason), std::string::npos) << ErrorIn(answer);
  }
}

TEST_F(HallService, AGameThatIsNotStoredHasNoRecordingAndNoAnimation) {
  for (const int64_t game : {0, 1, 99}) {
    SCOPED_TRACE(game);
    EXPECT_EQ(Service().RecordingText(game).status, 404);
    EXPECT_EQ(ErrorIn(Service().Animation(game)), "no such game");
  }
  EXPECT_TRUE(replays_.Requests().empty());
}

TEST_F(HallService, AStoredRecordingIsServedByteForByte) {
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({}, "# typed on a phone\r\nwait 5\ntext Привет\n");
  const int64_t game = JsonIn(Service().Submit(recording))["game"];
  const Answer text = Service().RecordingText(game);
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(text.body, recording);
}

TEST_F(HallService, HealthIsTheStoreAnswering) {
  const Answer health = Service().Health();
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(JsonIn(health)["status"], "ok");
}

}  // namespace
}  // namespace snake::testing
