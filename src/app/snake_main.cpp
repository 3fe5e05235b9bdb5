#include "platform/console.h"
#include "platform/sdl_device.h"
#include "shell/program.h"

int main() {
  snake::SdlDevice device;
  snake::UseDevice(device);
  return snake::RunProgram();
}
