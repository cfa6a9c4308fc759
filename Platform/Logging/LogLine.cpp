#include "LogLine.h"

#include <charconv>

void LogLine::grow(std::size_t more)
{
    std::size_t capacity = capacity_ * 2;
    while (capacity - size_ < more)
        capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    std::memcpy(bigger.get(), data_, size_);
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
}

void LogLine::appendNumber(long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    append(digits, std::size_t(end - digits));
}

void LogLine::appendEscaped(QStringView text)
{
    // At most four bytes for each UTF-16 unit: "\x1b", or three for a character of the basic
    // plane; a surrogate pair gives four for its two units.
    reserve(4 * std::size_t(text.size()));
    static constexpr char hex[] = "0123456789abcdef";
    char *out = data_ + size_;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != 0x7f) {
                *out++ = char(u);
            } else if (u == '\n') {
                *out++ = '\\';
                *out++ = 'n';
            } else if (u == '\r') {
                *out++ = '\\';
                *out++ = 'r';
            } else if (u == '\t') {
                *out++ = '\\';
                *out++ = 't';
            } else {
                *out++ = '\\';
                *out++ = 'x';
                *out++ = hex[u >> 4];
                *out++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u <= 0xdbff && p < end && *p >= 0xdc00 && *p <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = '?';
        }
    }
    size_ = std::size_t(out - data_);
}
