// bookmarks.cpp - three bookmarks: set, clear and jump.
#include "velmora1.h"

namespace velmora {


void TVELMORA1::Bookmark11Click() { gobookmark(1); }
void TVELMORA1::Bookmark21Click() { gobookmark(2); }
void TVELMORA1::Bookmark31Click() { gobookmark(3); }
void TVELMORA1::Bookmark12Click() { togglebookmark(1); }
void TVELMORA1::Bookmark22Click() { togglebookmark(2); }
void TVELMORA1::Bookmark32Click() { togglebookmark(3); }

void TVELMORA1::togglebookmark(int) {}

void TVELMORA1::gobookmark(int) {}

} // namespace velmora
