// framering_test.cpp - frames shown from bands of tall rings: a simulated compositor that
// holds frames in different ways, content that moves up and down and changes, and every
// band shown checked pixel by pixel against the window it stands for.
#include "ringsim.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using velmora::FrameRing;
using velmora::ringsim::Compositor;
using velmora::ringsim::Holding;
using velmora::ringsim::Rings;
using velmora::ringsim::show;

/// Content rows that scroll through a window: row c shows a pattern of its own, unless a
/// change gave some of its pixels a new colour.
class Content
{
public:
    QRgb pixel(int x, long long row) const
    {
        if (auto it = changed_.find({x, row}); it != changed_.end())
            return it->second;
        return qRgb(static_cast<int>((row * 7 + x / 5) % 200), static_cast<int>(row % 97),
                    (x + static_cast<int>(row)) % 3 == 0 ? 40 : 220);
    }
    /// The window when its top row shows content row top.
    QImage window(QSize size, long long top) const
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, pixel(x, top + y));
        return image;
    }
    /// Gives the pixels of r (window coordinates, the window's top at content row top) a
    /// new colour.
    void change(const QRect &r, long long top, QRgb colour)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                changed_[{x, top + y}] = colour;
    }

private:
    std::map<std::pair<int, long long>, QRgb> changed_;
};

/// Where b differs from a (two windows of one size).
QRegion differences(const QImage &a, const QImage &b)
{
    QRegion region;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                region += QRect(x, y, 1, 1);
    return region;
}

/// A window of size shown from rings of size with extra rows under a compositor that holds
/// frames as holding says: its content from row top, the window it showed last (owed whole
/// at first), and the pixels drawn and copied for it.
struct Shown {
    Shown(QSize s, int extra, Holding holding, unsigned seed)
        : size(s), frames(s, extra), rings(frames), compositor(holding, seed),
          last(content.window(s, 0))
    {
        frames.change(QRect(QPoint(0, 0), size));
    }
    /// The next frame shown, checked against last.
    bool show() { return velmora::ringsim::show(frames, rings, compositor, last, drawn, copied); }

    QSize size;
    FrameRing frames;
    Rings rings;
    Compositor compositor;
    Content content;
    long long top = 0;
    QImage last;
    long long drawn = 0;
    long long copied = 0;
};

struct RingCase {
    const char *name;
    Holding holding;
};

class FrameRingTest : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(FrameRingTest, EveryBandShownIsTheWindowAndTheScreenFollowsTheDamage)
{
    // Up a few rows a frame, then down, then up fast, with changes on the way: far enough
    // each way that the rings are based anew several times.
    Shown s(QSize(24, 40), 20, GetParam().holding, 7);
    const QSize size = s.size;
    std::vector<int> moves;
    moves.insert(moves.end(), 30, -3);
    moves.insert(moves.end(), 40, 2);
    moves.insert(moves.end(), 20, -7);
    moves.insert(moves.end(), 10, 0);
    moves.insert(moves.end(), 10, -1);
    for (std::size_t i = 0; i <= moves.size(); ++i) {
        if (i > 0) {
            const int dy = moves[i - 1];
            s.top -= dy;
            QRegion differs;
            if (i % 9 == 0) {
                const QRect r(static_cast<int>(i % 17), static_cast<int>(i % 31), 5, 4);
                s.content.change(r, s.top, qRgb(0, 0, static_cast<int>(i)));
                differs += r;
            }
            // What differs from the last window, for the compositor.
            const QImage next = s.content.window(size, s.top);
            const QRegion damage = differences(s.last, next);
            if (dy != 0)
                s.frames.move(dy, differs, damage);
            else
                s.frames.change(damage);
            s.last = next;
        }
        ASSERT_TRUE(s.show()) << "frame " << i;
    }
    // Most frames draw only the rows that came into the window and what changed.
    EXPECT_LT(s.drawn, static_cast<long long>(moves.size()) * size.width() * size.height() / 2);
}

TEST_P(FrameRingTest, RowsThatComeBackIntoTheWindowShowWhatTheyShowNow)
{
    // The pixels go down and leave the window at its bottom; out of it they change (a new
    // line where the window shows none of it), and no change can tell of that; then they
    // come back a row a frame, each one drawn anew in the ring that kept it from before.
    Shown s(QSize(24, 40), 20, GetParam().holding, 5);
    const QSize size = s.size;
    ASSERT_TRUE(s.show());
    const int moves[] = {3, -1, -1, -1, 2, -1, -1};
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        const int dy = moves[i];
        s.top -= dy;
        if (dy > 0)
            s.content.change(QRect(0, size.height(), size.width(), dy), s.top,
                             qRgb(0, 0, static_cast<int>(10 + i)));
        const QImage next = s.content.window(size, s.top);
        s.frames.move(dy, QRegion(), differences(s.last, next));
        s.last = next;
        ASSERT_TRUE(s.show()) << "frame " << i;
    }
}

