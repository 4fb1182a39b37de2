// inisettings.cpp - velmora.ini beside velmora.cfg: the settings the 456-byte image has
// no room for (smooth motion, line ends kept, mirror, guide, remote).
#include "velmora1.h"

namespace velmora {

std::string TVELMORA1::inipath() const
{
    return st.exepath + "velmora.ini";
}

void TVELMORA1::readini()
{
    ini.read(inipath());
    item(QStringLiteral("keeplines1"))->setChecked(ini.flag("keeplines", false));
}

void TVELMORA1::setini(std::string_view key, std::string_view value)
{
    ini.set(key, value);
    ini.write(inipath());
}

} // namespace velmora
