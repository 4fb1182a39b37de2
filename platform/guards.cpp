// guards.cpp - error texts.
#include "guards.h"

#include <new>

namespace velmora {

QString errortext(const std::exception &e)
{
    // The run-time library's text for memory that ran out, not the C++ type's name.
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Out of memory");
    // Paths in the texts are file-system bytes.
    return QString::fromLocal8Bit(e.what());
}

} // namespace velmora
