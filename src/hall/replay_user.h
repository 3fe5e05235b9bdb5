// Who a replay runs as. A server started as root never runs a recording's
// replay as root: each one becomes an unprivileged user, `nobody` unless the
// operator names another. A server that is not root (the packaged service's
// dynamic user, a player's shell) runs its replays as itself.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace snake {

struct ReplayUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr char kDefaultReplayUser[] = "nobody";

// The user the replays become, or nothing when they run as the server's own
// user. `asked` is the operator's choice (empty: the default); `serverUid` is
// the server's effective user. False, with the reason in `refusal`, for a
// user that does not exist, is root or has root's group, and for a user
// asked of a server that is not root and so cannot become anyone else.
bool ChooseReplayUser(const std::string& asked, uid_t serverUid, std::optional<ReplayUser>& user,
                      std::string& refusal);

}  // namespace snake
