// fontpanel.cpp - font face, size, interval, number of lines, colours, charset.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::FONT1Click() {}
void TVELMORA1::btn1Click() {}
void TVELMORA1::box1Click() {}
void TVELMORA1::box2Click() {}
void TVELMORA1::spin1Change() {}
void TVELMORA1::spin2Change() {}
void TVELMORA1::spin3Change() {}
void TVELMORA1::rb1Click() {}
void TVELMORA1::rb2Click() {}
void TVELMORA1::OEM1Click() {}
void TVELMORA1::ANSI1Click() {}
void TVELMORA1::RUSSIAN1Click() {}

} // namespace velmora
