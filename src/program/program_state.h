// The program's state lives for the whole run and starts zeroed; the structs
// are declared by the subsystems that own them (game_state.h, settings.h,
// records_state.h, highlight_menu.h) and stored in program_state.cpp.
#pragma once

namespace snake {

// Every piece of program state back to zero, as at the start of a run.
void ResetProgramState();

}  // namespace snake
