#include "tools/tree_cpu.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace snake::bench {

namespace {

struct ProcessCpu {
  pid_t parent = 0;
  Cpu cpu;  // its own and its reaped children's
  Cpu own;
};

// A file of /proc, whole; empty when it cannot be read, as when its process
// has just ended (a C++ stream would throw then).
std::string ReadProc(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

bool ReadProcessCpu(const std::string& pid, ProcessCpu& process) {
  const std::string text = ReadProc("/proc/" + pid + "/stat");
  // The name may hold spaces and brackets: the fields start after its last ')'.
  const size_t name = text.rfind(')');
  if (name == std::string::npos || name + 2 > text.size()) return false;
  std::istringstream fields(text.substr(name + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // From the state on: ppid is the 2nd, utime, stime, cutime, cstime the 12th to 15th.
  if (values.size() < 15) return false;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  process.parent = static_cast<pid_t>(std::atoi(values[1].c_str()));
  process.own = {std::atof(values[11].c_str()) / tick, std::atof(values[12].c_str()) / tick};
  process.cpu = process.own;
  process.cpu += {std::atof(values[13].c_str()) / tick, std::atof(values[14].c_str()) / tick};
  return true;
}

}  // namespace

Cpu TreeCpu(pid_t root) {
  std::map<pid_t, ProcessCpu> processes;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      ProcessCpu process;
      if (ReadProcessCpu(entry->d_name, process))
        processes[static_cast<pid_t>(std::atoi(entry->d_name))] = process;
    }
    closedir(proc);
  }
  Cpu total;
  std::vector<pid_t> below = {root};
  while (!below.empty()) {
    const pid_t pid = below.back();
    below.pop_back();
    const auto found = processes.find(pid);
    if (found == processes.end()) continue;
    total += found->second.cpu;
    for (const auto& [child, process] : processes)
      if (process.parent == pid) below.push_back(child);
  }
  return total;
}

Cpu OwnCpu(pid_t pid) {
  ProcessCpu process;
  return ReadProcessCpu(std::to_string(pid), process) ? process.own : Cpu{};
}

double IdleSeconds() {
  std::istringstream in(ReadProc("/proc/stat"));
  std::string cpu;
  double user = 0, nice = 0, system = 0, idle = 0, iowait = 0;
  in >> cpu >> user >> nice >> system >> idle >> iowait;
  return (idle + iowait) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace snake::bench
