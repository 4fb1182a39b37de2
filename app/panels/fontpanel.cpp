// fontpanel.cpp - font face, size, interval, number of lines, colours, charset.
//
// Every handler changes the live state that the paint tick reads in one step under
// textlock, so a tick sees the state before the change or after it, never half of it.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "charsets.h"
#include "colors.h"
#include "errors.h"
#include "linewindow.h"
#include "listbox.h"

#include <QAction>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

/// The text of the selected entry of a list; the list's own index error when none is.
QString selectedtext(const ListBox *list)
{
    const QListWidgetItem *item = list->selected();
    if (!item)
        throwlistindex(-1);
    return item->text();
}

/// v as a signed 32-bit value; an overflow error when it does not fit.
std::int32_t checked32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("Arithmetic overflow");
    return static_cast<std::int32_t>(v);
}

/// The charset items with the code each stands for.
struct CharsetItem {
    const char *name;
    int charset;
};
constexpr CharsetItem kCharsetItems[] = {{"OEM1", kCharsetOem},
                                         {"ANSI1", kCharsetAnsi},
                                         {"RUSSIAN1", kCharsetRussian},
                                         {"UTF81", kCharsetUtf8}};

} // namespace

void TVELMORA1::FONT1Click()
{
    ui->Panel1->show();
}

void TVELMORA1::btn1Click()
{
    hidepanel(ui->Panel1);
    restorescroll();
}

void TVELMORA1::box1Click()
{
    guarded(env.showmessage, [this] {
        const QString face = selectedtext(ui->box1);
        // Face names are kept as the font system's own bytes (UTF-8), at most 255.
        const QByteArray bytes = face.toUtf8();
        std::lock_guard lock(textlock);
        textfont.face = face;
        st.settings.fontname.assign(std::string_view(bytes.constData(), bytes.size()));
        applyfonttobackbuffer();
    });
}

void TVELMORA1::spin1Change()
{
    guarded(env.showmessage, [this] {
        const int size = ui->spin1->value();
        std::lock_guard lock(textlock);
        textfont.size = size;
        st.settings.fontsize = size;
        applyfonttobackbuffer();
        loadstrings();
    });
}

void TVELMORA1::spin2Change()
{
    guarded(env.showmessage, [this] {
        const int interval = ui->spin2->value();
        std::lock_guard lock(textlock);
        st.settings.interval = interval;
    });
}

void TVELMORA1::spin3Change()
{
    guarded(env.showmessage, [this] {
        const int count = ui->spin3->value();
        std::lock_guard lock(textlock);
        const std::int32_t old = st.settings.numstrings;
        st.settings.numstrings = count;
        // The window keeps its top line: the bottom line moves by the change of the count.
        st.curline = checked32(st.curline + std::int64_t{checked32(std::int64_t{count} - old)});
        if (count < 0)
            return;
        // Slots count..0 take the lines curline, curline-1, ... as far as they exist.
        // textlist.at fails for a bottom line past the end of the text before any slot
        // has changed; lines.at keeps the fill inside the window.
        long long i = st.curline;
        for (long long k = count; k >= 0; --k) {
            st.lines.at(static_cast<std::size_t>(k)) = st.textlist.at(i);
            if (--i < 0)
                break;
        }
    });
}

void TVELMORA1::rb1Click()
{
    choosecolourtarget(true);
}

void TVELMORA1::rb2Click()
{
    choosecolourtarget(false);
}

void TVELMORA1::choosecolourtarget(bool text)
{
    ui->rb1->setChecked(text);
    ui->rb2->setChecked(!text);
    std::lock_guard lock(textlock);
    st.settings.fontmode = ui->rb1->isChecked() ? 1 : 0;
    st.settings.bgmode = ui->rb2->isChecked() ? 1 : 0;
}

void TVELMORA1::box2Click()
{
    guarded(env.showmessage, [this] {
        const QString name = selectedtext(ui->box2);
        const std::optional<std::int32_t> value = colorvalue(name);
        if (!value)
            throw VelmoraError("'" + name.toStdString() + "' is not a valid integer value");
        const std::int32_t c = *value;
        std::lock_guard lock(textlock);
        if (ui->rb1->isChecked()) {
            textfont.color = c;
            st.settings.fontcolor = textfont.color;
            applyfonttobackbuffer();
        }
        if (ui->rb2->isChecked()) {
            windowcolor = c;
            st.settings.bgcolor = c;
            fillbgbitmap(c);
            backbrush = c;
            st.percentcolor = checked32(std::int64_t{backbrush} + kPercentLift);
        }
    });
    // The window's own colour shows around the picture: paint it anew.
    update();
}

void TVELMORA1::OEM1Click()
{
    setcharset(kCharsetOem);
}

void TVELMORA1::ANSI1Click()
{
    setcharset(kCharsetAnsi);
}

void TVELMORA1::RUSSIAN1Click()
{
    setcharset(kCharsetRussian);
}

void TVELMORA1::UTF81Click()
{
    setcharset(kCharsetUtf8);
}

// The single-byte sets break a text alike, so a change among them only changes the
// glyphs; UTF-8 counts characters, not bytes, so a change to or from it breaks the open
// text again at the width of Spin5, as a step of Spin5 does (the place kept).
// The new lines and the new charset are taken on together: a text that cannot be read
// again leaves both as they were.
void TVELMORA1::setcharset(int charset)
{
    if (isutf8charset(charset) != isutf8charset(st.settings.charset) && !st.textname.empty())
        reflow(false, charset);
    else
        usecharset(charset);
}

void TVELMORA1::usecharset(int charset)
{
    std::lock_guard lock(textlock);
    textfont.charset = charset;
    applyfonttobackbuffer();
    markcharset(charset);
    st.settings.charset = charset;
}

void TVELMORA1::markcharset(int charset)
{
    const bool known =
        std::any_of(std::begin(kCharsetItems), std::end(kCharsetItems),
                    [charset](const CharsetItem &ci) { return ci.charset == charset; });
    if (!known)
        return;
    for (const CharsetItem &ci : kCharsetItems)
        if (QAction *a = item(QString::fromLatin1(ci.name)))
            a->setChecked(ci.charset == charset);
}

} // namespace velmora
