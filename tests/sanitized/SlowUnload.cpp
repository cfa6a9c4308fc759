// A library whose unloading takes a while, so that a thread of the program can end in the
// meantime, after QtCore has been unloaded and before the leak check runs.
#include <chrono>
#include <thread>

namespace {

struct SlowUnload
{
    SlowUnload() = default;
    SlowUnload(const SlowUnload &) = delete;
    SlowUnload &operator=(const SlowUnload &) = delete;
    ~SlowUnload() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }
};

const SlowUnload slowUnload;

} // namespace

extern "C" __attribute__((visibility("default"))) void zsl_slow_unload_linked()
{
}
