// The game in a browser page: the program on the browser device, run again
// each time the player asks for it after a run has ended.
#include "page/web_device.h"
#include "pc/console.h"
#include "shell/program.h"

int main() {
  snake::WebDevice device;
  snake::UseDevice(device);
  device.OpenRecordsFolder();
  for (;;) {
    device.StartRun();
    device.ShowEnded(snake::RunProgram());
  }
}
