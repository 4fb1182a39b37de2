// errors.h - the errors the viewer raises, with the run-time library's texts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

/// An error whose text is shown to the reader as it is. A failure of a system call also
/// carries the system's reason (strerror's words), which the box does not show.
class VelmoraError : public std::runtime_error
{
public:
    explicit VelmoraError(const std::string &text, std::string reason = std::string())
        : std::runtime_error(text), reason_(std::move(reason))
    {
    }
    /// The system's words for the failure ("Read-only file system"), or empty.
    const std::string &reason() const { return reason_; }

private:
    std::string reason_;
};

/// A file that cannot be read as a book, in our own words with its name and the reason.
/// Even a guarded handler shows this text rather than its own.
class UnreadableBook : public VelmoraError
{
public:
    UnreadableBook(std::string_view path, const std::string &reason)
        : VelmoraError("Cannot read the book " + std::string(path) + ": " + reason + ".")
    {
    }
};

/// The system's words for errno value syserror; empty for 0.
std::string systemreason(int syserror);

// syserror: the errno of the system call that failed, 0 when none did.

/// "Cannot open file %s" with the path in place of %s.
[[noreturn]] void throwcannotopen(std::string_view path, int syserror = 0);
/// "Cannot create file %s" with the path in place of %s.
[[noreturn]] void throwcannotcreate(std::string_view path, int syserror = 0);
/// what ("Cannot create file " or "Cannot open file ") and the path, for a name that is
/// a symbolic link to a file of another user.
[[noreturn]] void throwlinktoother(std::string_view path, std::string_view what);
/// "Stream read error".
[[noreturn]] void throwreaderror(int syserror = 0);
/// "Stream write error".
[[noreturn]] void throwwriteerror(int syserror = 0);
/// "Range check error".
[[noreturn]] void throwrangeerror();
/// "List index out of bounds (%d)".
[[noreturn]] void throwlistindex(long long index);

} // namespace velmora
