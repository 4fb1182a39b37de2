// search.cpp - the find box and the approximate search.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::FIND1Click() {}
void TVELMORA1::btn13Click() {}
void TVELMORA1::btn14Click() {}
void TVELMORA1::Edit1KeyPress(char) {}
void TVELMORA1::btn15Click() {}

std::int32_t TVELMORA1::findtext(std::string_view, std::int32_t) { return -1; }

} // namespace velmora
