// hostile_test.cpp - files the viewer did not write: settings blocks and positions of any
// bytes, texts of any content, texts that vanish between two reflows. None of them may
// crash or hang the viewer; the outcomes that are decided keep their messages.
#include "testenv.h"

#include "spinedit.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>

using namespace velmora;
using velmora::test::Viewer;

namespace {

// These codes go to velmora1Keydown as plain ints and are not Qt::Key values: Qt's own codes for
// the arrows, Home, End and the page keys are different numbers, so the two cannot be mixed.
constexpr int kSpace = 32, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kUp = 38,
              kDown = 40, kF1 = 112;

// One shared string that the outcome table points at by address, so a null pointer there can mean
// that no message may appear.
const QString kRange = QStringLiteral("Range check error");

// The longest line of an 80 line book has 46 characters, below the default width of 60. No line
// wraps under the start-up settings, which is why line i of the book can be compared whole with
// entry i of textlist.
std::string book(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) + " of a book that the hostile files meet.\r\n";
    return text;
}

// The length is passed along, so zero bytes inside a record survive. It serves both to write a
// record to a file as it lies in memory and to compare two records byte by byte.
std::string bytesof(const void *record, std::size_t size)
{
    return std::string(static_cast<const char *>(record), size);
}

/// A viewer with a text open from the command line, driven by the manual clock.
class HostileTest : public ::testing::Test
{
protected:
    Viewer v;
    // Set by startbook alone. The test that takes the file away under the running viewer needs it
    // to find the file and to build the expected message.
    QString textpath;

    // Clears the messages at the end, so that whatever a test finds in v.messages afterwards came
    // from its own steps. The check is an EXPECT because gtest's ASSERT macros return without a
    // value and do not compile in a function that returns a reference.
    TVELMORA1 &startbook(int lines = 80)
    {
        textpath = v.writefile(QStringLiteral("book.txt"), book(lines));
        TVELMORA1 &w = v.start({textpath});
        EXPECT_TRUE(w.started());
        v.messages.clear();
        return w;
    }
    MessageSink sink()
    {
        return [this](const QString &text) { v.messages.push_back(text); };
    }
    // Runs the key through entry with the fixture's sink, so a message raised by the key can be
    // read from v.messages after the call.
    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        entry(sink(), [&] { v.window().velmora1Keydown(code, mods); });
    }
    /// As "LOAD CONFIG." does after a successful read: the block, then forloadpos.
    void apply(const TSettingsBlock &block)
    {
        {
            // The inner braces end the lock once the block is copied; forloadpos is called after
            // it is let go.
            std::lock_guard<std::recursive_mutex> hold(v.window().lock());
            v.state().settings = block;
        }
        entry(sink(), [&] { v.window().forloadpos(); });
    }
    // Hands out a copy taken under the lock. Tests edit such a copy freely and put it in force
    // through apply.
    TSettingsBlock settings()
    {
        std::lock_guard<std::recursive_mutex> hold(v.window().lock());
        return v.state().settings;
    }
    /// Paints, scrolls for a while through the keys a reader uses, and pauses again.
    void exercise()
    {
        // Lets the manual clock pass the start-up work first, then starts scrolling, so the keys
        // below meet a viewer in motion wherever the settings allow a scroll.
        v.clock.advance(45);
        key(kSpace);
        v.clock.advance(400);
        for (const int k : {kDown, kPageDown, kEnd, kUp, kPageUp, kHome, kF1})
            key(k);
        v.clock.advance(100);
        // Space toggles. If hostile settings kept the scroll from starting, or a key ended it, a
        // blind Space here would start one instead of pausing.
        if (v.state().scrolling != 0)
            key(kSpace);
        v.clock.advance(40);
        v.processevents();
    }
    /// The viewer still works: with the start-up settings applied again, Home shows the
    /// text from its first line, the whole window filled from textlist.
    void expectrecovers(const TSettingsBlock &startup)
    {
        // Old messages are expected after hostile input, so they go first; from here on none may
        // appear.
        v.messages.clear();
        apply(startup);
        key(kHome);
        // The front() after the stream operator runs only when the check fails, that is when there
        // is a message, so an empty list is not read. The same form is used throughout the tests
        // below.
        EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
        std::lock_guard<std::recursive_mutex> hold(v.window().lock());
        const ViewerState &s = v.state();
        const int n = s.settings.numstrings;
        // Fatal, because the loop below takes its indexes from the same n. With Home done, slots 0
        // to n hold entries 0 to n of textlist, n + 1 lines in all.
        ASSERT_EQ(s.curline, n);
        for (int k = 0; k <= n; ++k)
            EXPECT_EQ(s.lines[static_cast<std::size_t>(n - k)], s.textlist.at(n - k));
        EXPECT_EQ(s.lines[0], "Line 0 of a book that the hostile files meet.");
    }
};

