// velmora1.h - the one window of the viewer: its state, its layout and all its handlers.
//
// The class is declared here once; its methods are defined in the file of the subsystem
// they belong to (app/core, app/commands, app/panels). The logic that needs no widget
// lives in velmora_core; the methods here take textlock, call it and touch the widgets.
#pragma once

#include "framepacer.h"
#include "frametypes.h"
#include "guards.h"
#include "inifile.h"
#include "places.h"
#include "readingview.h"
#include "timerservice.h"
#include "viewerstate.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QPainter;
class QLabel;
class QMenu;

namespace Ui {
class VELMORA1;
}

namespace velmora {

class SpinEdit;
struct ReadWatch;

/// What the window takes from its surroundings. Tests inject their own; real() gives
/// the running program's.
struct VelmoraEnv {
    /// The primary screen, in logical pixels.
    QSize screen;
    /// The display that holds the window (the size of both bitmaps).
    QSize monitor;
    /// The executable's folder with its trailing "/", as file-system bytes.
    std::string exepath;
    /// The command-line arguments after the program's name, as the shell split them:
    /// the bytes of argv, never decoded.
    std::vector<std::string> args;
    /// The timer service the ticks run on.
    TimerService *timers = nullptr;
    /// Shows an error box (or records it, in tests).
    MessageSink showmessage;
    /// The waits of the quit and quick-save keys (the program's own: waitpastinput, so that
    /// frames go on and the keys meanwhile come after it).
    std::function<void(int ms)> sleepms;
    /// Whether FormActivate raises the process priority.
    bool raisepriority = true;
    /// Makes the display's clock for the shown window; none (or nullptr from it): frames
    /// on the 20 ms timer of the timer service.
    std::function<std::unique_ptr<RefreshSource>(QWidget *)> refreshsource;
    /// The file the frames put on screen while the text moves are logged to (empty: none).
    std::string framelog;
    /// Runs a text's load: work (reading, unpacking, decoding and breaking the text) off the
    /// GUI thread, then done on the GUI thread. None: a thread of the window's own for each
    /// load, done queued to the window. Tests run both at once, or hold them for later.
    std::function<void(std::function<void()> work, std::function<void()> done)> runload;
    /// Whether the shown window follows the size of the screen it is on (the running
    /// program's; tests call followscreen themselves).
    bool followscreen = false;

    /// The environment of the running program: the screen from Qt, the folder from the
    /// process itself, args as main() got them after the program's name.
    static VelmoraEnv real(TimerService *timers, std::vector<std::string> args);
};

/// The folder of the running executable (/proc/self/exe) with its trailing "/", as
/// file-system bytes; "/" when the link cannot be read.
std::string executablefolder();

/// How much scrolling passes between two stores of the place.
inline constexpr std::int64_t kPlacePeriodMs = 60'000;

class TVELMORA1;
/// The viewer's window among the application's top-level windows; nullptr before it exists.
TVELMORA1 *mainwindow();

/// A composed picture and the shifts it was drawn for.
struct Frame {
    QImage image;
    int hshift = 0;
    int vshift = 0;
    /// How many times a picture or new shifts were handed over so far.
    std::uint64_t number = 0;
    /// The lines' rise beyond whole pixels, 1/kPhaseSteps of a pixel.
    int phase = 0;
};

class PaintCache;
class RemoteServer;
enum class RemoteCommand;
struct Picture;
class ScreenAwake;
class WindowMover;
class FrameLog;
class WaylandFrames;
struct Presentation;

/// textlock: a recursive mutex that calls released() when a hold of it ends, the hold
/// that took it first on that thread; every change of the shared state is made under it,
/// so each one asks for a frame this way. A hold through the base class (the paint tick's
/// own copy) asks for nothing.
class TextLock final : public std::recursive_mutex
{
public:
    void lock()
    {
        std::recursive_mutex::lock();
        ++depth_;
    }
    bool try_lock()
    {
        if (!std::recursive_mutex::try_lock())
            return false;
        ++depth_;
        return true;
    }
    void unlock()
    {
        const bool last = --depth_ == 0;
        std::recursive_mutex::unlock();
        if (last && released)
            released();
    }
    /// Set before any other thread takes the lock.
    std::function<void()> released;

private:
    int depth_ = 0; // guarded by the mutex itself
};

/// How a window that shows the last picture turns into the next with a move: it copies
/// copied onto itself from dy rows away (the pixels of copied - (0, dy)), then paints paint
/// from the new picture.
struct RowMovePlan {
    QRegion copied;
    QRegion paint;
};
/// The plan for a move by dy of the rows in area (in window coordinates: the column less
/// what covers it), where changed is what differs between the two pictures, moved what
/// differs once the last is moved, and reach where the last is not its background. Only
/// pixels whose source lies in area are copied, and of those only the ones that change:
/// elsewhere the background lies on the background.
RowMovePlan planmove(const QRegion &area, int dy, const QRegion &changed, const QRegion &moved,
                     const QRegion &reach);

/// What a window that shows last (at at) shows wrong once all its rows moved by move.dy,
/// where changed is what differs between last and the next picture (window coordinates):
/// inside the moved column what differs from the moved picture, outside it what the next
/// picture changed and what of last is not the same dy rows away.
QRegion wholemovechange(const Picture &last, QPoint at, const QRect &window, const RowMove &move,
                        const QRegion &changed);

/// A region of a window of size window flipped left to right, and with upsidedown top to
/// bottom too: in time proportional to its rectangles, not to their square.
QRegion flippedregion(const QRegion &region, QSize window, bool upsidedown);

/// The name under which a book is offered again: its file name (app/core/bookplaces.cpp).
QString booktitle(const BookPlace &book);
/// The item of RECENT for a book: its name and its percent.
QString recentlabel(const BookPlace &book);

/// Sets a label's text and sizes the label to it, as an auto-sized label does
/// (app/core/layout.cpp).
void settext(QLabel *label, const QString &text);

/// What follows a load of a text: then runs once the new text is shown (or at once when
/// there was none to read); a failure that comes after the caller has returned is reported
/// as a guarded handler reports it (guarded) or with the error's own text.
struct LoadEnd {
    std::function<void()> then;
    bool guarded = false;
};

class TVELMORA1 final : public QWidget
{
    Q_OBJECT

public:
    explicit TVELMORA1(VelmoraEnv env, QWidget *parent = nullptr);
    ~TVELMORA1() override;

