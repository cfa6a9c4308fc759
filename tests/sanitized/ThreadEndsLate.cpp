// Waits for a Qt thread that is slow to get through its exit, then ends at once. QtCore forgets
// its threads' data when it is unloaded; a thread that reaches its exit handlers only after that
// never releases its data, and once the thread is gone the leak check reports that data unless
// the program waited for the thread to be gone before the check.
#include <QThread>

#include <chrono>
#include <thread>

extern "C" void zsl_slow_unload_linked();

namespace {

struct SlowThreadExit
{
    SlowThreadExit() = default;
    SlowThreadExit(const SlowThreadExit &) = delete;
    SlowThreadExit &operator=(const SlowThreadExit &) = delete;
    ~SlowThreadExit() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
};

class EndsLate : public QThread
{
protected:
    void run() override
    {
        // Destroyed on the thread's way out, after wait() has already returned to main().
        thread_local SlowThreadExit slowExit;
        (void)&slowExit;
    }
};

} // namespace

int main()
{
    zsl_slow_unload_linked();
    EndsLate thread;
    thread.start();
    return thread.wait() ? 0 : 1;
}