// ---- settings blocks ----

// Values that break arithmetic, ranges and drawing, mixed into the start-up block.
std::int32_t hostilevalue(std::mt19937 &rng)
{
    // Neighbours on both sides of the limits the tests pin down: 100 and 101 for the number of
    // lines, 205 and 206 for the speed, 255 and 256 for the charset, besides the ends of the
    // integer range, where adding or negating overflows.
    static const std::int32_t values[] = {
        INT_MIN, INT_MIN + 1, -1000000, -256, -1,     0,          1,          2,           9,
        99,      100,         101,      199,  200,    201,        204,        205,         206,
        255,     256,         1000,     4096, 100000, 0x1FFFFFFF, 0x7FE0E0E1, INT_MAX - 1, INT_MAX};
    // One value in four is any 32 bit pattern, the rest come from the table.
    if (rng() % 4 == 0)
        return static_cast<std::int32_t>(rng());
    return values[rng() % std::size(values)];
}

// Each round starts from the start-up block again, so the damage of one round does not pile up in
// the next block, but the viewer itself is the same one for all 300 rounds and carries its state
// along. The closing recovery check shows that none of them left it broken.
TEST_F(HostileTest, RandomSettingsBlocksLeaveTheViewerRunning)
{
    startbook();
    const TSettingsBlock startup = settings();
    // A fixed seed: a round that fails gives the same block on the next run, and the trace below
    // names the round.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 300; ++round) {
        TSettingsBlock block = startup;
        auto *bytes = reinterpret_cast<unsigned char *>(&block);
        // Rounds 0, 5, 10 and so on, 60 of the 300, overwrite the whole block.
        if (round % 5 == 0) {
            // Any bytes at all (mostly a charset above 255: stops at the range check).
            for (std::size_t i = 0; i < sizeof block; ++i)
                bytes[i] = static_cast<unsigned char>(rng());
        } else {
            // A few fields of the 23 integers (and the byte fields and the face name).
            auto *ints = reinterpret_cast<std::int32_t *>(&block);
            // One to five picks, and the same field may be picked twice. The 23 integers fill
            // bytes 0 to 91 (23 * 4 = 92), which is where the byte fields of the next step begin.
            for (int k = 1 + static_cast<int>(rng() % 5); k > 0; --k)
                ints[rng() % 23] = hostilevalue(rng);
            if (rng() % 3 == 0)
                bytes[92 + rng() % 4] = static_cast<unsigned char>(rng());
            // Bytes 96 to 351 are the 256 bytes of the face name, its length included, so the
            // stored length and the characters need not fit each other.
            if (rng() % 4 == 0)
                for (std::size_t i = 96; i < 352; ++i)
                    bytes[i] = static_cast<unsigned char>(rng());
            // Half of the mixed rounds get a charset from 0 to 255 after the other changes. It
            // passes the range check, so these rounds reach the code behind it.
            if (rng() % 2 == 0)
                block.charset = static_cast<std::int32_t>(rng() % 256);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        apply(block);
        ASSERT_NO_FATAL_FAILURE(exercise());
        const TSettingsBlock now = settings();
        // Whatever was stored, the number of lines has to end up within the 101 slots of the
        // window, since it is used as an index into them.
        ASSERT_GE(now.numstrings, 0);
        ASSERT_LE(now.numstrings, 100);
    }
    ASSERT_NO_FATAL_FAILURE(expectrecovers(startup));
}

