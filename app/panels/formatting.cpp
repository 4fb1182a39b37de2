// formatting.cpp - the shifts of the picture and the line width.
//
// The window is painted only by paintEvent, which fills it with the window's colour and
// draws the latest frame at the shifts it was composed for: moving the picture leaves no
// old pixels behind, and the next paint tick composes the frame for the new shifts.
#include "velmora1.h"

#include "ui_velmora1.h"

namespace velmora {

void TVELMORA1::format1Click()
{
    ui->Panel2->show();
}

void TVELMORA1::btn4Click()
{
    hidepanel(ui->Panel2);
}

void TVELMORA1::spin4Change()
{
    const int shift = ui->spin4->value();
    {
        std::lock_guard lock(textlock);
        st.settings.hshift = shift;
        st.settings.savedhshift = shift;
    }
    update();
}

void TVELMORA1::spin6Change()
{
    const int shift = ui->spin6->value();
    {
        std::lock_guard lock(textlock);
        st.settings.vshift = shift;
        st.settings.savedvshift = shift;
    }
    update();
}

} // namespace velmora