    /// The viewer state; hold lock() while a tick may run.
    ViewerState &state() { return st; }
    TextLock &lock() { return textlock; }
    const VelmoraEnv &environment() const { return env; }
    /// A menu item by its object name ("open2", "Bookmark11", ...).
    QAction *item(const QString &name) const;
    QMenu *popupmenu() const { return mymenu; }
    std::uint32_t scrolltimerid() const { return scrolltimer; }
    /// The timer that paints where the display gives no clock, while it runs; else 0.
    std::uint32_t painttimerid() const;
    /// The latest composed frame, drawn into an image of its own.
    Frame latestframe() const;
    /// The window's picture as it is shown now (the guide and the mirror applied), without
    /// its panels.
    QImage screenimage() const;
    const TextFont &font() const { return textfont; }
    std::int32_t windowcolorvalue() const { return windowcolor; }
    bool started() const { return initialized; }

    // ---- Viewer core: start-up and shutdown (app/core/startup.cpp) ----
    /// Window activated: the first activation (or first show) runs start-up once.
    void FormActivate();
    /// Start-up proper: the steps, then the paint timer.
    void initprogram();
    /// Applies settings; with incoming, that block replaces settings first, under the same
    /// hold of textlock as the rest, so no tick sees the new block half applied.
    void forloadpos(const TSettingsBlock *incoming = nullptr, LoadEnd end = {});
    /// Window closing: stops the timers and frees the shared objects.
    void FormClose();

    // ---- Viewer core: layout, menu and panels (app/core/layout.cpp) ----
    /// Centres the panels on the screen.
    void placepanels();
    /// The screen the window is on has this geometry now (another mode or scale, another
    /// output): the window, the bitmaps, the clearing rectangle where it was the screen's,
    /// the panels, the bottom line and the number of lines where it was start-up's follow
    /// it as start-up lays them out.
    void followscreen(const QRect &geometry);
    /// Mouse press on a draggable panel: starts moving it with the pointer.
    void dragproc(QWidget *panel);
    /// Adds one colour name to the colour list box2.
    void getcolorstring(const QString &name);
    /// Window painting: nothing to do, the window is frameless from its creation.
    void FormPaint();
    /// EXIT OF PROGRAM: closes the window.
    void EXIT1Click();
    /// A mouse event on a draggable panel; true when it belongs to a drag.
    bool dragevent(QWidget *panel, QEvent *event);

    // ---- Viewer core: text loading (app/core/textload.cpp) ----
    /// Spin5 (symbols in a line) changed: breaks the text again at the new width.
    void Spin5Change();
    /// The reflow of a text just opened (command line, OPEN, LOAD POSITION, velmora.sav at
    /// start-up): under charset 0 a text recognised as UTF-8 first switches it to UTF-8.
    void openreflow(LoadEnd end = {});
    /// Whether a text is being loaded (off the GUI thread; the old text is shown meanwhile).
    bool loadpending() const { return loading != nullptr; }
    /// Ends the load in progress: its text is never shown, nothing is reported (Escape).
    void cancelload();
    /// The application's filter while a load runs: Escape pressed in the window cancels
    /// it (true: the key is taken).
    bool escapeload(QObject *watched, QEvent *event);