// Here the hostile block is read from the settings file by a new viewer in each round, not applied
// to a running one. Only survival and a completed start are checked; messages are allowed.
TEST_F(HostileTest, RandomSettingsFileAtStartUp)
{
    std::mt19937 rng(456);
    for (int round = 0; round < 40; ++round) {
        Viewer s;
        // Random bytes for the whole file. In even rounds bytes 29 to 31 are then zeroed, so the
        // integer at offset 28 is just its low byte: 0xA1 there gives a charset of 161.
        std::string block(456, '\0');
        for (char &c : block)
            c = static_cast<char>(rng());
        // Half of them with a charset that passes the range check.
        if (round % 2 == 0)
            block[28] = static_cast<char>(rng()), block[29] = block[30] = block[31] = 0;
        s.writefile(QStringLiteral("velmora.cfg"), block);
        const QString text = s.writefile(QStringLiteral("book.txt"), book(30));
        TVELMORA1 &w = s.start({text});
        EXPECT_TRUE(w.started()) << "round " << round;
        s.clock.advance(100);
        // The sink is that of the viewer made in this round. The fixture's sink() and key() belong
        // to v, which this test does not start.
        entry(w.environment().showmessage, [&] { w.velmora1Keydown(kSpace, {}); });
        s.clock.advance(300);
        s.processevents();
    }
}

// One changed block with what must follow from it in two separate steps, applying it and then
// pressing Space. A charset can fail the first step and still scroll, and a speed can pass the
// first and fail the second.
struct Outcome {
    const char *name;
    std::function<void(TSettingsBlock &)> change;
    /// The message forloadpos shows, or nullptr for none.
    const QString *applymessage;
    /// The message Space (starting the scroll timer) shows, or nullptr for none.
    const QString *spacemessage;
    /// Whether a scroll timer runs after Space.
    bool timer;
};
// gtest finds this by its name and argument types and prints the case name in a failure; without
// it the parameter would show up as a dump of its bytes.
void PrintTo(const Outcome &c, std::ostream *os)
{
    *os << c.name;
}

// HostileTest is already a gtest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base class.
class HostileOutcomeTest : public HostileTest, public ::testing::WithParamInterface<Outcome>
{
};

TEST_P(HostileOutcomeTest, AppliesAsDecided)
{
    const Outcome &o = GetParam();
    startbook();
    TSettingsBlock block = settings();
    o.change(block);
    apply(block);
    if (o.applymessage) {
        ASSERT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(v.messages[0], *o.applymessage);
    } else {
        EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    }
    // Emptied between the two steps, so that a message from applying the block cannot pass for one
    // from Space.
    v.messages.clear();
    v.clock.advance(45);
    key(kSpace);
    if (o.spacemessage) {
        ASSERT_EQ(v.messages.size(), 1u);
        EXPECT_EQ(v.messages[0], *o.spacemessage);
    } else {
        EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    }
    // Asked straight after Space, before the clock moves on, so it tells whether Space started a
    // timer.
    EXPECT_EQ(v.clock.running(v.window().scrolltimerid()), o.timer);
    v.clock.advance(500);
    // The window has 101 slots: a number of lines outside 0..100 is brought into 1..100.
    const TSettingsBlock now = settings();
    // block still holds the value that was asked for and now holds what the viewer made of it: 0
    // stays 0, while 101, -7 and INT_MAX have to land in 1 to 100.
    if (block.numstrings >= 0 && block.numstrings <= 100) {
        EXPECT_EQ(now.numstrings, block.numstrings);
    } else {
        EXPECT_GE(now.numstrings, 1);
        EXPECT_LE(now.numstrings, 100);
    }
}

