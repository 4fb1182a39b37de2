// guards.cpp - error texts.
#include "guards.h"

namespace velmora {

QString errortext(const std::exception &e)
{
    // Paths in the texts are file-system bytes.
    return QString::fromLocal8Bit(e.what());
}

} // namespace velmora
