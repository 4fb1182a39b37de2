// filechooser_test.cpp - the file chooser through its real widgets: typing a name, the OK
// and exit buttons, the list; the files it writes and the state it leaves.
#include "testenv.h"

#include "records.h"
#include "spinedit.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using velmora::ShortString;
using velmora::TPositionRecord;
using velmora::TSettingsBlock;
using velmora::test::Viewer;

namespace {

// The one text the chooser's box shows for a failed save, load or open, whatever the cause; the
// system's reason goes to standard error instead.
const QString kError = QStringLiteral("ОШИБОЧКА !!! (ERROR)");

/// Words "w0000 w0001 ..." from first to last: broken at width 60, ten words a line.
std::string words(int first, int last)
{
    // A word is "w", four digits and a blank, 6 bytes, so 60 / 6 = 10 words fill a line. Line k of
    // words(first, ...) holds the words first + 10k to first + 10k + 9; the blank at its end is
    // kept, which lets words(0, 9) be compared with a whole window line.
    std::string s;
    char buf[8];
    for (int i = first; i <= last; ++i) {
        std::snprintf(buf, sizeof buf, "w%04d ", i);
        s += buf;
    }
    return s;
}

template <class Record> std::string bytesof(const Record &r)
{
    // The object is copied as it lies in memory, so Record must be trivially copyable. Callers
    // start their position records with {} so that bytes they do not set are zero and comparisons
    // of the result are meaningful.
    std::string b(sizeof(Record), '\0');
    std::memcpy(b.data(), &r, sizeof(Record));
    return b;
}

/// A folder as the file system's bytes, its links resolved (as getcwd reports it).
std::string canonicalbytes(const QString &folder)
{
    // canonicalPath needs an existing folder; for one that does not exist it gives an empty
    // string.
    return QFile::encodeName(QDir(folder).canonicalPath()).toStdString();
}

/// A folder apart from the executable's, made the current one: texts are opened from it.
struct OtherFolder {
    // dir has to stay declared above path: members are initialised in that order, and path is
    // computed from dir.
    QTemporaryDir dir;
    std::string path = canonicalbytes(dir.path());
    OtherFolder()
    {
        EXPECT_TRUE(dir.isValid());
        // The current folder belongs to the whole process, so from here on the viewer under test
        // sees it as well.
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
};

/// A started, shown viewer with the chooser's widgets at hand.
struct Chooser {
    // The order of the members matters: v comes first because w is bound to the window that
    // v.start() returns, and the widget pointers are then looked up in w. They point at the
    // window's own children, so nothing here deletes them.
    Viewer v;
    velmora::TVELMORA1 &w;
    QWidget *panel;
    QLabel *title;
    QLineEdit *edit;
    QListWidget *list;
    QPushButton *ok;
    QPushButton *exit;

    Chooser()
        : w(v.start()), panel(w.findChild<QWidget *>("Panel5")),
          title(w.findChild<QLabel *>("Label13")), edit(w.findChild<QLineEdit *>("Edit4")),
          list(w.findChild<QListWidget *>("FLB")), ok(w.findChild<QPushButton *>("btn11")),
          exit(w.findChild<QPushButton *>("btn12"))
    {
        // Key clicks and the focusWidget checks need a window that is shown and active, and
        // processevents lets those changes take effect before a test begins.
        w.show();
        w.activateWindow();
        w.setFocus();
        Viewer::processevents();
    }
    velmora::ViewerState &st() { return v.state(); }