// The speeds 205 and 206 are the two sides of one edge: neither leaves a timer running, but 206
// shows the range error and 205 stays silent.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostileOutcomeTest,
    ::testing::Values(
        Outcome{"charset300", [](TSettingsBlock &b) { b.charset = 300; }, &kRange, nullptr, true},
        Outcome{"charset256", [](TSettingsBlock &b) { b.charset = 256; }, &kRange, nullptr, true},
        Outcome{"charset161", [](TSettingsBlock &b) { b.charset = 161; }, nullptr, nullptr, true},
        Outcome{"speed205", [](TSettingsBlock &b) { b.speed = 205; }, nullptr, nullptr, false},
        Outcome{"speed206", [](TSettingsBlock &b) { b.speed = 206; }, nullptr, &kRange, false},
        Outcome{"speedmax", [](TSettingsBlock &b) { b.speed = INT_MAX; }, nullptr, &kRange, false},
        Outcome{"numstrings0", [](TSettingsBlock &b) { b.numstrings = 0; }, nullptr, nullptr, true},
        Outcome{"numstrings101", [](TSettingsBlock &b) { b.numstrings = 101; }, nullptr, nullptr,
                true},
        Outcome{"numstringsnegative", [](TSettingsBlock &b) { b.numstrings = -7; }, nullptr,
                nullptr, true},
        Outcome{"numstringsmax", [](TSettingsBlock &b) { b.numstrings = INT_MAX; }, nullptr,
                nullptr, true}),
    [](const ::testing::TestParamInfo<Outcome> &info) { return std::string(info.param.name); });

// Values that cannot be drawn as stored are drawn within what the toolkit can draw; the
// block keeps them as stored, so the next save writes them back unchanged.
struct Undrawable {
    const char *name;
    std::function<void(TSettingsBlock &)> change;
};
void PrintTo(const Undrawable &c, std::ostream *os)
{
    *os << c.name;
}

class HostileDrawingTest : public HostileTest, public ::testing::WithParamInterface<Undrawable>
{
};

// Applies the block, lets the viewer paint and scroll with it, then compares the complete record.
// A field brought into range in the shared state, and not just for drawing, shows up as a
// difference.
TEST_P(HostileDrawingTest, PaintsAndKeepsTheStoredValues)
{
    startbook();
    TSettingsBlock block = settings();
    GetParam().change(block);
    apply(block);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    ASSERT_NO_FATAL_FAILURE(exercise());
    TSettingsBlock now = settings();
    // What forloadpos and the reflow set on their own: the width from Spin5, the pixel
    // position from the refill, the number of lines brought into range.
    block.maxsymbols = now.maxsymbols;
    // Copying these fields from the result takes them out of the comparison; all other bytes must
    // match what was applied. A field that the viewer comes to set by itself would have to be
    // added here.
    block.scrolly = now.scrolly;
    block.numstrings = now.numstrings;
    EXPECT_EQ(bytesof(&now, sizeof now), bytesof(&block, sizeof block));
    // The frame is the proof that something was drawn in spite of the values.
    const Frame f = v.window().latestframe();
    EXPECT_FALSE(f.image.isNull());
}

// The colours have bits set above the three colour bytes: INT_MIN + 0x7F is 0x8000007F, and -1 is
// all ones. The face name case fills its 255 characters completely, with no room left for a
// closing zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostileDrawingTest,
    ::testing::Values(
        Undrawable{"fontsize100000", [](TSettingsBlock &b) { b.fontsize = 100000; }},
        Undrawable{"fontsizemax", [](TSettingsBlock &b) { b.fontsize = INT_MAX; }},
        Undrawable{"fontsizenegative", [](TSettingsBlock &b) { b.fontsize = -14; }},
        Undrawable{"fontsize0", [](TSettingsBlock &b) { b.fontsize = 0; }},
        Undrawable{"interval0", [](TSettingsBlock &b) { b.interval = 0; }},
        Undrawable{"intervalnegative", [](TSettingsBlock &b) { b.interval = -30; }},
        Undrawable{"intervalmin", [](TSettingsBlock &b) { b.interval = INT_MIN; }},
        Undrawable{"intervalmax", [](TSettingsBlock &b) { b.interval = INT_MAX; }},
        Undrawable{"shiftsfar",
                   [](TSettingsBlock &b) {
                       b.hshift = 1000000000, b.vshift = -1000000000;
                       b.savedhshift = INT_MAX, b.savedvshift = INT_MIN;
                   }},
        Undrawable{"shiftsextreme",
                   [](TSettingsBlock &b) { b.hshift = INT_MIN, b.vshift = INT_MAX; }},
        Undrawable{"charsetnegative", [](TSettingsBlock &b) { b.charset = -1; }},
        Undrawable{"speedmin", [](TSettingsBlock &b) { b.speed = INT_MIN; }},
        Undrawable{"textleftfar", [](TSettingsBlock &b) { b.textleft = INT_MIN; }},
        Undrawable{"scrollyfar", [](TSettingsBlock &b) { b.scrolly = INT_MAX; }},
        Undrawable{"colours",
                   [](TSettingsBlock &b) { b.bgcolor = INT_MIN + 0x7F, b.fontcolor = -1; }},
        Undrawable{"italicface",
                   [](TSettingsBlock &b) {
                       b.boldflag = 7;
                       b.fontname.len = 255;
                       std::memset(b.fontname.chars, '\xff', 255);
                   }},
        Undrawable{"bookmarks",
                   [](TSettingsBlock
                          &b) { b.bookmark1 = INT_MAX, b.bookmark2 = INT_MIN, b.bookmark3 = -1; }}),
    [](const ::testing::TestParamInfo<Undrawable> &info) { return std::string(info.param.name); });