    // ---- Viewer core: the places of the books (app/core/bookplaces.cpp) ----
    /// Where the places are kept: velmora.places beside velmora.cfg.
    std::string placespath() const;
    /// The places of the books as they are in memory.
    const Places &bookplaces() const { return places; }
    /// Stores the open book's place now (in memory and in velmora.places); called before
    /// another text takes its place, at the close and while the text scrolls.
    void storeplace();
    /// Puts a book just opened at its stored place, if it has one: the line that holds
    /// the byte, the window filled as after a jump.
    void resumeplace();
    /// Fills RECENT with the books that can be opened, latest first.
    void fillrecent();
    /// Waits for a store of velmora.places running on a thread of its own (the one every
    /// kPlacePeriodMs of scrolling) to end, and takes what it read.
    void waitplaces();
    /// The connection to the display broke and the process ends at once: the open book's
    /// place is stored (nothing else), unless the window has closed already. Called on
    /// whichever thread found the connection broken.
    void displaylost();

    // ---- Viewer core: velmora.ini, the settings of our own (app/core/inisettings.cpp) ----
    /// Where they are kept: velmora.ini beside velmora.cfg.
    std::string inipath() const;
    /// The settings of our own as read at start-up and set since.
    const IniFile &inisettings() const { return ini; }
    /// Sets key to value and writes velmora.ini (unknown keys kept). Throws like
    /// writerecord when the file cannot be written; the value stays set in memory.
    void setini(std::string_view key, std::string_view value);
    void setiniflag(std::string_view key, bool on) { setini(key, on ? "on" : "off"); }
    /// Opens the text at path as OPEN does and resumes its place.
    void openrecent(const std::string &path);

    // ---- Viewer core: line window, scroll and paint ticks (app/core/linewindow.cpp,
    // app/core/timers.cpp) ----
    void loadstrings();
    void loadline();
    void restorescroll();
    /// Keeps the screen awake while scrolling is 1 and the window is shown, and lets it
    /// sleep otherwise (app/core/timers.cpp).
    void keepawake();
    /// Whether the screen is being kept awake.
    bool keepingawake() const;
    /// The scroll tick of a timer of period periodms, run on the timer service's thread:
    /// moves the text up one pixel.
    void scrolltick(std::int64_t periodms = 0);
    /// The paint tick, run on the timer service's thread: composes and hands over a frame.
    void painttick();
    /// Creates bgbitmap at the monitor's size, filled with bgcolor (the paint tick makes
    /// its own cache at its first tick).
    void createdrawing();

    // ---- Commands: keys and mouse (app/commands/keys.cpp) ----
    /// Key press on the window: pause, speed, paging, bookmarks, F5, F8, F12; key is the
    /// Windows virtual-key code.
    void velmora1Keydown(int key, Qt::KeyboardModifiers shift);
    /// Mouse press on the window: the left button pauses or resumes, the right opens the menu.
    void velmora1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    /// The menu opens: its speed items show the current speed.
    void mymenuPopup();
    /// INCREASE: the scrolling one step faster.
    void INCREASEClick();
    /// DECREASE: the scrolling one step slower.
    void DECREASEClick();
    /// SMOOTH MOTION: frames between two scroll ticks show the text risen by the part of
    /// the period that has passed, or whole pixels only; kept as smooth in velmora.ini.
    void SMOOTH1Click();
    /// Whether frames show the text between whole pixels while it moves.
    bool smooth() const { return smoothmotion; }
    /// F5 and F12: overwrites an existing velmora.sav with the position.
    void quicksave();

    // ---- Commands: the reading figures (app/commands/figures.cpp) ----
    /// What the reader is told of the reading: words a minute, the time left ("H:MM"),
    /// the indicator's percent, whether the text moves.
    struct Figures {
        long long wpm = 0;
        std::int64_t leftms = 0;
        std::string left;
        long long percent = 0;
        bool scrolling = false;
        bool operator==(const Figures &) const = default;
    };
    Figures figures();
    /// After a change of speed by a key or the menu: the note beside the indicator shows
    /// the figures for kSpeedNoteMs (the paint tick takes it away).
    void speedchanged();
    static constexpr int kSpeedNoteMs = 2000;

