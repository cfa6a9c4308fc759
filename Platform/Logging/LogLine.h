#pragma once
// One log line being put together, straight in the bytes the sink writes: UTF-8 text, with line
// feeds, carriage returns, tabs and the other control characters of the texts escaped ("\n",
// "\r", "\t", "\x1b"), so that a record always stays one line and its fields stay apart. Short
// lines never touch the heap.
#include <QStringView>

#include <cstddef>
#include <cstring>
#include <memory>

class LogLine
{
public:
    LogLine() = default;
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    void append(char c)
    {
        reserve(1);
        data_[size_++] = c;
    }
    void append(const char *bytes, std::size_t count)
    {
        reserve(count);
        std::memcpy(data_ + size_, bytes, count);
        size_ += count;
    }
    void appendNumber(long long value);
    /// The text in UTF-8, control characters escaped. A lone surrogate becomes '?', as in
    /// QString::toUtf8().
    void appendEscaped(QStringView text);

    const char *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void reserve(std::size_t more)
    {
        if (capacity_ - size_ < more)
            grow(more);
    }
    void grow(std::size_t more);

    static constexpr std::size_t InlineBytes = 1024;
    char inline_[InlineBytes];
    std::unique_ptr<char[]> heap_;
    char *data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = InlineBytes;
};
