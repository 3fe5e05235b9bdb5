#pragma once

namespace snake {

[[noreturn]] void ShowAbout();
void RunAboutChase();

}  // namespace snake
