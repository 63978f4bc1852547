// startup_bench.cpp - how long the card takes from its start to its first
// frame on the screen, against the least an SDL2 + OpenGL program needs for
// the same (minimal_gl), both on one X server (Xvfb) in the same run.
//
// A run starts the program, then reads a few pixels of the screen over and
// over (XGetImage) until they show the program's first frame: for the card
// the spread as it stands after start-up (learnt from one run before the
// timing), for the yardstick its green. The time is from just before the
// program is started to the first reading that shows the frame. After the
// benchmarks the ratio of the two means is printed; the goal is at most 1.5.
//
// Usage: startup_bench CARD MINIMAL [benchmark flags]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string cardPath;
std::string minimalPath;
std::string displayName;
pid_t xvfb = -1;
Display* display = nullptr;

struct Sample {
    int x, y;
    unsigned long pixel;
};
std::vector<Sample> cardFrame;  // the card's first frame at a few points

double cardMean = 0;
double minimalMean = 0;

// Points spread over the 640 x 480 window, away from its edges.
const int kPoints[][2] = {{80, 60}, {320, 60}, {560, 60},  {80, 240}, {200, 240}, {440, 240},
                          {560, 240}, {80, 420}, {320, 420}, {560, 420}, {160, 330}, {480, 150}};

unsigned long PixelAt(int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    xvfb = fork();
    if (xvfb == 0) {
        setsid();
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // A black root window: nothing on the screen looks like a frame.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-br",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and a line break once it listens.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    displayName = ":" + number;
    for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt) {
        display = XOpenDisplay(displayName.c_str());
        if (display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return display != nullptr;
}

void StopXvfb() {
    if (display) XCloseDisplay(display);
    if (xvfb > 0) {
        kill(-xvfb, SIGKILL);
        waitpid(xvfb, nullptr, 0);
    }
}

pid_t Launch(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        setenv("DISPLAY", displayName.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Until the screen is black again at every point.
    for (int i = 0; i < 1000; ++i) {
        bool black = true;
        for (const auto& p : kPoints) black = black && PixelAt(p[0], p[1]) == 0;
        if (black) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ShowsCard() {
    for (const Sample& s : cardFrame) {
        if (PixelAt(s.x, s.y) != s.pixel) return false;
    }
    return true;
}

bool ShowsGreen() {
    for (const auto& p : kPoints) {
        if (PixelAt(p[0], p[1]) != 0x00FF00) return false;
    }
    return true;
}

// Seconds from launching the program to the first reading that shows its frame.
double TimeToFrame(const std::string& path, bool (*shows)(), bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = Launch(path);
    const auto deadline = start + std::chrono::seconds(30);
    *ok = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (shows()) {
            *ok = true;
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Stop(pid);
    return seconds;
}

// The card's frame after start-up: read once it has settled (it stands still
// until a key is pressed).
bool LearnCardFrame() {
    pid_t pid = Launch(cardPath);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    cardFrame.clear();
    for (const auto& p : kPoints) cardFrame.push_back(Sample{p[0], p[1], PixelAt(p[0], p[1])});
    Stop(pid);
    int distinct = 0;
    for (const Sample& s : cardFrame) distinct += s.pixel != 0;
    return distinct == static_cast<int>(cardFrame.size());
}

void Run(benchmark::State& state, const std::string& path, bool (*shows)(), double* mean) {
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = TimeToFrame(path, shows, &ok);
        if (!ok) {
            state.SkipWithError("the frame never appeared");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    if (runs > 0) *mean = total / runs;
}

void BM_CardFirstFrame(benchmark::State& state) { Run(state, cardPath, ShowsCard, &cardMean); }
void BM_MinimalGlFirstFrame(benchmark::State& state) { Run(state, minimalPath, ShowsGreen, &minimalMean); }

BENCHMARK(BM_MinimalGlFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CardFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench CARD MINIMAL [benchmark flags]\n");
        return 2;
    }
    cardPath = argv[1];
    minimalPath = argv[2];
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    benchmark::Initialize(&argc, argv);
    if (!StartXvfb()) {
        std::fprintf(stderr, "startup_bench: cannot start Xvfb\n");
        StopXvfb();
        return 1;
    }
    if (!LearnCardFrame()) {
        std::fprintf(stderr, "startup_bench: the card shows no frame\n");
        StopXvfb();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopXvfb();
    if (cardMean > 0 && minimalMean > 0) {
        std::printf("first frame: card %.1f ms, minimal SDL2 + OpenGL %.1f ms, ratio %.2f (goal: at most 1.5)\n",
                    cardMean * 1000, minimalMean * 1000, cardMean / minimalMean);
    }
    return 0;
}
