// velmora1.cpp - the window's construction: layout, popup menu and handler wiring.
#include "velmora1.h"
#include "screenawake.h"
#include "waylandframes.h"
#include "windowmover.h"

#include "ui_velmora1.h"

#include "classicstyle.h"
#include "colors.h"
#include "configfolder.h"
#include "fonts.h"
#include "framelog.h"
#include "inputwait.h"
#include "messagebox.h"
#include "paintcache.h"
#include "refreshsource.h"
#include "remoteserver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QMenu>
#include <QScreen>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace velmora {

namespace {

/// The panels, each later one above the earlier ones.
std::array<QWidget *, 9> panelsof(const Ui::VELMORA1 &ui)
{
    return {ui.Panel5, ui.Panel1, ui.Panel2, ui.box3,  ui.Panel3,
            ui.Panel4, ui.Panel6, ui.Panel7, ui.Panel8};
}

} // namespace

std::string executablefolder()
{
    // The link's bytes as the kernel has them: a folder named in any encoding survives.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
        if (n < 0)
            return "/";
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2); // cut off: try again with room to spare
    }
    return target.substr(0, target.rfind('/') + 1);
}

TVELMORA1 *mainwindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *main = qobject_cast<TVELMORA1 *>(w))
            return main;
    return nullptr;
}

