// The hall over HTTP, as a client sees it: the routes run in the test
// process on a loopback port of their own, over the real service with a store
// in memory and replays that end as each case says, and are asked with an
// HTTP client, one case a test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "hall/hall_server.h"
#include "hall/hall_service.h"
#include "support/hall_fakes.h"
#include "support/hall_loopback.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

// The origin that tests put into ServeSettings::origin and look for in
// Access-Control-Allow-Origin. They add no Origin header to their requests, so the answer is
// expected to name this origin whoever asks.
constexpr char kPage[] = "http://page.test:8000";

// The parse is told not to throw: a body that is no JSON becomes a discarded value, which is no
// object, so the failed comparison prints the body itself. An object without "error" gives "". The
// answer is dereferenced unchecked, so a caller first asserts that there is one.
std::string ErrorIn(const httplib::Result& answer) {
  const nlohmann::json json = nlohmann::json::parse(answer->body, nullptr, false);
  return json.is_object() ? json.value("error", "") : "(not JSON: " + answer->body + ")";
}

// GoogleTest makes a new fixture for each test, so each starts with an empty store, no replay
// requests and the limits as the constructor leaves them. A test that changes limits_ does so
// before Serve, because that is where the service is built from them.
class HallRoutes : public ::testing::Test {
 protected:
  // Seven is told apart from the 10 seconds that a database failure answers with, so the test of
  // the full queue can see that its Retry-After comes from this limit.
  HallRoutes() { limits_.retryAfterSeconds = 7; }

  // The hall on a port of its own, and a client that asks it.
  httplib::Client& Serve(const ServeSettings& settings = {}) {
    // The old hall refers to the old service, so both it and its client go before service_ is
    // replaced. A second call in one test ends the first hall: a reference to its client must not
    // be used afterwards. The store and the fake replays carry over to the new hall.
    client_.reset();
    hall_.reset();
    service_ = std::make_unique<HallService>(store_, replays_, background_, limits_);
    hall_ = std::make_unique<HallOnLoopback>(*service_, settings);
    EXPECT_NE(hall_->Port(), 0) << "the hall could not listen on loopback";
    client_ = std::make_unique<httplib::Client>(hall_->Client());
    return *client_;
  }

  // A game of its own whose replay adds these entries; its number.
  int64_t Submit(httplib::Client& hall, const std::vector<HallEntry>& added) {
    // This answer stays in place after Submit returns. A test that wants its replays to do
    // something else, such as make pictures, calls AnswerWith after its last Submit.
    replays_.AnswerWith(EndingWith(added));
    // The count makes every recording differ: the first says "wait 1", the second "wait 2". Equal
    // recordings would be taken for the same game, and the second would be answered 200 without a
    // replay.
    const httplib::Result answer = hall.Post(
        "/api/games", RecordingFrom({}, "wait " + std::to_string(++games_) + "\n"), "text/plain");
    // An EXPECT, since a fatal assertion may only stand in a function that returns void. The test
    // then goes on with game 0 if no answer came or the answer has no "game".
    EXPECT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
    return answer ? nlohmann::json::parse(answer->body).value("game", int64_t{0}) : 0;
  }

  // Members are destroyed in reverse order of declaration, so the store, the replays and the
  // background stand above the service, which refers to them and must go first.
  MemoryHallStore store_;
  FakeReplays replays_;
  FakeBackground background_;
  HallLimits limits_;
  int games_ = 0;
  // Gone in the order they must: the client, the hall, the service.
  std::unique_ptr<HallService> service_;
  std::unique_ptr<HallOnLoopback> hall_;
  std::unique_ptr<httplib::Client> client_;
};

// The second submission is known by its recording: it gets the number of the first, and the count
// of replay requests stays at one.
TEST_F(HallRoutes, ARecordingIsTakenWith201AndTheSameAgainWith200) {
  httplib::Client& hall = Serve();
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({});

  const httplib::Result first = hall.Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 201) << first->body;
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/json");
  const nlohmann::json taken = nlohmann::json::parse(first->body);
  EXPECT_EQ(taken["entries"][0]["name"], "Ann");
  EXPECT_EQ(taken["entries"][0]["rank"], 1);

  const httplib::Result again = hall.Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
  EXPECT_EQ(nlohmann::json::parse(again->body)["game"], taken["game"]);
  EXPECT_EQ(replays_.Requests().size(), 1u);
}

