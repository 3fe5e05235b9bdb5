#include <utility>

#include "app/game_icon.h"
#include "platform/console.h"
#include "platform/sdl_device.h"
#include "shell/program.h"

int main() {
  snake::SdlDevice device;
  snake::IconPicture icon = snake::DrawGameIcon(snake::kWindowIconSide);
  device.SetWindowLook("Snake " SNAKE_VERSION, std::move(icon.pixels), icon.side);
  snake::UseDevice(device);
  return snake::RunProgram();
}