VelmoraEnv VelmoraEnv::real(TimerService *timers, std::vector<std::string> args)
{
    VelmoraEnv env;
    const QScreen *screen = QGuiApplication::primaryScreen();
    env.screen = screen ? screen->size() : QSize(1024, 768);
    env.monitor = env.screen;
    // An installed copy, or one in a folder the reader cannot write, keeps its files in
    // the reader's configuration folder.
    env.exepath = readerfolder(executablefolder());
    env.args = std::move(args);
    env.timers = timers;
    // Every box is the main window's child, wherever the error came from.
    env.showmessage = [](const QString &text) {
        showerrorbox(mainwindow(), QStringLiteral("VELMORA"), text);
    };
    // The frames go on through the waits of the quit and quick-save keys.
    env.sleepms = [timers](int ms) {
        if (timers)
            waitpastinput(*timers, ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    env.refreshsource = [](QWidget *window) { return makerefreshsource(window); };
    if (const char *log = std::getenv("VELMORA_FRAMELOG"); log && *log)
        env.framelog = log;
    env.followscreen = true;
    return env;
}

QFont TextFont::qfont() const
{
    QFont f(face);
    // Qt's metrics break down far beyond any drawable size: the stored size stays as set.
    f.setPointSize(std::clamp(size, 1, kMaxFontPoints));
    f.setBold(bold);
    f.setItalic(!bold);
    return f;
}

TVELMORA1::TVELMORA1(VelmoraEnv environment, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::VELMORA1>()),
      env(std::move(environment))
{
    if (!env.showmessage)
        env.showmessage = [](const QString &) {};
    if (!env.sleepms)
        env.sleepms = [](int) {};
    textlock.released = [this] { wantframe(); };
    // Before any font of the layout is matched.
    installfontsubstitutes();
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("0"));
    // A press never takes the focus by itself: mousePressEvent gives it to the window
    // only when no control of a shown panel holds it.
    setFocusPolicy(Qt::TabFocus);
    // paintEvent covers all it is asked for, with the picture or the window's colour:
    // no background is filled beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(QRect(QPoint(0, 0), env.screen));
    for (QWidget *panel : panelsof(*ui)) {
        panel->hide();
        // The window hides the pointer over the text; over a panel it stays the arrow.
        panel->setCursor(Qt::ArrowCursor);
    }
    ui->FLB->setFileEdit(ui->Edit4);
    // The find box is an etched frame with its caption a few pixels in.
    ui->box3->setStyle(ClassicStyle::instance());
    applylooks();
    buildmenu();
    connecthandlers();
}

TVELMORA1::~TVELMORA1()
{
    // The ticks use the window's objects: no tick may run once they are gone.
    if (pacer)
        pacer->stop();
    if (env.timers)
        env.timers->kill(scrolltimer);
    // A load still running ends unseen; its thread is joined before the window goes.
    cancelload();
    stoploads();
}

std::uint32_t TVELMORA1::painttimerid() const
{
    return pacer ? pacer->source().timerid() : 0;
}

QAction *TVELMORA1::item(const QString &name) const
{
    return items.value(name, nullptr);
}

Frame TVELMORA1::latestframe() const
{
    Shown shown;
    {
        std::lock_guard guard(framelock);
        shown = frame;
    }
    Frame f;
    if (shown.picture)
        f.image = shown.picture->image();
    f.hshift = shown.hshift;
    f.vshift = shown.vshift;
    f.number = shown.number;
    f.phase = shown.phase;
    return f;
}

void TVELMORA1::buildmenu()
{
    mymenu = new QMenu(this);
    mymenu->setObjectName(QStringLiteral("mymenu"));
    // Unchecked items show no mark.
    mymenu->setStyle(ClassicStyle::instance());
    auto add = [this](QMenu *menu, const char *name, const char *caption, bool checkable,
                      void (TVELMORA1::*handler)()) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        items.insert(a->objectName(), a);
        // The marks are set by code only: the toggle that QAction makes by itself on a
        // click is undone before the handler runs, so the handler sees the old mark.
        if (checkable)
            connect(a, &QAction::triggered, a, [a](bool checked) {
                const QSignalBlocker blocker(a);
                a->setChecked(!checked);
            });
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { run([&] { (this->*handler)(); }); });
        return a;
    };
    auto sub = [this](QMenu *menu, const char *name, const char *caption) {
        QMenu *m = menu->addMenu(QString::fromUtf8(caption));
        m->setStyle(ClassicStyle::instance());
        m->setObjectName(QString::fromLatin1(name) + QStringLiteral("menu"));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        items.insert(QString::fromLatin1(name), m->menuAction());
        return m;
    };
    QMenu *open1 = sub(mymenu, "open1", "OPEN");
    add(open1, "open2", "OPEN  TEXT", false, &TVELMORA1::open2Click);
    QMenu *save = sub(mymenu, "save", "SAVE");
    add(save, "savepos", "SAVE POSITION", false, &TVELMORA1::saveposClick);
    QMenu *load = sub(mymenu, "load", "LOAD");
    add(load, "loadpos", "LOAD POSITION", false, &TVELMORA1::loadposClick);
    sub(mymenu, "RECENT1", "RECENT")->menuAction()->setEnabled(false);
    QMenu *speed = sub(mymenu, "scrollspeed", "SCROLL SPEED");
    add(speed, "INCREASE", "INCREASE    ", false, &TVELMORA1::INCREASEClick);
    add(speed, "DECREASE", "DECREASE  ", false, &TVELMORA1::DECREASEClick);
    add(speed, "SMOOTH1", "SMOOTH MOTION", true, &TVELMORA1::SMOOTH1Click)
        ->setChecked(smoothmotion);
    QMenu *charset = sub(mymenu, "CHARSET1", "CHARSET");
    add(charset, "OEM1", "OEM(DOS charset)", true, &TVELMORA1::OEM1Click);
    add(charset, "ANSI1", "ANSI(WINDOWS charset)", true, &TVELMORA1::ANSI1Click);
    add(charset, "RUSSIAN1", "RUSSIAN charset", true, &TVELMORA1::RUSSIAN1Click);
    add(charset, "UTF81", "UTF-8(UNICODE charset)", true, &TVELMORA1::UTF81Click);
    add(mymenu, "FONT1", "FONT...", false, &TVELMORA1::FONT1Click);
    add(mymenu, "format1", "FORMATING...", false, &TVELMORA1::format1Click);
    QMenu *config = sub(mymenu, "CONFIGURATION1", "CONFIGURATION");
    add(config, "LOADCONFIGURATION1", "LOAD CONFIG.", false, &TVELMORA1::configloadClick);
    add(config, "SAVECONFIG1", "SAVE CONFIG.", false, &TVELMORA1::configsaveClick);
    // Last in its submenu, so that no item of the menu moves.
    add(config, "keeplines1", "KEEP LINE ENDS", true, &TVELMORA1::keeplines1Click);
    add(mymenu, "FIND1", "FIND TEXT", false, &TVELMORA1::FIND1Click);
    add(mymenu, "info1", "INFORMATION", false, &TVELMORA1::info1Click);
    add(mymenu, "REMOTE1", "REMOTE", true, &TVELMORA1::REMOTE1Click);
    QMenu *mirror1 = sub(mymenu, "MIRROR1", "MIRROR");
    add(mirror1, "MIRRORH1", "HORIZONTAL", true, &TVELMORA1::MIRRORH1Click);
    add(mirror1, "MIRRORB1", "BOTH", true, &TVELMORA1::MIRRORB1Click);
    QMenu *bookmrk = sub(mymenu, "bookmrk", "BOOKMARKS");
    QMenu *go = sub(bookmrk, "GO1", "GO");
    add(go, "Bookmark11", "Bookmark1", true, &TVELMORA1::Bookmark11Click);
    add(go, "Bookmark21", "Bookmark2", true, &TVELMORA1::Bookmark21Click);
    add(go, "Bookmark31", "Bookmark3", true, &TVELMORA1::Bookmark31Click);
    QMenu *set = sub(bookmrk, "SET1", "SET");
    add(set, "Bookmark12", "Bookmark1", true, &TVELMORA1::Bookmark12Click);
    add(set, "Bookmark22", "Bookmark2", true, &TVELMORA1::Bookmark22Click);
    add(set, "Bookmark32", "Bookmark3", true, &TVELMORA1::Bookmark32Click);
    add(mymenu, "HELP1", "HELP", false, &TVELMORA1::HELP1Click);
    add(mymenu, "ABOUT1", "ABOUT", false, &TVELMORA1::ABOUT1Click);
    QMenu *exit1 = sub(mymenu, "EXIT1", "EXIT");
    add(exit1, "EXITOFPROGRAM1", "EXIT OF PROGRAM", false, &TVELMORA1::EXIT1Click);
    connect(mymenu, &QMenu::aboutToShow, this, [this] { run([this] { mymenuPopup(); }); });
    connect(mymenu, &QMenu::aboutToShow, this, [this] { run([this] { fillrecent(); }); });
}

