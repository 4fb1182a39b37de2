// readingview_test.cpp - the reading guide and the mirror as the window draws them: the
// screen against the plain picture dimmed or flipped, at rest and after motion, and their
// settings in velmora.ini and in the controls.
#include "testenv.h"

#include "colors.h"
#include "keys.h"
#include "readingview.h"
#include "spinedit.h"

#include <QAction>
#include <QComboBox>

#include <optional>
#include <random>
#include <set>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// The plain picture dimmed outside band by dim percent towards background.
QImage dimmed(QImage plain, Band band, int dim, QRgb background)
{
    for (int y = 0; y < plain.height(); ++y) {
        if (y >= band.top && y < band.bottom)
            continue;
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb c = plain.pixel(x, y);
            const auto d = static_cast<unsigned>(dim);
            plain.setPixel(x, y,
                           qRgb(dimchannel(qRed(c), qRed(background), d),
                                dimchannel(qGreen(c), qGreen(background), d),
                                dimchannel(qBlue(c), qBlue(background), d)));
        }
    }
    return plain;
}

/// A viewer on 640 x 480 with a text, its frames made on the manual clock.
struct Screen {
    Viewer v{QSize(640, 480)};
    TVELMORA1 &w;
    explicit Screen(const std::string &ini = {}) : w(start(v, ini))
    {
        v.settext(200, 40);
        frames(40);
    }
    static TVELMORA1 &start(Viewer &v, const std::string &ini)
    {
        if (!ini.empty())
            v.writefile(QStringLiteral("velmora.ini"), ini);
        return v.start();
    }
    void frames(std::uint64_t ms)
    {
        v.clock.advance(ms);
        Viewer::processevents();
    }
    /// The plain picture of the frame the window shows.
    QImage plain() { return w.latestframe().image.convertToFormat(QImage::Format_RGB32); }
    QRgb background() { return colorfromvalue(v.state().settings.bgcolor).rgb(); }
};

struct ViewCase {
    const char *name;
    Mirror mirror;
    Guide guide;
};

class ViewTest : public ::testing::TestWithParam<ViewCase>
{
};

/// The screen the case should show, made from the plain screen (the plain picture where it
/// is not given).
QImage expected(Screen &s, const ViewCase &c, std::optional<QImage> plain = std::nullopt)
{
    QImage out = plain ? *plain : s.plain();
    if (c.guide.on()) {
        // The band in the window's pixels, each as many device pixels as the frame has
        // (rounded as Qt rounds a region at a fractional scale).
        const double d = static_cast<double>(out.height()) / s.w.height();
        Band band = guideband(c.guide, s.w.height(), s.v.state().settings.interval);
        band = {static_cast<int>(devicepx(band.top, d)),
                static_cast<int>(devicepx(band.bottom, d))};
        out = dimmed(out, band, c.guide.dim, s.background());
    }
    if (c.mirror != Mirror::Off)
        out = out.mirrored(true, c.mirror == Mirror::Both);
    return out;
}

// Also at two device pixels a pixel and at 1.5 and 1.25 (gui.scale2, gui.scale1_5 and
// gui.scale1_25 run the tests named AtScale).
TEST_P(ViewTest, TheScreenIsThePlainPictureDimmedAndFlippedAtRestWhileMovingAndAtScale)
{
    const ViewCase c = GetParam();
    Screen s;
    const QImage before = s.w.screenimage();
    EXPECT_EQ(before, s.plain()); // off: the plain picture itself
    s.w.setmirror(c.mirror);
    s.w.setguide(c.guide);
    s.frames(20);
    EXPECT_EQ(s.w.screenimage(), expected(s, c)) << "at rest";
    EXPECT_NE(s.w.screenimage(), before);
    // While the text rises and once it stands again: the guide stays where it is.
    s.v.key(vk::Space);
    for (const std::uint64_t ms : {90, 130, 260}) {
        const QImage last = s.plain();
        s.frames(ms);
        ASSERT_NE(s.plain(), last) << "the text moves";
        ASSERT_EQ(s.w.screenimage(), expected(s, c)) << "moving, " << ms << " ms";
    }
    s.v.key(vk::Space);
    s.frames(40);
    EXPECT_EQ(s.w.screenimage(), expected(s, c)) << "stopped";
    // Off again: exactly the plain picture.
    s.w.setmirror(Mirror::Off);
    s.w.setguide(Guide{0});
    EXPECT_EQ(s.w.screenimage(), s.plain());
}

