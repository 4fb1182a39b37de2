// formatting.cpp - the shifts of the picture and the line width.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::format1Click() {}
void TVELMORA1::btn4Click() {}
void TVELMORA1::spin4Change() {}
void TVELMORA1::spin6Change() {}

} // namespace velmora
