/*
 * Turns a session into script text: the header comes first, then At puts each press on its own
 * line after the wait since the one before. RecordingText gathers these lines in memory, while
 * KeyRecorder writes the same ones to a file.
 */
#include "files/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "files/base64.h"
#include "files/key_names.h"
#include "files/records_format.h"
#include "pc/time_of_day.h"

namespace snake {

std::string RecordingHeader(std::string_view version, TimeOfDay start,
                            const std::optional<std::string>& table) {
  std::string header =
      "# snake " + std::string(version) + ", recorded\nclock " + FormatTimeOfDay(start) + "\n";
  if (table) header += "records " + EncodeBase64(*table) + "\n";
  return header;
}

std::optional<std::string> TableToRecord(const std::string& path) {
  // Opened without waiting, so that a FIFO in the table's place cannot hold
  // the start up; the game itself refuses it when it reads the table.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status;
  std::string table(kRecordsBlockSize, '\0');
  size_t got = 0;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // A read may return less than was asked, so it repeats; an early end or an error leaves got
    // short, and no partial table is returned.
    while (got < table.size()) {
      const ssize_t n = read(fd, table.data() + got, table.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  if (got < table.size()) return std::nullopt;
  return table;
}

std::string RecordingLines::At(uint64_t unit, std::string_view line) {
  std::string lines;
  // Presses at units 5, 5 and 9 give "wait 5", no wait, then "wait 4". An earlier unit adds no
  // wait and leaves lastUnit_ alone, so the subtraction never wraps.
  if (unit > lastUnit_) lines = "wait " + std::to_string(unit - lastUnit_) + "\n";
  lastUnit_ = std::max(lastUnit_, unit);
  lines += line;
  lines += '\n';
  return lines;
}

std::string RecordingLines::Press(uint64_t unit, KeyPress press) {
  return At(unit, "key " + NameOfPress(press));
}

std::string RecordingLines::Break(uint64_t unit) {
  return At(unit, "key Break");
}

void RecordingText::Start(std::string_view version, TimeOfDay start,
                          const std::optional<std::string>& table) {
  // Waits count from unit 0 again; an old lastUnit_ would shorten or drop the first ones.
  lines_ = RecordingLines();
  text_ = RecordingHeader(version, start, table);
}

}  // namespace snake
