#include "window/sdl_pad_watch.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace snake {
namespace {

// A node appearing in the watched folder wakes a thread that waits for SDL
// events with no end, as the game waits for a key.
TEST(SdlPadWatchTest, ANewNodeInTheFolderWakesTheGame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  char folder[] = "/tmp/snake-pad-watch-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const uint32_t wake = SDL_RegisterEvents(1);
  ASSERT_NE(wake, static_cast<uint32_t>(-1));
  ASSERT_TRUE(WatchForNewPads(folder, wake));

  SDL_Event event;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // Nothing changed: nothing comes.
  EXPECT_EQ(SDL_WaitEventTimeout(&event, 200), 0);

  const std::string node = std::string(folder) + "/event7";
  std::FILE* file = std::fopen(node.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(SDL_WaitEventTimeout(&event, 10000), 1);
  EXPECT_EQ(event.type, wake);

  std::remove(node.c_str());
  rmdir(folder);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(SdlPadWatchTest, AFolderThatIsNotThereIsNotWatched) {
  EXPECT_FALSE(WatchForNewPads("/nonexistent/snake-pad-watch", 0x8000));
}

}  // namespace
}  // namespace snake
