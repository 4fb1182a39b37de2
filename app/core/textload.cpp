// textload.cpp - the reflow: the text file read and broken into textlist.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::Spin5Change() {}

} // namespace velmora
