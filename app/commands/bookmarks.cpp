// bookmarks.cpp - three bookmarks: set, clear and jump.
//
// Whether a bookmark is set is told by its menu marks, not by its value: the SET command
// decides by the SET item's mark, the GO command by the GO item's. The value is a bare
// line index, used unchanged.
#include "velmora1.h"

#include <QAction>

#include <mutex>

namespace velmora {

namespace {

std::int32_t *bookmarkvalue(TSettingsBlock &s, int n)
{
    switch (n) {
    case 1:
        return &s.bookmark1;
    case 2:
        return &s.bookmark2;
    case 3:
        return &s.bookmark3;
    default:
        return nullptr;
    }
}

} // namespace

void TVELMORA1::Bookmark11Click()
{
    gobookmark(1);
}
void TVELMORA1::Bookmark21Click()
{
    gobookmark(2);
}
void TVELMORA1::Bookmark31Click()
{
    gobookmark(3);
}
void TVELMORA1::Bookmark12Click()
{
    togglebookmark(1);
}
void TVELMORA1::Bookmark22Click()
{
    togglebookmark(2);
}
void TVELMORA1::Bookmark32Click()
{
    togglebookmark(3);
}

void TVELMORA1::togglebookmark(int n)
{
    QAction *go = item(QStringLiteral("Bookmark%1").arg(n) + QLatin1Char('1'));
    QAction *set = item(QStringLiteral("Bookmark%1").arg(n) + QLatin1Char('2'));
    if (!go || !set)
        return;
    std::lock_guard guard(textlock);
    std::int32_t *value = bookmarkvalue(st.settings, n);
    if (set->isChecked()) {
        *value = 0;
        set->setChecked(false);
        go->setChecked(false);
    } else {
        *value = st.curline;
        go->setChecked(true);
        set->setChecked(true);
    }
}

void TVELMORA1::gobookmark(int n)
{
    QAction *go = item(QStringLiteral("Bookmark%1").arg(n) + QLatin1Char('1'));
    if (!go || !go->isChecked())
        return;
    std::lock_guard guard(textlock);
    st.curline = *bookmarkvalue(st.settings, n);
    loadstrings();
}

} // namespace velmora
