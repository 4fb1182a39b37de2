// textload.cpp - the reflow: the text file read and broken into textlist.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "breaking.h"
#include "records.h"
#include "spinedit.h"

#include <QGuiApplication>

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmora
{

namespace
{

/// Shows the hourglass while it lives and leaves the arrow behind on every way out,
/// whatever override cursors were set before.
class Hourglass
{
public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass()
    {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

} // namespace

// The new list is read and broken apart from the shown text, so that an open or read
// error, or memory running out, leaves the old text, its window and maxsymbols as they
// were. Only the exchange and the refill of the window run under textlock: a tick sees
// either the old text with its window or the new one with its refilled window.
void TVELMORA1::Spin5Change()
{
    const Hourglass hourglass;
    if (st.textname.empty())
        return;
    const int width = ui->Spin5->value();
    const std::size_t tail =
        static_cast<std::size_t>(std::clamp(st.settings.numstrings, 0, 100)) + 1;
    TextList fresh = breaktext(readwholefile(st.textname.str()), width, tail);
    {
        std::lock_guard lock(textlock);
        st.textlist.swap(fresh);
        loadstrings();
        st.settings.maxsymbols = width;
    }
    // fresh now holds the old text: it is freed here, after the lock.
}

} // namespace velmora
