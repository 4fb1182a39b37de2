// errors.cpp - the error texts.
#include "errors.h"

namespace velmora {

void throwcannotopen(std::string_view path)
{
    throw VelmoraError("Cannot open file " + std::string(path));
}

void throwcannotcreate(std::string_view path)
{
    throw VelmoraError("Cannot create file " + std::string(path));
}

void throwreaderror() { throw VelmoraError("Stream read error"); }

void throwwriteerror() { throw VelmoraError("Stream write error"); }

void throwrangeerror() { throw VelmoraError("Range check error"); }

void throwlistindex(long long index)
{
    throw VelmoraError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace velmora