    // ---- Commands: the remote control (app/commands/remote.cpp) ----
    /// REMOTE: turns the remote on (a new token, the panel Panel8 with its address) or off
    /// (the port and every socket closed).
    void REMOTE1Click();
    /// btn18 "exit": hides the remote's panel; the remote stays on.
    void btn18Click();
    /// Turns the remote on: on remotehost from velmora.ini, else on every address.
    void remoteon();
    void remoteoff();
    /// The remote while it is on, else nullptr.
    RemoteServer *remoteserver() const { return remote.get(); }
    /// A remote's command: the key of the same name, as the window gets it.
    void remotekeys(RemoteCommand command);
    /// Sends the figures to the remotes when they changed since last sent (or to all).
    void remotefigures(bool always = false);

    // ---- Commands: bookmarks (app/commands/bookmarks.cpp) ----
    /// GO > Bookmark1: jumps to bookmark 1.
    void Bookmark11Click();
    /// GO > Bookmark2: jumps to bookmark 2.
    void Bookmark21Click();
    /// GO > Bookmark3: jumps to bookmark 3.
    void Bookmark31Click();
    /// SET > Bookmark1: sets or clears bookmark 1.
    void Bookmark12Click();
    /// SET > Bookmark2: sets or clears bookmark 2.
    void Bookmark22Click();
    /// SET > Bookmark3: sets or clears bookmark 3.
    void Bookmark32Click();
    /// Toggles bookmark n (1..3) as its SET item does.
    void togglebookmark(int n);
    /// Jumps to bookmark n (1..3) as its GO item does.
    void gobookmark(int n);

    // ---- Commands: search (app/commands/search.cpp) ----
    /// FIND TEXT: shows the search panel box3.
    void FIND1Click();
    /// btn13 "find": searches for Edit1's text from the line after the bottom one.
    void btn13Click();
    /// btn14 "exit": hides the search panel.
    void btn14Click();
    /// A key in Edit1: Enter searches as btn13 does.
    void Edit1KeyPress(char key);
    /// btn15 "OK": hides the search miss notice Panel3.
    void btn15Click();
    std::int32_t findtext(std::string_view pattern, std::int32_t start);

    // ---- Panels: file chooser (app/panels/filechooser.cpp) ----
    /// Opens the text at path from its top, as OK of "OPEN" does; a text that cannot be
    /// loaded leaves the open one as it was, and the error goes to the caller.
    void opentext(const std::string &path, LoadEnd end = {});
    /// Loads the text named next; when it is ready, the old book's place is stored and, under
    /// textlock, setplace places the window in the new text as it is exchanged.
    void exchangetext(const ShortString &next, std::function<void()> setplace, LoadEnd end);
    /// OPEN: the file chooser for a text.
    void open2Click();
    /// SAVE POSITION: the file chooser for a position file (*.sav) to write.
    void saveposClick();
    /// LOAD POSITION: the file chooser for a position file (*.sav) to read.
    void loadposClick();
    /// LOAD CONFIG.: the file chooser for a settings file (*.cfg) to read.
    void configloadClick();
    /// SAVE CONFIG.: the file chooser for a settings file (*.cfg) to write.
    void configsaveClick();
    /// btn11 "OK": does what the file chooser was opened for, with Edit4's name.
    void btn11Click();
    /// btn12 "exit": hides the file chooser.
    void btn12Click();
    /// A click in the file list: the file's name goes into Edit4.
    void Flbclick();
    /// A key in the file list: the selected file's name goes into Edit4.
    void Flbkeydown(int key, Qt::KeyboardModifiers shift);
    /// A key in Edit4: Enter acts as btn11.
    void Edit4KeyPress(char key);

    // ---- Panels: font, colour and charset (app/panels/fontpanel.cpp) ----
    /// FONT...: shows the font panel Panel1.
    void FONT1Click();
    /// btn1 "exit": hides the font panel.
    void btn1Click();
    /// A face chosen in box1: the text takes it and the window is refilled.
    void box1Click();
    /// A colour chosen in box2: the text's or the background's, as rb1 and rb2 say.
    void box2Click();
    /// spin1 changed: the font size.
    void spin1Change();
    /// spin2 changed: the distance between lines.
    void spin2Change();
    /// spin3 changed: the number of lines shown; the top line stays.
    void spin3Change();
    /// rb1: the colour list sets the text colour.
    void rb1Click();
    /// rb2: the colour list sets the background colour.
    void rb2Click();
    /// Checks rb1 (text true) or rb2 and stores which colour the list sets.
    void choosecolourtarget(bool text);
    /// OEM(DOS charset): the text font's character set.
    void OEM1Click();
    /// ANSI(WINDOWS charset): the text font's character set.
    void ANSI1Click();
    /// RUSSIAN charset: the text font's character set.
    void RUSSIAN1Click();
    /// UTF-8(UNICODE charset): the text font's character set.
    void UTF81Click();
    /// Gives the text font character set charset, checks its item alone, stores it; a
    /// change to or from UTF-8 breaks the open text again at the same width.
    void setcharset(int charset);

