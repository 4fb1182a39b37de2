// textlist.cpp - the line list.
#include "textlist.h"

#include "errors.h"

#include <stdexcept>
#include <utility>

namespace velmora {

std::string_view TextList::at(long long i) const
{
    if (i < 0 || static_cast<unsigned long long>(i) >= ends_.size())
        throwlistindex(i);
    return (*this)[static_cast<std::size_t>(i)];
}

void TextList::append(std::string_view line)
{
    bytes_.append(line);
    // The new end also takes in bytes that appendbytes left without endline, so they become the
    // front of this line.
    ends_.push_back(bytes_.size());
}

void TextList::appendempty(std::size_t n)
{
    ends_.insert(ends_.end(), n, bytes_.size());
}

void TextList::append(const TextList &other)
{
    // Shifts other's offsets past the bytes already held: with 5 bytes here, ends 2, 2, 6 become
    // 7, 7, 11.
    const std::uint64_t base = bytes_.size();
    // Stops at other's last closed line, so bytes of a line it is still building are not taken.
    bytes_.append(other.bytes_, 0, other.ends_.empty() ? 0 : other.ends_.back());
    ends_.reserve(ends_.size() + other.ends_.size());
    for (const std::uint64_t e : other.ends_)
        ends_.push_back(base + e);
}

void TextList::assign(std::string &&bytes, std::vector<std::uint64_t> &&ends)
{
    // Tested before either move, so a throw leaves the list as it was; the last end bounds the
    // others only while they never decrease.
    if (!ends.empty() && ends.back() > bytes.size())
        throw std::invalid_argument("TextList::assign: line beyond the buffer");
    bytes_ = std::move(bytes);
    ends_ = std::move(ends);
}

void TextList::clear()
{
    bytes_.clear();
    ends_.clear();
}

void TextList::reserve(std::size_t bytes, std::size_t lines)
{
    bytes_.reserve(bytes);
    ends_.reserve(lines);
}

void TextList::shrink()
{
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
}

std::size_t TextList::overheadbytes() const
{
    return (bytes_.capacity() - bytes_.size()) + ends_.capacity() * sizeof(std::uint64_t);
}

} // namespace velmora
