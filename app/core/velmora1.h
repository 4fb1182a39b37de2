// velmora1.h - the one window of the viewer: its state, its layout and all its handlers.
//
// The class is declared here once; its methods are defined in the file of the subsystem
// they belong to (app/core, app/commands, app/panels). The logic that needs no widget
// lives in velmora_core; the methods here take textlock, call it and touch the widgets.
#pragma once

#include "guards.h"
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
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    /// The waits of the quit and quick-save keys.
    std::function<void(int ms)> sleepms;
    /// Whether FormActivate raises the process priority.
    bool raisepriority = true;

    /// The environment of the running program: the screen from Qt, the folder from the
    /// process itself, args as main() got them after the program's name.
    static VelmoraEnv real(TimerService *timers, std::vector<std::string> args);
};

/// The folder of the running executable (/proc/self/exe) with its trailing "/", as
/// file-system bytes; "/" when the link cannot be read.
std::string executablefolder();

class TVELMORA1;
/// The viewer's window among the application's top-level windows; nullptr before it exists.
TVELMORA1 *mainwindow();

/// The largest point size handed to Qt; larger stored sizes are drawn at this size.
inline constexpr int kMaxFontPoints = 1000;

/// The text font: face, size in points, colour value, bold or italic, character set.
struct TextFont {
    QString face = QStringLiteral("ms sans serif");
    int size = 14;
    std::int32_t color = 0;
    bool bold = true;
    int charset = 0;

    /// The font to draw with.
    QFont qfont() const;

    bool operator==(const TextFont &) const = default;
};

/// A composed picture and the shifts it was drawn for.
struct Frame {
    QImage image;
    int hshift = 0;
    int vshift = 0;
    /// How many times a picture or new shifts were handed over so far.
    std::uint64_t number = 0;
};

class PaintCache;
struct Picture;
class WindowMover;
class WaylandFrames;

/// How a picture turns into the next one by moving rows: the rows of column (the whole
/// height of the picture, in its coordinates) move by dy, up when it is negative, and
/// then changed differs. Outside reach the last picture is its plain background. A dy of
/// 0 is no move.
struct RowMove {
    int dy = 0;
    QRect column;
    QRegion changed;
    QRegion reach;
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

/// Sets a label's text and sizes the label to it, as an auto-sized label does
/// (app/core/layout.cpp).
void settext(QLabel *label, const QString &text);

class TVELMORA1 final : public QWidget {
    Q_OBJECT

public:
    explicit TVELMORA1(VelmoraEnv env, QWidget *parent = nullptr);
    ~TVELMORA1() override;

    /// The viewer state; hold lock() while a tick may run.
    ViewerState &state() { return st; }
    std::recursive_mutex &lock() { return textlock; }
    const VelmoraEnv &environment() const { return env; }
    /// A menu item by its object name ("open2", "Bookmark11", ...).
    QAction *item(const QString &name) const;
    QMenu *popupmenu() const { return mymenu; }
    std::uint32_t scrolltimerid() const { return scrolltimer; }
    std::uint32_t painttimerid() const { return painttimer; }
    /// The latest composed frame, drawn into an image of its own.
    Frame latestframe() const;
    const TextFont &font() const { return textfont; }
    std::int32_t windowcolorvalue() const { return windowcolor; }
    bool started() const { return initialized; }

    // ---- Viewer core: start-up and shutdown (app/core/startup.cpp) ----
    void FormActivate();
    void initprogram();
    /// Applies settings; with incoming, that block replaces settings first, under the same
    /// hold of textlock as the rest, so no tick sees the new block half applied.
    void forloadpos(const TSettingsBlock *incoming = nullptr);
    void FormClose();

    // ---- Viewer core: layout, menu and panels (app/core/layout.cpp) ----
    void placepanels();
    void dragproc(QWidget *panel);
    void getcolorstring(const QString &name);
    void FormPaint();
    void EXIT1Click();
    /// A mouse event on a draggable panel; true when it belongs to a drag.
    bool dragevent(QWidget *panel, QEvent *event);

    // ---- Viewer core: text loading (app/core/textload.cpp) ----
    void Spin5Change();
    /// The reflow of a text just opened (command line, OPEN, LOAD POSITION, velmora.sav at
    /// start-up): under charset 0 a text recognised as UTF-8 first switches it to UTF-8.
    void openreflow();

    // ---- Viewer core: line window, scroll and paint ticks (app/core/linewindow.cpp,
    // app/core/timers.cpp) ----
    void loadstrings();
    void loadline();
    void restorescroll();
    void scrolltick();
    void painttick();
    /// Creates bgbitmap at the monitor's size, filled with bgcolor (the paint tick makes
    /// its own cache at its first tick).
    void createdrawing();

    // ---- Commands: keys and mouse (app/commands/keys.cpp) ----
    /// key is the Windows virtual-key code.
    void velmora1Keydown(int key, Qt::KeyboardModifiers shift);
    void velmora1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mymenuPopup();
    void INCREASEClick();
    void DECREASEClick();
    /// F5 and F12: overwrites an existing velmora.sav with the position.
    void quicksave();