// A clearing rectangle that reaches beyond bgbitmap still clears the whole back buffer to
// the background colour, reading nothing outside the bitmap.
struct Rect {
    const char *name;
    std::int32_t left, top, right, bottom;
};
void PrintTo(const Rect &c, std::ostream *os)
{
    *os << c.name;
}

class HostileClearingTest : public HostileTest, public ::testing::WithParamInterface<Rect>
{
};

// Compares the painted frame with the background colour. The start is not followed by a clearing
// of the messages, so a message from starting without a text would fail the test as well.
TEST_P(HostileClearingTest, ClearsToTheBackground)
{
    // No text: the banner in the top line, nothing below it.
    TVELMORA1 &w = v.start();
    TSettingsBlock block = settings();
    const Rect &r = GetParam();
    block.srcleft = r.left, block.srctop = r.top, block.srcright = r.right,
    block.srcbottom = r.bottom;
    block.bgcolor = 0x00336699; // 0x00BBGGRR: red 0x99, green 0x66, blue 0x33
    apply(block);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    v.clock.advance(60);
    const Frame f = w.latestframe();
    ASSERT_FALSE(f.image.isNull());
    // qRgb takes red first, while the stored colour has red in its lowest byte, hence 0x99 here
    // for the last two digits of 0x00336699.
    const QRgb bg = qRgb(0x99, 0x66, 0x33);
    int wrong = 0;
    // Starts at row 40 to leave out the banner. The mask drops the alpha byte, and the wrong
    // pixels are added up so that a bad frame gives one failure with a count instead of one for
    // each pixel.
    for (int y = 40; y < f.image.height(); ++y)
        for (int x = 0; x < f.image.width(); ++x)
            wrong += (f.image.pixel(x, y) & 0xFFFFFFu) != (bg & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << "pixels below the top line not in the background colour";
}

// In the extreme case the width itself overflows: INT_MAX - INT_MIN is 4294967295, more than a 32
// bit int holds. The inverted case gives a negative width and the empty one a width of zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostileClearingTest,
    ::testing::Values(Rect{"larger", 0, 0, 1920, 1080}, Rect{"offset", -100, -50, 3000, 3000},
                      Rect{"inverted", 600, 500, 100, 50}, Rect{"empty", 10, 10, 10, 10},
                      Rect{"outside", 5000, 5000, 6000, 6000},
                      Rect{"extreme", INT_MIN, INT_MIN, INT_MAX, INT_MAX}),
    [](const ::testing::TestParamInfo<Rect> &info) { return std::string(info.param.name); });

// ---- positions ----

TPositionRecord positionof(std::int32_t line, const std::string &name)
{
    // The braces zero the record first, so the bytes behind a short name do not depend on what was
    // in memory when the record is written to a file.
    TPositionRecord p{};
    p.line = line;
    p.textname.assign(name);
    return p;
}

class HostileLineTest : public HostileTest, public ::testing::WithParamInterface<std::int32_t>
{
};

