// layout.cpp - the layout's looks, panel placement and dragging, the colour list, paint
// and exit.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "colors.h"
#include "errors.h"
#include "linewindow.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <optional>

namespace velmora {

namespace {

/// Gives every row of a list the same height, whatever its font.
class ItemHeightDelegate final : public QStyledItemDelegate
{
public:
    ItemHeightDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), height_(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

/// The colour a name of the colour table stands for; nullopt for other names.
std::optional<QColor> namedcolor(const QVariant &name)
{
    if (!name.isValid())
        return std::nullopt;
    const std::optional<std::int32_t> value = colorvalue(name.toString());
    if (!value)
        return std::nullopt;
    return colorfromvalue(*value);
}

/// The panel colour of the toolkit (clBtnFace) and its text colour (clWindowText).
constexpr std::int32_t kBtnFace = static_cast<std::int32_t>(0x8000000Fu);
constexpr std::int32_t kWindowText = static_cast<std::int32_t>(0x80000008u);

} // namespace

void settext(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(label->sizeHint());
}

void TVELMORA1::applylooks()
{
    // Parents come before their children, so a control that names no font of its own
    // inherits its parent's finished one.
    QList<QWidget *> widgets{this};
    widgets += findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (const QVariant px = w->property("pixelheight"); px.isValid()) {
            QFont f = w->font();
            f.setPixelSize(px.toInt());
            w->setFont(f);
        }
        // A control with a font of its own draws in its named colour, or in the window-text
        // colour; the others take the colour of the font they inherit.
        std::optional<QColor> c = namedcolor(w->property("fontcolorname"));
        if (!c && w != this && w->property("pixelheight").isValid())
            c = colorfromvalue(kWindowText);
        if (c) {
            QPalette pal = w->palette();
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                pal.setColor(role, *c);
            w->setPalette(pal);
        }
        if (w->autoFillBackground()) {
            // Panels: their own colour, or the toolkit's panel colour (set explicitly, so
            // that a change of the window's colour never shows through them).
            const QColor bg =
                namedcolor(w->property("bgcolorname")).value_or(colorfromvalue(kBtnFace));
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, bg);
            w->setPalette(pal);
        }
        if (const QVariant h = w->property("itemheight"); h.isValid()) {
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                view->setItemDelegate(new ItemHeightDelegate(h.toInt(), view));
        }
    }
    // Labels are sized to their text: the layout's size, grown where the installed faces
    // need more room than the layout's.
    for (QLabel *label : findChildren<QLabel *>()) {
        const QSize need = label->sizeHint();
        label->resize(std::max(label->width(), need.width()),
                      std::max(label->height(), need.height()));
    }
}

void TVELMORA1::placepanels()
{
    const double sw = env.screen.width();
    const double sh = env.screen.height();
    for (QWidget *panel : {static_cast<QWidget *>(ui->Panel5), static_cast<QWidget *>(ui->Panel1),
                           static_cast<QWidget *>(ui->Panel2), static_cast<QWidget *>(ui->Panel3),
                           static_cast<QWidget *>(ui->Panel4), static_cast<QWidget *>(ui->box3),
                           static_cast<QWidget *>(ui->Panel6)}) {
        const long long left = roundhalfeven(sw / 2 - panel->width() / 2.0);
        const long long top = roundhalfeven(sh / 2 - panel->height() / 2.0);
        if (left < INT_MIN || left > INT_MAX || top < INT_MIN || top > INT_MAX)
            throwrangeerror();
        panel->move(static_cast<int>(left), static_cast<int>(top));
    }
}

void TVELMORA1::watchscreen()
{
    if (!env.followscreen || watchingscreen || !windowHandle())
        return;
    watchingscreen = true;
    // The screen's geometry, of the screen the window is on now; the window follows it at
    // once when it is another than the one start-up took.
    auto follow = [this](QScreen *screen) {
        disconnect(screenwatch);
        if (!screen)
            return;
        screenwatch = connect(screen, &QScreen::geometryChanged, this,
                              [this](const QRect &geometry) { followscreen(geometry); });
        followscreen(screen->geometry());
    };
    connect(windowHandle(), &QWindow::screenChanged, this, follow);
    follow(windowHandle()->screen());
}