    // ---- Panels: formatting (app/panels/formatting.cpp) ----
    /// FORMATING...: shows the formatting panel Panel2.
    void format1Click();
    /// KEEP LINE ENDS: a plain text breaks as a book does, every line end ending a line
    /// (keeplines in velmora.ini); the open text is broken again, its place kept.
    void keeplines1Click();
    /// btn4 "EXIT": hides the formatting panel.
    void btn4Click();
    /// spin4 changed: the picture's horizontal shift.
    void spin4Change();
    /// spin6 changed: the picture's vertical shift.
    void spin6Change();
    /// Stores spin's value as shift and saved and repaints the window around the picture.
    void shiftchange(const SpinEdit *spin, std::int32_t &shift, std::int32_t &saved);

    // ---- Panels: the reading guide and the mirror (app/panels/readingview.cpp) ----
    /// MIRROR > HORIZONTAL, MIRROR > BOTH: that mirror, or off when it is the one on.
    void MIRRORH1Click();
    void MIRRORB1Click();
    /// The guide's controls in Panel2 changed: the guide they give.
    void guideChange();
    const Guide &readingguide() const { return guide; }
    Mirror mirrored() const { return mirror; }
    /// Makes g the guide (its controls, velmora.ini) and shows it.
    void setguide(const Guide &g);
    /// Makes m the mirror (its items, velmora.ini) and shows it.
    void setmirror(Mirror m);
    /// The guide and the mirror from velmora.ini at start-up (a damaged value: off).
    void readview();

    // ---- Panels: information, help and about (app/panels/infopanels.cpp) ----
    /// INFORMATION: fills and shows the information panel Panel4.
    void info1Click();
    /// btn16 "exit": hides the information panel.
    void btn16Click();
    /// HELP: shows the help panel Panel6 with the help text.
    void HELP1Click();
    /// btn17 "EXIT": hides the help panel.
    void btn17Click();
    /// ABOUT: shows the about panel Panel7, centred.
    void ABOUT1Click();
    void Button1Click();

protected:
    bool event(QEvent *event) override;                         // startup.cpp: activation
    void closeEvent(QCloseEvent *event) override;               // startup.cpp
    void paintEvent(QPaintEvent *event) override;               // timers.cpp
    void keyPressEvent(QKeyEvent *event) override;              // keys.cpp
    void mousePressEvent(QMouseEvent *event) override;          // keys.cpp
    bool eventFilter(QObject *watched, QEvent *event) override; // velmora1.cpp

private:
    /// Runs a handler through the default error box.
    template <class F> void run(F &&handler) { entry(env.showmessage, std::forward<F>(handler)); }
    void buildmenu();
    void connecthandlers();
    /// Fonts in pixel heights, colours and item heights that the layout names.
    void applylooks();
    /// Moves the focus back to the window when a panel holding it is hidden.
    void hidepanel(QWidget *panel);
    /// Gives the back buffer's drawing font a copy of textfont.
    void applyfonttobackbuffer();
    /// Checks the charset item of charset alone; other values leave the marks as they are.
    void markcharset(int charset);
    /// setcharset without the reflow: the font, the marks and the stored code.
    void usecharset(int charset);
    /// The reflow. With charset, the text is broken for that charset, which is taken on
    /// together with the new lines (an error changes neither); with recognise, a text
    /// under charset 0 that is recognisably UTF-8 switches it to UTF-8 the same way.
    /// Without recognise the text is the one shown: curline and, with movebookmarks, the
    /// bookmarks keep their places in it.
    void reflow(bool recognise, std::optional<int> charset = std::nullopt,
                bool movebookmarks = true, LoadEnd end = {});
    /// A text read and broken, not yet shown: the list, the charset it takes on with it,
    /// the width it was broken at, the bytes at the file's start that are not text.
    struct Broken {
        TextList list;
        std::optional<int> charset;
        int width = 0;
        std::uint64_t skip = 0;
        std::string title;       ///< a book's title, empty for a plain text
        std::uint64_t words = 0; ///< the words of the text's lines
        std::uint64_t lines = 0; ///< its lines without the empty tail
    };
    /// What a load reads and how it breaks it, taken on the GUI thread as it starts.
    struct LoadRequest {
        std::string path;
        bool recognise = false;
        std::optional<int> charset;
        int shown = 0; ///< the charset in use when the load started
        int width = 0;
        std::size_t tail = 0;
        bool keeplines = false; ///< a plain text's line ends kept (KEEP LINE ENDS)
    };
    /// A load in progress: its request, what follows it, its reading's progress and result.
    struct Load;
    /// The request of a load of the text at path as the reflow makes it (recognise and
    /// charset as there), with the width of Spin5 and the tail of numstrings now.
    LoadRequest loadrequest(const std::string &path, bool recognise,
                            std::optional<int> charset) const;
    /// Reads and breaks the text of request without textlock and without the window (on
    /// any thread); nothing of the shown text changes. Throws the reading's errors.
    static Broken breakfile(const LoadRequest &request, ReadWatch &watch);
    /// Starts loading the text of request under the hourglass, in place of a load in
    /// progress; then gets the text read and broken (nothing for an empty path). The old
    /// text stays shown until then runs. A load that ends before startload returns (a
    /// runner that runs it at once) throws its error to the caller, as then's.
    void startload(LoadRequest request, std::function<void(std::optional<Broken> &)> then,
                   bool guardedreport);
    /// Ends the load l on the GUI thread: its text shown, or its failure reported.
    void finishload(const std::shared_ptr<Load> &l);
    /// Frees a text no longer shown (or never to be shown) off the GUI thread.
    void discard(std::optional<Broken> old);
    /// Leaves the state of loading l: the progress hidden, the hourglass and Escape gone.
    void endloading(Load &l);
    /// Stops the loads' threads (the window goes): no end is delivered any more.
    void stoploads();
    /// The progress of the load, shown once it has taken 300 ms (GUI thread).
    void loadprogress();
    std::shared_ptr<Load> loading;
    /// The progress shows in the banner's line below (start-up's load) instead of the panel.
    bool bannerprogress = false;
    std::uint32_t progresstimer = 0;
    QWidget *loadpanel = nullptr;
    std::unique_ptr<QObject> escapefilter;
    /// The threads of the loads, and the window as the target of their ends (textload.cpp).
    struct LoadThreads;
    std::shared_ptr<LoadThreads> loadthreads;
    /// Shows fresh in place of the text, under textlock: the list, its charset, the window
    /// refilled at curline, maxsymbols. With keepplace fresh is the shown text broken
    /// anew: curline and, with movebookmarks, the bookmarks keep their places in it.
    /// fresh keeps the old list, to be freed after the lock.
    void takebroken(Broken &fresh, bool keepplace = false, bool movebookmarks = true);
    /// Fills bgbitmap with colour value c, as the rectangle (-1,-1)-(w+1,h+1) does.
    void fillbgbitmap(std::int32_t c);

