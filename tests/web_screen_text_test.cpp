// The page's text alternative of its canvas: every screen of the real game,
// run on the script device, named and read back from its pixels alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "page/screen_text.h"
#include "pc/canvas.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

// Scripts drive the real game on a Scenario, and the picture each run leaves in the global
// TheCanvas is turned back into words by DescribeScreen. The canvas is shared by all the tests, so
// a description has to be taken after its own run and before the next one. The last two tests run
// no game: they open the canvas themselves and reset it when done. Summaries name the screen and
// the chosen line, details give the values read from it.
struct Case {
  const char* what;
  std::string script;  // after the start-up and the intro, unless it says "intro"
  std::string summary;
  std::string details;  // empty: not looked at
};

// Every key is followed by a long wait, so that the screen it opens is fully drawn before the next
// key or the final look. Keys({"Down"}) gives kToMainMenu, then "key Down" and "wait 1000000",
// each on its own line.
std::string Keys(std::initializer_list<const char*> keys) {
  std::string script = kToMainMenu;
  for (const char* key : keys) script += std::string("key ") + key + "\nwait 1000000\n";
  return script;
}

TEST(WebScreenText, EveryScreenIsNamedFromWhatItShows) {
  // In the walls-on row the first Down and Enter open the box at Very hard, three Downs and Enter
  // pick Easy, and two more Downs and Enter turn the walls on. The summary follows the chosen
  // line, the details the settings in force.
  const Case cases[] = {
      {"the intro at its prompt", "wait 400000\n", "Intro: SNAKE in block letters on the board",
       "Press Any Key To Continue."},
      {"the main menu", kToMainMenu, "Main menu, NEW GAME chosen", "The records table is empty."},
      {"the main menu, one down", Keys({"Down"}), "Main menu, OPTIONS chosen", ""},
      {"the main menu, up to the last", Keys({"Up"}), "Main menu, EXIT chosen", ""},
      {"the clearing prompt", Keys({"Down", "Down", "Down", "Enter"}),
       "Clear the records? ARE YOU SHURE? Y,N", "The records table is empty."},
      {"the options box", Keys({"Down", "Enter"}), "Options, Very hard chosen",
       "The level is Normal; Walls off."},
      {"the options box, walls on, level easy",
       Keys({"Down", "Enter", "Down", "Down", "Down", "Enter", "Down", "Down", "Enter"}),
       "Options, Walls on chosen", "The level is Easy; Walls on."},
      {"the about screen", Keys({"Up", "Up", "Enter"}), "About",
       "Snake - written for the PC by the Snake project team. Source and issues: the project's "
       "repository. Questions: ask in the project's issue tracker. Press any key to continue."},
      {"a game", kToGame, "Game",
       "Level Normal, walls Off, 0 points, length 5. Press Esc for exit to local menu"},
      {"the local menu", std::string(kToGame) + "key Esc\nwait 1000000\n",
       "Local menu, Continue chosen", "Level Normal, walls Off, 0 points, length 5."},
      {"the local menu, one down", std::string(kToGame) + "key Esc\nwait 1000000\nkey Down\n",
       "Local menu, Options chosen", ""},
      {"the options of a game",
       std::string(kToGame) + "key Esc\nwait 1000000\nkey Down\nkey Enter\nwait 1000000\n",
       "Options of the game, Very hard chosen",
       "The level is Normal; Walls off. Level Normal, walls Off, 0 points, length 5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a fresh Scenario: the row that sets Easy and walls on comes before game rows
    // that expect Normal and walls Off.
    Scenario scenario;
    scenario.Run(c.script);
    const ScreenText text = DescribeScreen(TheCanvas, false);
    EXPECT_EQ(text.summary, c.summary);
    if (!c.details.empty()) {
      EXPECT_EQ(text.details, c.details);
    }
  }
}

TEST(WebScreenText, TheRecordsTableIsReadRowByRowWithTheNewestInWhite) {
  Scenario scenario;
  // Ann's level, length and walls come from MakeEntry's defaults. The other rows try what could
  // upset the reading: a two-digit length, a name with a space and an apostrophe, negative points
  // and a level of two words.
  scenario.WriteFile("records.txt", BlockOf({MakeEntry("Ann", 30), MakeEntry("Bob", 10, 12),
                                             MakeEntry("Zoe O'Neil", -5, 5, "Very Easy", "On")}));
  scenario.Run(kToMainMenu);
  EXPECT_EQ(DescribeScreen(TheCanvas, false).details,
            "The records table: 1. Ann, 30 points, Normal, length 6, walls Off; 2. Bob, 10 "
            "points, Normal, length 12, walls Off; 3. Zoe O'Neil, -5 points, Very Easy, length "
            "5, walls On.");

  Scenario record;
  const std::string game = ScriptOfOneFoodGame(record);
  // The typed name goes into the table only with Enter, and the second wait brings the menu back,
  // where the table is read. One food takes the snake from length 5 to 6 and earns 8 points.
  record.Run(game + "wait 1000000\ntext Ann\nkey Enter\nwait 1000000\n");
  EXPECT_EQ(DescribeScreen(TheCanvas, false).details,
            "The records table: 1. Ann, 8 points, Normal, length 6, walls Off (the newest "
            "record).");
}

TEST(WebScreenText, TheEndOfAGameSaysWhatItAsksFor) {
  {
    SCOPED_TRACE("a record: the name entry, with the name as typed so far");
    Scenario scenario;
    const std::string game = ScriptOfOneFoodGame(scenario);
    scenario.Run(game + "wait 1000000\n");
    // The name entry checks pass true as the second argument, while the other screens in these
    // tests are described with false.
    EXPECT_EQ(DescribeScreen(TheCanvas, true).summary, "A new record: type your name, then Enter");
    EXPECT_EQ(DescribeScreen(TheCanvas, true).details,
              "No name typed yet. Level Normal, walls Off, 8 points, length 6.");
    Scenario typed;
    // This second run replaces the picture of the first. Enter is not typed, so the entry is still
    // open, and the space inside the name must be kept.
    typed.Run(ScriptOfOneFoodGame(typed) + "wait 1000000\ntext Ann Lee\nwait 1000\n");
    EXPECT_EQ(DescribeScreen(TheCanvas, true).details,
              "The name so far: Ann Lee. Level Normal, walls Off, 8 points, length 6.");
  }
  {
    SCOPED_TRACE("no record: a key goes on");
    Scenario scenario;
    // The game earns 8 points, less than each of the ten 9s, so it makes no record and no name is
    // asked for. If a food came to earn more than 9, this would turn into the name entry.
    scenario.WriteFile("records.txt", TableOfPoints({9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    const std::string game = ScriptOfOneFoodGame(scenario);
    scenario.Run(game + "wait 1000000\n");
    EXPECT_EQ(DescribeScreen(TheCanvas, false).summary, "Game over: press any key to continue");
  }
}

TEST(WebScreenText, ABlackOrHalfWipedCanvasIsNotNamed) {
  // Earlier runs leave their last screen behind, so the canvas is cleared and opened with nothing
  // drawn on it. An empty summary is the answer for a picture that is no known screen.
  ResetCanvas();
  OpenCanvas(true);
  EXPECT_EQ(DescribeScreen(TheCanvas, false).summary, "");
  ResetCanvas();
}

TEST(WebScreenText, TextIsReadInTheGamesOwnFont) {
  struct Drawn {
    const char* text;
    const char* read;
  };
  // Characters with the same shape can't be told apart from pixels, so such rows expect the one
  // the reader settles on: O for a zero, and Latin A and H for the two Cyrillic letters.
  const Drawn cases[] = {
      {"Snake 123", "Snake 123"},
      {"0 is drawn as O", "O is drawn as O"},
      {"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
      {"\x81\x84\x86", "\xD0\x91\xD0\x94\xD0\x96"},  // code page 866's Б, Д, Ж
      {"\x80\x8D", "AH"},                            // its А and Н look Latin
      {"trailing   ", "trailing"},
  };
  for (const Drawn& c : cases) {
    // Without a new canvas for each row, the end of the long row of signs could still stand behind
    // the shorter text drawn after it.
    ResetCanvas();
    OpenCanvas(true);
    SetColor(7);
    OutTextXY(16, 40, c.text);
    // The position must be the one drawn at. The last 40 counts characters, enough for the longest
    // row of 32 signs, and the blank cells after a text are dropped.
    EXPECT_EQ(ReadCanvasText(TheCanvas, 16, 40, 40), c.read) << c.text;
  }
  ResetCanvas();
}

}  // namespace
}  // namespace snake::testing