    /// Chooses the menu command, as the menu does.
    void command(const char *item)
    {
        QAction *a = w.item(QLatin1String(item));
        // A fatal assertion leaves only the function it stands in. After a wrong item name this
        // one returns, the test is marked as failed, and the caller still goes on with its next
        // step.
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    /// Types name over the edit's selected text.
    void type(const QString &name)
    {
        // The old text is deleted by a key of its own because an empty name sends no further keys:
        // type(QString()) must still leave the edit empty.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, name);
    }
    void pressok() { QTest::mouseClick(ok, Qt::LeftButton); }
    /// The command, the name typed, OK clicked.
    void choose(const char *item, const QString &name)
    {
        // The command goes first because opening the panel can put its mask into the edit, which
        // would overwrite a name typed earlier.
        command(item);
        type(name);
        pressok();
    }
    QStringList listed() const
    {
        // These are the texts as shown. Two files whose names differ in undecodable bytes can give
        // two equal entries.
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    /// Points the list at the executable's folder, as every record command does.
    void gotoexedir()
    {
        // open2 keeps the folder it finds, so a test that opens a bare name from the executable's
        // folder calls this first. Exit closes the panel without loading anything; filemode stays
        // at the value loadpos gave it.
        command("loadpos");
        QTest::mouseClick(exit, Qt::LeftButton);
    }
    /// Opens book.txt (1000 words) by its bare name in the executable's folder.
    void openbook()
    {
        v.writefile("book.txt", words(0, 999));
        gotoexedir();
        choose("open2", "book.txt");
        ASSERT_TRUE(v.messages.empty());
    }
    /// The full path of name in the executable's folder, as a text opened there by its
    /// bare name is named.
    std::string full(const char *name) const { return canonicalbytes(v.exepath()) + '/' + name; }
    std::array<std::string, velmora::kSlots> window()
    {
        // The slots are copied under the lock, so the caller compares one consistent picture even
        // if the lines change later. Slots 0 to numstrings are the ones in use.
        std::lock_guard guard(w.lock());
        return st().lines;
    }
    /// Writes name, a position record of line in the text at path.
    void positionfile(const QString &name, std::int32_t line, const QString &path)
    {
        // The braces zero the record, so bytes that neither the line nor the name fills are the
        // same in each file written.
        TPositionRecord rec{};
        rec.line = line;
        rec.textname.assign(path.toStdString());
        v.writefile(name, bytesof(rec));
    }
    void movecurline(std::int32_t line)
    {
        // The line number and the window's slots change under one hold of the lock, so another
        // thread that takes it cannot find the new curline beside the old lines.
        std::lock_guard guard(w.lock());
        st().curline = line;
        w.loadstrings();
    }
};

// ---- The opening commands ----

TEST(FileChooserTest, EachCommandSetsModeMaskFolderAndTitle)
{
    struct Case {
        const char *item;
        std::int32_t mode;
        const char *mask;
        const char *title;
    };
    const Case cases[] = {
        {"savepos", 2, "*.sav", "SAVE POSITION"},
        {"loadpos", 1, "*.sav", "LOAD POSITION"},
        {"LOADCONFIGURATION1", 4, "*.cfg", "LOAD CONFIG."},
        {"SAVECONFIG1", 5, "*.cfg", "SAVE CONFIG."},
        {"open2", 3, "*.txt;", "OPEN"},
    };
    Chooser c;
    // Taken before any command runs, to have the folder the viewer was started in.
    const QString startfolder = QDir::currentPath();
    // open2 is tried here, ahead of the loop, because a record command moves the current folder.
    // In the loop it comes last and therefore shows the executable's folder too.
    c.command("open2");
    EXPECT_EQ(QDir::currentPath(), startfolder) << "the open-text list keeps its folder";
    EXPECT_EQ(c.w.focusWidget(), c.list);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item);
        c.command(k.item);
        EXPECT_EQ(c.st().filemode, k.mode);
        EXPECT_EQ(c.title->text(), QLatin1String(k.title));
        EXPECT_EQ(c.edit->text(), QLatin1String(k.mask));
        EXPECT_FALSE(c.panel->isHidden());
        // Both sides are wrapped in QDir so that folders are compared and not strings; exepath()
        // ends in a slash and currentPath() does not.
        EXPECT_EQ(QDir(QDir::currentPath()), QDir(c.v.exepath()))
            << "after a record command the list shows the executable's folder";
    }
    EXPECT_TRUE(c.v.messages.empty());
}

// ---- Saving ----

TEST(FileChooserTest, SavePositionWrites260BytesThatTheNextOpeningLists)
{
    Chooser c;
    c.openbook();
    c.movecurline(50);
    c.choose("savepos", "a.sav");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().filemode, 0);

    TPositionRecord expected{};
    expected.line = 50;
    expected.textname.assign(c.full("book.txt"));
    // The whole record is compared, so the bytes behind the end of the name count as well as the
    // line and the name.
    EXPECT_EQ(c.v.readfile("a.sav"), bytesof(expected));