TEST_P(FrameRingTest, FramesThatChangeEveryInkRowDrawOnlyTheirOwnChange)
{
    // Text risen by a part of a pixel: every frame gives each line's rows new pixels, and
    // now and then the lines move a whole row or a few. A ring shown two frames ago owes
    // both frames' changes; what the second did not touch is copied from the ring on
    // screen, and only the frame's own change is drawn.
    Shown s(QSize(30, 48), 24, GetParam().holding, 3);
    const QSize size = s.size;
    ASSERT_TRUE(s.show());
    s.drawn = 0;
    long long damaged = 0;
    for (int i = 1; i <= 60; ++i) {
        const int dy = i % 4 == 0 ? -1 : (i % 11 == 0 ? -3 : 0);
        s.top -= dy;
        // Four lines of ink, four rows each, their pixels new in every frame.
        for (int line = 0; line < 4; ++line)
            s.content.change(QRect(2 + line, 3 + line * 11, 20 - line * 3, 4), s.top,
                             qRgb(i * 4, line * 50, 90));
        const QImage next = s.content.window(size, s.top);
        const QRegion damage = differences(s.last, next);
        damaged += velmora::ringsim::areaof(damage);
        if (dy != 0) {
            // What differs from the moved pixels, as the paint tick gives it.
            QImage moved(size, QImage::Format_RGB32);
            moved.fill(qRgb(255, 0, 255));
            QPainter p(&moved);
            p.drawImage(QPoint(0, dy), s.last);
            p.end();
            s.frames.move(dy, differences(moved, next), damage);
        } else {
            s.frames.change(damage);
        }
        s.last = next;
        ASSERT_TRUE(s.show()) << "frame " << i;
    }
    // Rows a move brings in are drawn too: at most a few rows a frame beyond the damage.
    EXPECT_LE(s.drawn, damaged + 60LL * 3 * size.width());
    EXPECT_GT(s.copied, 0);
}

const RingCase kRingCases[] = {
    {"HeldUntilTheNextFrame", Holding::UntilTheNext},
    {"TwoFramesHeld", Holding::TwoFrames},
    {"LetGoInAnyOrder", Holding::AnyOrder},
};

INSTANTIATE_TEST_SUITE_P(Holdings, FrameRingTest, ::testing::ValuesIn(kRingCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DamageCase {
    const char *name;
    std::vector<QRect> rects;
    /// How many rectangles the damage is sent as, at most.
    int most;
};

const DamageCase kDamageCases[] = {
    {"None", {}, 0},
    {"OneRectangle", {{3, 4, 10, 2}}, 1},
    // Lines of text a few rows apart, as a frame risen by a part of a pixel changes them.
    {"LinesOfText",
     {{1, 0, 556, 7},
      {0, 13, 417, 18},
      {1, 37, 463, 18},
      {0, 61, 214, 14},
      {0, 88, 634, 11},
      {0, 112, 634, 11},
      {0, 133, 570, 18},
      {1, 157, 480, 18}},
     2},
    // A line at the top and the indicator in the far corner: kept apart.
    {"ALineAndTheIndicator", {{0, 0, 600, 18}, {1800, 1060, 100, 16}}, 2},
    {"TwoBlocksFarApart", {{0, 0, 100, 100}, {0, 101, 100, 99}, {0, 800, 50, 50}}, 2},
};

class CoarseDamageTest : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(CoarseDamageTest, CoversTheDamageInAFewRectanglesOfAtMostTwiceItsPixels)
{
    QRegion damage;
    for (const QRect &r : GetParam().rects)
        damage += r;
    const QRegion sent = velmora::coarsedamage(damage);
    EXPECT_TRUE((damage - sent).isEmpty()) << "every damaged pixel is sent";
    EXPECT_LE(velmora::ringsim::areaof(sent), 2 * velmora::ringsim::areaof(damage));
    EXPECT_LE(sent.rectCount(), GetParam().most);
}

INSTANTIATE_TEST_SUITE_P(Damages, CoarseDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
