/*
 * Decides which user the replays become, from the operator's choice and the server's uid, by
 * looking names up in the system's user table. Success with no user set means that the replays
 * keep the server's own.
 */
#include "hall/replay_user.h"

#include <pwd.h>

#include <vector>

namespace snake {

namespace {

// The user's entry in the system's table, without the static storage of
// getpwnam that another thread could overwrite.
std::optional<ReplayUser> LookUp(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown name is no error to getpwnam_r: it returns 0 and leaves found null.
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return ReplayUser{name, found->pw_uid, found->pw_gid};
}

}  // namespace

bool ChooseReplayUser(const std::string& asked, uid_t serverUid, std::optional<ReplayUser>& user,
                      std::string& refusal) {
  user.reset();
  const std::string name = asked.empty() ? kDefaultReplayUser : asked;
  if (serverUid != 0) {
    if (asked.empty()) return true;
    const std::optional<ReplayUser> own = LookUp(asked);
    // Naming the user the server already runs as is accepted, with user left empty as there is
    // nothing to switch.
    if (own && own->uid == serverUid) return true;
    refusal = "--replay-user " + asked +
              ": only a server started as root can run its replays as another user; this one "
              "runs them as itself";
    return false;
  }
  const std::optional<ReplayUser> found = LookUp(name);
  if (!found) {
    refusal = asked.empty() ? "the server runs as root and there is no user nobody to run the "
                              "replays as; name one with --replay-user NAME"
                            : "--replay-user " + asked + ": there is no such user";
    return false;
  }
  // Checked by number, so another name for uid 0 is refused too.
  if (found->uid == 0 || found->gid == 0) {
    refusal = "--replay-user " + name + ": " + (found->uid == 0 ? "is root" : "has root's group") +
              "; replays never run as root";
    return false;
  }
  user = found;
  return true;
}

}  // namespace snake