    c.command("loadpos");
    EXPECT_TRUE(c.listed().contains(QStringLiteral("a.sav"))) << c.listed().join(' ').toStdString();
}

TEST(FileChooserTest, SaveConfigWrites456BytesThatTheNextOpeningLists)
{
    Chooser c;
    {
        std::lock_guard guard(c.w.lock());
        c.st().settings.reserved4[7] = 0x5A; // a byte nobody names comes back unchanged
    }
    c.choose("SAVECONFIG1", "mine.cfg");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    const std::string written = c.v.readfile("mine.cfg");
    ASSERT_EQ(written.size(), 456u);
    EXPECT_EQ(written, bytesof(c.st().settings));
    // reserved4 begins at byte 352 of the block, so its element 7 is byte 359 of the file.
    EXPECT_EQ(static_cast<unsigned char>(written[352 + 7]), 0x5A);

    c.command("LOADCONFIGURATION1");
    EXPECT_TRUE(c.listed().contains(QStringLiteral("mine.cfg")));
}

TEST(FileChooserTest, TheMaskLeftInTheEditGivesTheMessageAndWritesNothing)
{
    for (const char *item : {"savepos", "SAVECONFIG1"}) {
        SCOPED_TRACE(item);
        Chooser c;
        // Hidden files are listed too, so a leftover whose name starts with a dot would also be
        // noticed.
        const QStringList before = QDir(c.v.exepath()).entryList(QDir::Files | QDir::Hidden);
        c.command(item);
        // The mode is read after the command has set it, 2 or 5, and must be the same after the
        // refused OK, so that another name can be typed for the same task.
        const std::int32_t mode = c.st().filemode;
        c.pressok();
        EXPECT_EQ(c.v.messages, std::vector<QString>{kError});
        EXPECT_EQ(QDir(c.v.exepath()).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_FALSE(c.panel->isHidden());
        EXPECT_EQ(c.st().filemode, mode);
        EXPECT_EQ(c.v.clock.running(c.w.scrolltimerid()), false);
    }
}

/// What the process writes to standard error while it lives.
class StderrCapture
{
public:
    // The redirection works on the file descriptor, so it catches whatever the process writes to
    // standard error, by stdio or otherwise. What stdio still holds is flushed first, to land in
    // the old place. Without a temporary file standard error is left alone and text() gives an
    // empty string.
    StderrCapture() : file_(std::tmpfile())
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (file_)
            ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // Standard error is put back before the file is closed, also when a test leaves early
        // without calling text().
        restore();
        if (file_)
            std::fclose(file_);
    }
    /// Ends the capture and gives what was written.
    std::string text()
    {
        restore();
        std::string out;
        if (!file_)
            return out;
        // The descriptor put in place by dup2 shares its file offset with file_, so after the
        // writes it stands at the end; without going back to the start nothing would be read.
        std::rewind(file_);
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
            out.append(buf, n);
        return out;
    }

private:
    void restore()
    {
        // Both text() and the destructor come here. After the first call saved_ is -1 and the
        // second does nothing, so a descriptor already closed is not used again.
        if (saved_ < 0)
            return;
        // The flush must come before dup2, while standard error still leads to the file; later the
        // buffered text would go to the real standard error and be missing from the capture.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE *file_;
    int saved_ = -1;
};

TEST(FileChooserTest, AFailedSaveOrOpenNamesTheSystemsReasonOnStandardError)
{
    Chooser c;
    c.gotoexedir();
    StderrCapture err;
    // The folder "nofolder" does not exist, so creating a file in it fails with the same system
    // reason as opening the missing text.
    c.choose("savepos", "nofolder/a.sav");
    c.choose("open2", "missing.txt");
    const std::string said = err.text();
    EXPECT_EQ(c.v.messages, (std::vector<QString>{kError, kError})) << "the box keeps its text";
    const std::string exepath = QFile::encodeName(c.v.exepath()).toStdString();
    // The two paths are built differently: a save reports exepath(), which already ends in a
    // slash, with the typed name behind it, while an opened text is reported by its canonical
    // folder, a slash and the name.
    EXPECT_EQ(said, "velmora: Cannot create file " + exepath +
                        "nofolder/a.sav: No such file or directory\n"
                        "velmora: Cannot open file " +
                        c.full("missing.txt") + ": No such file or directory\n");
}

TEST(FileChooserTest, NoRecordIsWrittenThroughALinkToAFileOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";
    Chooser c;
    const QString theirs = c.v.writefile("theirs", "their own words\n");
    const std::string target = QFile::encodeName(theirs).toStdString();
    // The file gets an owner other than the user the test runs as; only root may do this, hence
    // the skip above.
    ASSERT_EQ(::chown(target.c_str(), 54321, 54321), 0);
    const std::string exepath = QFile::encodeName(c.v.exepath()).toStdString();
    // The first two names are typed into the chooser below; the other three are names the viewer
    // uses by itself.
    const char *const links[] = {"link.sav", "link.cfg", "velmora.sav", "velmora.ini",
                                 "velmora.places"};
    for (const char *name : links)
        ASSERT_EQ(::symlink(target.c_str(), (exepath + name).c_str()), 0) << name;
    c.openbook();
    StderrCapture err;
    // Four writes are tried, and the messages and the lines on standard error are expected in this
    // same order: two through the chooser, then velmora.sav by the key, then velmora.ini by the
    // setting.
    c.choose("savepos", "link.sav");
    c.choose("SAVECONFIG1", "link.cfg");
    c.v.key(116); // F5
    // A setting of our own, written as a handler would.
    velmora::entry(c.w.environment().showmessage, [&] { c.w.setiniflag("smooth", true); });
    // This ends the capture, so what is written to standard error during the close further down is
    // not part of the comparison.
    const std::string said = err.text();
    // The two saves through the chooser give its fixed text, while the files the viewer writes by
    // itself are named in their messages.
    EXPECT_EQ(
        c.v.messages,
        (std::vector<QString>{
            kError, kError, QString::fromStdString("Cannot open file " + exepath + "velmora.sav"),
            QString::fromStdString("Cannot create file " + exepath + "velmora.ini")}));
    const std::string why = ": it is a link to a file of another user\n";
    EXPECT_EQ(said, "velmora: Cannot create file " + exepath + "link.sav" + why +
                        "velmora: Cannot create file " + exepath + "link.cfg" + why +
                        "velmora: Cannot open file " + exepath + "velmora.sav" + why +
                        "velmora: Cannot create file " + exepath + "velmora.ini" + why);
    // The place of the book, stored at the close, cannot be written either: no message.
    c.w.close();
    EXPECT_EQ(c.v.messages.size(), 4u);
    EXPECT_EQ(c.v.readfile("theirs"), "their own words\n");
    struct stat sb {
    };
    // The refused writes must have left the target's words and its owner as they were.
    ASSERT_EQ(::stat(target.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, 54321u);
    for (const char *name : links) {
        // lstat looks at the link itself where stat would follow it. A link replaced by a new
        // ordinary file would leave the target untouched but fail here.
        ASSERT_EQ(::lstat((exepath + name).c_str(), &sb), 0);
        EXPECT_TRUE(S_ISLNK(sb.st_mode)) << name;
    }
}

TEST(FileChooserTest, SavesResumeAHeldTextAndLeaveAPausedOneStill)
{
    for (const char *item : {"savepos", "SAVECONFIG1"}) {
        for (const std::int32_t scrolling : {0, 1}) {
            SCOPED_TRACE(std::string(item) + " scrolling " + std::to_string(scrolling));
            // Each of the four pairs of command and scrolling value gets a new viewer, so no timer
            // or message carries over from the pair before.
            Chooser c;
            c.openbook();
            {
                std::lock_guard guard(c.w.lock());
                // With scrolling at 1 and no timer running the text is held and the save has to
                // start the timer again; with 0 it is paused and must stay so.
                c.st().scrolling = scrolling; // as the opened menu leaves it: no timer
            }
            // Comparing with a std::string compares the characters; two plain char pointers would
            // be compared as addresses.
            c.choose(item, item == std::string("savepos") ? "p.sav" : "c.cfg");
            EXPECT_TRUE(c.v.messages.empty());
            EXPECT_EQ(c.v.clock.running(c.w.scrolltimerid()), scrolling == 1);
        }
    }
}

// ---- Loading records ----

TEST(FileChooserTest, LoadConfigOfAShortFileChangesNothing)
{
    Chooser c;
    TSettingsBlock other = c.st().settings;
    // Font size and line count are changed so that a block applied in part would differ from the
    // settings copied below.
    other.fontsize = 30;
    other.numstrings = 5;
    // 455 bytes is one less than the 456 of a whole block, the longest file that still has to be
    // refused.
    c.v.writefile("short.cfg", bytesof(other).substr(0, 455));
    const std::string before = bytesof(c.st().settings);

    c.choose("LOADCONFIGURATION1", "short.cfg");
    EXPECT_EQ(c.v.messages, std::vector<QString>{kError});
    EXPECT_EQ(bytesof(c.st().settings), before);
    EXPECT_FALSE(c.panel->isHidden());
    EXPECT_EQ(c.st().filemode, 4);
}

TEST(FileChooserTest, LoadConfigOfAWholeBlockAppliesIt)
{
    Chooser c;
    c.openbook();
    // The block starts as a copy of the current settings, so the three fields set below are the
    // changes the load brings.
    TSettingsBlock block = c.st().settings;
    block.fontsize = 30;
    block.bookmark2 = 12;
    block.reserved4[0] = 0x33;
    // The first 456 bytes are the block and the 44 behind it are filler, which must be ignored: a
    // longer file is accepted, a shorter one is not.
    c.v.writefile("big.cfg", bytesof(block) + std::string(44, 'x')); // 500 bytes
    {
        std::lock_guard guard(c.w.lock());
        // The text is held before the load, so the 0 expected afterwards is a change. Saving a
        // record would start the timer in this state; loading a settings block pauses instead.
        c.st().scrolling = 1;
    }
    c.choose("LOADCONFIGURATION1", "big.cfg");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().settings.fontsize, 30);
    EXPECT_EQ(c.st().settings.reserved4[0], 0x33);
    EXPECT_TRUE(c.w.item("Bookmark21")->isChecked());
    EXPECT_EQ(c.st().scrolling, 0) << "a loaded settings block leaves the text paused";
    EXPECT_FALSE(c.v.clock.running(c.w.scrolltimerid()));
}

TEST(FileChooserTest, LoadPositionOfAShortFileChangesNothing)
{
    Chooser c;
    c.openbook();
    c.movecurline(50);
    TPositionRecord rec{};
    // Line and name are both usable, so the missing byte, 259 instead of 260, is the one reason to
    // refuse the record.
    rec.line = 7;
    rec.textname.assign("book.txt");
    c.v.writefile("short.sav", bytesof(rec).substr(0, 259));

    c.choose("loadpos", "short.sav");
    EXPECT_EQ(c.v.messages, std::vector<QString>{kError});
    EXPECT_EQ(c.st().textname.str(), c.full("book.txt"));
    EXPECT_EQ(c.st().curline, 50);
    EXPECT_FALSE(c.panel->isHidden());
    EXPECT_EQ(c.st().filemode, 1);
}

TEST(FileChooserTest, LoadPositionUsesTheFirst260BytesAndShowsTheSavedLine)
{
    Chooser c;
    c.openbook();
    c.v.writefile("other.txt", words(5000, 5999));
    TPositionRecord rec{};
    rec.line = 40;
    rec.textname.assign(c.v.path("other.txt").toStdString());
    // The 40 extra bytes are 0xFF and not zero, so reading past the record would be more likely to
    // show.
    c.v.writefile("long.sav", bytesof(rec) + std::string(40, '\xff'));

    c.choose("loadpos", "long.sav");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().textname.str(), c.v.path("other.txt").toStdString());
    EXPECT_EQ(c.st().curline, 40);
    const std::int32_t bottom = c.st().settings.numstrings;
    EXPECT_EQ(c.window()[static_cast<std::size_t>(bottom)], words(5400, 5409));
}

// ---- Opening a text ----

TEST(FileChooserTest, OpenOfABareNameShowsTheTextFromItsFirstLine)
{
    Chooser c;
    c.v.writefile("book.txt", words(0, 999));
    c.gotoexedir();
    c.command("open2");
    ASSERT_TRUE(c.listed().contains(QStringLiteral("book.txt")));
    c.type("book.txt");
    c.pressok();
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().filemode, 0);
    EXPECT_EQ(c.st().textname.str(), c.full("book.txt")) << "named by its full path";
    const std::int32_t n = c.st().settings.numstrings;
    // curline counts from 0 and names the bottom line, so a text shown from its start has curline
    // equal to numstrings. With numstrings at 20, slot 0 would hold w0000 to w0009 and slot 20 the
    // words w0200 to w0209.
    EXPECT_EQ(c.st().curline, n);
    const auto window = c.window();
    EXPECT_EQ(window[0], words(0, 9)) << "the first line stands in the top slot";
    EXPECT_EQ(window[static_cast<std::size_t>(n)], words(10 * n, 10 * n + 9));
}

