// A process that loads the service layer through the loader as the handler's process would, for
// tests of what happens when such a process ends: it prints "PORT <root port>" (or "FAILED <n>"),
// waits until its standard input closes, then unloads (with "unload"; it prints "UNLOAD <result>"),
// reads the reference count (with "count"; it prints "COUNT <result>") or just exits.
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LOADER [unload|count]\n", argv[0]);
        return 2;
    }
    void *loader = ::dlopen(argv[1], RTLD_NOW);
    if (!loader) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    using Load = int (*)(int, int, int);
    using Count = int (*)(int, int);
    using Unload = int (*)(int, int);
    const auto load = reinterpret_cast<Load>(::dlsym(loader, "ZslLoad"));
    const auto count = reinterpret_cast<Count>(::dlsym(loader, "ZslGetReferenceCount"));
    const auto unload = reinterpret_cast<Unload>(::dlsym(loader, "ZslUnload"));
    if (!load || !count || !unload)
        return 2;
    const int port = load(0, 0, 0);
    std::printf(port > 0 ? "PORT %d\n" : "FAILED %d\n", port);
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    const char *then = argc > 2 ? argv[2] : "";
    if (port > 0 && std::strcmp(then, "unload") == 0) {
        const int result = unload(port, 0);
        std::printf("UNLOAD %d\n", result);
        std::fflush(stdout);
        return result >= 0 ? 0 : 1;
    }
    if (port > 0 && std::strcmp(then, "count") == 0) {
        std::printf("COUNT %d\n", count(0, 0));
        std::fflush(stdout);
    }
    return 0;
}
