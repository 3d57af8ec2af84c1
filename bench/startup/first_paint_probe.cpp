// Starts a browser-like program, reports how long it takes until a screen pixel
// shows the page's background colour, then samples the proportional set size
// (PSS) of the whole process tree for a while and reports its peak.
//
// PSS splits a page shared with processes outside the tree (another WebKit
// program running at the same time, the X server), so on a busy machine it
// drops as other programs start. The probe therefore also reports the tree's
// own memory: its resident pages, each counted once however many of its
// processes map it (physical frame numbers from /proc/PID/pagemap; needs root).
// That is what the tree costs when nothing else shares its pages.
//
//   first_paint_probe X Y RRGGBB SETTLE_SECONDS -- program args...
//
// Prints the processes at the peak (`at_peak <name>=<kb> ...`), then one line:
// first_paint_ms=<n> peak_pss_kb=<n> processes=<n> peak_own_kb=<n>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Adds the physical frames of the process's resident pages to `frames`.
void add_resident_frames(pid_t pid, std::unordered_set<std::uint64_t>& frames)
{
    auto folder = "/proc/" + std::to_string(pid);
    int pagemap = open((folder + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return;
    static long const page = sysconf(_SC_PAGESIZE);
    std::ifstream smaps(folder + "/smaps");
    std::string line;
    std::uint64_t begin = 0, end = 0;
    std::vector<std::uint64_t> entries;
    while (std::getline(smaps, line)) {
        if (unsigned long long a, b;
            std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2 && line.find(" kB") == std::string::npos) {
            begin = a;
            end = b;
            continue;
        }
        long rss = 0;
        // Only mappings with resident pages: JavaScriptCore reserves many gigabytes it never touches.
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &rss) != 1 || rss == 0)
            continue;
        for (std::uint64_t at = begin; at < end;) {
            std::uint64_t count = std::min<std::uint64_t>((end - at) / page, 1 << 16);
            entries.resize(count);
            auto bytes = pread(pagemap, entries.data(), count * 8, static_cast<off_t>(at / page * 8));
            if (bytes <= 0)
                break;
            for (std::size_t i = 0; i < static_cast<std::size_t>(bytes) / 8; ++i)
                if (entries[i] >> 63)  // present in memory
                    frames.insert(entries[i] & ((std::uint64_t(1) << 55) - 1));
            at += count * page;
        }
    }
    close(pagemap);
}

std::string command_name(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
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
    std::string at_peak;
    long peak_own = 0;
    auto settle_end = Clock::now() + std::chrono::duration<double>(settle);
    while (first_paint_ms >= 0 && Clock::now() < settle_end) {
        auto tree = process_tree(child);
        long total = 0;
        std::string parts;
        std::unordered_set<std::uint64_t> frames;
        for (pid_t pid : tree) {
            long pss = pss_kb(pid);
            total += pss;
            parts += " " + command_name(pid) + "=" + std::to_string(pss);
            add_resident_frames(pid, frames);
        }
        // Without root the frame numbers read as zero.
        if (frames.size() > 1)
            peak_own = std::max(peak_own, static_cast<long>(frames.size() * sysconf(_SC_PAGESIZE) / 1024));
        if (total > peak_pss) {
            peak_pss = total;
            processes = tree.size();
            at_peak = parts;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    for (pid_t pid : process_tree(child))
        kill(pid, SIGKILL);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);

    std::printf("at_peak%s\n", at_peak.c_str());
    std::printf("first_paint_ms=%ld peak_pss_kb=%ld processes=%zu peak_own_kb=%ld\n", first_paint_ms, peak_pss,
        processes, peak_own);
    return first_paint_ms >= 0 ? 0 : 1;
}
