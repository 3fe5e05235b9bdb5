/*
 * Plays a script through the game on a virtual clock and leaves the files the command line asked
 * for. RunReplayCommand calls its helpers in turn, and a nonzero result from one is the exit code
 * and ends the command. The order matters: the starting folder is noted first, the outputs are
 * tried, and only then is the run's folder entered. RunReplay puts a ScriptDevice under the
 * program and turns the ways a run can end, a return or one of three exceptions, into a
 * ReplayOutcome. From that, the sound log in memory, the movie and the shared TheCanvas, the last
 * files are written.
 */
#include "app/replay_command.h"

#include <errno.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "files/file_kind.h"
#include "files/gif_movie.h"
#include "files/key_names.h"
#include "files/png.h"
#include "files/recording.h"
#include "files/records_format.h"
#include "files/safe_write.h"
#include "pc/canvas.h"
#include "shell/program.h"

namespace snake {

namespace {

// Printed after the message of a usage error and again at the head of ReplayHelp, so an option
// added to ParseOptions belongs both here and in the help's longer list.
const char kUsage[] =
    "usage: snake-replay [--dir DIR] [--clock HH:MM:SS.hh] [--sound-log FILE]\n"
    "                    [--final FILE.png]\n"
    "                    [--gif FILE.gif [--gif-limit BYTES] [--gif-last SECONDS]] SCRIPT\n"
    "       snake-replay --help | --version\n";

// Hands back EX_USAGE so that a caller can report and leave in one return statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "snake-replay: %s\n%s", message.c_str(), kUsage);
  return EX_USAGE;
}

// The names on the command line are meant from this folder, while the run may move to --dir. When
// getcwd gives no answer, as for a path longer than the buffer, the result is a single dot.
std::string StartDirectory() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return ".";
  return buffer.data();
}

// An empty path stays empty, so it keeps meaning "not asked for". From /home/p, out.png becomes
// /home/p/out.png, while /tmp/out.png is unchanged.
std::string FromStart(const std::string& start, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return start + "/" + path;
}

// Whether the file could be made, found out by making its temporary: the
// same test the write itself will meet. A folder in its place would be
// refused only by the rename.
bool CanBeWritten(const std::string& path, std::string& why) {
  struct stat status;
  // stat follows links, so a link to a folder is refused too. When stat fails, as for a file yet
  // to be made, the probe below decides.
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    why = WhyNotMade(path, EISDIR);
    return false;
  }
  SafeFile probe;
  if (!probe.Open(path)) {
    why = WhyNotMade(path, errno);
    return false;
  }
  // The trial ends without the rename, since only the making of the temporary was in question.
  probe.Abandon();
  return true;
}

