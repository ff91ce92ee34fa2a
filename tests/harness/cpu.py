"""The CPU time of a running program, thread by thread, from /proc."""
import os
import time


def stat_fields(path):
    """A /proc stat file as (command name, the fields after it)."""
    with open(path) as f:
        head, tail = f.read().rsplit(")", 1)
    return head.split("(", 1)[1], tail.split()


def thread_seconds(pid):
    """CPU seconds of each thread (from the scheduler's nanosecond count), by name; threads
    of one name added up."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            name = stat_fields("/proc/%d/task/%s/stat" % (pid, tid))[0]
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
        except OSError:
            continue
        out[name] = out.get(name, 0.0) + ns / 1e9
    return out


def measure(pid, seconds):
    """(% of one core, % by thread name, threads) over `seconds`."""
    start_wall, start_threads = time.monotonic(), thread_seconds(pid)
    time.sleep(seconds)
    wall = time.monotonic() - start_wall
    threads = thread_seconds(pid)
    per_thread = {name: 100.0 * (threads[name] - start_threads.get(name, 0.0)) / wall
                  for name in threads}
    return sum(per_thread.values()), per_thread, len(os.listdir("/proc/%d/task" % pid))


def process_seconds(pid):
    """CPU seconds of the process: its threads' added up."""
    return sum(thread_seconds(pid).values())
