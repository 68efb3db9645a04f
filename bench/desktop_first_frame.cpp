// Start-up time of the desktop program to its first painted frame: starts the program
// with fresh data directories, watches one row of the screen through Xlib and prints
// how long it took until the page had painted something other than a plain
// background. Needs a display and a session bus; bench/desktop-first-frame.sh makes
// both. Usage: desktop_first_frame <trevamorix-desktop> [runs]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Distinct colours along the row through the middle of the window's area.
std::size_t colours_in_row(Display* display, int width, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, y, width, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  std::set<unsigned long> colours;
  for (int x = 0; x < width; x += 4) colours.insert(XGetPixel(image, x, 0));
  XDestroyImage(image);
  return colours.size();
}

double one_run(Display* display, const char* program, const std::filesystem::path& root) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::string data = "XDG_DATA_HOME=" + (root / "data").string();
  std::string state = "XDG_STATE_HOME=" + (root / "state").string();
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_STATE_HOME=")) continue;
    env_text.push_back(text);
  }
  env_text.push_back(data);
  env_text.push_back(state);
  std::vector<char*> env;
  for (auto& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);

  int width = DisplayWidth(display, DefaultScreen(display));
  int row = 470;
  std::size_t before = colours_in_row(display, width, row);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  auto start = Clock::now();
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, env.data()) != 0) return -1;
  double elapsed = -1;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (colours_in_row(display, width, row) > std::max<std::size_t>(before, 2)) {
      elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_first_frame <trevamorix-desktop> [runs]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "desktop_first_frame: no display\n");
    return 2;
  }
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("trv-first-frame-" + std::to_string(getpid()));
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    double ms = one_run(display, argv[1], root);
    if (ms < 0)
      std::printf("run %d: no frame within 30 s\n", i + 1);
    else
      std::printf("run %d: %.0f ms\n", i + 1, ms);
    if (ms >= 0) times.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::filesystem::remove_all(root);
  XCloseDisplay(display);
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  std::printf("first painted frame: median %.0f ms, best %.0f ms, worst %.0f ms over %zu runs\n",
              times[times.size() / 2], times.front(), times.back(), times.size());
  return 0;
}
