// errors.cpp - the error texts.
#include "errors.h"

#include <system_error>

namespace velmora {

std::string systemreason(int syserror)
{
    // Zero needs its own branch because error_code still gives a message for it, such as
    // "Success", which would read as a reason.
    return syserror == 0 ? std::string()
                         : std::error_code(syserror, std::generic_category()).message();
}

void throwcannotopen(std::string_view path, int syserror)
{
    throw VelmoraError("Cannot open file " + std::string(path), systemreason(syserror));
}

void throwcannotcreate(std::string_view path, int syserror)
{
    throw VelmoraError("Cannot create file " + std::string(path), systemreason(syserror));
}

void throwlinktoother(std::string_view path, std::string_view what)
{
    // The path follows what directly, so what must end in its own blank. The reason is a fixed
    // sentence because no errno value describes this case.
    throw VelmoraError(std::string(what) + std::string(path),
                       "it is a link to a file of another user");
}

void throwreaderror(int syserror)
{
    throw VelmoraError("Stream read error", systemreason(syserror));
}

void throwwriteerror(int syserror)
{
    throw VelmoraError("Stream write error", systemreason(syserror));
}

void throwrangeerror()
{
    throw VelmoraError("Range check error");
}

void throwlistindex(long long index)
{
    // The index is printed as passed, sign included: -1 gives "List index out of bounds (-1)".
    throw VelmoraError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace velmora
