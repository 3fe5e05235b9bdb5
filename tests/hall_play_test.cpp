// The game's page served by the hall at /play/, as a browser and an attacker
// see it: the hall on a loopback port of its own serving a folder of the
// test's, with files of every kind the page has and the traps an attacker
// would look for beside them (files outside the folder, links out of it,
// hidden files, a FIFO), asked with an HTTP client that sends its paths as
// they are written.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "hall/hall_server.h"
#include "hall/hall_service.h"
#include "support/hall_fakes.h"
#include "support/hall_loopback.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

// Runs a hall over a folder made for each test and compares its answers under /play/ with the
// files on disk. The fixture lays out the page in "web" with files that must not be served in and
// around it, and Serve then starts the hall and hands back the client that the tests ask with.
// Serve has to come before any request, and calling it again replaces both hall and client. Write
// makes the missing parent folders and closes the file before it returns, so the hall finds all
// the bytes.
void Write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class HallPlay : public ::testing::Test {
 protected:
  // The process id in the folder's name keeps test processes that run side by side out of each
  // other's files. page_ is built from folder_, which works because folder_ is declared first.
  HallPlay()
      : folder_(fs::temp_directory_path() / ("hall_play_" + std::to_string(getpid()))),
        page_(folder_ / "web") {
    // Clears what an earlier run with the same process id may have left; an old link would make
    // create_symlink throw.
    fs::remove_all(folder_);
    for (const auto& [name, bytes] : kFiles) Write(page_ / name, bytes);
    // Beside the page, what must never go out through it.
    Write(folder_ / "secret.txt", "the operator's own");
    // The same text as in secret.txt, so that one search of a body finds a leak from either file.
    Write(folder_ / "outside" / "secret.txt", "the operator's own");
    Write(page_ / ".hidden.txt", "a hidden file");
    Write(page_ / ".git" / "config.txt", "a hidden folder's file");
    // A regular file inside the page, refused for its extension alone.
    Write(page_ / "notes.bak", "a kind the page has none of");
    fs::create_symlink(folder_ / "secret.txt", page_ / "out.txt");
    // A relative link is resolved from the folder it lies in, so this one reaches the same file as
    // out.txt by another way.
    fs::create_symlink("../secret.txt", page_ / "up.txt");
    fs::create_directory_symlink(folder_ / "outside", page_ / "outside");
    // A folder with a page's extension: the name alone must not be enough to have it served.
    fs::create_directories(page_ / "folder.html");
    // A plain open of a FIFO for reading waits for a writer. None ever comes here, so a hall that
    // opened it that way would hang instead of answering.
    EXPECT_EQ(mkfifo((page_ / "pipe.txt").c_str(), 0644), 0);
  }
  ~HallPlay() override {
    // The client goes before the hall it talks to, and the folder is removed once no hall serves
    // from it.
    client_.reset();
    hall_.reset();
    fs::remove_all(folder_);
  }

  // The hall serving the folder's page, or none.
  httplib::Client& Serve(bool withPage = true) {
    // The old pair goes first, so a reference from an earlier Serve is dangling after this call.
    client_.reset();
    hall_.reset();
    ServeSettings settings;
    // Without a page the setting keeps its default, which stands for a hall that has none.
    if (withPage) settings.page = page_.string();
    hall_ = std::make_unique<HallOnLoopback>(service_, settings);
    EXPECT_NE(hall_->Port(), 0) << "the hall could not listen on loopback";
    client_ = std::make_unique<httplib::Client>(hall_->Client());
    // The client would otherwise encode the path itself, and cases such as %2e%2e or %zz would not
    // reach the hall as written.
    client_->set_url_encode(false);
    return *client_;
  }

  // The views point into string literals, which outlive every test.
  struct File {
    std::string_view name, bytes;
  };
  // The wasm bytes need their length of 8: they begin with a NUL, where a view made from the bare
  // literal would end at once.
  static constexpr File kFiles[] = {
      {"index.html", "<!doctype html><title>Snake</title>"},
      {"sw.js", "'use strict';"},
      {"snake.js", "var Module;"},
      {"snake.wasm", std::string_view("\0asm\1\0\0\0", 8)},
      {"manifest.webmanifest", "{\"start_url\": \"./\"}"},
      {"snake.png", "\x89PNG\r\n"},
      {"docs/screens/game.gif", "GIF89a"},
      {"docs/faithfulness.html", "<p>faithful</p>"},
      {"data.json", "{}"},
      {"notes.txt", "a note"},
      {"page.css", "body {}"},
  };

  // The order of these members matters. service_ is built from store_ and replays_, and hall_ from
  // service_, so each is declared after what it uses and destroyed before it.
  fs::path folder_, page_;
  MemoryHallStore store_;
  FakeReplays replays_;
  HallService service_{store_, replays_, HallLimits{}};
  std::unique_ptr<HallOnLoopback> hall_;
  std::unique_ptr<httplib::Client> client_;
};