// The line comes from the saved position file, which is why the viewer starts without arguments.
// It is taken over as it stands, even when negative or far past the text; the code that reads
// lines has to cope with it.
TEST_P(HostileLineTest, ScrollsAndMovesWithoutReadingOutsideTheText)
{
    const QString text = v.writefile(QStringLiteral("book.txt"), book(40));
    const TPositionRecord p = positionof(GetParam(), QFile::encodeName(text).toStdString());
    v.writefile(QStringLiteral("velmora.sav"), bytesof(&p, sizeof p));
    TVELMORA1 &w = v.start();
    ASSERT_TRUE(w.started());
    EXPECT_EQ(v.state().curline, GetParam());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    // Scroll from the hostile line for a long while, then every navigation key.
    key(kSpace);
    // 86400 on the manual clock, which costs no real waiting. The Space after it pauses the scroll
    // again.
    v.clock.advance(60 * 24 * 60);
    key(kSpace);
    // Home is last because it brings curline back to numstrings from any line. The final check
    // expects it still there after Ctrl+F1.
    for (const int k : {kUp, kPageUp, kDown, kPageDown, kF1, kEnd, kHome})
        key(k);
    key(kF1, Qt::ControlModifier);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    EXPECT_EQ(v.state().curline, v.state().settings.numstrings);
}

// At INT_MAX one more line down does not fit the integer, and at INT_MIN one more line up does
// not.
INSTANTIATE_TEST_SUITE_P(Positions, HostileLineTest,
                         ::testing::Values(INT_MIN, -1000, -5, -1, 0, 1, 72, 73, 74, 75, 1000,
                                           21474837, INT_MAX - 1, INT_MAX));

TEST_F(HostileTest, RandomPositionFilesAtStartUp)
{
    std::mt19937 rng(260);
    for (int round = 0; round < 60; ++round) {
        Viewer s;
        // The size of a position record: 4 bytes for the line and 256 for the name.
        std::string record(260, '\0');
        for (char &c : record)
            c = static_cast<char>(rng());
        // A random name hardly ever leads to a file, so every third round names a real text;
        // otherwise the random lines would seldom meet any text to scroll.
        if (round % 3 == 0) {
            // A real text behind a hostile line.
            const QString text = s.writefile(QStringLiteral("book.txt"), book(20));
            TPositionRecord p =
                positionof(static_cast<std::int32_t>(rng()), QFile::encodeName(text).toStdString());
            record = bytesof(&p, sizeof p);
        }
        s.writefile(QStringLiteral("velmora.sav"), record);
        TVELMORA1 &w = s.start();
        // Holds for unreadable names too: failing to open the saved text must not keep the viewer
        // from starting.
        EXPECT_TRUE(w.started()) << "round " << round;
        s.clock.advance(100);
        for (const int k : {kSpace, kDown, kEnd, kUp, kHome, kSpace})
            entry(w.environment().showmessage, [&] { w.velmora1Keydown(k, {}); });
        s.clock.advance(300);
        s.processevents();
    }
}

// ---- text names that are no readable text ----

struct Name {
    // make receives the viewer so that it can build a path in that viewer's folder, and create
    // what has to be there, before the viewer starts.
    const char *name;
    std::function<std::string(Viewer &)> make;
};
void PrintTo(const Name &c, std::ostream *os)
{
    *os << c.name;
}

class HostileNameTest : public HostileTest, public ::testing::WithParamInterface<Name>
{
};