TEST(FileChooserTest, OpenOfATextThatCannotBeLoadedKeepsTheOldTextAndWindow)
{
    Chooser c;
    c.openbook();
    c.movecurline(50);
    // Window, line count and name are copied before the failed opening, because st() gives the
    // live state.
    const auto window = c.window();
    const std::size_t count = c.st().textlist.count();
    const ShortString oldname = c.st().textname;

    c.choose("open2", "missing.txt");
    EXPECT_EQ(c.v.messages, std::vector<QString>{kError});
    EXPECT_FALSE(c.panel->isHidden()) << "the panel stays open for another name";
    EXPECT_EQ(c.st().filemode, 3);
    EXPECT_EQ(c.st().textname.str(), c.full("book.txt"));
    // str() gives just the name's characters; memcmp also covers the unused bytes behind them, so
    // the field may not be touched at all.
    EXPECT_EQ(std::memcmp(&c.st().textname, &oldname, sizeof oldname), 0);
    EXPECT_EQ(c.st().curline, 50);
    EXPECT_EQ(c.window(), window);
    EXPECT_EQ(c.st().textlist.count(), count);

    // The panel is still usable: a good name then opens, the same book at its place.
    c.type("book.txt");
    c.pressok();
    EXPECT_EQ(c.v.messages.size(), 1u);
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().curline, 50);
}

