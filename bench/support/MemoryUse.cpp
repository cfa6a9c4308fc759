/*
 * Reads memory figures from /proc and the allocator, and samples them around a repeated operation.
 */
#include "MemoryUse.h"

#include <cstdio>
#include <cstring>

#include <malloc.h>

namespace Bench {

MemoryUse MemoryUse::now()
{
    MemoryUse use;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            // A field that is not found keeps its initial -1.
            long kib = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
                use.residentKiB = kib;
            else if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
                use.peakKiB = kib;
        }
        std::fclose(status);
    }
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts the bytes in use in the allocator's arenas, hblkhd those in separately
    // mapped blocks; without the second, large allocations would be missing.
    use.heapBytes = static_cast<long long>(info.uordblks + info.hblkhd);
    return use;
}

bool MemoryUse::resetPeak()
{
    // "5" resets the peak resident size to the present one (see proc(5), clear_refs).
    std::FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    // The text is buffered, so a refusal by the kernel may show only when fclose() flushes it.
    // fclose() stands first so that the file is closed even after a failed write.
    return std::fclose(refs) == 0 && written;
}

MemoryRun measureMemory(int runs, int earlyRuns, const std::function<void()> &once)
{
    MemoryRun run;
    run.peakReset = MemoryUse::resetPeak();
    for (int i = 1; i <= runs; ++i) {
        once();
        // With earlyRuns outside 1 to `runs` this never matches, and `early` keeps its -1 values.
        if (i == earlyRuns)
            run.early = MemoryUse::now();
    }
    run.end = MemoryUse::now();
    return run;
}

} // namespace Bench