// The name reaches the viewer through the position file. Folders, devices and pipes must be
// refused like a missing file, with one message and without waiting on them.
TEST_P(HostileNameTest, FailsToOpenWithTheOpenError)
{
    const std::string path = GetParam().make(v);
    const TPositionRecord p = positionof(40, path);
    v.writefile(QStringLiteral("velmora.sav"), bytesof(&p, sizeof p));
    // A FIFO is opened by a writer after a while, so that a blocking open ends.
    std::thread writer;
    if (std::string(GetParam().name) == "fifo")
        writer = std::thread([path] {
            // Twice the limit checked below. A start-up that blocks on the pipe is released after
            // about two seconds and then fails the time check, rather than hanging the run.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            // With O_NONBLOCK, opening a pipe that has no reader fails at once. That is the
            // expected case, and it lets the thread end so that the join returns.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    const auto begin = std::chrono::steady_clock::now();
    v.start();
    const auto took = std::chrono::steady_clock::now() - begin;
    // Joined before any fatal check: leaving the test with the thread still joinable would end the
    // whole program through std::terminate.
    if (writer.joinable())
        writer.join();
    EXPECT_LT(took, std::chrono::seconds(1)) << "start-up waited on the file";
    ASSERT_EQ(v.messages.size(), 1u);
    EXPECT_TRUE(v.messages[0].startsWith(QStringLiteral("Cannot open file ")))
        << v.messages[0].toStdString();
    // The binary name is held only to the start of the message, since its 0xff byte is not valid
    // UTF-8. All other names must appear in full, decoded as Qt decodes file names.
    if (std::string(GetParam().name) != "binaryname") {
        EXPECT_EQ(v.messages[0],
                  QStringLiteral("Cannot open file ") + QFile::decodeName(path.c_str()));
    }
    v.clock.advance(100);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, HostileNameTest,
    ::testing::Values(
        Name{"folder", [](Viewer &v) { return QFile::encodeName(v.exepath()).toStdString(); }},
        Name{"root", [](Viewer &) { return std::string("/"); }},
        Name{"devzero", [](Viewer &) { return std::string("/dev/zero"); }},
        Name{"fifo",
             [](Viewer &v) {
                 const std::string p = QFile::encodeName(v.path("pipe")).toStdString();
                 // An EXPECT, since the lambda returns a string and ASSERT would not compile in
                 // it.
                 EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                 return p;
             }},
        Name{"missing",
             [](Viewer &v) { return QFile::encodeName(v.path("gone.txt")).toStdString(); }},
        Name{"long", [](Viewer &) { return "/" + std::string(254, 'a'); }},
        Name{"binaryname", [](Viewer &) { return std::string("\x01\x7f\xff\n\r\t name", 12); }}),
    [](const ::testing::TestParamInfo<Name> &info) { return std::string(info.param.name); });

// ---- texts of any content ----

struct Content {
    // The text is made by a function, so the large ones are built when their test runs and not
    // while the cases are registered.
    const char *name;
    std::function<std::string()> make;
    /// Lines of text before the empty tail, or 0 when only the rules are checked.
    std::size_t lines;
};
void PrintTo(const Content &c, std::ostream *os)
{
    *os << c.name;
}

class HostileTextTest : public HostileTest, public ::testing::WithParamInterface<Content>
{
};

// Checks the wrapped text itself, then scrolls through it. The lock is held for the first part
// alone and is let go before the keys and the clock.
TEST_P(HostileTextTest, OpensWithinTheRules)
{
    const std::string bytes = GetParam().make();
    const QString path = v.writefile(QStringLiteral("hostile.txt"), bytes);
    TVELMORA1 &w = v.start({path});
    ASSERT_TRUE(w.started());
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
    {
        std::lock_guard<std::recursive_mutex> hold(w.lock());
        const ViewerState &s = v.state();
        const std::size_t tail = static_cast<std::size_t>(s.settings.numstrings) + 1;
        // Guards the subtraction that follows: both values are unsigned, and a list shorter than
        // its tail would give a huge number of lines.
        ASSERT_GT(s.textlist.count(), tail);
        const std::size_t lines = s.textlist.count() - tail;
        if (GetParam().lines != 0) {
            EXPECT_EQ(lines, GetParam().lines);
        }
        for (std::size_t i = 0; i < s.textlist.count(); ++i) {
            const std::string_view line = s.textlist[i];
            ASSERT_LE(line.size(), 60u) << "line " << i;
            ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << "line " << i;
            // The last counted line is empty as well as the tail, which is why an empty file
            // counts as one line.
            if (i + 1 == lines || i >= lines) {
                ASSERT_TRUE(line.empty()) << "line " << i;
            }
        }
    }
    // Scrolls through the start, jumps to the end and scrolls out.
    key(kSpace);
    v.clock.advance(3000);
    key(kEnd);
    v.clock.advance(3000);
    EXPECT_TRUE(v.messages.empty()) << v.messages.front().toStdString();
}

// The length is also the seed, so the two binary texts of equal length have the same bytes except
// where zeros were replaced. A zero ends the text, and random bytes hold one in about every 256,
// so without the replacement just a short start would be read.
std::string randombytes(std::size_t n, bool nul)
{
    std::mt19937 rng(static_cast<unsigned>(n));
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(rng());
        if (!nul && c == '\0')
            c = '\x01';
    }
    return s;
}

// The count for the 20 MiB line: 20971520 / 60 gives 349525 full lines, 20 bytes remain for one
// more, and the closing empty line makes 349527. A text that begins with a zero byte counts as the
// one empty line, whatever follows.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTextTest,
    ::testing::Values(Content{"empty", [] { return std::string(); }, 1},
                      Content{"onlynul", [] { return std::string(100000, '\0'); }, 1},
                      Content{"nulfirst", [] { return std::string("\0visible?", 9); }, 1},
                      Content{"onlycr", [] { return std::string(100000, '\r'); }, 0},
                      Content{"onlylf", [] { return std::string(100000, '\n'); }, 0},
                      Content{"crlfpairs",
                              [] {
                                  std::string s;
                                  for (int i = 0; i < 50000; ++i)
                                      s += "\r\n";
                                  return s;
                              },
                              0},
                      Content{"lfcrpairs",
                              [] {
                                  std::string s;
                                  for (int i = 0; i < 50000; ++i)
                                      s += "\n\r";
                                  return s;
                              },
                              0},
                      Content{"binary", [] { return randombytes(1 << 20, false); }, 0},
                      Content{"binarywithnul", [] { return randombytes(1 << 20, true); }, 0},
                      Content{"onlyblanks", [] { return std::string(100000, ' '); }, 0},
                      Content{"highbytes", [] { return std::string(100000, '\xff'); }, 0},
                      // One line of 20 MiB without a break character: cut hard every 60 bytes.
                      Content{"oneline20mb", [] { return std::string(20u << 20, 'a'); },
                              (20u << 20) / 60 + 2}),
    [](const ::testing::TestParamInfo<Content> &info) { return std::string(info.param.name); });