    std::unique_ptr<Ui::VELMORA1> ui;
    VelmoraEnv env;
    ViewerState st;
    TextLock textlock;
    bool initialized = false;
    std::uint32_t scrolltimer = 0;
    /// The scroll timer last started, for the frames' thread: while it runs the text moves.
    std::atomic<std::uint32_t> movingtimer{0};
    /// Pixels the scroll tick has lifted the text since start, one a tick; under textlock.
    std::uint64_t risen = 0;
    /// risen when the scroll timer last started while it did not run (under textlock).
    std::uint64_t risenfrom = 0;
    /// The period of the scroll timer last started, in microseconds (under textlock).
    std::int64_t scrollperiodus = 0;
    /// SMOOTH MOTION is on (from velmora.ini, on when missing).
    std::atomic<bool> smoothmotion{true};
    /// Whether the next scroll tick lifts the text (under textlock): not at the reset
    /// point without a next line.
    bool nextrises() const;
    /// The part of the scroll period that has passed at the refresh being painted, in
    /// 1/kPhaseSteps of a pixel, while the text moves and smooth motion is on; 0 while it
    /// moves without; -1 while it stands (under textlock, timer thread).
    int risenphase() const;

    // Drawing objects, guarded by textlock.
    TextFont textfont;
    TextFont backfont;          // the back buffer's drawing font
    std::int32_t backbrush = 0; // the back buffer's brush colour
    QImage bgbitmap;
    std::int32_t windowcolor = static_cast<std::int32_t>(0x80000011u); // clGrayText

    QMenu *mymenu = nullptr;
    QHash<QString, QAction *> items;

    // Paint tick: its own layout and pixel cache (timer thread only), and the picture
    // handed to the GUI thread.
    std::unique_ptr<PaintCache> paintcache;
    /// The refresh the paint tick makes its frame for (timer thread only).
    FramePacer::Frame painting;
    mutable std::mutex framelock;
    struct Shown {
        std::shared_ptr<const Picture> picture;
        int hshift = 0;
        int vshift = 0;
        std::uint64_t number = 0;
        /// The refresh it was made for (msc 0: none) and risen at that time, with the
        /// part of a pixel the lines show beyond it (1/kPhaseSteps).
        FramePacer::Frame refresh;
        std::uint64_t risen = 0;
        int phase = 0;
        /// The same part in 1/256 of a pixel, as the frame shows it in device pixels.
        int rise256 = 0;
    } frame;
    /// What changed in the frames handed over since the GUI thread last took one, in the
    /// picture's coordinates; or the whole window, after a move of the picture.
    QRegion pending;
    bool pendingall = false;
    /// With one frame waiting, how it moves the rows of the one before (dy 0: no move).
    RowMove pendingmove;
    /// A frame was handed over since the GUI thread last took one.
    bool waiting = false;
    /// Wayland: until this time (the timer service's clock, microseconds; 0: none) a frame
    /// of ours awaits the compositor's call back, at which the GUI thread takes the latest
    /// frame itself: the paint tick queues no showlatest meanwhile (it would wake the GUI
    /// thread only to find the frame must wait).
    std::int64_t awaiteduntil = 0;