TEST(FileChooserTest, LoadPositionWhoseTextCannotBeLoadedKeepsTextnameAndCurline)
{
    Chooser c;
    c.openbook();
    c.movecurline(50);
    const auto window = c.window();
    TPositionRecord rec{};
    rec.line = 7;
    rec.textname.assign("gone.txt");
    c.v.writefile("gone.sav", bytesof(rec));

    c.choose("loadpos", "gone.sav");
    EXPECT_EQ(c.v.messages, std::vector<QString>{kError});
    EXPECT_FALSE(c.panel->isHidden());
    EXPECT_EQ(c.st().textname.str(), c.full("book.txt"));
    EXPECT_EQ(c.st().curline, 50);
    EXPECT_EQ(c.window(), window);

    // A position saved now names the text that is really open.
    c.choose("savepos", "now.sav");
    TPositionRecord saved{};
    std::memcpy(&saved, c.v.readfile("now.sav").data(), sizeof saved);
    EXPECT_EQ(saved.textname.str(), c.full("book.txt"));
    EXPECT_EQ(saved.line, 50);
}

/// Holds textlock on a thread of its own, as a tick does, until the file at path has been
/// read and closed (inotify tells), or 10 s have passed.
class LockUntilRead
{
public:
    LockUntilRead(std::recursive_mutex &lock, const std::string &path)
        : inotify_(::inotify_init1(IN_CLOEXEC)),
          watch_(::inotify_add_watch(inotify_, path.c_str(), IN_CLOSE_NOWRITE))
    {
        EXPECT_GE(watch_, 0) << path;
        // The thread reports through the promise that it has the lock, and the constructor waits
        // for that. Without the wait the caller could press OK before the lock is taken, and the
        // test would prove nothing.
        std::promise<void> locked;
        std::future<void> held = locked.get_future();
        thread_ = std::thread([this, &lock, &locked] {
            std::lock_guard guard(lock);
            locked.set_value();
            pollfd p{inotify_, POLLIN, 0};
            // poll gives 1 when the file was closed and 0 after 10000 ms. The time limit also ends
            // the hold, so a handler that wants the lock before it reads makes the test fail and
            // not hang.
            read_ = ::poll(&p, 1, 10000) == 1;
        });
        held.wait();
    }
    ~LockUntilRead()
    {
        // readwhileheld() may have joined the thread already, and joining twice is an error. The
        // descriptor is closed after the join because the thread polls it.
        if (thread_.joinable())
            thread_.join();
        ::close(inotify_);
    }
    /// Waits for the thread; whether the file was read while it held the lock.
    bool readwhileheld()
    {
        // The join comes before read_ is looked at: the thread writes it without other protection,
        // and after the join the value is final.
        thread_.join();
        return read_;
    }

private:
    int inotify_;
    int watch_;
    bool read_ = false;
    std::thread thread_;
};

