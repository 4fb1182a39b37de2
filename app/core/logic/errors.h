// errors.h - the errors the viewer raises, with the run-time library's texts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

/// An error whose text is shown to the reader as it is.
class VelmoraError : public std::runtime_error {
public:
    explicit VelmoraError(const std::string &text) : std::runtime_error(text) {}
};

/// A file that cannot be read as a book, in our own words with its name and the reason.
/// Even a guarded handler shows this text rather than its own.
class UnreadableBook : public VelmoraError {
public:
    UnreadableBook(std::string_view path, const std::string &reason)
        : VelmoraError("Cannot read the book " + std::string(path) + ": " + reason + ".")
    {
    }
};

/// "Cannot open file %s" with the path in place of %s.
[[noreturn]] void throwcannotopen(std::string_view path);
/// "Cannot create file %s" with the path in place of %s.
[[noreturn]] void throwcannotcreate(std::string_view path);
/// "Stream read error".
[[noreturn]] void throwreaderror();
/// "Stream write error".
[[noreturn]] void throwwriteerror();
/// "Range check error".
[[noreturn]] void throwrangeerror();
/// "List index out of bounds (%d)".
[[noreturn]] void throwlistindex(long long index);

} // namespace velmora
