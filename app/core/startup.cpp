// startup.cpp - start-up at the first activation, applying settings, shutdown.
#include "velmora1.h"

#include "ui_velmora1.h"

#include "colors.h"
#include "errors.h"
#include "fonts.h"
#include "linewindow.h"
#include "priority.h"
#include "records.h"
#include "remoteserver.h"

#include <QAction>
#include <QCloseEvent>
#include <QMetaObject>
#include <QSignalBlocker>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr std::int32_t kPurple = 0x800080;
/// The nice value of the high priority class.
constexpr int kHighPriority = -10;

/// The command line as one path: every argument followed by one blank, cut to 255 bytes.
std::string joinedarguments(const std::vector<std::string> &args)
{
    std::string path;
    for (const std::string &arg : args) {
        path += arg;
        path += ' ';
        if (path.size() > kShortStringMax)
            path.resize(kShortStringMax);
    }
    return path;
}

/// Whether path names a regular file: a folder or a device of that name is no start-up
/// file.
bool fileexists(const std::string &path)
{
    struct stat sb {
    };
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

} // namespace

void TVELMORA1::FormActivate()
{
    // Later activations (a closed message box, a return from another program) run
    // nothing: start-up, the priority and the frames start once.
    if (initialized || closed)
        return;
    initialized = true;
    if (env.raisepriority)
        raiseallthreads(kHighPriority);
    initprogram();
}

void TVELMORA1::initprogram()
{
    // An error ends start-up at the failing step and is shown with its own text. The
    // frames start all the same: without them the window would never show a text again,
    // not even one opened later.
    entry(env.showmessage, [this] { startupsteps(); });
    startframes();
    // The remote only when velmora.ini asks for it: off after every start otherwise.
    if (ini.flag("remote", false))
        entry(env.showmessage, [this] { remoteon(); });
}

void TVELMORA1::startupsteps()
{
    TSettingsBlock &s = st.settings;
    {
        // No tick runs yet; the lock keeps the rule that shared state changes under it.
        std::lock_guard guard(textlock);

        // 1-3. The bitmaps at the monitor's size and the clearing rectangle.
        createdrawing();
        s.srcleft = 0;
        s.srctop = 0;
        s.srcright = env.monitor.width();
        s.srcbottom = env.monitor.height();

        // 4.
        placepanels();

        // 5. The text font, its face and size.
        textfont = TextFont{};
        textfont.face = QStringLiteral("ms sans serif");
        // Face names are kept as the font system's own bytes (UTF-8).
        s.fontname.assign(textfont.face.toUtf8().toStdString());
        textfont.size = 14;
        s.fontsize = textfont.size;
        {
            const QSignalBlocker detached(ui->spin1);
            ui->spin1->setValue(s.fontsize);
        }

        // 6. Colour, style and character set.
        textfont.color = kPurple;
        s.fontcolor = textfont.color;
        textfont.bold = true;
        s.boldflag = 1;
        textfont.charset = 0;
        item(QStringLiteral("ANSI1"))->setChecked(true);
        s.charset = textfont.charset;
        applyfonttobackbuffer();

        // 7.
        s.bookmark1 = 0;
        s.bookmark2 = 0;
        s.bookmark3 = 0;
        st.textname.assign({});
        st.foundflag = 0;
        st.findline = 0;

        // 8-10. The window's height in lines and an empty text.
        s.numstrings = defaultnumstrings(env.screen.height());
        st.textlist.clear();
        st.textlist.appendempty(static_cast<std::size_t>(s.numstrings) + 2);
        ui->spin3->setValue(s.numstrings);
        st.curline = s.numstrings;

        // 11-15.
        s.reserved3 = 1;
        st.filemode = 0;
        s.reserved2 = 0;
        for (std::string &line : st.lines)
            line.clear();
        s.vshift = 0;
        s.hshift = 0;
        st.scrolling = 0;
        s.speed = 145;
        s.fontmode = 1;
        s.bgmode = 0;
        ui->rb1->setChecked(true);
        ui->rb2->setChecked(false);
        s.reserved1 = 0;
        s.textleft = 0;
        st.basey = env.screen.height();
        s.scrolly = st.basey;

        // 16-18.
        s.interval = textfont.size + 10;
        ui->spin2->setValue(s.interval);
        s.maxsymbols = 60;
        fillbgbitmap(0);
        backbrush = 0;
        st.percentcolor = backbrush + kPercentLift;

        // 19-20. The face list and the colour list.
        QStringList faces;
        enumfonts(enumfontproc, &faces);
        ui->box1->addItems(faces);
        for (const NamedColor &c : colortable())
            getcolorstring(QLatin1String(c.name));

        // 21-22.
        st.lines[0] = kBanner;
        st.exepath = env.exepath;
        if (st.exepath.empty() || st.exepath.back() != '/')
            st.exepath += '/';
        st.exedir =
            st.exepath.size() > 1 ? st.exepath.substr(0, st.exepath.size() - 1) : st.exepath;

        readplaces();
        readini();
        readview();
        smoothmotion = ini.flag("smooth", true);
        item(QStringLiteral("SMOOTH1"))->setChecked(smoothmotion);

        // 23. The position file first, then the settings file.
        const std::string sav = st.exepath + "velmora.sav";
        if (fileexists(sav)) {
            readrecord(sav, st.position);
            st.curline = st.position.line;
            st.textname.copyfrom(st.position.textname);
        }
        const std::string cfg = st.exepath + "velmora.cfg";
        if (fileexists(cfg))
            readrecord(cfg, s);
    }

    // 24. Applies the settings; the command-line text is taken here only.
    startupapply = true;
    forloadpos();
}