TEST(FileChooserTest, OpenAndLoadPositionReadTheTextWhileATickHoldsTheLock)
{
    // Only the exchange waits for textlock: the whole file is read and broken without it.
    Chooser c;
    c.openbook();
    const std::string other = c.full("other.txt");
    c.v.writefile("other.txt", words(2000, 2999));
    c.positionfile("other.sav", 40, QString::fromStdString(other));
    struct Case {
        const char *item;
        const char *name;
        std::int32_t curline;
    };
    for (const Case &k : {Case{"open2", "other.txt", c.st().settings.numstrings},
                          Case{"loadpos", "other.sav", 40}}) {
        SCOPED_TRACE(k.item);
        c.command(k.item);
        // The command and the typing are done before the lock is taken, so OK is the one step that
        // has to work while another thread holds it.
        c.type(QLatin1String(k.name));
        {
            LockUntilRead tick(c.w.lock(), other);
            // The handler runs on this thread. If it asked for the lock first, it would wait for
            // the other thread while that one waited for the file to be read; after 10 s the lock
            // would be freed and readwhileheld() would give false.
            c.pressok();
            EXPECT_TRUE(tick.readwhileheld()) << "the text was read only after the lock";
        }
        EXPECT_TRUE(c.v.messages.empty());
        EXPECT_EQ(c.st().textname.str(), other);
        EXPECT_EQ(c.st().curline, k.curline);
        // For the loaded position curline is 40, so the bottom line runs from w2400 to w2409.
        EXPECT_EQ(c.window()[static_cast<std::size_t>(c.st().settings.numstrings)],
                  words(2000 + 10 * k.curline, 2009 + 10 * k.curline));
        // Without this the second case would find its text already open and could not show that
        // its name and lines were exchanged.
        c.choose("open2", "book.txt"); // back to the first text
    }
}

TEST(FileChooserTest, OpenWithAnEmptyNameBlanksTheWindowAndClosesTheText)
{
    Chooser c;
    c.openbook();
    c.movecurline(50);
    c.command("open2");
    c.type(QString());
    c.pressok();
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_TRUE(c.st().textname.empty());
    const std::int32_t n = c.st().settings.numstrings;
    // The values match those of a text opened at its start: curline is numstrings, though each
    // slot from 0 to numstrings is empty.
    EXPECT_EQ(c.st().curline, n);
    const auto window = c.window();
    for (std::int32_t k = 0; k <= n; ++k)
        EXPECT_TRUE(window[static_cast<std::size_t>(k)].empty()) << "slot " << k;
}

TEST(FileChooserTest, ANewTextOrPositionDropsTheSearchMarkAFailedOneKeepsIt)
{
    // The red line marks a hit in the text it was found in: opening another text or a
    // position starts without it; a name that cannot be loaded leaves text and mark as
    // they were.
    struct Case {
        const char *item;
        const char *name;
        bool loads;
    };
    const Case cases[] = {{"open2", "other.txt", true},
                          {"loadpos", "other.sav", true},
                          {"open2", "missing.txt", false},
                          {"loadpos", "gone.sav", false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.item) + " " + k.name);
        Chooser c;
        c.openbook();
        c.v.writefile("other.txt", words(5000, 5999));
        c.positionfile("other.sav", 40, c.v.path("other.txt"));
        c.positionfile("gone.sav", 40, c.v.path("gone.txt"));
        {
            std::lock_guard guard(c.w.lock());
            // The mark is set by hand in place of a search, since the test is about what the
            // opening does with it.
            c.st().foundflag = 1;
        }
        if (std::string_view(k.item) == "loadpos")
            c.gotoexedir();
        c.choose(k.item, QLatin1String(k.name));
        // One table value decides both checks: a load that works gives no message and clears the
        // mark, one that fails gives a message and leaves the mark at 1.
        EXPECT_EQ(c.v.messages.empty(), k.loads);
        EXPECT_EQ(c.st().foundflag, k.loads ? 0 : 1);
    }
}

// ---- The list, the edit and exit ----