// This is the question a browser asks by itself before it sends to another origin. The last header
// lets it keep the answer for 86400 seconds, which is one day.
TEST_F(HallRoutes, ThePageMayAskBeforeItSendsAndIsAnswered204) {
  ServeSettings settings;
  settings.origin = kPage;
  httplib::Client& hall = Serve(settings);
  const httplib::Result answer = hall.Options("/api/games");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 204);
  EXPECT_EQ(answer->body, "");
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), kPage);
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Methods"), "POST, GET");
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
  EXPECT_EQ(answer->get_header_value("Access-Control-Max-Age"), "86400");
}

TEST_F(HallRoutes, ThePagesOriginIsAllowedOnEveryAnswerAndNoOtherOrigin) {
  ServeSettings settings;
  settings.origin = kPage;
  settings.maxBodyBytes = 1000;
  // One submission a minute lets the second case below meet the limit without further requests.
  limits_.submissionsPerMinute = 1;
  httplib::Client& hall = Serve(settings);
  struct Case {
    const char* what;
    std::function<httplib::Result()> ask;
    int status;
  };
  // The order matters. The first submission spends the only one allowed, though it is unreadable,
  // so the second gets 429. The third still gets 413 with nothing left of the rate, which shows
  // that the size of a body is judged before the rate is.
  const Case cases[] = {
      {"a submission", [&] { return hall.Post("/api/games", "wait x\n", "text/plain"); }, 400},
      {"one too many", [&] { return hall.Post("/api/games", "wait x\n", "text/plain"); }, 429},
      {"a body over the limit",
       [&] { return hall.Post("/api/games", std::string(1001, 'x'), "text/plain"); }, 413},
      {"the table", [&] { return hall.Get("/api/records"); }, 200},
      {"a path with no route", [&] { return hall.Get("/nowhere"); }, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer = c.ask();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), kPage);
    // Vary tells a cache between the hall and the browser that the answer belongs to the origin
    // that asked.
    EXPECT_EQ(answer->get_header_value("Vary"), "Origin");
  }

  // From here on the first client is gone, and with it what the cases above captured by reference;
  // only the new one may be asked.
  httplib::Client& closed = Serve();
  for (const httplib::Result& answer : {closed.Options("/api/games"), closed.Get("/")}) {
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"))
        << "a hall given no page's origin lets no page read it";
  }
}

