#pragma once
// Writing a whole text to a descriptor, as the loader's state and the host's report need it.
#include <cerrno>
#include <cstddef>
#include <string>

#include <unistd.h>

/// Writes all of `text` to `fd`, going on after interruptions; false if the write fails.
inline bool writeAll(int fd, const std::string &text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}