void TVELMORA1::followscreen(const QRect &geometry)
{
    const QSize size = geometry.size();
    if (size.isEmpty() || (size == env.screen && size == env.monitor))
        return;
    // A compositor places and sizes a full-screen window itself; a bare X server leaves
    // it where it was.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        setGeometry(geometry);
    std::lock_guard lock(textlock);
    const QSize old = env.monitor;
    const int oldheight = env.screen.height();
    env.screen = size;
    env.monitor = size;
    // Before start-up the layout is made from the new size in the first place.
    if (!initialized)
        return;
    TSettingsBlock &s = st.settings;
    createdrawing();
    if (s.srcleft == 0 && s.srctop == 0 && s.srcright == old.width() &&
        s.srcbottom == old.height()) {
        s.srcright = size.width();
        s.srcbottom = size.height();
    }
    placepanels();
    // The bottom line stands at the screen's foot, as far into its line as it was.
    const std::int64_t dy = std::int64_t{size.height()} - oldheight;
    auto moved = [dy](std::int32_t y) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(y + dy, INT32_MIN, INT32_MAX));
    };
    st.basey = moved(st.basey);
    s.scrolly = moved(s.scrolly);
    // Lines as many as start-up gives the screen, unless they were set otherwise. With no
    // text the slots stay (the banner at the top); else the bottom line stays and the
    // slots above it are refilled, those above the text's first line empty.
    const std::int32_t lines = defaultnumstrings(size.height());
    if (s.numstrings != defaultnumstrings(oldheight) || lines == s.numstrings)
        return;
    s.numstrings = lines;
    {
        const QSignalBlocker quiet(ui->spin3);
        ui->spin3->setValue(lines);
    }
    if (st.textname.empty())
        return;
    const std::int32_t scrolly = s.scrolly;
    for (int k = 0; k <= bottomslot(st); ++k)
        st.lines[static_cast<std::size_t>(k)].clear();
    loadstrings();
    s.scrolly = scrolly;
}

void TVELMORA1::dragproc(QWidget *panel)
{
    // The move follows the pointer from the press point (dragpointer) until the buttons
    // are released; dragevent feeds it the pointer's moves.
    dragpanel = panel;
    dragorigin = panel->pos();
}

bool TVELMORA1::dragevent(QWidget *panel, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *me = static_cast<QMouseEvent *>(event);
        // A press that a control passed on (a label takes none) is the control's: no
        // move. Either way the press is the panel's, never the window's.
        if (panel->childAt(me->position().toPoint()))
            return true;
        dragpointer = mapFromGlobal(me->globalPosition().toPoint());
        run([&] { dragproc(panel); });
        return true;
    }
    case QEvent::MouseMove: {
        if (panel != dragpanel)
            return false;
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->buttons() == Qt::NoButton) { // the release went elsewhere
            dragpanel = nullptr;
            return true;
        }
        // The pointer is held inside the window, as the window system's move does.
        QPoint p = mapFromGlobal(me->globalPosition().toPoint());
        p.setX(std::clamp(p.x(), 0, std::max(0, width() - 1)));
        p.setY(std::clamp(p.y(), 0, std::max(0, height() - 1)));
        panel->move(dragorigin + (p - dragpointer));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (panel != dragpanel)
            return false;
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            dragpanel = nullptr;
        return true;
    }
    default:
        return false;
    }
}

void TVELMORA1::getcolorstring(const QString &name)
{
    ui->box2->addItem(name);
}

void TVELMORA1::FormPaint()
{
    // The window is frameless from its creation: there is no system menu to take away.
}

void TVELMORA1::EXIT1Click()
{
    close();
}

} // namespace velmora
