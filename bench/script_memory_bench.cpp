// Peak memory of snake-replay against the size of one `text` line: a script's
// memory should grow with its size, not with many times it. Runs the binary
// (the one beside this program, or the one named on the command line) on
// scripts of growing text lines and prints the peak resident size of each
// run as the kernel counted it.
//
//   script_memory_bench [SNAKE_REPLAY] [LARGEST_MB]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Mib(long kib) {
  return static_cast<double>(kib) / 1024.0;
}

// The peak resident size of one run in KiB, or -1 when it did not run.
long PeakKib(const std::string& binary, const fs::path& dir, const fs::path& script) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const std::string dirText = dir.string(), scriptText = script.string();
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(binary.c_str(), binary.c_str(), "--dir", dirText.c_str(), scriptText.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
    return -1;
  return usage.ru_maxrss;
}

void WriteScript(const fs::path& path, size_t textBytes) {
  std::ofstream out(path, std::ios::binary);
  out << "wait 1000000\nkey Space\nwait 1000000\ntext ";
  const std::string block(1 << 20, 'a');
  for (size_t left = textBytes; left > 0;) {
    const size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary =
      argc > 1 ? argv[1]
               : (fs::read_symlink("/proc/self/exe").parent_path() / "snake-replay").string();
  const long largestMb = argc > 2 ? std::atol(argv[2]) : 100;

  std::string pattern = (fs::temp_directory_path() / "snake-memory-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;
  std::ofstream(dir / "records.txt", std::ios::binary) << std::string(650, '\0');
  const fs::path script = dir / "script.txt";

  std::printf("%s\n%12s %14s %14s\n", binary.c_str(), "text MB", "peak RSS MiB", "MiB per text MB");
  WriteScript(script, 1);
  const long baseline = PeakKib(binary, dir, script);
  std::printf("%12s %14.1f %14s\n", "1 byte", Mib(baseline), "");
  for (long mb = 1; mb <= largestMb; mb *= 10) {
    WriteScript(script, static_cast<size_t>(mb) << 20);
    const long peak = PeakKib(binary, dir, script);
    if (peak < 0) {
      std::printf("%12ld %14s\n", mb, "did not run");
      continue;
    }
    std::printf("%12ld %14.1f %14.2f\n", mb, Mib(peak),
                Mib(peak - baseline) / static_cast<double>(mb));
  }
  fs::remove_all(dir);
  return 0;
}