void TVELMORA1::forloadpos(const TSettingsBlock *incoming, LoadEnd end)
{
    // Only the forloadpos of start-up takes the command-line text; after "LOAD CONFIG."
    // the open text and the place in it are kept.
    const bool atstartup = std::exchange(startupapply, false);
    const bool fromcommandline = atstartup && !env.args.empty();

    // 1. Outside the lock: restorescroll stops a timer.
    {
        std::lock_guard guard(textlock);
        st.scrolling = 0;
    }
    restorescroll();

    std::unique_lock guard(textlock);
    if (incoming)
        st.settings = *incoming;
    TSettingsBlock &s = st.settings;

    // The window has 101 slots: a file's numstrings outside 0..100 is brought into 1..100
    // before anything can index the window with it.
    if (s.numstrings < 0 || s.numstrings > kSlots - 1)
        s.numstrings = std::clamp<std::int32_t>(s.numstrings, 1, kSlots - 1);

    // 2. The text font as stored.
    const std::string_view face = s.fontname.view();
    textfont.face = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
    textfont.size = s.fontsize;
    textfont.color = s.fontcolor;
    textfont.bold = s.boldflag == 1;

    // 3. The character set and its check marks.
    if (s.charset > 255)
        throwrangeerror();
    textfont.charset = s.charset;
    markcharset(s.charset);

    // 4.
    applyfonttobackbuffer();

    // 5. The spin edits show the values brought into their ranges; no change handler runs.
    {
        const QSignalBlocker b1(ui->spin1), b2(ui->spin2), b3(ui->spin3), b4(ui->spin4),
            b5(ui->Spin5), b6(ui->spin6);
        ui->spin1->setValue(s.fontsize);
        ui->spin2->setValue(s.interval);
        ui->spin3->setValue(s.numstrings);
        ui->spin4->setValue(s.savedhshift);
        ui->Spin5->setValue(s.maxsymbols);
        ui->spin6->setValue(s.savedvshift);
    }

    // 6. Colours.
    windowcolor = s.bgcolor;
    backbrush = s.bgcolor;
    fillbgbitmap(s.bgcolor);
    update();

    // 7. The command-line text, from its first line; the bookmark marks stay as they are.
    // The text is loaded after the lock (a load starts the timer of its progress), and at
    // start-up the line below the banner shows how far its reading has come.
    if (fromcommandline) {
        st.textname.assign({});
        st.curline = s.numstrings;
        st.textname.assign(joinedarguments(env.args));
        guard.unlock();
        bannerprogress = true;
        openreflow(LoadEnd{[this, after = std::move(end.then)] {
                               resumeplace();
                               if (after)
                                   after();
                           },
                           end.guarded});
        return;
    }

    // 8. The open text broken again, then the marks of the bookmarks that are set. At
    // start-up that text is the one velmora.sav names, opened here for the first time.
    const std::int32_t values[] = {s.bookmark1, s.bookmark2, s.bookmark3};
    LoadEnd marks{[this, values = std::to_array(values), after = std::move(end.then)] {
                      for (int n = 1; n <= 3; ++n) {
                          if (values[static_cast<std::size_t>(n - 1)] <= 0)
                              continue;
                          item(QStringLiteral("Bookmark%1%2").arg(n).arg(1))->setChecked(true);
                          item(QStringLiteral("Bookmark%1%2").arg(n).arg(2))->setChecked(true);
                      }
                      if (after)
                          after();
                  },
                  end.guarded};
    guard.unlock();
    if (atstartup) {
        bannerprogress = true;
        openreflow(std::move(marks));
    } else {
        reflow(false, std::nullopt, false,
               std::move(marks)); // the bookmarks of a block are its own
    }
}

void TVELMORA1::FormClose()
{
    // The frames and the scroll timer first: their stops wait for a tick in progress, and
    // no tick begins afterwards, so nothing a tick uses is freed under it. Not under
    // textlock: a running tick may be waiting for it.
    if (pacer)
        pacer->stop();
    if (env.timers)
        env.timers->kill(scrolltimer);
    scrolltimer = 0;
    cancelload(); // a text still being read is never shown
    closed = true;
    remote.reset(); // its port and sockets close with the window
    keepawake();    // released
    // However the window closes, the open book keeps its place.
    storeplace();

    std::lock_guard guard(textlock);
    bgbitmap = QImage();
    st.textlist.clear();
    st.textlist.shrink();
}

bool TVELMORA1::event(QEvent *e)
{
    // An event the paint tick posted is looked at only once the tick has let go of postlock.
    postlock.lock();
    postlock.unlock();
    // Qt's backing store goes to the screen whole on Wayland: what frames of our own showed
    // since it last painted is painted into it first.
    if (e->type() == QEvent::UpdateRequest && frames)
        paintstale();
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::WindowActivate:
        run([this] { FormActivate(); });
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        keepawake();
        break;
    case QEvent::ScreenChangeInternal:
        followscale();
        break;
    case QEvent::Show:
        followscale();
        startmover();
        watchscreen();
        keepawake();
        // Without a window manager no activation may ever come: the first show starts
        // the viewer as well, once the show has been processed.
        if (!initialized && !activationqueued) {
            activationqueued = true;
            QMetaObject::invokeMethod(
                this, [this] { run([this] { FormActivate(); }); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return handled;
}

void TVELMORA1::closeEvent(QCloseEvent *e)
{
    run([this] { FormClose(); });
    QWidget::closeEvent(e);
}

} // namespace velmora
