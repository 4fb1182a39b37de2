// search.cpp - the find box and the approximate search.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "charsets.h"
#include "codepage.h"
#include "matcher.h"

#include <mutex>
#include <string>

namespace velmora {

void TVELMORA1::FIND1Click()
{
    ui->box3->show();
    ui->Edit1->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::btn13Click()
{
    if (st.textname.empty() || ui->Edit1->text().isEmpty())
        return;
    if (!ui->Panel3->isHidden())
        hidepanel(ui->Panel3);
    // The pattern's bytes in the code page the text is shown in: what the reader sees is
    // what is searched (with the OEM set this is the ANSI to OEM conversion; under UTF-8
    // the pattern is UTF-8 too).
    const std::string pattern = encodetext(ui->Edit1->text(), st.settings.charset);
    std::int32_t r = -1;
    {
        // The red mark, the new line and its window change together for the ticks.
        std::lock_guard guard(textlock);
        r = findtext(pattern, st.findline);
        st.findline = r + 1;
        if (r >= 0) {
            st.curline = r + 1;
            loadstrings();
        }
    }
    if (r < 0) {
        ui->Label9->setText(QStringLiteral("ТЕХТ НЕ НАЙДЕН(text is not found)"));
        ui->Label9->adjustSize();
        ui->Panel3->show();
        ui->btn15->setFocus(Qt::OtherFocusReason);
    }
}

void TVELMORA1::btn14Click()
{
    hidepanel(ui->box3);
}

void TVELMORA1::Edit1KeyPress(char key)
{
    if (key == 13)
        btn13Click();
}

void TVELMORA1::btn15Click()
{
    hidepanel(ui->Panel3);
}

std::int32_t TVELMORA1::findtext(std::string_view pattern, std::int32_t start)
{
    // textlist is rebuilt only on this thread, so reading it needs no lock. Under UTF-8
    // the lines and the pattern are compared by character.
    const std::int32_t r = st.settings.charset == kCharsetUtf8
                               ? velmora::findtextutf8(st.textlist, pattern, start)
                               : velmora::findtext(st.textlist, pattern, start);
    if (r >= 0) {
        std::lock_guard guard(textlock);
        st.foundflag = 1;
    }
    return r;
}

} // namespace velmora