    // GUI thread only: the frame the window shows, which paintEvent draws from; the
    // window's own copy of its rows (X11); the part of the backing store that still has
    // rows the copy has moved on the screen.
    Shown shown;
    /// The frames on the display's clock, made at start-up; frame log of the shown ones.
    std::unique_ptr<FrameLog> framelog;
    std::unique_ptr<FramePacer> pacer;
    std::atomic<FramePacer *> pacing{nullptr};
    /// The pacer's source on Wayland, told of the frames' callbacks (GUI thread).
    CallbackRefreshSource *callbacksource = nullptr;
    std::uint64_t loggedframe = 0;
    /// Wayland: the frames that went out while the text moved, by number, with the pixels
    /// risen and the rise shown (1/256 px), until the compositor reports them shown (logged)
    /// or not (GUI thread).
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> unreported;
    /// The rise the shown frame shows, in 1/256 of a pixel (the frame log's SHOWN).
    std::uint64_t shownrise() const;
    /// The compositor's report of a frame of ours: the clock learns from it, and the log
    /// has a line for each moving frame shown.
    void reportedframe(const Presentation &p);
    /// Starts the frames (at the end of start-up).
    void startframes();
    /// A change of what the frame shows: a frame at the next refresh (any thread).
    void wantframe();
    /// Logs the frame just taken, made while the text moved, as "UST MSC PIXELS SHOWN"
    /// (SHOWN: the rise it shows in 1/256 of a pixel).
    void logframe();
    std::unique_ptr<WindowMover> mover;
    std::unique_ptr<ScreenAwake> awake;
    /// The window's frames from buffers of our own (Wayland only).
    std::unique_ptr<WaylandFrames> frames;
    QRegion stale;
    /// Takes the latest frame: moves and repaints what differs from the one shown.
    void showlatest();
    /// Queues showlatest on the GUI thread unless it is queued already (any thread).
    void queueshowlatest();
    /// The compositor called back for the frame of ours it had, or will not: the frame
    /// handed over meanwhile, if any, is taken now (GUI thread).
    void endawait();
    /// Moves the rows on the screen and paints the rest; false when it cannot.
    bool movewindowrows(const RowMove &move, QPoint at, const QRegion &changed);
    /// Draws changed (window coordinates, device pixels) into memory shared with the X
    /// server and sends it past the backing store (X11 only; but under a panel, which Qt
    /// paints); false when it cannot.
    bool sharewindowrows(const QRegion &changed);
    /// The device pixels the shown panels take, d a pixel.
    QRegion panelsat(double d) const;
    /// Device pixels a pixel of the frame shown when its rows can go to the X server past
    /// the backing store (the window shown with its mover, at the server's scale); else 0.
    double serverscale() const;
    /// Makes the mover of the window (X11 only) when it is shown.
    void startmover();
    /// Follows the size of the screen the window is on, and the screen it moves to.
    void watchscreen();
    QMetaObject::Connection screenwatch;
    bool watchingscreen = false;
    void lostrows(const QRect &lost);
    void paintstale();
    /// The Wayland frames of the window's current surface, made when missing; nullptr
    /// elsewhere.
    WaylandFrames *waylandframes();
    /// Whether a panel (a child widget, drawn by Qt over the picture) is shown.
    bool panelshown() const;
    /// Shows the changes waiting in a Wayland frame of our own, unless a panel is shown.
    void presentframe();
    /// Draws region (window coordinates in the device pixels of the frame shown) of the
    /// frame shown with p, offset by offset: the plain picture, dimmed outside the guide's
    /// band and mirrored.
    void drawshown(QPainter &p, const QRegion &region, QPoint offset) const;
    /// Device pixels a pixel in the frame shown (1 before the first).
    double shownscale() const;
    /// Device pixels a pixel of the window: its device pixel ratio, whole or fractional,
    /// from 1 to 8 (else 1: the frames then in pixels, scaled by Qt).
    double devicescale() const;
    /// Frames from now on in the window's device pixels (GUI thread).
    void followscale();
    /// Device pixels a pixel the paint tick makes frames in.
    std::atomic<double> framescale{1};
    /// The device pixels of the window's size in the frame shown.
    QSize shownsize() const;
    /// The same without the guide and the mirror.
    void drawplain(QPainter &p, const QRegion &region, QPoint offset) const;
    /// Where the shown picture lies on the window (its shifts); empty when it shows nothing.
    QRect shownrect() const;
    /// Whether the window shows the plain picture (no guide, no mirror).
    bool plainview() const { return !guide.on() && mirror == Mirror::Off; }
    /// Where a part of the plain picture shows on the window (window coordinates): the
    /// mirror's flip of it (itself with no mirror).
    QRect viewed(const QRect &r) const;
    QRegion viewed(const QRegion &r) const;
    /// The rows the guide's band takes on the window; empty when it is off.
    Band viewband() const;
    /// What a move of the plain picture's rows by dy in column leaves wrong beyond the
    /// plain difference: the rows about the band's edges, where dimmed and bright rows
    /// trade places.
    QRegion bandedges(const QRect &column, int dy) const;
    /// A change of the guide or the mirror: the whole window again.
    void viewchanged();

