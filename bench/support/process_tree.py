"""What a process tree costs, read from /proc: CPU time, context switches,
proportional set size, its own resident memory and open file descriptors.

The tree is found by walking children from its root: WebKit's web process runs
under bubblewrap, so it is a grandchild of the UI process, not a child.
"""

import os
import struct

def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (which may hold spaces)."""
    text = _read(f"/proc/{pid}/stat")
    if text is None:
        return None
    return text.rsplit(")", 1)[1].split()


def tree(root):
    """The pids of `root` and all its descendants, root first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(entry)
            if fields:
                children.setdefault(int(fields[1]), []).append(int(entry))
    found, pending = [], [root]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def name(pid):
    return (_read(f"/proc/{pid}/comm") or "?").strip()


def threads(pid):
    """{thread id: (CPU seconds, context switches)} of each thread of the process.

    CPU time from schedstat, in nanoseconds: /proc/PID/stat counts whole clock
    ticks, too coarse for a process that runs a few milliseconds a minute.
    Context switches, voluntary and involuntary: each is a wake-up, or a
    preemption of a running thread. Per thread, because a thread's counts go
    when the thread ends."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        folder = f"/proc/{pid}/task/{tid}"
        schedstat = (_read(folder + "/schedstat") or "0").split()
        switches = 0
        for line in (_read(folder + "/status") or "").splitlines():
            if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                switches += int(line.split()[1])
        found[int(tid)] = (int(schedstat[0]) / 1e9, switches)
    return found


def pss_kb(pid):
    for line in (_read(f"/proc/{pid}/smaps_rollup") or "").splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def thread_name(pid, tid):
    return (_read(f"/proc/{pid}/task/{tid}/comm") or "?").strip()


class Sample:
    """CPU time and context switches of each thread of a tree at one moment."""

    def __init__(self, root):
        self.root = root
        self.threads = {pid: threads(pid) for pid in tree(root)}
        # Names now: a thread that ends before the next sample keeps its name.
        self.names = {(pid, tid): (name(pid), thread_name(pid, tid))
                      for pid, of_pid in self.threads.items() for tid in of_pid}

    def deltas(self, earlier):
        """(pid, thread id, CPU seconds, context switches) of each thread between
        `earlier` and this sample. A process or thread that started in between
        counts from zero; one that ended in between is lost."""
        for pid, now in self.threads.items():
            before = earlier.threads.get(pid, {})
            for tid, (thread_cpu, thread_switches) in now.items():
                cpu_before, switches_before = before.get(tid, (0.0, 0))
                yield pid, tid, thread_cpu - cpu_before, thread_switches - switches_before

    def by_thread(self, earlier):
        """[(process name, thread name, CPU seconds, context switches)] between
        `earlier` and this sample, threads of the same names summed, most
        context switches first: what wakes the tree."""
        summed = {}
        for pid, tid, cpu, switches in self.deltas(earlier):
            key = self.names[(pid, tid)]
            cpu_sum, switches_sum = summed.get(key, (0.0, 0))
            summed[key] = (cpu_sum + cpu, switches_sum + switches)
        rows = [(process, thread, cpu, switches) for (process, thread), (cpu, switches) in summed.items()]
        return sorted(rows, key=lambda row: (-row[3], -row[2]))

    def since(self, earlier, of=None):
        """(CPU seconds, context switches) between `earlier` and this sample, of
        the pids `of` (default: the whole tree)."""
        cpu = switches = 0
        for pid, _, thread_cpu, thread_switches in self.deltas(earlier):
            if of is None or pid in of:
                cpu += thread_cpu
                switches += thread_switches
        return cpu, switches


def tree_pss_kb(root):
    return sum(pss_kb(pid) for pid in tree(root))


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME = (1 << 55) - 1


def _add_resident_frames(pid, frames):
    """Adds the physical frames of the process's resident pages (needs root)."""
    try:
        pagemap = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return
    try:
        begin = end = 0
        for line in (_read(f"/proc/{pid}/smaps") or "").splitlines():
            head = line.split(" ", 1)[0]
            if "-" in head and not line.endswith(" kB"):
                begin, end = (int(part, 16) for part in head.split("-"))
                continue
            # Only mappings with resident pages: JavaScriptCore reserves gigabytes it never touches.
            if not line.startswith("Rss:") or int(line.split()[1]) == 0:
                continue
            data = os.pread(pagemap, (end - begin) // PAGE_SIZE * 8, begin // PAGE_SIZE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry & PRESENT:
                    frames.add(entry & FRAME)
    finally:
        os.close(pagemap)


def tree_own_kb(root):
    """The tree's resident pages, each counted once however many of its
    processes map it: what the tree costs when no other program shares its
    pages. Unlike PSS it does not drop when other WebKit programs start."""
    frames = set()
    for pid in tree(root):
        _add_resident_frames(pid, frames)
    return len(frames) * PAGE_SIZE // 1024
