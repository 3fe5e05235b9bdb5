// The CPU time and wake-ups of whole processes over a window of time, from
// the scheduler's nanosecond counters rather than the 10 ms ticks of
// /proc/PID/stat: each thread's /proc/PID/task/TID/schedstat (time on the CPU)
// and voluntary context switches (wake-ups after a wait), read every 10 ms so
// that a thread that ends inside the window still counts up to its last
// reading (the speaker's thread, opened for a tone and closed after it).
//
//   cpu_meter SECONDS PID...   one line per PID: "PID CPU_NS WAKEUPS"
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Reading {
  unsigned long long cpuNs = 0, wakeups = 0;
};

bool ReadThread(const std::string& dir, Reading& reading) {
  std::ifstream schedstat(dir + "/schedstat");
  if (!(schedstat >> reading.cpuNs)) return false;
  std::ifstream status(dir + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      reading.wakeups = std::strtoull(line.c_str() + 24, nullptr, 10);
  return true;
}

// Every thread of a process: its reading when first seen and when last seen.
struct Process {
  int pid;
  std::map<long, std::pair<Reading, Reading>> threads;
};

void Sample(Process& process, bool first) {
  const std::string tasks = "/proc/" + std::to_string(process.pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    Reading reading;
    if (!ReadThread(tasks + "/" + entry->d_name, reading)) continue;
    const long tid = std::strtol(entry->d_name, nullptr, 10);
    auto found = process.threads.find(tid);
    if (found == process.threads.end()) {
      // A thread born inside the window counts from nothing.
      process.threads[tid] = {first ? reading : Reading{}, reading};
    } else {
      found->second.second = reading;
    }
  }
  closedir(dir);
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cpu_meter SECONDS PID...\n");
    return 64;
  }
  const double seconds = std::atof(argv[1]);
  std::vector<Process> processes;
  for (int i = 2; i < argc; ++i) processes.push_back({std::atoi(argv[i]), {}});
  for (Process& process : processes) Sample(process, true);
  const double end = Now() + seconds;
  for (;;) {
    const double left = end - Now();
    if (left <= 0) break;
    const double nap = left < 0.01 ? left : 0.01;
    timespec pause{0, static_cast<long>(nap * 1e9)};
    nanosleep(&pause, nullptr);
    for (Process& process : processes) Sample(process, false);
  }
  for (const Process& process : processes) {
    unsigned long long cpu = 0, wakeups = 0;
    for (const auto& [tid, readings] : process.threads) {
      cpu += readings.second.cpuNs - readings.first.cpuNs;
      wakeups += readings.second.wakeups - readings.first.wakeups;
    }
    std::printf("%d %llu %llu\n", process.pid, cpu, wakeups);
  }
  return 0;
}
