/*
 * Draws the title and runs the intro, which waits for a key.
 */
#pragma once

namespace snake {

void DrawTitleLetters();
void RunCrawl();
void ShowIntro();

}  // namespace snake
