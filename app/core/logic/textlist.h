// textlist.h - the broken lines of a text: one byte buffer and the end offset of each line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// A list of byte lines kept in one buffer with one offset per line (no allocation per
/// line). Reading past the end throws "List index out of bounds (%d)".
class TextList
{
public:
    std::size_t count() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    /// Line i; throws when i is outside 0..count-1.
    std::string_view at(long long i) const;
    /// Line i without a bounds check; i must be within 0..count-1.
    std::string_view operator[](std::size_t i) const
    {
        const std::uint64_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_.data() + begin, ends_[i] - begin);
    }

    void append(std::string_view line);
    /// Appends n empty lines.
    void appendempty(std::size_t n);
    /// Appends bytes to the line being built; endline() then closes it.
    void appendbytes(const char *data, std::size_t n) { bytes_.append(data, n); }
    void endline() { ends_.push_back(bytes_.size()); }
    /// Appends every line of other.
    void append(const TextList &other);
    void clear();
    void reserve(std::size_t bytes, std::size_t lines);
    /// Takes over a finished buffer and its line end offsets (non-decreasing, the last one
    /// at most bytes.size()); throws std::invalid_argument when the last one lies beyond.
    void assign(std::string &&bytes, std::vector<std::uint64_t> &&ends);
    void swap(TextList &other) noexcept
    {
        bytes_.swap(other.bytes_);
        ends_.swap(other.ends_);
    }
    /// Gives back memory that reserve took beyond what is used.
    void shrink();

    /// The whole buffer of line bytes, the lines one after the other without separators.
    const std::string &bytes() const { return bytes_; }
    /// The end offset of each line in bytes().
    const std::vector<std::uint64_t> &ends() const { return ends_; }
    /// Bytes held beyond the line bytes themselves (offsets and spare capacity).
    std::size_t overheadbytes() const;

private:
    std::string bytes_;
    std::vector<std::uint64_t> ends_;
};

} // namespace velmora
