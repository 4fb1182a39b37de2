// panelhelpers.h - small helpers for the tests of the font, formatting and info panels:
// a viewer state set up by hand, the colour list, typing into a spin edit, the charset
// marks and a text chosen through the menu.
#pragma once

#include "testenv.h"

#include "charsets.h"
#include "colors.h"
#include "spinedit.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QListWidget>
#include <QAction>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTest>

#include <mutex>
#include <string>
#include <vector>

namespace velmora::test {

/// A control of the window by its object name; fails the test when it is missing.
template <class T> T *control(TVELMORA1 &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

/// The text of line i of a made-up text.
inline std::string madeupline(long long i)
{
    return "line " + std::to_string(i);
}

/// Puts a text of n broken lines into textlist, followed by numstrings+1 empty lines as
/// a reflow leaves them, sets numstrings and curline and refills the window by hand.
inline void settextbyhand(TVELMORA1 &w, int n, int numstrings, int curline)
{
    std::lock_guard lock(w.lock());
    ViewerState &st = w.state();
    st.textlist.clear();
    for (int i = 0; i < n; ++i)
        st.textlist.append(madeupline(i));
    st.textlist.appendempty(static_cast<std::size_t>(numstrings) + 1);
    st.settings.numstrings = numstrings;
    st.curline = curline;
    for (int k = numstrings, i = curline; k >= 0 && i >= 0; --k, --i)
        st.lines[static_cast<std::size_t>(k)] = std::string(st.textlist.at(i));
}

/// Fills the colour list as start-up does, unless it is filled already.
inline void fillcolorlist(TVELMORA1 &w)
{
    auto *box2 = control<QListWidget>(w, "box2");
    if (box2->count() > 0)
        return;
    const QSignalBlocker blocker(box2);
    for (const NamedColor &c : colortable())
        box2->addItem(QLatin1String(c.name));
}

/// Selects the colour name in the colour list, as a click on it does.
inline void choosecolor(TVELMORA1 &w, const char *name)
{
    auto *box2 = control<QListWidget>(w, "box2");
    const QList<QListWidgetItem *> found = box2->findItems(QLatin1String(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    box2->setCurrentItem(found.front());
}

/// Replaces the whole text of a spin edit by typing text into it.
inline void typeinto(SpinEdit *spin, const QString &text)
{
    spin->selectAll();
    if (text.isEmpty())
        QTest::keyClick(spin, Qt::Key_Delete);
    else
        QTest::keyClicks(spin, text);
}

/// The field loses the focus.
inline void leavefield(QWidget *field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

/// Runs one paint tick and the hand-off of its frame.
inline Frame painted(Viewer &v)
{
    v.clock.advance(20);
    Viewer::processevents();
    return v.window().latestframe();
}

/// Pixels of image that have colour c.
inline int countpixels(const QImage &image, QRgb c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

// ---- Charsets and texts opened through the menu (the UTF-8 and book tests)

inline const char *const kCharsetItemNames[] = {"OEM1", "ANSI1", "RUSSIAN1", "UTF81"};

/// UTF-8 text as Windows-1251 bytes.
inline std::string towindows1251(const std::string &utf8)
{
    QStringEncoder encoder("windows-1251");
    const QByteArray b = encoder.encode(QString::fromStdString(utf8));
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

/// The lines of a text list.
inline std::vector<std::string> linesof(const TextList &list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

/// The settings a start-up without files leaves, with charset set to the given value.
inline TSettingsBlock settingswith(std::int32_t charset)
{
    Viewer v;
    v.start();
    TSettingsBlock s = v.state().settings;
    s.charset = charset;
    return s;
}

/// The one charset item that is checked, or "" when none or several are.
inline std::string checkeditem(TVELMORA1 &w)
{
    std::string found;
    for (const char *name : kCharsetItemNames)
        if (w.item(QLatin1String(name))->isChecked()) {
            if (!found.empty())
                return "";
            found = name;
        }
    return found;
}

/// Writes a position file NAME beside the viewer: the text at path, the line.
inline void writeposition(Viewer &v, const QString &name, const QString &path, std::int32_t line)
{
    TPositionRecord pos{};
    pos.line = line;
    pos.textname.assign(QFile::encodeName(path).toStdString());
    v.writerecordfile(name, pos);
}

} // namespace velmora::test
