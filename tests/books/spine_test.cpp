// spine_test.cpp - the members of an EPUB found by name: every spine item costs the same,
// however many members the zip holds and however many items name none of them.
//
// The work of finding names is counted where the reader asks libzip for them: this file
// puts counting wrappers in front of libzip's zip_get_name and zip_name_locate (a lookup in
// any letter case goes through every entry).
#include "testbooks.h"

#include <dlfcn.h>

using namespace velmora::books;
using namespace velmora::books::test;

namespace {

std::size_t namelooks = 0;

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" const char *zip_get_name(zip_t *za, zip_uint64_t index, zip_flags_t flags)
{
    static const auto next = real<const char *(*)(zip_t *, zip_uint64_t, zip_flags_t)>(__func__);
    ++namelooks;
    return next(za, index, flags);
}

extern "C" zip_int64_t zip_name_locate(zip_t *za, const char *name, zip_flags_t flags)
{
    static const auto next = real<zip_int64_t (*)(zip_t *, const char *, zip_flags_t)>(__func__);
    namelooks +=
        (flags & ZIP_FL_NOCASE) != 0 ? static_cast<std::size_t>(zip_get_num_entries(za, 0)) : 1;
    return next(za, name, flags);
}

namespace {

TEST(Spine, ItemsNamingMissingMembersCostOneLookEach)
{
    constexpr int kItems = 3000;
    std::vector<std::pair<std::string, std::string>> items = {{"a", "a.xhtml"}};
    for (int i = 0; i < kItems; ++i)
        items.emplace_back("m" + std::to_string(i), "gone" + std::to_string(i) + ".xhtml");
    std::vector<Member> m = epubitems(items);
    m.push_back({"OEBPS/a.xhtml", xhtml("<p>Found.</p>")});
    for (int i = 0; i < kItems; ++i)
        m.push_back({"OEBPS/Images/p" + std::to_string(i) + ".jpg", "x", true});
    const std::string book = makezip(m);
    namelooks = 0;
    EXPECT_EQ(textof(book), "Found.\r\n");
    // Each member's name read once or twice, each spine item a few looks: never one look
    // at every member for every item.
    EXPECT_LE(namelooks, std::size_t{4} * (m.size() + kItems + 1)) << namelooks;
}

TEST(Spine, NamesAreFoundExactlyThenInAnyLetterCase)
{
    std::vector<Member> m =
        epubitems({{"a", "Chapter.xhtml"}, {"b", "chapter.XHTML"}, {"c", "OTHER.xhtml"}});
    m.push_back({"OEBPS/chapter.xhtml", xhtml("<p>lower</p>")});
    m.push_back({"OEBPS/Chapter.xhtml", xhtml("<p>upper</p>")});
    m.push_back({"OEBPS/Other.xhtml", xhtml("<p>other</p>")});
    // Chapter.xhtml exactly; chapter.XHTML in any case is the first of that name
    // (chapter.xhtml); OTHER.xhtml is Other.xhtml.
    EXPECT_EQ(textof(makezip(m)), "upper\r\n\r\nlower\r\n\r\nother\r\n");
}

} // namespace