    // ---- Commands: bookmarks (app/commands/bookmarks.cpp) ----
    void Bookmark11Click();
    void Bookmark21Click();
    void Bookmark31Click();
    void Bookmark12Click();
    void Bookmark22Click();
    void Bookmark32Click();
    /// Toggles bookmark n (1..3) as its SET item does.
    void togglebookmark(int n);
    /// Jumps to bookmark n (1..3) as its GO item does.
    void gobookmark(int n);

    // ---- Commands: search (app/commands/search.cpp) ----
    void FIND1Click();
    void btn13Click();
    void btn14Click();
    void Edit1KeyPress(char key);
    void btn15Click();
    std::int32_t findtext(std::string_view pattern, std::int32_t start);

    // ---- Panels: file chooser (app/panels/filechooser.cpp) ----
    void open2Click();
    void saveposClick();
    void loadposClick();
    void configloadClick();
    void configsaveClick();
    void btn11Click();
    void btn12Click();
    void Flbclick();
    void Flbkeydown(int key, Qt::KeyboardModifiers shift);
    void Edit4KeyPress(char key);

    // ---- Panels: font, colour and charset (app/panels/fontpanel.cpp) ----
    void FONT1Click();
    void btn1Click();
    void box1Click();
    void box2Click();
    void spin1Change();
    void spin2Change();
    void spin3Change();
    void rb1Click();
    void rb2Click();
    void OEM1Click();
    void ANSI1Click();
    void RUSSIAN1Click();
    void UTF81Click();
    /// Gives the text font character set charset, checks its item alone, stores it; a
    /// change to or from UTF-8 breaks the open text again at the same width.
    void setcharset(int charset);

    // ---- Panels: formatting (app/panels/formatting.cpp) ----
    void format1Click();
    void btn4Click();
    void spin4Change();
    void spin6Change();

    // ---- Panels: information, help and about (app/panels/infopanels.cpp) ----
    void info1Click();
    void btn16Click();
    void HELP1Click();
    void btn17Click();
    void ABOUT1Click();
    void Button1Click();

protected:
    bool event(QEvent *event) override;               // startup.cpp: activation
    void closeEvent(QCloseEvent *event) override;     // startup.cpp
    void paintEvent(QPaintEvent *event) override;     // timers.cpp
    void keyPressEvent(QKeyEvent *event) override;    // keys.cpp
    void mousePressEvent(QMouseEvent *event) override; // keys.cpp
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
    void reflow(bool recognise, std::optional<int> charset = std::nullopt);
    /// Fills bgbitmap with colour value c, as the rectangle (-1,-1)-(w+1,h+1) does.
    void fillbgbitmap(std::int32_t c);

    std::unique_ptr<Ui::VELMORA1> ui;
    VelmoraEnv env;
    ViewerState st;
    std::recursive_mutex textlock;
    bool initialized = false;
    std::uint32_t scrolltimer = 0;
    std::uint32_t painttimer = 0;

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
    mutable std::mutex framelock;
    struct Shown {
        std::shared_ptr<const Picture> picture;
        int hshift = 0;
        int vshift = 0;
        std::uint64_t number = 0;
    } frame;
    /// What changed in the frames handed over since the GUI thread last took one, in the
    /// picture's coordinates; or the whole window, after a move of the picture.
    QRegion pending;
    bool pendingall = false;
    /// With one frame waiting, how it moves the rows of the one before (dy 0: no move).
    RowMove pendingmove;
    /// A frame was handed over since the GUI thread last took one.
    bool waiting = false;

    // GUI thread only: the frame the window shows, which paintEvent draws from; the
    // window's own copy of its rows (X11); the part of the backing store that still has
    // rows the copy has moved on the screen.
    Shown shown;
    std::unique_ptr<WindowMover> mover;
    /// The window's frames from buffers of our own (Wayland only).
    std::unique_ptr<WaylandFrames> frames;
    QRegion stale;
    /// Takes the latest frame: moves and repaints what differs from the one shown.
    void showlatest();
    /// Moves the rows on the screen and paints the rest; false when it cannot.
    bool movewindowrows(const RowMove &move, QPoint at, const QRegion &changed);
    /// Makes the mover of the window (X11 only) when it is shown.
    void startmover();
    void lostrows(const QRect &lost);
    void paintstale();
    /// The Wayland frames of the window's current surface, made when missing; nullptr
    /// elsewhere.
    WaylandFrames *waylandframes();
    /// Whether a panel (a child widget, drawn by Qt over the picture) is shown.
    bool panelshown() const;
    /// Shows the changes waiting in a Wayland frame of our own, unless a panel is shown.
    void presentframe();
    /// Draws region (window coordinates) of the frame shown with p, offset by offset.
    void drawshown(QPainter &p, const QRegion &region, QPoint offset) const;

    // ---- members of the layout: the panel being dragged (layout.cpp) ----
    QPointer<QWidget> dragpanel;
    QPoint dragpointer; // the pointer at the press, in window coordinates
    QPoint dragorigin;  // the panel's place at the press

    // ---- members of the line window and the ticks ----
    /// A frame's update() is queued and has not run yet.
    std::atomic<bool> updatequeued{false};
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
    bool closed = false;

    // ---- members of the file chooser, bookmarks and search ----

    // ---- members of the font, formatting and info panels ----
    bool helploaded = false; // Memo1 holds the help text
};

} // namespace velmora