    // ---- members of the reading guide and the mirror (GUI thread only) ----
    Guide guide;
    Mirror mirror = Mirror::Off;

    // ---- members of the layout: the panel being dragged (layout.cpp) ----
    QPointer<QWidget> dragpanel;
    QPoint dragpointer; // the pointer at the press, in window coordinates
    QPoint dragorigin;  // the panel's place at the press

    // ---- members of the line window and the ticks ----
    /// A frame's update() is queued and has not run yet.
    std::atomic<bool> updatequeued{false};
    /// Held by the paint tick while it queues showlatest and passed by event() first: Qt's
    /// queue orders the two with a lock the thread sanitizer cannot see (Qt is not built
    /// with it), this one it sees.
    std::mutex postlock;
    /// Tests of the ticks reach the drawing objects through it.
    friend struct TicksProbe;

    // ---- members of the start-up and keys subsystem ----
    /// Start-up steps 1 to 23 and the forloadpos of step 24 (startup.cpp).
    void startupsteps();
    /// Set by start-up for its own forloadpos: only that one takes the command-line text.
    bool startupapply = false;
    /// Start-up was asked for by the first Show (no activation may ever come).
    bool activationqueued = false;
    /// FormClose has run: the shared objects are freed and nothing starts again.
    std::atomic<bool> closed{false};

    // ---- members of the places of the books (bookplaces.cpp) ----
    void readplaces();
    /// Reads velmora.ini at start-up (inisettings.cpp); a missing file gives no keys.
    void readini();
    IniFile ini;
    /// The open book's place now; nothing without a book.
    std::optional<BookPlace> placenow();
    /// Writes velmora.places (under its lock, waited for until deadline); a failure keeps
    /// the old file and is not reported.
    void writeplaces(std::chrono::steady_clock::time_point deadline);
    /// Takes the books a store on its own thread has read and written, once it has ended
    /// (waited for until deadline).
    void takeplaces(std::chrono::steady_clock::time_point deadline);
    /// Starts a store of velmora.places on a thread of its own, unless one still runs.
    void storeplacesaside();
    /// The store of velmora.places on its own thread: the books it wrote.
    std::future<Places> placeswriter;
    /// After a text was opened: it becomes the open book.
    void bookopened();
    /// Has the place stored on the GUI thread (from a scroll tick, every kPlacePeriodMs
    /// of scrolling) when it moved since it was stored last.
    void placetick();
    Places places;
    /// The identity of the open text, when it could be read, and the path it was opened by.
    std::optional<BookIdentity> openbook;
    std::string openpath;
    /// The open book's title (UTF-8), empty for a plain text (under textlock).
    std::string opentitle;
    /// The scroll ticks' time since the place was stored last (under textlock).
    std::int64_t scrolledms = 0;

    // ---- members of the remote control ----
    std::unique_ptr<RemoteServer> remote;
    /// The figures the remotes were sent last.
    std::string remotesent;

    // ---- members of the reading figures ----
    /// The timer service's time (us) at which the paint tick takes the speed's note away;
    /// until then it asks for the next frame (under textlock).
    std::int64_t noteuntil = 0;

    // ---- members of the file chooser, bookmarks and search ----
    // What OK does in each mode of the chooser, path the record file's (filechooser.cpp).
    void saveposition(const std::string &path);
    void loadposition(const std::string &path, LoadEnd end = {});
    void loadsettings(const std::string &path, LoadEnd end = {});
    /// The end of a successful OK: the list read again, the panel hidden, no mode.
    void chooserdone();
    void savesettings(const std::string &path);

    // ---- members of the font, formatting and info panels ----
    bool helploaded = false; // Memo1 holds the help text
};

} // namespace velmora
