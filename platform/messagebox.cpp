// messagebox.cpp - the error box.
#include "messagebox.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace velmora {

namespace {

/// While the box is open, the reader's input to the application's other windows is the
/// box's: Return, Enter and Escape there close it, and every other key, press and wheel
/// turn is dropped, as a modal box would have it. A compositor may leave the keyboard with
/// a full-screen window when a child of it opens (sway does): the keys still reach the box.
class BoxInput final : public QObject
{
public:
    explicit BoxInput(QMessageBox *box) : box_(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !box_ || window == box_->windowHandle())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                box_->done(QMessageBox::Ok);
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QMessageBox> box_;
};

} // namespace

void showerrorbox(QWidget *owner, const QString &title, const QString &text)
{
    // The owner's top-level window: a box under a panel (a child widget) is still the window's.
    QWidget *parent = owner ? owner->window() : nullptr;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // Not modal to Qt, which would drop the keys that reach the blocked owner's window.
    box.setWindowModality(Qt::NonModal);
    BoxInput input(&box);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&input);
    box.show();
    box.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    qApp->removeEventFilter(&input);
}

} // namespace velmora