// Gives the "error" text of a JSON answer. Parsing is told not to throw, so a body that is not
// JSON comes back in the message and shows up in the failed comparison. The caller must first
// assert that there is an answer, as it is dereferenced here.
std::string ErrorIn(const httplib::Result& answer) {
  const nlohmann::json json = nlohmann::json::parse(answer->body, nullptr, false);
  return json.is_object() ? json.value("error", "") : "(not JSON: " + answer->body + ")";
}

TEST_F(HallPlay, EveryFileOfThePageIsServedWithItsType) {
  httplib::Client& hall = Serve();
  struct Case {
    std::string path, file, type;
  };
  // The folder itself stands for index.html, a query does not change the file, and %73 is decoded
  // to "s" before the file is looked up.
  const Case cases[] = {
      {"/play/", "index.html", "text/html; charset=utf-8"},
      {"/play/index.html", "index.html", "text/html; charset=utf-8"},
      {"/play/?from=home", "index.html", "text/html; charset=utf-8"},
      {"/play/sw.js", "sw.js", "text/javascript; charset=utf-8"},
      {"/play/snake.js", "snake.js", "text/javascript; charset=utf-8"},
      {"/play/snake.wasm", "snake.wasm", "application/wasm"},
      {"/play/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
      {"/play/snake.png", "snake.png", "image/png"},
      {"/play/docs/screens/game.gif", "docs/screens/game.gif", "image/gif"},
      {"/play/docs/faithfulness.html", "docs/faithfulness.html", "text/html; charset=utf-8"},
      {"/play/data.json", "data.json", "application/json"},
      {"/play/notes.txt", "notes.txt", "text/plain; charset=utf-8"},
      {"/play/page.css", "page.css", "text/css; charset=utf-8"},
      {"/play/%73nake.js", "snake.js", "text/javascript; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result answer = hall.Get(c.path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
    // Read in binary and compared whole, so the NULs in the wasm file count too.
    std::ifstream in(page_ / c.file, std::ios::binary);
    EXPECT_EQ(answer->body, std::string(std::istreambuf_iterator<char>(in), {}));
    // Tells the browser to keep to the declared type, which makes the types in the table binding.
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(HallPlay, NothingButThePagesRegularFilesIsServed) {
  httplib::Client& hall = Serve();
  // The paths climb out with dots or with encoded dots and slashes (%2e is a dot, %2f a slash),
  // add empty or needless parts, carry a NUL or a broken escape, or name one of the fixture's
  // traps.
  const char* const paths[] = {
      "/play/missing.html",
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E/secret.txt",
      "/play/docs/..%2f..%2fsecret.txt",
      "/play/docs%2f..%2f..%2fsecret.txt",
      "/play/%2fetc%2fpasswd.txt",
      "/play/./index.html",
      "/play//index.html",
      "/play/index.html%00.txt",
      "/play/index.html/",
      "/play/out.txt",
      "/play/up.txt",
      "/play/outside/secret.txt",
      "/play/.hidden.txt",
      "/play/%2ehidden.txt",
      "/play/.git/config.txt",
      "/play/notes.bak",
      "/play/pipe.txt",
      "/play/folder.html",
      "/play/docs",
      "/play/docs/",
      "/play/%zz.html",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const httplib::Result answer = hall.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    // The same status and words for all of them, so an answer does not tell a file that is held
    // back from one that does not exist.
    EXPECT_EQ(ErrorIn(answer), "no such page");
    EXPECT_EQ(answer->body.find("the operator's own"), std::string::npos);
  }
}

// Without the slash, the page's relative links would resolve beside /play, with sw.js asked for as
// /sw.js. The relative target turns /play into /play/, and /x/play into /x/play/.
TEST_F(HallPlay, ThePageFolderWithoutItsSlashIsSentToIt) {
  httplib::Client& hall = Serve();
  const httplib::Result answer = hall.Get("/play");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 301);
  EXPECT_EQ(answer->get_header_value("Location"), "play/")
      << "relative, so that it holds behind a proxy that puts the hall below a path of its own";
}

TEST_F(HallPlay, EveryFileIsRevalidatedByItsTagAndAnUnchangedOneIs304) {
  httplib::Client& hall = Serve();
  for (const char* path : {"/play/", "/play/sw.js", "/play/snake.wasm", "/play/snake.png"}) {
    SCOPED_TRACE(path);
    const httplib::Result first = hall.Get(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
    const std::string tag = first->get_header_value("ETag");
    // 32 characters and two quotes. The size is asserted because substr(1, 32) below takes the tag
    // out of its quotes.
    ASSERT_EQ(tag.size(), 34u) << tag;
    EXPECT_EQ(tag.front(), '"');

    struct Case {
      std::string ifNoneMatch;
      int status;
    };
    // A match may be weak, stand in a list or be the star. The last case is the right tag without
    // its quotes, which is no valid tag and so gets the whole file.
    const Case cases[] = {
        {tag, 304}, {"W/" + tag, 304},  {"\"other\", " + tag, 304},
        {"*", 304}, {"\"other\"", 200}, {tag.substr(1, 32), 200},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.ifNoneMatch);
      const httplib::Result again =
          hall.Get(path, httplib::Headers{{"If-None-Match", c.ifNoneMatch}});
      ASSERT_TRUE(again);
      EXPECT_EQ(again->status, c.status);
      EXPECT_EQ(again->get_header_value("ETag"), tag);
      EXPECT_EQ(again->get_header_value("Cache-Control"), "no-cache");
      EXPECT_EQ(again->body.empty(), c.status == 304);
      if (c.status == 304) {
        // A length of 0 would contradict the one that a 200 for the same file gives.
        EXPECT_FALSE(again->has_header("Content-Length"));
      }
    }
  }
}

TEST_F(HallPlay, ANewBuildOfAFileGetsANewTagThoughItsSizeAndTimeAreTheSame) {
  httplib::Client& hall = Serve();
  const httplib::Result before = hall.Get("/play/sw.js");
  ASSERT_TRUE(before);
  // Taken before the rewrite, which changes it, and put back after. Both texts are 13 bytes long,
  // so a tag made from size and time would still match and give 304; the tag has to depend on the
  // bytes. The hall keeps running throughout, so a tag it remembered must not be reused either.
  const fs::file_time_type time = fs::last_write_time(page_ / "sw.js");
  Write(page_ / "sw.js", "'use strict'!");
  fs::last_write_time(page_ / "sw.js", time);

  const httplib::Result after = hall.Get(
      "/play/sw.js", httplib::Headers{{"If-None-Match", before->get_header_value("ETag")}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << "the browser finds the new worker";
  EXPECT_EQ(after->body, "'use strict'!");
  EXPECT_NE(after->get_header_value("ETag"), before->get_header_value("ETag"));
}

TEST_F(HallPlay, AHeadIsItsGetWithoutTheBody) {
  httplib::Client& hall = Serve();
  const httplib::Result get = hall.Get("/play/snake.wasm");
  const httplib::Result head = hall.Head("/play/snake.wasm");
  ASSERT_TRUE(get && head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->get_header_value("Content-Type"), "application/wasm");
  // The length is that of the body a GET would send, 8 bytes here, though none follow.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
  EXPECT_EQ(head->get_header_value("ETag"), get->get_header_value("ETag"));
}

TEST_F(HallPlay, ThePageOnlyTakesGetsAndHeads) {
  httplib::Client& hall = Serve();
  // The redirect and hall.json refuse a POST as the files do, though neither is a file in the
  // folder.
  for (const char* path : {"/play", "/play/", "/play/index.html", "/play/hall.json"}) {
    SCOPED_TRACE(path);
    const httplib::Result answer = hall.Post(path, "x", "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->get_header_value("Allow"), "GET, HEAD");
  }
}

TEST_F(HallPlay, ThePageIsToldWhereItsHallIs) {
  httplib::Client& hall = Serve();
  const httplib::Result answer = hall.Get("/play/hall.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-cache");
  // Taken from /play/hall.json, "../" leads to /. The answer is the hall's own, since the fixture
  // writes no such file.
  EXPECT_EQ(nlohmann::json::parse(answer->body), nlohmann::json({{"hall", "../"}}))
      << "relative to the answer's own address: the hall's root, wherever it is put";
}

TEST_F(HallPlay, AHallWithoutAPageHasNoPlayAndSaysSo) {
  // The second round starts a new hall over the same folder, so only the setting differs between
  // the two.
  for (const bool withPage : {true, false}) {
    SCOPED_TRACE(withPage ? "with the page" : "without");
    httplib::Client& hall = Serve(withPage);
    for (const char* path : {"/play", "/play/", "/play/index.html", "/play/hall.json"}) {
      SCOPED_TRACE(path);
      const httplib::Result answer = hall.Get(path);
      ASSERT_TRUE(answer);
      // With a page anything but 404 will do, as /play answers with a redirect and the others with
      // 200.
      EXPECT_EQ(answer->status == 404, !withPage);
    }
    const httplib::Result health = hall.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const nlohmann::json said = nlohmann::json::parse(health->body);
    EXPECT_EQ(said["status"], "ok");
    // A default-made json is null: without a page the hall still reports itself well and gives its
    // page as null.
    EXPECT_EQ(said["page"], withPage ? nlohmann::json("/play/") : nlohmann::json());
  }
}

}  // namespace
}  // namespace snake::testing
