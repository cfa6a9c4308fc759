// Linked into the Qt programs of a sanitized build only.
//
// QThread::wait() returns once the thread's run has finished, but the thread holds the last
// reference to its thread data until its thread-exit handlers have run. QtCore drops the key of
// that data when it is unloaded at exit, so a thread that reaches its exit handlers only after
// that (QtTest's watchdog thread at the end of every test program, the handler's threads at the
// end of a host program) never releases its data; once the thread is gone, the leak check reports
// the data as leaked, now and then and more often on a loaded machine. Before QtCore is unloaded
// and the check runs (both come after the program's static objects are destroyed), wait a bounded
// while for the other threads to be gone.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int threadsOfThisProcess()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

struct OtherThreadsEndFirst
{
    OtherThreadsEndFirst() = default;
    OtherThreadsEndFirst(const OtherThreadsEndFirst &) = delete;
    OtherThreadsEndFirst &operator=(const OtherThreadsEndFirst &) = delete;

    ~OtherThreadsEndFirst()
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(2);
        int threads = threadsOfThisProcess();
        while (threads > 1 && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(1));
            threads = threadsOfThisProcess();
        }
        // A thread still running here is one the program never ended; the leak check may then
        // report what only that thread still refers to.
        if (threads > 1)
            std::fprintf(stderr, "%d other threads still running at exit\n", threads - 1);
    }
};

const OtherThreadsEndFirst otherThreadsEndFirst;

} // namespace
