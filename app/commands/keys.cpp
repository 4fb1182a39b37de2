// keys.cpp - the window's keys and mouse buttons, the popup menu and the speed commands.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "keys.h"
#include "records.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace velmora {

namespace {

constexpr int kQuickSaveWaitMs = 1000;

/// The Windows virtual-key code of a Qt key, 0 for the keys the window does not know.
/// Plus and minus count only on the numeric keypad, told by the keysym (native virtual key)
/// or by the keypad flag.
int virtualkey(int key, Qt::KeyboardModifiers mods, std::uint32_t keysym)
{
    const KeySign sign = key == Qt::Key_Plus    ? KeySign::Plus
                         : key == Qt::Key_Minus ? KeySign::Minus
                                                : KeySign::None;
    if (const int speed = speedkey(sign, mods.testFlag(Qt::KeypadModifier), keysym))
        return speed;
    switch (key) {
    case Qt::Key_F1:
        return vk::F1;
    case Qt::Key_F2:
        return vk::F2;
    case Qt::Key_F3:
        return vk::F3;
    case Qt::Key_F5:
        return vk::F5;
    case Qt::Key_F8:
        return vk::F8;
    case Qt::Key_F12:
        return vk::F12;
    case Qt::Key_Menu:
        return vk::Apps;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_B:
        return mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ? 0 : vk::B;
    case Qt::Key_Period:
        return mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ? 0 : vk::Period;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_PageDown:
        return vk::Next;
    case Qt::Key_PageUp:
        return vk::Prior;
    case Qt::Key_Home:
        return vk::Home;
    case Qt::Key_End:
        return vk::End;
    default:
        return 0;
    }
}

} // namespace

void TVELMORA1::velmora1Keydown(int key, Qt::KeyboardModifiers shift)
{
    // The tests are independent and run in this order; only F1..F3 can meet two of them
    // (Ctrl+F1 toggles bookmark 1 and then jumps to it when it has just been set).
    const int bookmark = bookmarkofkey(key);
    if (bookmark != 0 && shift.testFlag(Qt::ControlModifier))
        togglebookmark(bookmark);
    if (bookmark != 0 && item(QStringLiteral("Bookmark%1%2").arg(bookmark).arg(1))->isChecked())
        gobookmark(bookmark);

    // The panel's corner in the window, as a screen point: the same point while the window
    // covers the screen from its corner, and the right one where it does not.
    if (key == vk::Apps)
        mymenu->popup(mapToGlobal(ui->Panel5->pos()));

    // Space, and the clickers' black-screen and end-of-show keys, pause and resume.
    if (ispausekey(key)) {
        bool resumed = false;
        {
            std::lock_guard guard(textlock);
            resumed = st.scrolling == 0;
            st.scrolling = resumed ? 1 : 0;
        }
        restorescroll();
        if (resumed)
            setCursor(Qt::BlankCursor);
    }

    if (key == vk::Add || key == vk::Subtract) {
        bool changed = false;
        {
            std::lock_guard guard(textlock);
            const std::int32_t old = st.settings.speed;
            st.settings.speed = key == vk::Add ? speedup(old) : speeddown(old);
            changed = st.settings.speed != old;
        }
        // At the bound the key does nothing at all, not even restorescroll.
        if (changed) {
            restorescroll();
            speedchanged();
        }
    }

    // The waits let the frames go on; the keys pressed meanwhile come after them, in order.
    // A window closed meanwhile (by its frame, a signal) is not closed again.
    if (key == vk::F5) {
        quicksave();
        env.sleepms(kQuickSaveWaitMs);
    }
    if (key == vk::F8) {
        env.sleepms(kQuickSaveWaitMs);
        if (!closed)
            close();
    }
    if (key == vk::F12) {
        quicksave();
        env.sleepms(kQuickSaveWaitMs);
        if (!closed)
            close();
    }

    if (isnavigationkey(key)) {
        // From the change of curline through the refilled window, no tick may interleave.
        std::lock_guard guard(textlock);
        const auto target = navigationtarget(key, st.curline, st.settings.numstrings,
                                             static_cast<std::int64_t>(st.textlist.count()));
        if (target) {
            st.curline = *target;
            loadstrings();
            st.foundflag = 0;
        }
    }
}