TEST(FileChooserTest, ClickingAFilePutsItsNameInTheEditAndEnterThere)
{
    Chooser c;
    c.v.writefile("b.txt", words(0, 99));
    c.v.writefile("a.txt", words(100, 199));
    c.v.writefile("notes.cfg", "x");
    c.gotoexedir();
    c.command("open2");
    // The files were written as b, a and notes.cfg; the list sorts the names and leaves out the
    // one that does not fit the mask.
    ASSERT_EQ(c.listed(), (QStringList{"a.txt", "b.txt"}));

    QListWidgetItem *b = c.list->item(1);
    // An item view takes its mouse events in its viewport, and visualItemRect gives coordinates of
    // that viewport, so the click is sent there and not to the list itself.
    QTest::mouseClick(c.list->viewport(), Qt::LeftButton, {}, c.list->visualItemRect(b).center());
    EXPECT_EQ(c.edit->text(), QStringLiteral("b.txt"));
    EXPECT_EQ(c.w.focusWidget(), c.ok) << "Enter or Space now presses OK";

    // Enter typed in the edit acts as OK.
    QTest::keyClick(c.edit, Qt::Key_Return);
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().textname.str(), c.full("b.txt"));
}

TEST(FileChooserTest, KeysInTheListChooseAndEnterOnOkOpens)
{
    Chooser c;
    c.v.writefile("a.txt", words(0, 99));
    c.v.writefile("b.txt", words(100, 199));
    c.gotoexedir();
    c.command("open2");
    ASSERT_EQ(c.w.focusWidget(), c.list);

    // Enter in the list only writes the selected name (none yet: the edit is emptied).
    QTest::keyClick(c.list, Qt::Key_Return);
    EXPECT_TRUE(c.edit->text().isEmpty());
    EXPECT_FALSE(c.panel->isHidden());

    // No entry is selected yet, so Down goes to the first one. Choosing it writes the name and
    // moves the focus to OK, which is why the next key is sent there.
    QTest::keyClick(c.list, Qt::Key_Down);
    EXPECT_EQ(c.edit->text(), QStringLiteral("a.txt"));
    EXPECT_EQ(c.w.focusWidget(), c.ok);
    QTest::keyClick(c.ok, Qt::Key_Return);
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().textname.str(), c.full("a.txt"));
}