void TVELMORA1::connecthandlers()
{
    auto click = [this](QAbstractButton *b, void (TVELMORA1::*handler)()) {
        connect(b, &QAbstractButton::clicked, this,
                [this, handler] { run([&] { (this->*handler)(); }); });
    };
    click(ui->btn1, &TVELMORA1::btn1Click);
    click(ui->btn4, &TVELMORA1::btn4Click);
    click(ui->btn11, &TVELMORA1::btn11Click);
    click(ui->btn12, &TVELMORA1::btn12Click);
    click(ui->btn13, &TVELMORA1::btn13Click);
    click(ui->btn14, &TVELMORA1::btn14Click);
    click(ui->btn15, &TVELMORA1::btn15Click);
    click(ui->btn16, &TVELMORA1::btn16Click);
    click(ui->btn17, &TVELMORA1::btn17Click);
    click(ui->Button1, &TVELMORA1::Button1Click);
    click(ui->btn18, &TVELMORA1::btn18Click);
    click(ui->rb1, &TVELMORA1::rb1Click);
    click(ui->rb2, &TVELMORA1::rb2Click);

    auto change = [this](SpinEdit *s, void (TVELMORA1::*handler)()) {
        connect(s, &SpinEdit::changed, this, [this, handler] { run([&] { (this->*handler)(); }); });
    };
    change(ui->spin1, &TVELMORA1::spin1Change);
    change(ui->spin2, &TVELMORA1::spin2Change);
    change(ui->spin3, &TVELMORA1::spin3Change);
    change(ui->spin4, &TVELMORA1::spin4Change);
    change(ui->Spin5, &TVELMORA1::Spin5Change);
    change(ui->spin6, &TVELMORA1::spin6Change);
    change(ui->spin7, &TVELMORA1::guideChange);
    change(ui->spin8, &TVELMORA1::guideChange);
    change(ui->spin9, &TVELMORA1::guideChange);
    connect(ui->combo1, &QComboBox::currentIndexChanged, this,
            [this] { run([this] { guideChange(); }); });

    connect(ui->box1, &ListBox::selectionclicked, this, [this] { run([this] { box1Click(); }); });
    connect(ui->box2, &ListBox::selectionclicked, this, [this] { run([this] { box2Click(); }); });
    connect(ui->FLB, &FileListBox::selectionclicked, this, [this] { run([this] { Flbclick(); }); });
    connect(ui->FLB, &FileListBox::keydown, this,
            [this](int key, Qt::KeyboardModifiers mods) { run([&] { Flbkeydown(key, mods); }); });

    ui->Edit1->installEventFilter(this);
    ui->Edit4->installEventFilter(this);
    // Presses on the panels: the draggable ones start a move, none reaches the window.
    for (QWidget *panel : panelsof(*ui))
        panel->installEventFilter(this);
}

bool TVELMORA1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == static_cast<QObject *>(windowHandle())) {
        followscale(); // the output's scale may have changed
        paintstale();
    }
    if (event->type() == QEvent::KeyPress && (watched == ui->Edit1 || watched == ui->Edit4)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == ui->Edit1)
                run([this] { Edit1KeyPress(13); });
            else
                run([this] { Edit4KeyPress(13); });
            return true;
        }
        return false;
    }
    if (auto *panel = qobject_cast<QWidget *>(watched); panel && panel->parentWidget() == this) {
        if (panel->property("draggable").toBool())
            return dragevent(panel, event);
        // A panel that does not move still owns the presses on its surface.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TVELMORA1::hidepanel(QWidget *panel)
{
    // The focus goes straight back to the window before the panel goes, so that it does not
    // pass through the controls of the other shown panels on its way.
    if (panel->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    panel->hide();
    if (!QApplication::focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::applyfonttobackbuffer()
{
    backfont = textfont;
}

void TVELMORA1::fillbgbitmap(std::int32_t c)
{
    if (!bgbitmap.isNull())
        bgbitmap.fill(colorfromvalue(c));
}

} // namespace velmora
