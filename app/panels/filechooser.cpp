// filechooser.cpp - the file chooser panel: texts, positions and settings files.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::open2Click() {}
void TVELMORA1::saveposClick() {}
void TVELMORA1::loadposClick() {}
void TVELMORA1::configloadClick() {}
void TVELMORA1::configsaveClick() {}
void TVELMORA1::btn11Click() {}
void TVELMORA1::btn12Click() {}
void TVELMORA1::Flbclick() {}
void TVELMORA1::Flbkeydown(int, Qt::KeyboardModifiers) {}
void TVELMORA1::Edit4KeyPress(char) {}

} // namespace velmora
