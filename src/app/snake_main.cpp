#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/game_icon.h"
#include "files/key_recorder.h"
#include "pc/console.h"
#include "shell/program.h"
#include "window/sdl_device.h"

namespace {

constexpr int kUsageError = 64;
constexpr int kCannotWrite = 74;

int Usage() {
  std::fprintf(stderr, "usage: snake [--record FILE]\n");
  return kUsageError;
}

}  // namespace

// `snake` plays; `snake --record FILE` also writes the session as a script
// that snake-replay plays back exactly.
int main(int argc, char** argv) {
  std::string recording;
  if (argc == 3 && std::string(argv[1]) == "--record" && argv[2][0] != '\0')
    recording = argv[2];
  else if (argc != 1)
    return Usage();

  snake::KeyRecorder recorder;
  snake::SdlDevice device(recording.empty() ? nullptr : &recorder);
  if (!recording.empty() && !recorder.Start(recording, SNAKE_VERSION, device.StartTimeOfDay(),
                                            snake::TableToRecord("records.txt"))) {
    std::fprintf(stderr, "snake: cannot record to %s: %s\n", recording.c_str(),
                 std::strerror(errno));
    return kCannotWrite;
  }
  snake::IconPicture icon = snake::DrawGameIcon(snake::kWindowIconSide);
  device.SetWindowLook("Snake " SNAKE_VERSION, std::move(icon.pixels), icon.side);
  snake::UseDevice(device);
  const int code = snake::RunProgram();
  recorder.Finish();
  return code;
}
