// Preloaded into a window program by bench/window_bench.sh: times every call
// into SDL's audio device (init, open, lock, pause, close, quit) and notes
// whether the game's own thread made it. One line a call is appended to the
// file named by AUDIO_CALL_TIMES: "game|other NAME MILLISECONDS".
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Timed {
  const char* name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  explicit Timed(const char* n) : name(n) {}
  ~Timed() {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const char* path = std::getenv("AUDIO_CALL_TIMES");
    if (!path) return;
    if (FILE* out = std::fopen(path, "a")) {
      std::fprintf(out, "%s %s %.3f\n", gettid() == getpid() ? "game" : "other", name, ms);
      std::fclose(out);
    }
  }
};

}  // namespace

extern "C" {

int SDL_InitSubSystem(Uint32 flags) {
  static auto real = Real<int (*)(Uint32)>("SDL_InitSubSystem");
  if (!(flags & SDL_INIT_AUDIO)) return real(flags);
  Timed timed("init");
  return real(flags);
}

void SDL_QuitSubSystem(Uint32 flags) {
  static auto real = Real<void (*)(Uint32)>("SDL_QuitSubSystem");
  if (!(flags & SDL_INIT_AUDIO)) return real(flags);
  Timed timed("quit");
  real(flags);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
  static auto real =
      Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
          "SDL_OpenAudioDevice");
  Timed timed("open");
  return real(device, iscapture, desired, obtained, allowed_changes);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  static auto real = Real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice");
  Timed timed("close");
  real(dev);
}

void SDL_LockAudioDevice(SDL_AudioDeviceID dev) {
  static auto real = Real<void (*)(SDL_AudioDeviceID)>("SDL_LockAudioDevice");
  Timed timed("lock");
  real(dev);
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  static auto real = Real<void (*)(SDL_AudioDeviceID, int)>("SDL_PauseAudioDevice");
  Timed timed("pause");
  real(dev, pause_on);
}
}
