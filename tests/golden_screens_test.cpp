// The README's screens as golden pictures: every script in docs/screens is
// replayed through snake-replay, the way scripts/screenshots.sh makes them,
// and each picture it writes must equal the committed one byte for byte. The
// committed file is the reference whatever encoder wrote it; when the bytes
// differ the pixels are compared too, so that a new encoder ("same pixels,
// different bytes") is told apart from a screen that changed. Either way the
// new picture, and for changed pixels a difference picture, are left in the
// build folder for review.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/png_read.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kScreensDir = fs::path(SNAKE_SOURCE_DIR) / "docs" / "screens";
const fs::path kReviewDir = SNAKE_GOLDEN_REVIEW_DIR;

// A script, and the pictures it writes: those of its "shot" lines, or, when
// it has none, the picture at the end of the run (--final), named after it.
struct ScreenScript {
  std::string name;  // the file name without ".txt"
  std::vector<std::string> pictures;
  bool final = false;
};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

ScreenScript ReadScreenScript(const fs::path& path) {
  ScreenScript script;
  script.name = path.stem().string();
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.rfind("shot", 0) == 0 && line.size() > 4 && (line[4] == ' ' || line[4] == '\t'))
      script.pictures.push_back(Trimmed(line.substr(4)));
  }
  if (script.pictures.empty()) {
    script.pictures.push_back(script.name + ".png");
    script.final = true;
  }
  return script;
}

std::vector<ScreenScript> ScreenScripts() {
  std::vector<fs::path> paths;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(kScreensDir, error))
    if (item.path().extension() == ".txt") paths.push_back(item.path());
  std::sort(paths.begin(), paths.end());
  std::vector<ScreenScript> scripts;
  for (const fs::path& path : paths) scripts.push_back(ReadScreenScript(path));
  return scripts;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written beside and renamed, so that a reviewer never opens half a file.
void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const fs::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  fs::rename(partial, path);
}

// A picture as RGB, as the difference picture is written.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool DecodePicture(const std::vector<uint8_t>& bytes, Picture& picture, std::string& error) {
  PngImage image;
  if (!DecodePng(bytes, image, &error)) return false;
  picture.width = static_cast<uint32_t>(image.width);
  picture.height = static_cast<uint32_t>(image.height);
  picture.rgb = std::move(image.rgb);
  return true;
}

bool EncodePicture(const fs::path& path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  const fs::path partial = path.string() + ".part";
  if (!png_image_write_to_file(&image, partial.c_str(), 0, picture.rgb.data(), 0, nullptr))
    return false;
  fs::rename(partial, path);
  return true;
}

// Where two pictures differ: how many pixels, their bounding box, and a
// picture of the reference dimmed with the changed pixels in magenta. A pixel
// that only one of the two has counts as changed.
struct Difference {
  uint64_t pixels = 0;
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
  Picture picture;
};

Difference Compare(const Picture& expected, const Picture& actual) {
  Difference difference;
  Picture& shown = difference.picture;
  shown.width = std::max(expected.width, actual.width);
  shown.height = std::max(expected.height, actual.height);
  shown.rgb.assign(size_t{3} * shown.width * shown.height, 0);
  auto pixel = [](const Picture& p, uint32_t x, uint32_t y) -> const uint8_t* {
    if (x >= p.width || y >= p.height) return nullptr;
    return &p.rgb[3 * (size_t{y} * p.width + x)];
  };
  for (uint32_t y = 0; y < shown.height; ++y)
    for (uint32_t x = 0; x < shown.width; ++x) {
      const uint8_t* a = pixel(expected, x, y);
      const uint8_t* b = pixel(actual, x, y);
      uint8_t* out = &shown.rgb[3 * (size_t{y} * shown.width + x)];
      const bool same = a != nullptr && b != nullptr && std::equal(a, a + 3, b);
      if (same) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(24 + a[c] / 4);
        continue;
      }
      out[0] = 255, out[1] = 0, out[2] = 255;
      ++difference.pixels;
      difference.left = std::min(difference.left, x);
      difference.top = std::min(difference.top, y);
      difference.right = std::max(difference.right, x);
      difference.bottom = std::max(difference.bottom, y);
    }
  return difference;
}

// Runs snake-replay as scripts/screenshots.sh does, but in a folder of its
// own: an empty 650-byte records.txt, the script copied in, the pictures
// written there rather than over the committed ones.
struct ReplayRun {
  int exitCode = -1;
  std::string errors;
};

