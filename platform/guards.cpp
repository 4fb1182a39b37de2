// guards.cpp - error texts.
#include "guards.h"

#include "errors.h"

#include <new>
#include <string>

#include <unistd.h>

namespace velmora {

QString errortext(const std::exception &e)
{
    // The run-time library's text for memory that ran out, not the C++ type's name.
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Out of memory");
    // Paths in the texts are file-system bytes.
    return QString::fromLocal8Bit(e.what());
}

void reportreason(const std::exception &e)
{
    const auto *error = dynamic_cast<const VelmoraError *>(&e);
    if (!error || error->reason().empty())
        return;
    // One write: lines of errors shown at the same time never mix.
    const std::string line = "velmora: " + std::string(e.what()) + ": " + error->reason() + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace velmora
