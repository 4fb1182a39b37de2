// readingview_test.cpp - the guide's and the mirror's values in velmora.ini and the band.
#include "readingview.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(MirrorTest, OnlyTheThreeNames)
{
    // Each name must read back as the value it was made from, so a name changed on one side only
    // fails here.
    for (const Mirror m : {Mirror::Off, Mirror::Horizontal, Mirror::Both})
        EXPECT_EQ(parsemirror(mirrorname(m)), m);
    EXPECT_EQ(mirrorname(Mirror::Horizontal), "horizontal");
    // The match is exact: a capital letter or a trailing blank is enough to refuse a name.
    for (const char *bad : {"", "on", "Both", "horizontal ", "vertical", "1"})
        EXPECT_FALSE(parsemirror(bad)) << bad;
}

TEST(GuideTest, ValuesReadAndWrittenAsTheyAreKept)
{
    using H = Guide::Height;
    struct Case {
        const char *text;
        Guide guide;
    };
    const Case cases[] = {
        {"off", Guide{0}},
        {"1,top,0", Guide{1, H::Top, 0, 0}},
        {"3,third,40", Guide{3, H::Third, 0, 40}},
        {"5,middle,90", Guide{5, H::Middle, 0, 90}},
        {"2,300,25", Guide{2, H::Pixels, 300, 25}},
        {"2,0,25", Guide{2, H::Pixels, 0, 25}},
    };
    for (const Case &c : cases) {
        const std::optional<Guide> g = parseguide(c.text);
        ASSERT_TRUE(g) << c.text;
        // With the guide off the other fields mean nothing, so only the number of lines is
        // compared. A guide that is on must match in full and give back the same text.
        EXPECT_EQ(g->lines, c.guide.lines) << c.text;
        if (c.guide.on()) {
            EXPECT_EQ(*g, c.guide) << c.text;
            EXPECT_EQ(guidetext(*g), c.text);
        }
    }
    EXPECT_EQ(guidetext(Guide{0}), "off");
    // The numbers just outside the ranges are refused: 0 and 6 lines, a dimming of -1 and 91. No
    // lines at all is written "off" and not as 0. Blanks, empty fields, a trailing comma and
    // leftover characters are refused too.
    for (const char *bad :
         {"", "on", "0,top,10", "6,top,10", "1,top,91", "1,top,-1", "1,bottom,10", "1,top",
          "1,top,10,", "1,,10", "1, top,10", "1,-5,10", "1,top,1x", "x,top,10"})
        EXPECT_FALSE(parseguide(bad)) << bad;
}

// The band is lines * interval high. Top, third and middle set where its middle or edge goes,
// while a height in pixels is its upper edge.
TEST(GuideTest, TheBandSitsAtItsHeightInsideTheScreen)
{
    using H = Guide::Height;
    struct Case {
        Guide guide;
        int height, interval;
        int top, bottom;
    };
    // Three lines of 20 make 60, so around 768 / 3 = 256 the band runs from 226 to 286. At pixel
    // 760 a band of 40 would end at 800, so it moves up to 728. In the last row 1080 / 3 = 360,
    // and half of 17 rounds down to 8, which gives 352.
    const Case cases[] = {
        {Guide{0}, 768, 20, 0, 0},
        {Guide{1, H::Top, 0, 50}, 768, 20, 0, 20},
        {Guide{3, H::Third, 0, 50}, 768, 20, 226, 286},  // its middle at 256
        {Guide{2, H::Middle, 0, 50}, 768, 20, 364, 404}, // its middle at 384
        {Guide{2, H::Pixels, 100, 50}, 768, 20, 100, 140},
        {Guide{2, H::Pixels, 760, 50}, 768, 20, 728, 768}, // kept on the screen
        {Guide{5, H::Middle, 0, 50}, 60, 20, 0, 60},       // taller than the screen
        {Guide{1, H::Third, 0, 50}, 1080, 17, 352, 369},
    };
    for (const Case &c : cases) {
        const Band b = guideband(c.guide, c.height, c.interval);
        EXPECT_EQ(b.top, c.top) << guidetext(c.guide) << " " << c.height;
        EXPECT_EQ(b.bottom, c.bottom) << guidetext(c.guide) << " " << c.height;
    }
}

TEST(GuideTest, DimmingGoesTowardsTheBackground)
{
    EXPECT_EQ(dimchannel(200, 0, 0), 200);
    EXPECT_EQ(dimchannel(200, 0, 50), 100);
    // The channel goes dim percent of the way to the background: 255 * 90 / 100 = 229.5, and a
    // half rounds up.
    EXPECT_EQ(dimchannel(0, 255, 90), 230); // 229.5 rounded
    EXPECT_EQ(dimchannel(255, 255, 90), 255);
    EXPECT_EQ(dimchannel(10, 20, 25), 13); // 12.5 rounded
}

TEST(GuideTest, ARowIsDimmedAsEachChannelIs)
{
    for (const unsigned dim : {0u, 1u, 33u, 50u, 89u, 90u})
        for (const std::uint32_t bg : {0xff000000u, 0xffffffffu, 0xff102030u, 0xff7f80feu}) {
            // Colours of every kind, with a run of the background amid them.
            std::uint32_t row[67];
            for (std::size_t i = 0; i < 67; ++i)
                row[i] =
                    i >= 21 && i < 42
                        ? bg
                        : 0xff000000u | static_cast<std::uint32_t>(i * 0x030507u * 13 % 0x1000000);
            // Worked out one channel at a time before the call, because dimrow changes the row in
            // place. The top byte stays 0xff whatever the dimming.
            std::uint32_t want[67];
            for (std::size_t i = 0; i < 67; ++i) {
                std::uint32_t c = 0xff000000u;
                for (int k = 0; k < 3; ++k)
                    c |= std::uint32_t{dimchannel((row[i] >> (8 * k)) & 0xffu,
                                                  (bg >> (8 * k)) & 0xffu, dim)}
                         << (8 * k);
                want[i] = c;
            }
            dimrow(row, 67, bg, dim);
            for (std::size_t i = 0; i < 67; ++i)
                ASSERT_EQ(row[i], want[i]) << "dim " << dim << " background " << bg << " at " << i;
        }
}

} // namespace
} // namespace velmora