TEST_F(HallRoutes, EveryAnswerForbidsTheBrowserToGuessItsType) {
  ServeSettings settings;
  settings.maxBodyBytes = 1000;
  httplib::Client& hall = Serve(settings);
  const std::string game = std::to_string(Submit(hall, {Entry("Ann", 16)}));
  // Set after Submit, which puts in an answer of its own. The pictures asked for below are then
  // replays that succeed.
  replays_.AnswerWith([](const ReplayRequest&) { return Finished({}, "picture"); });
  // Statuses are not checked, because they differ: the list mixes pages that are there, pictures
  // that may still be in the making, a game that does not exist and a path without a route. The
  // header must be on all of them.
  const std::string paths[] = {"/",
                               "/api/records",
                               "/healthz",
                               "/games/" + game + ".txt",
                               "/games/" + game + ".gif",
                               "/top10.png",
                               "/games/99.txt",
                               "/nowhere"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const httplib::Result answer = hall.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
  }
  // A body over the limit is refused before a route reads it, so the header is checked on that way
  // out as well.
  const httplib::Result tooLarge = hall.Post("/api/games", std::string(1001, 'x'), "text/plain");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(HallRoutes, AnUnreadableRecordingIs400WithTheLineAndTheReason) {
  httplib::Client& hall = Serve();
  const httplib::Result answer =
      hall.Post("/api/games", RecordingFrom({}, "wait 5\nkey Hyper\n"), "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  // The line is counted in the whole recording, not in the text given here: one line that
  // RecordingFrom writes first, then "wait 5", then "key Hyper" as the third.
  EXPECT_EQ(ErrorIn(answer), "recording:3: unknown key 'Hyper'");
  // The recording is read through before a replay is asked for, so one that cannot be read costs
  // none.
  EXPECT_TRUE(replays_.Requests().empty());
}

TEST_F(HallRoutes, AnOffsetOrALimitThatIsNotAWholeNumberUpToAThousandIs400) {
  httplib::Client& hall = Serve();
  struct Case {
    const char* query;
    int status;
  };
  // The bounds are tried from both sides: 1000 is taken and 1001 is not. Twenty nines are more
  // than 64 bits hold, and must be refused rather than wrap round to some other offset. An offset
  // past the end of the table, 5 in an empty one, is no error, and neither is a limit of 0.
  const Case cases[] = {
      {"offset=-1", 400},  {"offset=x", 400}, {"offset=99999999999999999999", 400},
      {"limit=1.5", 400},  {"limit=", 400},   {"limit=1001", 400},
      {"limit=1000", 200}, {"offset=0", 200}, {"offset=5&limit=0", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const httplib::Result answer = hall.Get(std::string("/api/records?") + c.query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(ErrorIn(answer), "offset and limit are whole numbers, limit at most 1000");
    }
  }
}

TEST_F(HallRoutes, WhatIsNotThereIs404WithAReason) {
  httplib::Client& hall = Serve();
  // The game exists, so its ".png" below is refused for the ending and not for the number.
  const std::string game = std::to_string(Submit(hall, {Entry("Ann", 16)}));
  struct Case {
    std::string path, reason;
  };
  // The reason tells two kinds of absence apart. A path of the right form with an unknown number
  // is "no such game", and that includes a number too large for 64 bits. A path that fits no
  // route, such as one with "x" or "-1" for the number, is "no such page".
  const Case cases[] = {
      {"/games/99.txt", "no such game"},
      {"/games/99.gif", "no such game"},
      {"/games/99999999999999999999.txt", "no such game"},
      {"/games/" + game + ".png", "no such page"},
      {"/games/x.txt", "no such page"},
      {"/games/-1.txt", "no such page"},
      {"/nowhere", "no such page"},
      {"/api/games/1", "no such page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result answer = hall.Get(c.path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(ErrorIn(answer), c.reason);
  }
}

TEST_F(HallRoutes, AMethodThatAPageDoesNotTakeIs405WithTheMethodsItTakes) {
  httplib::Client& hall = Serve();
  struct Case {
    std::function<httplib::Result()> ask;
    const char* what;
    const char* allow;
  };
  // No game has been submitted, yet /games/1.txt and /games/1.gif answer 405 and not 404: the
  // method is judged by the form of the path, before any game is looked up. Of the pages asked
  // here only the submissions take OPTIONS, since a browser asks that before it posts to them.
  const Case cases[] = {
      {[&] { return hall.Get("/api/games"); }, "GET of the submissions", "POST, OPTIONS"},
      {[&] { return hall.Put("/api/games", "x", "text/plain"); }, "PUT of the submissions",
       "POST, OPTIONS"},
      {[&] { return hall.Delete("/games/1.txt"); }, "DELETE of a recording", "GET, HEAD"},
      {[&] { return hall.Put("/games/1.gif", "x", "text/plain"); }, "PUT of an animation",
       "GET, HEAD"},
      {[&] { return hall.Post("/", "x", "text/plain"); }, "POST of the page", "GET, HEAD"},
      {[&] { return hall.Patch("/api/records", "x", "text/plain"); }, "PATCH of the table",
       "GET, HEAD"},
      {[&] { return hall.Options("/healthz"); }, "OPTIONS of the health", "GET, HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer = c.ask();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->get_header_value("Allow"), c.allow);
    EXPECT_EQ(ErrorIn(answer), "this page does not take that method; Allow names those it takes");
  }
  const httplib::Result elsewhere = hall.Delete("/games/x.txt");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404) << "a path that no page has is not there for any method";
  EXPECT_FALSE(elsewhere->has_header("Allow"));
}

TEST_F(HallRoutes, AHeadIsAnsweredAsItsGetWithoutTheBody) {
  httplib::Client& hall = Serve();
  const httplib::Result page = hall.Get("/healthz");
  const httplib::Result head = hall.Head("/healthz");
  ASSERT_TRUE(page && head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  // The length is that of the body a GET would bring, although none is sent. The health page suits
  // this because its text is the same for both requests.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(page->body.size()));
}

TEST_F(HallRoutes, ABodyOverTheLimitIs413WithTheLimitInWords) {
  ServeSettings settings;
  settings.maxBodyBytes = 1000;
  httplib::Client& hall = Serve(settings);
  std::string recording = RecordingFrom({}, "wait 5\n# ");
  // The filler is a comment line of the recording, so its length changes nothing in the game. With
  // s bytes so far, 1000 - s - 1 of "x" and the final newline make exactly 1000.
  recording += std::string(1000 - recording.size() - 1, 'x') + "\n";
  ASSERT_EQ(recording.size(), 1000u);

  const httplib::Result atTheLimit = hall.Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(atTheLimit);
  EXPECT_EQ(atTheLimit->status, 422) << "a body of the limit is read and replayed";
  EXPECT_EQ(replays_.Requests().size(), 1u);

  // One newline more makes 1001 bytes, the smallest body that is refused. The count of replay
  // requests staying at one shows that it went no further.
  const httplib::Result over = hall.Post("/api/games", recording + "\n", "text/plain");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(ErrorIn(over), "a recording is at most 1000 bytes");
  EXPECT_EQ(replays_.Requests().size(), 1u);
}

TEST_F(HallRoutes, AReplayThatWasEndedIs422WithTheReason) {
  httplib::Client& hall = Serve();
  replays_.AnswerWith([](const ReplayRequest&) {
    return Ended("the replay ran longer than 300 seconds and was ended");
  });
  const httplib::Result answer = hall.Post("/api/games", RecordingFrom({}), "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 422);
  EXPECT_EQ(ErrorIn(answer), "the replay ran longer than 300 seconds and was ended");
  // A replay that was ended leaves nothing in the table, even though the recording itself could be
  // read.
  EXPECT_EQ(store_.EntryCount(), 0);
}

TEST_F(HallRoutes, AnAddressOverItsRateIs429WithRetryAfterAndIsNotReplayed) {
  limits_.submissionsPerMinute = 2;
  httplib::Client& hall = Serve();
  // The same recording is sent each time and is replayed each time, as the two requests counted
  // below show: a game that earned nothing is not remembered as one already taken.
  for (int k = 0; k < 2; ++k) {
    const httplib::Result answer = hall.Post("/api/games", RecordingFrom({}), "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422) << "within the rate: replayed, and it earned nothing";
  }
  const httplib::Result limited = hall.Post("/api/games", RecordingFrom({}), "text/plain");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(ErrorIn(limited), "too many submissions from this address; try again later");
  // Two a minute is one every 30 seconds. The wait runs from the earlier submissions, so it has
  // shrunk by the time they took; the range leaves up to 5 seconds for that on a slow machine.
  const int wait = std::stoi(limited->get_header_value("Retry-After"));
  EXPECT_TRUE(wait >= 25 && wait <= 30) << "a submission comes back every 30 s: " << wait;
  EXPECT_EQ(replays_.Requests().size(), 2u);

  const httplib::Result table = hall.Get("/api/records");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->status, 200) << "only submissions are counted";
}

TEST_F(HallRoutes, AFaultOfTheHallIs500AndSaysNoMore) {
  httplib::Client& hall = Serve();
  store_.FailWith(MemoryHallStore::Failure::Broken);
  // Both requests are made, in this order, before the first answer is checked, because the list is
  // built whole before the loop begins.
  for (const httplib::Result& answer :
       {hall.Get("/"), hall.Post("/api/games", RecordingFrom({}), "text/plain")}) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(ErrorIn(answer), "the hall failed");
    // Retry-After goes with the 503 answers, for a state that may pass. A fault that waiting will
    // not mend gives the client no time to come back.
    EXPECT_FALSE(answer->has_header("Retry-After"));
  }
}

TEST_F(HallRoutes, AFullQueueIs503WithRetryAfter) {
  httplib::Client& hall = Serve();
  replays_.HaveNoRoom();
  const httplib::Result answer = hall.Post("/api/games", RecordingFrom({}), "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 503);
  // The 7 is the retryAfterSeconds that the fixture's constructor set.
  EXPECT_EQ(answer->get_header_value("Retry-After"), "7");
  EXPECT_EQ(ErrorIn(answer), "the hall is busy verifying other games; try again shortly");
}

TEST_F(HallRoutes, AStoreThatCannotBeReachedIs503WithRetryAfterOnEveryRoute) {
  httplib::Client& hall = Serve();
  // The game is taken while the store still works, so the paths below name one that exists and a
  // 404 cannot hide the failure.
  const std::string game = std::to_string(Submit(hall, {Entry("Ann", 16)}));
  store_.FailWith(MemoryHallStore::Failure::Unreachable);
  struct Case {
    const char* what;
    std::function<httplib::Result()> ask;
  };
  const Case cases[] = {
      {"a submission", [&] { return hall.Post("/api/games", RecordingFrom({}), "text/plain"); }},
      {"the page", [&] { return hall.Get("/"); }},
      {"the table", [&] { return hall.Get("/api/records"); }},
      {"the first ten", [&] { return hall.Get("/top10.png"); }},
      {"a recording", [&] { return hall.Get("/games/" + game + ".txt"); }},
      {"an animation", [&] { return hall.Get("/games/" + game + ".gif"); }},
      {"the health", [&] { return hall.Get("/healthz"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer = c.ask();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    // Not the 7 of limits_: the wait after a database failure does not follow retryAfterSeconds.
    EXPECT_EQ(answer->get_header_value("Retry-After"), "10");
    EXPECT_EQ(ErrorIn(answer), "the hall's database cannot be reached");
  }
}

// What the database's failure was is said, so that the operator and the
// client know a full disk from a database that is gone.
TEST_F(HallRoutes, EachFaultOfTheDatabaseIsNamedInA503) {
  httplib::Client& hall = Serve();
  struct Case {
    MemoryHallStore::Failure failure;
    std::string reason;
  };
  const Case cases[] = {
      {MemoryHallStore::Failure::Unreachable, "the hall's database cannot be reached"},
      {MemoryHallStore::Failure::Unanswered, "the hall's database does not answer"},
      {MemoryHallStore::Failure::DiskFull,
       "the hall's database has no room left: its disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The failure changes under a running hall, and the next answers must name the new one:
    // neither the service nor the routes may keep the earlier reason.
    store_.FailWith(c.failure);
    for (const httplib::Result& answer :
         {hall.Post("/api/games", RecordingFrom({}), "text/plain"), hall.Get("/healthz")}) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 503);
      EXPECT_EQ(answer->get_header_value("Retry-After"), "10");
      EXPECT_EQ(ErrorIn(answer), c.reason);
    }
  }
}

TEST_F(HallRoutes, HealthIs200WhileTheStoreAnswers) {
  httplib::Client& hall = Serve();
  const httplib::Result answer = hall.Get("/healthz");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // The whole object is compared, so a key added to the health page fails this test until it is
  // written here too.
  EXPECT_EQ(nlohmann::json::parse(answer->body),
            nlohmann::json({{"status", "ok"}, {"page", nullptr}}));
}

TEST_F(HallRoutes, NamesAreShownEscapedOnThePageAndInTheJson) {
  httplib::Client& hall = Serve();
  struct Case {
    const char* what;
    std::string nickname, cell, json;
  };
  // A nickname comes as code page 866 bytes and leaves as UTF-8. On the page its markup is escaped
  // as well, while the JSON has only its own escapes, which the parser undoes. The cell text runs
  // from the ">" before the name to the end of the cell, so it matches a whole name and not a part
  // of one.
  const Case cases[] = {
      {"markup", "<img src=x onerror>", ">&lt;img src=x onerror&gt;</a></td>",
       "<img src=x onerror>"},
      {"quotes and ampersands", "\"O'Brien\" & co", ">&quot;O&#39;Brien&quot; &amp; co</a></td>",
       "\"O'Brien\" & co"},
      {"control bytes, as the game draws them", "\x01\x07\x1b\x7f\xfc", ">☺•←⌂№</a></td>", "☺•←⌂№"},
      {"code page 866 letters", "\x8f\xe0\xa8\xa2\xa5\xe2", ">Привет</a></td>", "Привет"},
      {"an end of a cell and a backslash", "</td>\\\"", ">&lt;/td&gt;\\&quot;</a></td>",
       "</td>\\\""},
  };
  std::vector<HallEntry> entries;
  // The second value falls from 100 by one for each entry, so the hall ranks them in the order of
  // the cases and records[k] below belongs to cases[k].
  for (const Case& c : cases)
    entries.push_back(Entry(c.nickname, static_cast<int16_t>(100 - entries.size())));
  Submit(hall, entries);

  const httplib::Result page = hall.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const httplib::Result table = hall.Get("/api/records");
  ASSERT_TRUE(table);
  const nlohmann::json records = nlohmann::json::parse(table->body)["records"];
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    EXPECT_NE(page->body.find(cases[k].cell), std::string::npos);
    EXPECT_EQ(records[k]["name"], cases[k].json);
  }
  // The escaped form being there does not show that the raw one is absent; this looks for it
  // anywhere on the page.
  EXPECT_EQ(page->body.find("<img src=x"), std::string::npos);
  for (const std::string& body : {page->body, table->body})
    EXPECT_TRUE(std::none_of(body.begin(), body.end(), [](char c) {
      // Without the cast, the bytes of UTF-8 letters would be negative where char is signed, and
      // would count as control bytes. A newline is let through, as it is part of the layout.
      return static_cast<unsigned char>(c) < 0x20 && c != '\n';
    })) << "no control byte reaches a client";
}

TEST_F(HallRoutes, PicturesAndRecordingsAreServedWithTheirTypes) {
  httplib::Client& hall = Serve();
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({});
  const httplib::Result taken = hall.Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(taken);
  const std::string game = std::to_string(nlohmann::json::parse(taken->body).value("game", 0));
  // Put in once the game is taken, for the submission needed a replay that adds an entry. The two
  // bodies differ, so a route that asked for the wrong kind of picture would be seen.
  replays_.AnswerWith([](const ReplayRequest& request) {
    return Finished({},
                    request.picture == ReplayRequest::Picture::Final ? "\x89PNG..." : "GIF89a...");
  });
  struct Case {
    std::string path, type, body, cache;
  };
  // The picture of the first ten changes with the table, so a cache must ask again each time. The
  // animation of a game stays the same and may be kept for 31536000 seconds, 365 days. An empty
  // string stands for no Cache-Control at all, since get_header_value gives "" for a header that
  // is missing.
  const Case cases[] = {
      {"/top10.png", "image/png", "\x89PNG...", "no-cache"},
      {"/games/" + game + ".gif", "image/gif", "GIF89a...", "public, max-age=31536000"},
      {"/games/" + game + ".txt", "text/plain; charset=utf-8", recording, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A picture is made in the background: the first answer says so.
    httplib::Result answer = hall.Get(c.path);
    ASSERT_TRUE(answer);
    // The recording is served from the store at once. A picture stays at 202 until RunAll has made
    // it, so the test decides when that happens and needs no sleep.
    if (c.type != "text/plain; charset=utf-8") {
      EXPECT_EQ(answer->status, 202);
      EXPECT_EQ(answer->get_header_value("Retry-After"), "5");
      background_.RunAll();
      answer = hall.Get(c.path);
      ASSERT_TRUE(answer);
    }
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(answer->body, c.body);
    EXPECT_EQ(answer->get_header_value("Cache-Control"), c.cache);
  }
}

TEST_F(HallRoutes, ThePlayersPagesAndTheirPagingAreRoutes) {
  httplib::Client& hall = Serve();
  // Two games with three entries between two players: Ann has one in each, 12 and 40. That is what
  // the counts further down rest on.
  Submit(hall, {Entry("\x8f\xe0\xa8\xa2\xa5\xe2 /?", 16), Entry("Ann", 12)});
  Submit(hall, {Entry("Ann", 40)});
  struct Case {
    std::string path;
    int status;
    std::string found;
  };
  // A page that is no whole number from 1 is a 400, while a well-formed one past the end is a 404.
  // The long path is the first player's name in UTF-8, with its space, slash and question mark
  // percent-encoded: the slash must not split the path, nor the question mark begin a query.
  const Case cases[] = {
      {"/?page=1", 200, "page 1 of 1"},
      {"/?page=2", 404, "no such page of the hall"},
      {"/?page=0", 400, "page is a whole number from 1"},
      {"/?page=x", 400, "page is a whole number from 1"},
      {"/players/Ann", 200, "with 2 games"},
      {"/players/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%20%2F%3F", 200, "<h1>Привет /?</h1>"},
      {"/players/Ann?page=2", 404, "no such page of the player"},
      {"/players/Bob", 404, "no player of that name"},
      {"/players/", 404, "no player of that name"},
      {"/api/records?names=best", 200, "\"names\":\"best\""},
      {"/api/records?names=worst", 400, "names is best, or not given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result answer = hall.Get(c.path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_NE(answer->body.find(c.found), std::string::npos) << answer->body.substr(0, 300);
  }
  const nlohmann::json best =
      nlohmann::json::parse(hall.Get("/api/records?names=best")->body)["records"];
  // With names=best each player has one row: Ann comes first with her 40 and both her games
  // counted, then the other player with 16. The plain table keeps all three entries.
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0]["name"], "Ann");
  EXPECT_EQ(best[0]["games"], 2);
  EXPECT_EQ(nlohmann::json::parse(hall.Get("/api/records")->body)["total"], 3);
}

TEST_F(HallRoutes, ReadsAreLimitedPerAddressAsSubmissionsAre) {
  limits_.readsPerMinute = 3;
  httplib::Client& hall = Serve();
  for (int k = 0; k < 3; ++k) {
    // The page and the table draw on one allowance: "/", "/api/records" and "/" again use up the
    // three.
    const httplib::Result answer = hall.Get(k == 1 ? "/api/records" : "/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  const httplib::Result limited = hall.Get("/games/1.txt");
  ASSERT_TRUE(limited);
  // There is no game 1, so an answer of 404 would mean that the store had been asked before the
  // limit was.
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(ErrorIn(limited), "too many requests from this address; try again later");
  EXPECT_GE(std::stoi(limited->get_header_value("Retry-After")), 1);
  const httplib::Result health = hall.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200) << "the health is not limited";
}

// The socket this process listens on at the port: the length of its queue
// of connections waiting to be taken, as the kernel keeps it.
std::optional<unsigned> ListenQueueAt(int port) {
  // Linux lists the open descriptors of the process here, each under its number. Files and the
  // directory being read are among them; getsockname fails on those and they are passed over.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port)
      continue;
    // A connection the server has accepted has the same local port as the socket it came from, so
    // the port alone does not find the listening one.
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0) continue;
    return info.tcpi_sacked;  // for a listening socket, the longest its queue may grow
  }
  return std::nullopt;
}

unsigned SystemsLongestListenQueue() {
  // The kernel cuts the length a server asks for down to this setting: with 128 in the file and a
  // SOMAXCONN of 4096, 128 is expected. If the file cannot be read the result is 0, and the
  // comparison fails rather than passing unnoticed.
  std::ifstream in("/proc/sys/net/core/somaxconn");
  unsigned longest = 0;
  in >> longest;
  return std::min<unsigned>(longest, SOMAXCONN);
}

TEST_F(HallRoutes, ConnectionsWaitInAQueueAsLongAsTheSystemAllows) {
  Serve();
  // If no listening socket is found, the optional is empty and equals no number, so that fails
  // here too.
  EXPECT_EQ(ListenQueueAt(hall_->Port()), SystemsLongestListenQueue())
      << "fifty clients that connect at once are all taken";
}

TEST_F(HallRoutes, AStopBeforeTheyRunEndsThemAsSoonAsTheyRun) {
  HallService service(store_, replays_, limits_);
  ServeSettings settings;
  // Port 0 lets the system choose a free one, and Listen returns which it was.
  settings.port = 0;
  HallServer server(service, settings);
  const std::optional<int> port = server.Listen();
  ASSERT_TRUE(port);
  EXPECT_GT(*port, 0);
  server.Stop();
  // A Stop that was lost would leave Run answering for ever: the test's time
  // limit would end it.
  EXPECT_TRUE(server.Run());

  settings.port = *port;
  HallServer next(service, settings);
  // The first server is still in scope, so it is the end of Run, not the destructor, that must
  // have given the port back.
  EXPECT_TRUE(next.Listen()) << "the port is free again";
}

TEST_F(HallRoutes, APortAnotherServerListensOnIsRefused) {
  httplib::Client& hall = Serve();
  HallService service(store_, replays_, limits_);
  ServeSettings settings;
  // On Linux, two sockets that both set SO_REUSEPORT could listen on one port and share its
  // connections, and a second hall would then quietly take some of the first one's clients. Listen
  // must fail instead.
  settings.port = hall_->Port();
  HallServer second(service, settings);
  EXPECT_FALSE(second.Listen());
  // A Stop before Run makes Run return at once, so the test cannot hang here even if the second
  // server did have a socket.
  second.Stop();
  EXPECT_FALSE(second.Run()) << "it does not answer on the first one's port";
  const httplib::Result answer = hall.Get("/healthz");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << "the first goes on";
}

// The routes over the real SQLite store, in a folder of the test's own.
class HallRoutesOnSqlite : public HallRoutes {
 protected:
  // The process number keeps apart test processes that run at the same time. Within one process
  // the destructor removes the folder before the next test makes it anew.
  HallRoutesOnSqlite()
      : folder_(fs::temp_directory_path() / ("hall_routes_" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
  }
  // The store is a member of this class and is destroyed before those of HallRoutes. Left to the
  // base class, the service would outlive the store it refers to, so the three are let go here, in
  // the order in which they use each other.
  ~HallRoutesOnSqlite() override {
    client_.reset();
    hall_.reset();
    service_.reset();
    fs::remove_all(folder_);
  }

  // Each call is a start of the hall on the same file, so what the second one knows of earlier
  // games it has read from there. The service goes before sqlite_ is replaced, because the
  // assignment destroys the store that it refers to.
  httplib::Client& ServeFromFile() {
    client_.reset();
    hall_.reset();
    service_.reset();
    sqlite_ = OpenSqliteStore((folder_ / "hall.db").string());
    service_ = std::make_unique<HallService>(*sqlite_, replays_, limits_);
    hall_ = std::make_unique<HallOnLoopback>(*service_, ServeSettings{});
    client_ = std::make_unique<httplib::Client>(hall_->Client());
    return *client_;
  }

  fs::path folder_;
  std::unique_ptr<HallStore> sqlite_;
};

TEST_F(HallRoutesOnSqlite, AGameTakenIsStillThereWhenTheHallStartsAgain) {
  const std::string recording = RecordingFrom({});
  replays_.AnswerWith(EndingWith({Entry("\x8f\xe0\xa8\xa2\xa5\xe2 <b>", 16)}));
  // The client is not kept by reference, because the second ServeFromFile destroys it. The answer
  // owns its data and outlives it.
  const httplib::Result taken = ServeFromFile().Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->status, 201) << taken->body;
  const int64_t game = nlohmann::json::parse(taken->body)["game"];

  httplib::Client& again = ServeFromFile();
  const httplib::Result sent = again.Post("/api/games", recording, "text/plain");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);
  EXPECT_EQ(nlohmann::json::parse(sent->body)["game"], game);
  const std::vector<ReplayRequest> replays = replays_.Requests();
  // Only replays without a picture are counted: those verify a game, while a request for a picture
  // may come besides and says nothing about verifying twice.
  EXPECT_EQ(std::count_if(replays.begin(), replays.end(),
                          [](const ReplayRequest& request) {
                            return request.picture == ReplayRequest::Picture::None;
                          }),
            1)
      << "the game is verified once";
  const httplib::Result page = again.Get("/");
  ASSERT_TRUE(page);
  // The name went into the file and came back with its code page 866 letters whole, and is escaped
  // when the page is written.
  EXPECT_NE(page->body.find(">Привет &lt;b&gt;</a></td>"), std::string::npos);
  const httplib::Result text = again.Get("/games/" + std::to_string(game) + ".txt");
  ASSERT_TRUE(text);
  // The recording must come back byte for byte, since a submission is recognised by it and a
  // player may replay it.
  EXPECT_EQ(text->body, recording);
}

}  // namespace
}  // namespace snake::testing