// A frame between two ticks is written flipped and dimmed as it is blended: it must be
// the plain frame at that phase flipped and dimmed, with the indicator, and the window's
// colour where the picture, shifted, leaves the window uncovered. The shift puts the lines'
// first pixels off the 16-byte boundaries of the rows.
TEST_P(ViewTest, AFrameBetweenTwoTicksIsThePlainFrameDimmedAndFlippedShiftedAndAtScale)
{
    const ViewCase c = GetParam();
    Screen s;
    {
        std::lock_guard guard(s.w.lock());
        s.v.state().settings.hshift = 6;
        s.v.state().settings.vshift = 5;
    }
    s.v.key(vk::Space);
    std::set<int> phases;
    int checked = 0;
    for (int i = 0; i < 100 && checked < 6; ++i) {
        s.frames(20);
        const Frame f = s.w.latestframe();
        if (f.phase == 0)
            continue;
        phases.insert(f.phase);
        ASSERT_EQ(f.hshift, devicepx(6, static_cast<double>(s.plain().height()) / s.w.height()));
        // The same frame on the screen without them and with them.
        s.w.setmirror(Mirror::Off);
        s.w.setguide(Guide{0});
        const QImage plain = s.w.screenimage();
        s.w.setmirror(c.mirror);
        s.w.setguide(c.guide);
        ASSERT_EQ(s.w.latestframe().number, f.number);
        ASSERT_EQ(s.w.screenimage(), expected(s, c, plain)) << "phase " << f.phase;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
    EXPECT_GE(phases.size(), 2u) << "frames at more than one phase between the ticks";
}

INSTANTIATE_TEST_SUITE_P(Views, ViewTest,
                         ::testing::Values(ViewCase{"horizontal", Mirror::Horizontal, Guide{0}},
                                           ViewCase{"both", Mirror::Both, Guide{0}},
                                           ViewCase{"guide_third", Mirror::Off,
                                                    Guide{2, Guide::Height::Third, 0, 60}},
                                           ViewCase{"guide_pixels", Mirror::Off,
                                                    Guide{1, Guide::Height::Pixels, 300, 90}},
                                           ViewCase{"guide_mirrored", Mirror::Both,
                                                    Guide{3, Guide::Height::Top, 0, 40}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ViewSettingsTest, VelmoraIniGivesTheGuideAndTheMirrorAndKeepsTheirChanges)
{
    Screen s("guide=3,middle,40\nmirror=both\nother=kept\n");
    EXPECT_EQ(s.w.mirrored(), Mirror::Both);
    EXPECT_EQ(s.w.readingguide(), (Guide{3, Guide::Height::Middle, 0, 40}));
    EXPECT_TRUE(s.w.item(QStringLiteral("MIRRORB1"))->isChecked());
    EXPECT_FALSE(s.w.item(QStringLiteral("MIRRORH1"))->isChecked());
    EXPECT_EQ(s.w.findChild<SpinEdit *>(QStringLiteral("spin7"))->value(), 3);
    EXPECT_EQ(s.w.findChild<QComboBox *>(QStringLiteral("combo1"))->currentIndex(), 2);
    EXPECT_EQ(s.w.findChild<SpinEdit *>(QStringLiteral("spin9"))->value(), 40);

    // The menu's items: the other one switches over, the one that is on switches off.
    s.w.item(QStringLiteral("MIRRORH1"))->trigger();
    EXPECT_EQ(s.w.mirrored(), Mirror::Horizontal);
    EXPECT_TRUE(s.w.item(QStringLiteral("MIRRORH1"))->isChecked());
    EXPECT_FALSE(s.w.item(QStringLiteral("MIRRORB1"))->isChecked());
    EXPECT_NE(s.v.readfile(QStringLiteral("velmora.ini")).find("mirror=horizontal"),
              std::string::npos);
    s.w.item(QStringLiteral("MIRRORH1"))->trigger();
    EXPECT_EQ(s.w.mirrored(), Mirror::Off);

    // The controls: every change is the guide and is kept.
    s.w.findChild<QComboBox *>(QStringLiteral("combo1"))->setCurrentIndex(3);
    s.w.findChild<SpinEdit *>(QStringLiteral("spin8"))->setValue(120);
    EXPECT_EQ(s.w.readingguide(), (Guide{3, Guide::Height::Pixels, 120, 40}));
    s.w.findChild<SpinEdit *>(QStringLiteral("spin7"))->setValue(0);
    EXPECT_FALSE(s.w.readingguide().on());
    const std::string ini = s.v.readfile(QStringLiteral("velmora.ini"));
    EXPECT_NE(ini.find("guide=off"), std::string::npos) << ini;
    EXPECT_NE(ini.find("mirror=off"), std::string::npos) << ini;
    EXPECT_NE(ini.find("other=kept"), std::string::npos) << ini;
    EXPECT_EQ(s.w.screenimage(), s.plain());
}

TEST(ViewSettingsTest, DamagedValuesLeaveThemOff)
{
    Screen s("guide=9,middle,40\nmirror=sideways\n");
    EXPECT_EQ(s.w.mirrored(), Mirror::Off);
    EXPECT_FALSE(s.w.readingguide().on());
    EXPECT_EQ(s.w.screenimage(), s.plain());
}

TEST(FlippedRegionTest, IsTheRegionOfTheFlippedRectanglesKeptTheSameWay)
{
    // Regions of many bands, rectangles side by side and overlapping ones merged: flipped at
    // once they are the union of their rectangles flipped one by one, rectangle for
    // rectangle, and flipped twice they are themselves.
    std::mt19937 rng(3);
    const QSize window(300, 200);
    for (int run = 0; run < 200; ++run) {
        QRegion region;
        const int count = 1 + run % 40;
        for (int k = 0; k < count; ++k)
            region += QRect(static_cast<int>(rng() % 280), static_cast<int>(rng() % 190),
                            1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 20)) &
                      QRect(QPoint(0, 0), window);
        for (const bool upsidedown : {false, true}) {
            QRegion want;
            for (const QRect &r : region)
                want += QRect(window.width() - 1 - r.right(),
                              upsidedown ? window.height() - 1 - r.bottom() : r.top(), r.width(),
                              r.height());
            const QRegion got = flippedregion(region, window, upsidedown);
            ASSERT_EQ(std::vector<QRect>(got.begin(), got.end()),
                      std::vector<QRect>(want.begin(), want.end()))
                << "run " << run << (upsidedown ? ", both ways" : "");
            ASSERT_EQ(flippedregion(got, window, upsidedown), region) << "run " << run;
        }
    }
    EXPECT_TRUE(flippedregion(QRegion(), window, true).isEmpty());
}

} // namespace
