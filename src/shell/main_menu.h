#pragma once

namespace snake {

[[noreturn]] void RunMainMenu();
void DrawMainMenu();

}  // namespace snake
