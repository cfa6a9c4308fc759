#pragma once
// What the process holds in memory, from the kernel's and the allocator's view.
#include <functional>

namespace Bench {

struct MemoryUse
{
    long residentKiB = -1;     // VmRSS
    long peakKiB = -1;         // VmHWM: the highest resident size since the start or resetPeak()
    long long heapBytes = -1;  // bytes handed out by malloc and not yet freed

    static MemoryUse now();
    /// Starts the peak over from the present resident size; false if the kernel refuses.
    static bool resetPeak();
};

/// The memory at two points of a long run of one operation.
struct MemoryRun
{
    bool peakReset = false; // the peak counts from the start of the run (else of the process)
    MemoryUse early;        // after `earlyRuns` runs
    MemoryUse end;          // after all of them
};

/// Resets the peak, runs `once` `runs` times, and reads the memory after `earlyRuns` and at the end.
MemoryRun measureMemory(int runs, int earlyRuns, const std::function<void()> &once);

} // namespace Bench