ReplayRun Replay(const ScreenScript& script, const fs::path& dir) {
  WriteFileBytes(dir / "records.txt", std::vector<uint8_t>(650, 0));
  fs::copy_file(kScreensDir / (script.name + ".txt"), dir / (script.name + ".txt"));
  std::vector<std::string> arguments = {SNAKE_REPLAY_BINARY, "--dir", dir.string()};
  if (script.final) arguments.insert(arguments.end(), {"--final", script.pictures.front()});
  arguments.push_back(script.name + ".txt");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const fs::path errors = dir / "replay.stderr";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int output = open((dir / "replay.stdout").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (chdir(dir.c_str()) != 0 || output < 0 || error < 0) _exit(126);
    dup2(output, STDOUT_FILENO);
    dup2(error, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ReplayRun run;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  const std::vector<uint8_t> text = FileBytes(errors);
  run.errors.assign(text.begin(), text.end());
  return run;
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "snake-golden-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Compares one produced picture with its committed file; "" when they are
// the same bytes, otherwise what a reviewer needs to know and where the new
// pictures are.
std::string Verdict(const std::string& name, const fs::path& produced) {
  const fs::path committed = kScreensDir / name;
  const std::string stem = fs::path(name).stem().string();
  const fs::path actualPath = kReviewDir / (stem + ".actual.png");
  const fs::path diffPath = kReviewDir / (stem + ".diff.png");
  std::error_code ignored;
  fs::remove(actualPath, ignored);
  fs::remove(diffPath, ignored);

  if (!fs::exists(produced)) return name + ": the script wrote no such picture";
  const std::vector<uint8_t> now = FileBytes(produced);
  if (!fs::exists(committed)) {
    WriteFileBytes(actualPath, now);
    return name + ": no committed picture; the new one is " + actualPath.string();
  }
  const std::vector<uint8_t> before = FileBytes(committed);
  if (now == before) return "";

  WriteFileBytes(actualPath, now);
  Picture expected, actual;
  std::string error;
  if (!DecodePicture(before, expected, error))
    return name + ": the committed picture cannot be read (" + error + "); the new one is " +
           actualPath.string();
  if (!DecodePicture(now, actual, error))
    return name + ": the new picture cannot be read (" + error + "): " + actualPath.string();

  std::ostringstream verdict;
  const Difference difference = Compare(expected, actual);
  if (difference.pixels == 0) {
    verdict << name << ": same pixels, different bytes (" << before.size() << " committed, "
            << now.size() << " now): the encoder changed, not the screen; the new file is "
            << actualPath.string();
    return verdict.str();
  }
  verdict << name << ": " << difference.pixels << " pixels differ, within x " << difference.left
          << ".." << difference.right << ", y " << difference.top << ".." << difference.bottom;
  if (expected.width != actual.width || expected.height != actual.height)
    verdict << " (size " << expected.width << "x" << expected.height << " committed, "
            << actual.width << "x" << actual.height << " now)";
  verdict << "; the new picture is " << actualPath.string();
  if (EncodePicture(diffPath, difference.picture))
    verdict << ", the changed pixels in magenta over the dimmed committed one in "
            << diffPath.string();
  return verdict.str();
}

void PrintTo(const ScreenScript& script, std::ostream* out) {
  *out << script.name << ".txt";
}

class GoldenScreen : public ::testing::TestWithParam<ScreenScript> {};

TEST_P(GoldenScreen, ReplaysToTheCommittedPictures) {
  const ScreenScript& script = GetParam();
  TemporaryFolder dir;
  ASSERT_FALSE(dir.Path().empty()) << "no temporary folder";
  std::error_code error;
  fs::create_directories(kReviewDir, error);
  ASSERT_TRUE(fs::is_directory(kReviewDir)) << kReviewDir << ": " << error.message();

  const ReplayRun run = Replay(script, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  for (const std::string& name : script.pictures) {
    SCOPED_TRACE(name);
    const std::string verdict = Verdict(name, dir.Path() / name);
    if (!verdict.empty()) ADD_FAILURE() << verdict;
  }
}

std::string TestNameOf(const ::testing::TestParamInfo<ScreenScript>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreen, ::testing::ValuesIn(ScreenScripts()), TestNameOf);

// Every committed picture has a script that makes it, exactly one, and every
// picture a script writes is a plain name in the folder.
TEST(GoldenScreens, EveryCommittedPictureComesFromOneScript) {
  const std::vector<ScreenScript> scripts = ScreenScripts();
  ASSERT_FALSE(scripts.empty()) << "no scripts in " << kScreensDir;
  std::multiset<std::string> made;
  for (const ScreenScript& script : scripts)
    for (const std::string& name : script.pictures) {
      EXPECT_EQ(fs::path(name).filename().string(), name) << script.name << " writes outside";
      EXPECT_EQ(fs::path(name).extension(), ".png") << script.name;
      made.insert(name);
    }
  for (const std::string& name : made) EXPECT_EQ(made.count(name), 1u) << name;
  for (const auto& item : fs::directory_iterator(kScreensDir)) {
    if (item.path().extension() != ".png") continue;
    EXPECT_EQ(made.count(item.path().filename().string()), 1u)
        << item.path().filename() << " is made by no script";
  }
}

}  // namespace
}  // namespace snake::testing