TEST(FileChooserTest, ANameThatIsNotUtf8IsListedAndItsExactBytesAreUsed)
{
    // Two names that differ only in a byte that is no UTF-8 show the same text; each
    // entry still hands on its own bytes, to the opening and to the saving steps.
    struct Case {
        const char *item;
        const char *mask;
    };
    for (const Case k : {Case{"open2", "txt"}, Case{"savepos", "sav"}}) {
        SCOPED_TRACE(k.item);
        Chooser c;
        const std::string dir = canonicalbytes(c.v.exepath());
        // The bytes E9 and EA, each followed by "t", are not valid UTF-8, so both decode to the
        // same replacement character and just the bytes tell the names apart.
        const std::string first = std::string("\xE9t\xE9.") + k.mask;
        const std::string second = std::string("\xEAt\xE9.") + k.mask;
        Viewer::writebytes(dir + '/' + first, words(0, 99));
        Viewer::writebytes(dir + '/' + second, words(100, 199));
        c.gotoexedir();
        c.command(k.item);
        const QString shown = QString::fromUtf8(first.data(), qsizetype(first.size()));
        ASSERT_EQ(c.listed(), (QStringList{shown, shown}));

        QListWidgetItem *item = c.list->item(1);
        QTest::mouseClick(c.list->viewport(), Qt::LeftButton, {},
                          c.list->visualItemRect(item).center());
        EXPECT_EQ(c.edit->text(), shown);
        QTest::keyClick(c.ok, Qt::Key_Return);
        EXPECT_TRUE(c.v.messages.empty());
        EXPECT_TRUE(c.panel->isHidden());
        // The folder must still hold exactly the two byte names: a save that went through the
        // shown text would have added a third entry.
        EXPECT_EQ(Viewer::entries(dir), (std::vector<std::string>{first, second}))
            << "no file is made under a decoded name";
        // The two sort by their bytes: the second entry is the second name.
        const std::string &picked = second;
        if (std::string(k.item) == "open2") {
            EXPECT_EQ(c.st().textname.str(), dir + '/' + picked);
            // The second file begins at word 100 and the first at word 0, so the top line tells
            // which of the two was opened.
            EXPECT_EQ(c.window()[0], words(100, 109));
        } else {
            TPositionRecord saved{};
            // The file is opened by its raw bytes, because the decoded text of the name no longer
            // leads back to them. It held words before the save, so a record read from it shows
            // that it was overwritten.
            std::FILE *f = std::fopen((dir + '/' + picked).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(std::fread(&saved, 1, sizeof saved, f), sizeof saved);
            std::fclose(f);
            EXPECT_EQ(saved.line, c.st().curline);
        }
    }
}

TEST(FileChooserTest, ATextOpenedByItsBareNameIsFoundAgainFromTheExecutablesFolder)
{
    // Opened from another folder by its bare name; the settings commands then move the
    // list to the executable's folder. Re-breaking and a loaded settings file still find
    // the text, and a saved position names it so that the next start finds it too.
    Chooser c;
    const OtherFolder books;
    const std::string &folder = books.path;
    Viewer::writebytes(folder + "/alpha.txt", words(0, 999));
    // open2 keeps the current folder, here the books' one, so the bare name is found there.
    c.command("open2");
    ASSERT_EQ(c.listed(), QStringList{"alpha.txt"});
    c.type("alpha.txt");
    c.pressok();
    ASSERT_TRUE(c.v.messages.empty());
    EXPECT_EQ(c.st().textname.str(), folder + "/alpha.txt");

    c.choose("SAVECONFIG1", "t.cfg");
    c.choose("LOADCONFIGURATION1", "t.cfg");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_EQ(c.window()[0], words(0, 9));
    const auto bottom = static_cast<std::size_t>(c.st().settings.numstrings);
    // The first six characters of the bottom line are one word with its blank, such as "w0200 ".
    // Without the "w", std::stoi reads the digits as decimal despite the leading zeros and stops
    // at the blank, giving 200.
    const std::string first = c.window()[bottom].substr(0, 6);
    c.w.findChild<velmora::SpinEdit *>("Spin5")->setValue(30);
    EXPECT_TRUE(c.v.messages.empty()) << c.v.messages.front().toStdString();
    // Broken again at the new width, with the bottom line where it was in the text.
    const int word = std::stoi(first.substr(1));
    // At width 30 a line takes 30 / 6 = 5 words. Lines of ten began at multiples of 10, which also
    // begin a line of five, so the bottom line starts with the same word: w0200 to w0204 in the
    // example.
    EXPECT_EQ(c.window()[bottom], words(word, word + 4));

    c.choose("savepos", "p.sav");
    TPositionRecord saved{};
    std::memcpy(&saved, c.v.readfile("p.sav").data(), sizeof saved);
    EXPECT_EQ(saved.textname.str(), folder + "/alpha.txt");
}

TEST(FileChooserTest, ATextWhoseFullPathIsLongerThan255BytesKeepsItsNameAsTyped)
{
    Chooser c;
    const OtherFolder books;
    // A name as long that folder + "/" + name takes 256 bytes.
    ASSERT_LT(books.path.size(), 200u);
    // For a folder of 20 bytes this gives 231 letters and ".txt", 235 in all, and 20 + 1 + 235 =
    // 256, one byte over the limit. The bare name alone fits, so it is what textname keeps.
    const std::string name = std::string(256 - books.path.size() - 1 - 4, 'n') + ".txt";
    Viewer::writebytes(books.path + '/' + name, words(0, 99));
    c.choose("open2", QString::fromLatin1(name));
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_EQ(c.st().textname.str(), name);
    EXPECT_EQ(c.window()[0], words(0, 9));
}

TEST(FileChooserTest, ASavedNameLosesItsTrailingBlanksAndLoadsByTheShortName)
{
    Chooser c;
    c.choose("SAVECONFIG1", "t.cfg  ");
    EXPECT_TRUE(c.v.messages.empty());
    // The list must hold this one name: a file that kept the two blanks would stand here under a
    // different name.
    EXPECT_EQ(QDir(c.v.exepath()).entryList(QDir::Files), QStringList{"t.cfg"});
    c.command("LOADCONFIGURATION1");
    EXPECT_EQ(c.listed(), QStringList{"t.cfg"});
    c.choose("LOADCONFIGURATION1", "t.cfg");
    EXPECT_TRUE(c.v.messages.empty());
    EXPECT_TRUE(c.panel->isHidden());
}

TEST(FileChooserTest, ExitKeepsTheTypedNameForTheSameMaskAndFolder)
{
    Chooser c;
    c.command("savepos");
    c.type("keep.sav");
    QTest::mouseClick(c.exit, Qt::LeftButton);
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_EQ(c.st().filemode, 2) << "exit leaves the mode as it was";
    // savepos and loadpos share both mask and folder, so the typed name survives; SAVECONFIG1 has
    // another mask, which then replaces it.
    c.command("loadpos");
    EXPECT_EQ(c.edit->text(), QStringLiteral("keep.sav"));
    c.command("SAVECONFIG1");
    EXPECT_EQ(c.edit->text(), QStringLiteral("*.cfg"));
    // The name was typed under savepos but exit was pressed, so no file of that name may exist.
    EXPECT_FALSE(QFile::exists(c.v.path("keep.sav")));
}

TEST(FileChooserTest, ExitResumesAHeldText)
{
    Chooser c;
    c.openbook();
    {
        std::lock_guard guard(c.w.lock());
        // The text is put in the held state, scrolling at 1 with no timer started, and closing the
        // panel by exit must start the timer just as a finished save does.
        c.st().scrolling = 1;
    }
    c.command("open2");
    QTest::mouseClick(c.exit, Qt::LeftButton);
    EXPECT_TRUE(c.v.clock.running(c.w.scrolltimerid()));
}

} // namespace
