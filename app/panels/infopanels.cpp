// infopanels.cpp - the information, help and about panels.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::info1Click() {}
void TVELMORA1::btn16Click() {}
void TVELMORA1::HELP1Click() {}
void TVELMORA1::btn17Click() {}
void TVELMORA1::ABOUT1Click() {}
void TVELMORA1::Button1Click() {}

} // namespace velmora