// ---- texts that change between two reflows ----

TEST_F(HostileTest, ATextThatGoesAwayKeepsTheOldTextOnTheNextReflow)
{
    startbook(50);
    SpinEdit *width = v.window().findChild<SpinEdit *>("Spin5");
    ASSERT_NE(width, nullptr);
    // A copy, not a reference, so it can show that a failed reflow left the text bytes as they
    // were.
    const std::string before = v.state().textlist.bytes();
    const std::size_t count = v.state().textlist.count();
    const std::string file = QFile::encodeName(textpath).toStdString();

    // The steps build on each other and must stay in this order: each one starts from what the
    // step before left at the same path.
    struct Change {
        const char *name;
        std::function<void()> apply;
        bool asroot; // still readable by root
    };
    const Change changes[] = {
        {"removed", [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, false},
        {"folder", [&] { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); }, false},
        {"fifo",
         [&] {
             ::rmdir(file.c_str());
             // Fails if the folder is still there, so the unchecked rmdir above is covered. No
             // writer opens this pipe, so a reflow that blocked on opening it would hang the test.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         false},
        {"unreadable",
         [&] {
             ::unlink(file.c_str());
             v.writefile(QStringLiteral("book.txt"), "new text\r\n");
             // Takes away all permissions. The new text must not be read, or the comparison with
             // the old bytes fails.
             ASSERT_EQ(::chmod(file.c_str(), 0), 0);
         },
         true},
    };
    int step = 0;
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        // Comes after apply, so the file system is changed even where the check is skipped.
        if (c.asroot && ::geteuid() == 0)
            continue; // root reads it all the same
        v.messages.clear();
        // Asks for widths 41, 42 and so on. Each differs from 60 and from the one before, so the
        // edit sees a change and starts a reflow every time.
        width->setValue(40 + ++step);
        ASSERT_EQ(v.messages.size(), 1u);
        // Ends in a blank, unlike the message for a text that cannot be opened at start-up.
        EXPECT_EQ(v.messages[0], QStringLiteral("Cannot open file ") + textpath + QLatin1Char(' '));
        EXPECT_EQ(v.state().textlist.bytes(), before);
        EXPECT_EQ(v.state().textlist.count(), count);
        // The width goes with the text: as the old lines stay, the old width of 60 has to stay
        // too, not the one just asked for.
        EXPECT_EQ(v.state().settings.maxsymbols, 60);
        v.clock.advance(100);
    }
}

} // namespace
