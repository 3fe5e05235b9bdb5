// The main menu is entered afresh by unwinding to the dispatcher, which then
// runs it from its first step: the screen that was left is abandoned.
#pragma once

namespace snake {

struct MainMenuHandOver {};

[[noreturn]] void EnterMainMenu();

}  // namespace snake
