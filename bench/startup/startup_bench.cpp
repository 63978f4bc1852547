// startup_bench.cpp - what the card costs against the least an SDL2 + OpenGL
// program needs to put a frame on the screen (minimal_gl), both on one X
// server (Xvfb) in the same run:
//   first frame   from the start of the process to its first frame on the
//                 screen (the benchmarks proper; goal: at most 1.2 x), and
//                 the processor time its main thread had until then
//   memory        resident set once the program has shown its frame and
//                 settled (goal: at most 12 MiB more), with its private
//                 (anonymous) part
//   CPU at rest   processor time over a few seconds after that, nothing
//                 happening (goal for the card: at most 1 % of one core; the
//                 yardstick redraws without pause, as the card once did)
//
// A first-frame run starts the program, then reads a few pixels of the screen
// over and over (XGetImage) until they show the program's first frame: for
// the card the spread as it stands after start-up (learnt from one run before
// the timing), for the yardstick its green. The time is from just before the
// program is started to the first reading that shows the frame. Memory and
// CPU are read from /proc after the benchmarks, a few runs of each program
// taken in turn; then every figure is printed side by side with its ratio.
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
double cardMainThread = 0;  // mean processor time of the main thread up to the first frame
double minimalMainThread = 0;

// How long a program is left to settle after its first frame before its
// memory is read, and how long its processor time is then counted.
const double kSettleSeconds = 1.5;
const double kRestSeconds = 4.0;
const int kSettledRuns = 3;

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

// Seconds from launching the program to the first reading that shows its
// frame. The readings are a millisecond apart: a watcher that never paused
// would keep one of the machine's processors and much of the X server's time
// for itself, and the programs would start on what is left.
// Processor time the process's main thread has had, in seconds (the time on
// the processor the scheduler keeps, in nanoseconds); -1 when it is gone.
double MainThreadSeconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    unsigned long long ns = 0;
    const bool read = std::fscanf(f, "%llu", &ns) == 1;
    std::fclose(f);
    return read ? static_cast<double>(ns) / 1e9 : -1;
}

// Also gives the main thread's processor time up to the frame: on a busy
// machine the wall-clock time mostly tells how long the program waited for a
// processor, while this tells how much work stood between its start and its
// first frame on the thread that shows it.
double TimeToFrame(const std::string& path, bool (*shows)(), bool* ok, double* mainThreadSeconds) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = Launch(path);
    const auto deadline = start + std::chrono::seconds(30);
    *ok = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (shows()) {
            *ok = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *mainThreadSeconds = MainThreadSeconds(pid);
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

// One iteration starts the yardstick, then the card: the two are timed side
// by side, so that whatever else the machine does weighs on both alike. The
// iteration's time is the card's; the counters give both means and their ratio.
void BM_FirstFrameCardAgainstMinimal(benchmark::State& state) {
    double cardTotal = 0, minimalTotal = 0, cardCpu = 0, minimalCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        bool minimalOk = false, cardOk = false;
        double minimalThread = 0, cardThread = 0;
        const double minimal = TimeToFrame(minimalPath, ShowsGreen, &minimalOk, &minimalThread);
        const double card = TimeToFrame(cardPath, ShowsCard, &cardOk, &cardThread);
        if (!minimalOk || !cardOk) {
            state.SkipWithError("a frame never appeared");
            return;
        }
        state.SetIterationTime(card);
        cardTotal += card;
        minimalTotal += minimal;
        cardCpu += cardThread;
        minimalCpu += minimalThread;
        ++runs;
    }
    if (runs == 0) return;
    cardMean = cardTotal / runs;
    minimalMean = minimalTotal / runs;
    cardMainThread = cardCpu / runs;
    minimalMainThread = minimalCpu / runs;
    state.counters["card_ms"] = cardMean * 1000;
    state.counters["minimal_ms"] = minimalMean * 1000;
    state.counters["ratio"] = cardMean / minimalMean;
    state.counters["cpu_ratio"] = cardMainThread / minimalMainThread;
}

// ---------------------------------------------------------------------------
// Memory and processor time once the program has settled
// ---------------------------------------------------------------------------
struct Settled {
    double residentMiB = 0;  // VmRSS
    double privateMiB = 0;   // RssAnon: the program's own pages, no shared code
    double restPercent = 0;  // processor time at rest, per cent of one core
};

// A field of /proc/PID/status in kB, or -1.
long StatusKb(pid_t pid, const char* field) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
    }
    std::fclose(f);
    return value;
}

// User and system time of the process and all its threads, in seconds.
double CpuSeconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // Fields 14 and 15 (utime, stime) follow the command name in parentheses.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool MeasureSettled(const std::string& path, bool (*shows)(), Settled* out) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = Launch(path);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        shown = shows();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!shown) {
        Stop(pid);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    out->residentMiB = StatusKb(pid, "VmRSS") / 1024.0;
    out->privateMiB = StatusKb(pid, "RssAnon") / 1024.0;
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kRestSeconds));
    const double after = CpuSeconds(pid);
    out->restPercent = 100.0 * (after - before) / kRestSeconds;
    Stop(pid);
    return out->residentMiB > 0 && before >= 0 && after >= 0;
}

// The mean of a few runs of each program, taken in turn.
bool MeasureBoth(Settled* card, Settled* minimal) {
    for (int run = 0; run < kSettledRuns; ++run) {
        Settled c, m;
        if (!MeasureSettled(minimalPath, ShowsGreen, &m) || !MeasureSettled(cardPath, ShowsCard, &c)) return false;
        minimal->residentMiB += m.residentMiB / kSettledRuns;
        minimal->privateMiB += m.privateMiB / kSettledRuns;
        minimal->restPercent += m.restPercent / kSettledRuns;
        card->residentMiB += c.residentMiB / kSettledRuns;
        card->privateMiB += c.privateMiB / kSettledRuns;
        card->restPercent += c.restPercent / kSettledRuns;
    }
    return true;
}

BENCHMARK(BM_FirstFrameCardAgainstMinimal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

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
    Settled card, minimal;
    const bool settled = MeasureBoth(&card, &minimal);
    StopXvfb();
    std::printf("\n%-28s %12s %12s %16s\n", "", "card", "minimal", "card against it");
    if (cardMean > 0 && minimalMean > 0) {
        std::printf("%-28s %9.1f ms %9.1f ms %14.2f x   (goal: at most 1.2 x)\n", "first frame", cardMean * 1000,
                    minimalMean * 1000, cardMean / minimalMean);
        if (cardMainThread > 0 && minimalMainThread > 0) {
            std::printf("%-28s %9.1f ms %9.1f ms %14.2f x\n", "  main thread's CPU until then", cardMainThread * 1000,
                        minimalMainThread * 1000, cardMainThread / minimalMainThread);
        }
    }
    if (settled) {
        std::printf("%-28s %8.1f MiB %8.1f MiB %+12.1f MiB   (goal: at most +12 MiB)\n", "resident memory",
                    card.residentMiB, minimal.residentMiB, card.residentMiB - minimal.residentMiB);
        std::printf("%-28s %8.1f MiB %8.1f MiB %+12.1f MiB\n", "  of it private (anonymous)", card.privateMiB,
                    minimal.privateMiB, card.privateMiB - minimal.privateMiB);
        std::printf("%-28s %10.1f %% %10.1f %%   %14s   (goal for the card: at most 1 %%)\n",
                    "CPU at rest (of one core)", card.restPercent, minimal.restPercent, "");
    } else {
        std::fprintf(stderr, "startup_bench: memory and CPU at rest could not be read\n");
        return 1;
    }
    return 0;
}