// The records table a recording began from goes into the run's folder. A
// table already there is the player's: it is never overwritten, and a replay
// from another table would be another game.
int PlaceRecordedTable(const std::string& table, const std::string& shownPath) {
  // The name is relative, so the current folder must already be the run's; EnterRunFolder sees to
  // that. `shownPath` serves the messages only.
  const char* const name = kRecordsFile;
  struct stat status;
  // lstat does not follow links, so a link that leads nowhere counts as something present and not
  // as a free place. Only ENOENT lets the table be written.
  if (lstat(name, &status) != 0) {
    if (errno == ENOENT) {
      if (WriteFileSafely(name, table)) return 0;
      std::fprintf(stderr, "replay: cannot write %s: %s\n", shownPath.c_str(),
                   std::strerror(errno));
      return EX_IOERR;
    }
    return UsageError(shownPath + ": " + std::strerror(errno));
  }
  // The kind is tested before anything is read, so that a folder, for one, gets a message saying
  // what it is.
  if (const std::optional<std::string> wrong = WrongKind(name, Wanted::File))
    return UsageError(shownPath + " is " + *wrong +
                      "; replay the recording in an empty folder, where its own table is written");
  if (access(name, R_OK) != 0)
    return UsageError(shownPath + " cannot be read: " + std::strerror(errno));
  // TableToRecord must accept the file before its bytes are compared. The comparison takes the
  // file whole: one differing byte or another length is enough to refuse it, and an equal table is
  // left as it is and the run goes on.
  const std::optional<std::string> present = TableToRecord(name);
  std::string whole;
  if (present) {
    std::ifstream in(name, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!present || whole != table)
    return UsageError(shownPath +
                      " holds another table than the one the recording began from; replay it "
                      "in an empty folder, where the recording's own table is written");
  return 0;
}

// The longest --gif-last: a day, far beyond any game the hall takes.
constexpr uint64_t kSecondsKept = 24 * 3600;

// Used for writes that fail once the command line has been accepted, hence EX_IOERR and no usage
// text. The error comes in as an argument, so the printing cannot change it first.
int CannotWrite(const std::string& path, int error) {
  std::fprintf(stderr, "replay: cannot write %s: %s\n", path.c_str(), std::strerror(error));
  return EX_IOERR;
}

// What the command line asks for.
struct ReplayOptions {
  // An empty path means that the option was not given; ParseOptions refuses empty values, so the
  // two cannot be confused. A scriptPath of - is standard input.
  std::string dir, soundLogPath, finalPath, gifPath, scriptPath;
  std::optional<TimeOfDay> clock;
  uint64_t gifLimit = kGifLimitBytes;
  std::optional<uint64_t> gifLastSeconds;
};

// --help and --version answer wherever they stand, before anything else is
// looked at; nothing when neither is asked for.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& arguments) {
  // This looks at the raw arguments, so --help is answered even where another option expects its
  // value: --dir --help prints the help and names no folder.
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      std::fputs(ReplayHelp().c_str(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("snake-replay %s\n", SNAKE_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

// The options and the script's name: 0, or the usage error's exit code.
int ParseOptions(const std::vector<std::string>& arguments, ReplayOptions& options) {
  bool haveScript = false;
  // An option given twice keeps its last value; a second script name is an error.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty name would be no file at all, and nothing written.
    auto value = [&](std::string& into) {
      // `i` moves on only when there is a value to take. A leading dash does not matter: in
      // --final --gif, the picture's file is named --gif.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return false;
      into = arguments[++i];
      return true;
    };
    if (argument == "--dir") {
      if (!value(options.dir)) return UsageError("--dir needs a directory");
    } else if (argument == "--gif-limit") {
      std::string text;
      if (!value(text) || !ParseScriptNumber(text, options.gifLimit) || options.gifLimit == 0)
        return UsageError("--gif-limit needs a number of bytes");
    } else if (argument == "--gif-last") {
      std::string text;
      uint64_t seconds = 0;
      if (!value(text) || !ParseScriptNumber(text, seconds) || seconds == 0 ||
          seconds > kSecondsKept)
        return UsageError("--gif-last needs a number of seconds");
      options.gifLastSeconds = seconds;
    } else if (argument == "--clock") {
      std::string text;
      TimeOfDay time;
      if (!value(text) || !ParseTimeOfDay(text, time))
        return UsageError("--clock needs a time of day HH:MM:SS.hh");
      options.clock = time;
    } else if (argument == "--sound-log") {
      if (!value(options.soundLogPath)) return UsageError("--sound-log needs a file name");
    } else if (argument == "--final") {
      if (!value(options.finalPath)) return UsageError("--final needs a file name");
    } else if (argument == "--gif") {
      if (!value(options.gifPath)) return UsageError("--gif needs a file name");
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      return UsageError("unknown option " + argument);
    } else if (!haveScript) {
      // A lone - is too short for the option test above and lands here, to be read as standard
      // input. An empty argument lands here too and is refused after the loop.
      options.scriptPath = argument;
      haveScript = true;
    } else {
      return UsageError("one script only");
    }
  }
  if (!haveScript) return UsageError("no script");
  if (options.scriptPath.empty())
    return UsageError("the script needs a file name, or - for standard input");
  return 0;
}

// The script, from its file or standard input: 0, or the usage error's exit
// code when it cannot be read or understood.
int ReadScript(const std::string& scriptPath, const std::string& start, Script& script) {
  std::string error;
  if (scriptPath == "-") {
    if (!ParseScript(std::cin, "-", start, script, error)) return UsageError(error);
  } else {
    std::ifstream file(FromStart(start, scriptPath));
    if (!file) return UsageError(scriptPath + ": cannot be read");
    if (!ParseScript(file, scriptPath, start, script, error)) return UsageError(error);
  }
  return 0;
}

// Every file the run will write is tried before the program starts: 0, or the
// usage error's exit code for the first that cannot be written.
int TryOutputs(const ReplayOptions& options, const Script& script, const std::string& start) {
  std::vector<std::pair<std::string, std::string>> outputs;  // what, path
  if (!options.soundLogPath.empty())
    outputs.push_back({"--sound-log", FromStart(start, options.soundLogPath)});
  if (!options.finalPath.empty())
    outputs.push_back({"--final", FromStart(start, options.finalPath)});
  if (!options.gifPath.empty()) outputs.push_back({"--gif", FromStart(start, options.gifPath)});
  // A shot's path is used as it stands, without FromStart, because ReadScript already gave `start`
  // to the parser.
  for (const ScriptEvent& event : script.events)
    if (event.kind == ScriptEvent::Kind::Shot) outputs.push_back({"shot", event.path});
  // A path named by two outputs is tried once, and a refusal names the first of them. Paths are
  // compared as text, so /p/a.png and /p/./a.png are both tried.
  std::set<std::string> tried;
  for (const auto& [what, path] : outputs) {
    std::string why;
    if (tried.insert(path).second && !CanBeWritten(path, why))
      return UsageError(what + " " + path + ": cannot be written: " + why);
  }
  return 0;
}

// The run's folder, entered, with the table the recording began from: 0, or
// the exit code of why not.
int EnterRunFolder(const std::string& dir, const std::string& start, const Script& script) {
  // This moves the whole process, so relative names used from here on, the records file among
  // them, mean the new folder. The folder is not made when missing.
  if (!dir.empty() && chdir(FromStart(start, dir).c_str()) != 0)
    return UsageError(dir + ": no such directory");
  // Must follow the chdir, because PlaceRecordedTable looks in the current folder. For a script
  // without a table nothing is checked or written here.
  if (script.records) {
    const int placed =
        PlaceRecordedTable(*script.records, dir.empty() ? kRecordsFile : dir + "/" + kRecordsFile);
    if (placed != 0) return placed;
  }
  return 0;
}

// The unit at which the script's last `seconds` begin.
uint64_t LastSecondsFrom(const Script& script, uint64_t seconds) {
  // With the script's end at unit 5000, a stretch of 2000 units begins at 3000; one of 8000 would
  // begin before the script does and gives 0, so unsigned subtraction never wraps. ParseOptions
  // lets at most 86400 seconds through, so the product is at most 86,400,000,000 and fits easily
  // in 64 bits.
  const uint64_t units = seconds * 1000000 / kMicrosecondsPerUnit;
  return script.end > units ? script.end - units : 0;
}

// Writes the files the run leaves (the sound log, the final picture, the
// animation): 0, or EX_IOERR when one of them, or a picture of the script's,
// could not be written.
int WriteWhatTheRunLeft(const ReplayOptions& options, const ReplayOutcome& outcome,
                        const std::ostringstream& soundLog, GifMovie& movie) {
  // A failure does not end the function: the remaining files are still attempted and each failure
  // gets its own line. As every failure sets EX_IOERR, a later one cannot change the exit code.
  int status = 0;
  if (outcome.unwritten) status = CannotWrite(outcome.unwritten->path, outcome.unwritten->error);
  if (!options.soundLogPath.empty() && !WriteFileSafely(options.soundLogPath, soundLog.view()))
    status = CannotWrite(options.soundLogPath, errno);
  if (!options.finalPath.empty() &&
      !WriteIndexedPng(options.finalPath, TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight))
    status = CannotWrite(options.finalPath, errno);
  if (!options.gifPath.empty() && !movie.Finish(outcome.endUnit, TheCanvas.pixels.data())) {
    // Passing the limit breaks the command's own rule and is no system error, so it is told in
    // words and not through errno.
    if (movie.PastLimit()) {
      std::fprintf(stderr,
                   "replay: cannot write %s: the animation would grow past its limit of %llu "
                   "bytes (--gif-limit)\n",
                   options.gifPath.c_str(), static_cast<unsigned long long>(options.gifLimit));
      status = EX_IOERR;
    } else {
      status = CannotWrite(options.gifPath, errno);
    }
  }
  return status;
}

// The run's last line on standard error; the exit code, which is the
// program's own when it stopped and every file was written.
int SayHowTheRunEnded(const ReplayOutcome& outcome, int status) {
  // A run cut short by a failed write is told first. Neither flag changes `status` here:
  // WriteWhatTheRunLeft chose it, from `unwritten` itself and, for the animation, from what
  // movie.Finish returned.
  if (outcome.unwritten || outcome.framesFailed) {
    std::fprintf(stderr, "replay: run ended at unit %llu\n",
                 static_cast<unsigned long long>(outcome.endUnit));
  } else if (outcome.stopped) {
    std::fprintf(stderr, "replay: program stopped with exit code %d\n", outcome.exitCode);
    // A failed write outweighs the program's own code: when the program stops with 3, the result
    // is 3 if all files were written and 74 if one was not.
    if (status == 0) status = outcome.exitCode;
  } else {
    std::fprintf(stderr, "replay: script ended at unit %llu\n",
                 static_cast<unsigned long long>(outcome.endUnit));
  }
  return status;
}

}  // namespace

// The records file's name and the default limit come from their constants, so the text follows
// them. The exit codes 64 and 74 are EX_USAGE and EX_IOERR written out by hand.
std::string ReplayHelp() {
  return std::string(kUsage) +
         "\n"
         "Runs Snake as snake would, without a window, on a virtual clock driven by\n"
         "SCRIPT (a file, or - for standard input): one event a line, wait N, key K,\n"
         "text S, shot FILE.png, and before the first event clock HH:MM:SS.hh and\n"
         "records BASE64, as a recording of snake begins.\n"
         "\n"
         "  --dir DIR          the game's folder, where " +
         kRecordsFile +
         " is (default: here)\n"
         "  --clock HH:MM:SS.hh  the time of day at the start (default: the script's\n"
         "                     clock line, else 00:00:00.00)\n"
         "  --sound-log FILE   a line per tone: UNIT sound HZ, UNIT nosound\n"
         "  --final FILE.png   the picture at the end of the run\n"
         "  --gif FILE.gif     the run as an animated picture\n"
         "  --gif-limit BYTES  the largest the animation may grow (default " +
         std::to_string(kGifLimitBytes) +
         ");\n"
         "                     past it the run ends there\n"
         "  --gif-last SECONDS only the script's last SECONDS on its clock, from the\n"
         "                     first picture shown then on (a long game's end)\n"
         "  --help             print this and stop\n"
         "  --version          print the version and stop\n"
         "\n"
         "Exit codes: the game's own when it stops; 0 when the script is over; 64 a\n"
         "usage error (a script or an option that is not understood, an output that\n"
         "cannot be written, another records table in the folder); 74 a file that\n"
         "could not be written during the run.\n";
}

ReplayOutcome RunReplay(const Script& script, TimeOfDay start, std::ostream* soundLog,
                        FrameSink* frames, FinalPicture finalPicture) {
  // The device stands outside the try block, so it outlives the unwinding and can still be asked
  // for its clock and counts below. It must be in use before RunProgram starts.
  ScriptDevice device(script, start, soundLog, frames, finalPicture);
  UseDevice(device);
  ReplayOutcome outcome;
  try {
    outcome.exitCode = RunProgram();
    // Reached only when RunProgram returns; a run ended by an exception leaves `stopped` false.
    outcome.stopped = true;
  } catch (const ScriptEnded& ended) {
    outcome.endUnit = ended.unit;
  } catch (const PictureNotWritten& unwritten) {
    outcome.unwritten = unwritten;
  } catch (const FramesNotWritten&) {
    outcome.framesFailed = true;
  }
  // ScriptEnded brings its own unit; for the other ends the device's clock is read.
  if (outcome.stopped || outcome.unwritten || outcome.framesFailed) outcome.endUnit = device.Now();
  outcome.snapshots = device.Snapshots();
  outcome.deepestKeyWait = device.DeepestKeyWait();
  outcome.keyWaitUnits = device.KeyWaitUnits();
  outcome.keyWaits = device.KeyWaits();
  return outcome;
}

int RunReplayCommand(const std::vector<std::string>& arguments) {
  if (const std::optional<int> answered = AnswerHelpOrVersion(arguments)) return *answered;
  ReplayOptions options;
  if (const int refused = ParseOptions(arguments, options)) return refused;

  const std::string start = StartDirectory();
  Script script;
  if (const int refused = ReadScript(options.scriptPath, start, script)) return refused;
  if (const int refused = TryOutputs(options, script, start)) return refused;
  // Made absolute before the folder changes, as these names are used after that. Names left empty
  // stay empty, so the tests for them below still hold.
  options.finalPath = FromStart(start, options.finalPath);
  options.soundLogPath = FromStart(start, options.soundLogPath);
  options.gifPath = FromStart(start, options.gifPath);
  if (const int refused = EnterRunFolder(options.dir, start, script)) return refused;
  GifMovie movie;
  // The animation is opened before the run because it takes pictures while the game goes on. The
  // sound log gathers in memory, and the final picture is taken from the canvas afterwards.
  if (!options.gifPath.empty() && !movie.Open(options.gifPath, options.gifLimit))
    return CannotWrite(options.gifPath, errno);
  // Set before the run delivers its first picture. The stretch is counted back from the script's
  // end, so a program that stops earlier leaves less of it to show.
  if (options.gifLastSeconds) movie.BeginAt(LastSecondsFrom(script, *options.gifLastSeconds));

  // The command line's clock wins over the script's own.
  const TimeOfDay startClock = options.clock.value_or(script.clock.value_or(TimeOfDay{0, 0, 0, 0}));
  std::ostringstream soundLog;
  // A null log or sink stands for an output nobody asked for. The movie object exists either way,
  // but it is opened and passed on only with --gif.
  const ReplayOutcome outcome =
      RunReplay(script, startClock, options.soundLogPath.empty() ? nullptr : &soundLog,
                options.gifPath.empty() ? nullptr : &movie,
                options.finalPath.empty() ? FinalPicture::NotNeeded : FinalPicture::Kept);
  // Empties the stdio buffer, so that what the program printed comes out before the closing lines
  // on standard error.
  std::fflush(stdout);
  const int written = WriteWhatTheRunLeft(options, outcome, soundLog, movie);
  return SayHowTheRunEnded(outcome, written);
}

}  // namespace snake
