/*
 * Builds the names of game files, reads them back, and from them picks the next number, the newest
 * game and the games to remove. The small Take functions each strip one piece off the front of a
 * view, and ReadGameName chains them to tell a game from other files. GamesNewestFirst holds the
 * one order that both GamesBeyond and NewestGame use. The functions that take a folder list it
 * afresh through FilesIn, so nothing is remembered between calls.
 */
#include "app/game_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <tuple>

namespace snake {

namespace {

constexpr std::string_view kNumbered = "game-";
constexpr std::string_view kEnding = ".txt";
// The most digits a game's number or a process has: those of 2^64 - 1.
constexpr size_t kMostDigits = 20;

bool TakeText(std::string_view& text, std::string_view prefix) {
  // On a mismatch `text` stays as it was, so a caller can go on to try another form. A text
  // shorter than the prefix simply compares unequal.
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The number that `text` begins with, taken off it.
std::optional<uint64_t> TakeNumber(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  uint64_t value = 0;
  // Twenty digits can still be too many: from_chars refuses 18446744073709551616 as out of range.
  // On failure nothing is taken off `text`.
  if (digits == 0 || digits > kMostDigits ||
      std::from_chars(text.data(), text.data() + digits, value).ec != std::errc())
    return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// The time a game began, as its name says it: YYYY-MM-DDTHH-MM-SS.
bool TakeStamp(std::string_view& text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd";
  if (text.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A `d` stands for a digit, any other character for itself. Only the shape counts:
    // 2026-99-99T99-99-99 passes.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  text.remove_prefix(kShape.size());
  return true;
}

// What follows the time: -PID.txt, or a game cut short, -PID.cut-PID.txt or
// -PID.cut-PID-N.txt.
bool IsGameEnding(std::string_view text) {
  if (!TakeText(text, "-") || !TakeNumber(text)) return false;
  if (TakeText(text, ".cut-")) {
    if (!TakeNumber(text)) return false;
    if (TakeText(text, "-") && !TakeNumber(text)) return false;
  }
  // Equality rather than a prefix, so a name with more after .txt is not a game.
  return text == kEnding;
}

// A game's name: game-N-TIME-PID.txt, or TIME-PID.txt from before games had
// numbers; and its cut forms.
struct GameName {
  bool numbered;
  uint64_t number;
};
std::optional<GameName> ReadGameName(std::string_view name) {
  GameName game{false, 0};
  if (TakeText(name, kNumbered)) {
    const std::optional<uint64_t> number = TakeNumber(name);
    if (!number || !TakeText(name, "-")) return std::nullopt;
    game = {true, *number};
  }
  if (!TakeStamp(name) || !IsGameEnding(name)) return std::nullopt;
  return game;
}

}  // namespace

std::string GameFileName(uint64_t number, const std::tm& started, long process) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &started);
  char numbered[32];
  // At least six digits: 42 gives 000042 and 1000000 keeps its seven, which does no harm as
  // numbers are compared by value, not as text.
  std::snprintf(numbered, sizeof numbered, "%06llu", static_cast<unsigned long long>(number));
  std::string name(kNumbered);
  name += numbered;
  name += '-';
  name += stamp;
  name += '-';
  name += std::to_string(process);
  name += kEnding;
  return name;
}

uint64_t NextGameNumber(const std::vector<std::string>& names) {
  uint64_t highest = 0;
  for (const std::string& entry : names) {
    // A game's temporary is its name after a dot, with more after it.
    std::string_view name = entry;
    // The result is ignored because the dot is optional.
    TakeText(name, ".");
    if (!TakeText(name, kNumbered)) continue;
    const std::optional<uint64_t> number = TakeNumber(name);
    // What follows the dash is not checked, so a temporary such as .game-000007-x still holds its
    // number and the next game gets 8.
    if (number && TakeText(name, "-")) highest = std::max(highest, *number);
  }
  // At the top the number stays put instead of wrapping round to 0.
  return highest < UINT64_MAX ? highest + 1 : highest;
}

namespace {

// `name` points into the list of files the game was read from, which must outlive it unchanged.
struct Game {
  bool isKeep;
  bool numbered;
  uint64_t number;
  int64_t modified;
  const std::string* name;
};

// The games among the files, the newest first: `keep`, then the numbered
// games by their numbers, then the others by the time they were written.
std::vector<Game> GamesNewestFirst(const std::vector<GameFile>& files, const std::string& keep) {
  std::vector<Game> games;
  for (const GameFile& file : files)
    if (const std::optional<GameName> game = ReadGameName(file.name))
      games.push_back({file.name == keep, game->numbered, game->number, file.modified, &file.name});
  // Greater-than on the whole tuple sorts downwards, and true ranks above false. Games without a
  // number all have 0, so their times decide; the name settles what is left.
  std::sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
    return std::tie(a.isKeep, a.numbered, a.number, a.modified, *a.name) >
           std::tie(b.isKeep, b.numbered, b.number, b.modified, *b.name);
  });
  return games;
}

}  // namespace

std::vector<std::string> GamesBeyond(const std::vector<GameFile>& files, size_t kept,
                                     const std::string& keep) {
  const std::vector<Game> games = GamesNewestFirst(files, keep);
  if (games.size() <= kept) return {};
  std::vector<std::string> beyond;
  // With `kept` 2 and five games, places 2, 3 and 4 are returned. `keep` sorts first and so uses
  // up a place; the test matters when `kept` is 0.
  for (size_t i = kept; i < games.size(); ++i)
    if (!games[i].isKeep) beyond.push_back(*games[i].name);
  return beyond;
}

std::vector<GameFile> FilesIn(const std::string& folder) {
  std::vector<GameFile> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = readdir(dir)) {
    struct stat status;
    int64_t modified = 0;
    // A link is timed itself, not its target. When the time cannot be read it stays 0, which ranks
    // the file as the oldest of its kind.
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
      modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    files.push_back({entry->d_name, modified});
  }
  closedir(dir);
  return files;
}

std::string NextGameFile(const std::string& folder, const std::tm& started, long process) {
  std::vector<std::string> names;
  for (const GameFile& file : FilesIn(folder)) names.push_back(file.name);
  return folder + "/" + GameFileName(NextGameNumber(names), started, process);
}

std::optional<std::string> NewestGame(const std::vector<GameFile>& files) {
  const std::vector<Game> games = GamesNewestFirst(files, "");
  if (games.empty()) return std::nullopt;
  return *games.front().name;
}

std::optional<std::string> NewestGameIn(const std::string& folder) {
  const std::optional<std::string> newest = NewestGame(FilesIn(folder));
  if (!newest) return std::nullopt;
  return folder + "/" + *newest;
}

void RemoveOldGames(const std::string& folder, size_t kept, const std::string& keep) {
  for (const std::string& name : GamesBeyond(FilesIn(folder), kept, keep))
    unlink((folder + "/" + name).c_str());
}

}  // namespace snake
