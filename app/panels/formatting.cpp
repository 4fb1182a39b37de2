// formatting.cpp - the shifts of the picture and the line width.
//
// The window is painted only by paintEvent, which fills it with the window's colour and
// draws the latest frame at the shifts it was composed for: moving the picture leaves no
// old pixels behind, and the next paint tick composes the frame for the new shifts.
#include "velmora1.h"

#include "ui_velmora1.h"

#include <exception>

namespace velmora {

void TVELMORA1::format1Click()
{
    ui->Panel2->show();
}

void TVELMORA1::keeplines1Click()
{
    const bool on = !inisettings().flag("keeplines", false);
    item(QStringLiteral("keeplines1"))->setChecked(on);
    // The flag is set in memory even when velmora.ini cannot be written: the text breaks
    // the new way, then the write's error is shown.
    std::exception_ptr unwritten;
    try {
        setiniflag("keeplines", on);
    } catch (...) {
        unwritten = std::current_exception();
    }
    if (!st.textname.empty())
        reflow(false);
    if (unwritten)
        std::rethrow_exception(unwritten);
}

void TVELMORA1::btn4Click()
{
    hidepanel(ui->Panel2);
}

void TVELMORA1::spin4Change()
{
    shiftchange(ui->spin4, st.settings.hshift, st.settings.savedhshift);
}

void TVELMORA1::spin6Change()
{
    shiftchange(ui->spin6, st.settings.vshift, st.settings.savedvshift);
}

void TVELMORA1::shiftchange(const SpinEdit *spin, std::int32_t &shift, std::int32_t &saved)
{
    const int value = spin->value();
    {
        std::lock_guard lock(textlock);
        shift = value;
        saved = value;
    }
    update();
}

} // namespace velmora
