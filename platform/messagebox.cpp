// messagebox.cpp - the error box.
#include "messagebox.h"

#include "waylandglobal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace velmora {

namespace {

std::optional<bool> inwindowset;

bool closingkey(const QEvent *event)
{
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool inputevent(QEvent::Type type)
{
    switch (type) {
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
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

/// While a top-level box is open, the reader's input to the application's other windows
/// is the box's: Return, Enter and Escape there close it, and every other key, press and
/// wheel turn is dropped, as a modal box would have it. A compositor may leave the
/// keyboard with a full-screen window when a child of it opens (sway does): the keys still
/// reach the box.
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
        if (event->type() == QEvent::KeyPress) {
            if (closingkey(event))
                box_->done(QMessageBox::Ok);
            return true;
        }
        return inputevent(event->type());
    }

private:
    QPointer<QMessageBox> box_;
};

/// While a box inside the window is open, it has the window's input: Return, Enter and
/// Escape close it wherever they are sent, the other keys and presses reach the box alone
/// (Tab stays within it), whatever another widget would get is dropped, and the keyboard's
/// focus stays in the box. The panel stays centred when the window's size changes.
class PanelInput final : public QObject
{
public:
    PanelInput(QWidget *panel, QMessageBox *box) : panel_(panel), box_(box) {}

    void centre()
    {
        QWidget *window = panel_ ? panel_->parentWidget() : nullptr;
        if (!window)
            return;
        const QSize size = panel_->sizeHint();
        panel_->setGeometry(QRect(
            QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2),
            size));
    }

    /// Takes the focus back to the box's button when it went to another widget of the
    /// window: a press gives the focus to the widget under it before any filter sees it.
    void keepfocus(QWidget *now)
    {
        if (!panel_ || !box_ || !now || now == panel_ || panel_->isAncestorOf(now) ||
            now->window() != panel_->window())
            return;
        if (QAbstractButton *ok = box_->button(QMessageBox::Ok))
            ok->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!panel_ || !box_)
            return false;
        if (event->type() == QEvent::Resize && watched == panel_->parentWidget()) {
            centre();
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const bool inside = widget == panel_ || panel_->isAncestorOf(widget);
        if (event->type() == QEvent::KeyPress) {
            if (closingkey(event)) {
                box_->done(QMessageBox::Ok);
                return true;
            }
            const int key = static_cast<QKeyEvent *>(event)->key();
            return !inside || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        }
        return !inside && widget->window() == panel_->window() && inputevent(event->type());
    }

private:
    QPointer<QWidget> panel_;
    QPointer<QMessageBox> box_;
};

/// The box's face: its icon, the text and the one button, which Return and Escape press.
void setupbox(QMessageBox &box)
{
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
}

void showtoplevel(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    setupbox(box);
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

void showinwindow(QWidget *window, const QString &title, const QString &text)
{
    // A raised panel of the window's own, the box's face inside it; the window stays as it
    // is (its full-screen state too), the panel above whatever it shows.
    QPointer<QFrame> panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("errorbox"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    panel->setCursor(Qt::ArrowCursor);
    // The toolkit's colours and font, as a box of its own has them: none of the window's.
    QPalette palette = QApplication::palette("QMessageBox");
    palette.setResolveMask(~QPalette::ResolveMask(0));
    panel->setPalette(palette);
    QFont font = QApplication::font("QMessageBox");
    font.setResolveMask(QFont::AllPropertiesResolved);
    panel->setFont(font);
    auto *box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
    setupbox(*box);
    box->setWindowFlags(Qt::Widget);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(box);
    PanelInput input(panel, box);
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    qApp->installEventFilter(&input);
    box->show();
    input.centre();
    panel->raise();
    panel->show();
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->setFocus(Qt::OtherFocusReason);
    const QMetaObject::Connection keep =
        QObject::connect(qApp, &QApplication::focusChanged, &input,
                         [&input](QWidget *, QWidget *now) { input.keepfocus(now); });
    loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(keep);
    qApp->removeEventFilter(&input);
    delete panel;
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

} // namespace

bool boxesinwindow()
{
    if (inwindowset)
        return *inwindowset;
    return onwayland();
}

void setboxesinwindow(bool inwindow)
{
    inwindowset = inwindow;
}

void resetboxesinwindow()
{
    inwindowset.reset();
}

void showerrorbox(QWidget *owner, const QString &title, const QString &text)
{
    // The owner's top-level window: a box under a panel (a child widget) is still the window's.
    QWidget *parent = owner ? owner->window() : nullptr;
    if (parent && parent->isVisible() && boxesinwindow())
        showinwindow(parent, title, text);
    else
        showtoplevel(parent, title, text);
}

} // namespace velmora