void TVELMORA1::velmora1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::LeftButton) {
        {
            std::lock_guard guard(textlock);
            st.scrolling = st.scrolling == 1 ? 0 : 1;
        }
        restorescroll();
        setCursor(Qt::BlankCursor);
    } else if (button == Qt::RightButton) {
        {
            std::lock_guard guard(textlock);
            st.scrolling = 0;
        }
        restorescroll();
        // The press point in the window, as a screen point (the same while the window
        // covers the screen from its top-left corner).
        mymenu->popup(mapToGlobal(QPoint(x, y)));
    }
}

void TVELMORA1::mymenuPopup()
{
    std::int32_t speed = 0;
    {
        std::lock_guard guard(textlock);
        speed = st.settings.speed;
    }
    item(QStringLiteral("INCREASE"))
        ->setText(QStringLiteral("INCREASE    ") + QString::number(speed));
    // The scroll timer stops while scrolling stays as it was (Held when it was 1).
    if (env.timers)
        env.timers->kill(scrolltimer);
    setCursor(Qt::ArrowCursor);
}

void TVELMORA1::INCREASEClick()
{
    bool changed = false;
    {
        std::lock_guard guard(textlock);
        const std::int32_t old = st.settings.speed;
        st.settings.speed = speedup(old);
        changed = st.settings.speed != old;
    }
    restorescroll();
    if (changed)
        speedchanged();
}

void TVELMORA1::DECREASEClick()
{
    bool changed = false;
    {
        std::lock_guard guard(textlock);
        const std::int32_t old = st.settings.speed;
        st.settings.speed = speeddown(old);
        changed = st.settings.speed != old;
    }
    restorescroll();
    if (changed)
        speedchanged();
}

void TVELMORA1::SMOOTH1Click()
{
    // Taken at once, kept even when velmora.ini cannot be written (the error is shown).
    smoothmotion = !smoothmotion;
    item(QStringLiteral("SMOOTH1"))->setChecked(smoothmotion);
    wantframe();
    setiniflag("smooth", smoothmotion);
}

void TVELMORA1::quicksave()
{
    std::string path;
    {
        std::lock_guard guard(textlock);
        st.position.textname.copyfrom(st.textname);
        st.position.line = st.curline;
        path = st.exepath + "velmora.sav";
    }
    // Overwrites an existing file only: a missing velmora.sav is an error, never created.
    overwriterecord(path, st.position);
}

void TVELMORA1::keyPressEvent(QKeyEvent *e)
{
    // Keys that a focused control passed on to its parents are not the window's.
    if (QWidget *f = focusWidget(); f && f != this && f->isVisible()) {
        e->ignore();
        return;
    }
    const int key = virtualkey(e->key(), e->modifiers(), e->nativeVirtualKey());
    if (key == 0) {
        e->ignore();
        return;
    }
    e->accept();
    run([&] { velmora1Keydown(key, e->modifiers()); });
}

void TVELMORA1::mousePressEvent(QMouseEvent *e)
{
    // A press that a child passed on belongs to that child, not to the window's surface.
    const QPoint at = e->position().toPoint();
    if (childAt(at) != nullptr) {
        e->ignore();
        return;
    }
    e->accept();
    // The keys stay with a shown panel's control (the find box's edit, the chooser's list);
    // otherwise the press on the text gives them to the window.
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || !isAncestorOf(focus) || !focus->isVisible())
        setFocus(Qt::MouseFocusReason);
    run([&] { velmora1MouseDown(e->button(), e->modifiers(), at.x(), at.y()); });
}

} // namespace velmora
