// Starts a browser-like program, reports how long it takes until a screen pixel
// shows the page's background colour, then samples the proportional set size
// (PSS) of the whole process tree for a while and reports its peak.
//
//   first_paint_probe X Y RRGGBB SETTLE_SECONDS -- program args...
//
// Prints one line: first_paint_ms=<n> peak_pss_kb=<n> processes=<n>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::map<pid_t, pid_t> parent_map()
{
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (!proc)
        return parents;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name may hold spaces; the fields we need follow the last ')'.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        parents[pid] = ppid;
    }
    closedir(proc);
    return parents;
}

std::set<pid_t> process_tree(pid_t root)
{
    auto parents = parent_map();
    std::set<pid_t> tree { root };
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parents)
            if (tree.contains(ppid) && tree.insert(pid).second)
                grew = true;
    }
    return tree;
}

long pss_kb(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    std::string unit;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value >> unit;
            return value;
        }
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: %s X Y RRGGBB SETTLE_SECONDS -- program args...\n", argv[0]);
        return 2;
    }
    int x = std::atoi(argv[1]);
    int y = std::atoi(argv[2]);
    unsigned long wanted = std::strtoul(argv[3], nullptr, 16);
    double settle = std::atof(argv[4]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint_probe: cannot open display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);

    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[6], argv + 6);
        std::perror("exec");
        _exit(127);
    }

    long first_paint_ms = -1;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = image ? (XGetPixel(image, 0, 0) & 0xffffff) : 0;
        if (image)
            XDestroyImage(image);
        if (pixel == wanted) {
            first_paint_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    long peak_pss = 0;
    size_t processes = 0;
    auto settle_end = Clock::now() + std::chrono::duration<double>(settle);
    while (first_paint_ms >= 0 && Clock::now() < settle_end) {
        auto tree = process_tree(child);
        long total = 0;
        for (pid_t pid : tree)
            total += pss_kb(pid);
        if (total > peak_pss) {
            peak_pss = total;
            processes = tree.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    for (pid_t pid : process_tree(child))
        kill(pid, SIGKILL);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);

    std::printf("first_paint_ms=%ld peak_pss_kb=%ld processes=%zu\n", first_paint_ms, peak_pss, processes);
    return first_paint_ms >= 0 ? 0 : 1;
}
