// records.h - the settings and position records, byte for byte the .cfg and .sav files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

static_assert(std::endian::native == std::endian::little, "the file images are little-endian");

/// The most bytes a short string holds.
inline constexpr std::size_t kShortStringMax = 255;

/// A short string: a length byte, then up to 255 single-byte characters. The bytes after
/// the characters are not significant and are left as they were by every writer.
struct ShortString {
    std::uint8_t len = 0;
    char chars[255] = {};

    /// The characters, without the bytes after them.
    std::string_view view() const { return {chars, len}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return len == 0; }
    /// Keeps the first 255 bytes of text; the bytes after them stay as they were.
    void assign(std::string_view text);
    /// Copies the length byte and the characters of other only.
    void copyfrom(const ShortString &other);
};
static_assert(sizeof(ShortString) == 256);

#pragma pack(push, 1)
/// The 456-byte settings record; its bytes are the content of a settings file.
struct TSettingsBlock {
    std::int32_t savedhshift;
    std::int32_t savedvshift;
    std::int32_t srcright;
    std::int32_t srcbottom;
    std::int32_t srcleft;
    std::int32_t srctop;
    std::int32_t maxsymbols;
    std::int32_t charset;
    std::int32_t numstrings;
    std::int32_t interval;
    std::int32_t reserved1;
    std::int32_t textleft;
    std::int32_t scrolly;
    std::int32_t boldflag;
    std::int32_t bgcolor;
    std::int32_t fontcolor;
    std::int32_t fontsize;
    std::int32_t speed;
    std::int32_t hshift;
    std::int32_t vshift;
    std::int32_t bookmark1;
    std::int32_t bookmark2;
    std::int32_t bookmark3;
    std::uint8_t reserved2;
    std::uint8_t fontmode;
    std::uint8_t bgmode;
    std::uint8_t reserved3;
    ShortString fontname;
    std::uint8_t reserved4[104];
};

/// The 260-byte position record; its bytes are the content of a position file.
struct TPositionRecord {
    std::int32_t line;
    ShortString textname;
};
#pragma pack(pop)

static_assert(sizeof(TSettingsBlock) == 456);
static_assert(sizeof(TPositionRecord) == 260);
static_assert(offsetof(TSettingsBlock, savedhshift) == 0);
static_assert(offsetof(TSettingsBlock, savedvshift) == 4);
static_assert(offsetof(TSettingsBlock, srcright) == 8);
static_assert(offsetof(TSettingsBlock, srcbottom) == 12);
static_assert(offsetof(TSettingsBlock, srcleft) == 16);
static_assert(offsetof(TSettingsBlock, srctop) == 20);
static_assert(offsetof(TSettingsBlock, maxsymbols) == 24);
static_assert(offsetof(TSettingsBlock, charset) == 28);
static_assert(offsetof(TSettingsBlock, numstrings) == 32);
static_assert(offsetof(TSettingsBlock, interval) == 36);
static_assert(offsetof(TSettingsBlock, reserved1) == 40);
static_assert(offsetof(TSettingsBlock, textleft) == 44);
static_assert(offsetof(TSettingsBlock, scrolly) == 48);
static_assert(offsetof(TSettingsBlock, boldflag) == 52);
static_assert(offsetof(TSettingsBlock, bgcolor) == 56);
static_assert(offsetof(TSettingsBlock, fontcolor) == 60);
static_assert(offsetof(TSettingsBlock, fontsize) == 64);
static_assert(offsetof(TSettingsBlock, speed) == 68);
static_assert(offsetof(TSettingsBlock, hshift) == 72);
static_assert(offsetof(TSettingsBlock, vshift) == 76);
static_assert(offsetof(TSettingsBlock, bookmark1) == 80);
static_assert(offsetof(TSettingsBlock, bookmark2) == 84);
static_assert(offsetof(TSettingsBlock, bookmark3) == 88);
static_assert(offsetof(TSettingsBlock, reserved2) == 92);
static_assert(offsetof(TSettingsBlock, fontmode) == 93);
static_assert(offsetof(TSettingsBlock, bgmode) == 94);
static_assert(offsetof(TSettingsBlock, reserved3) == 95);
static_assert(offsetof(TSettingsBlock, fontname) == 96);
static_assert(offsetof(TSettingsBlock, reserved4) == 352);
static_assert(offsetof(TPositionRecord, line) == 0);
static_assert(offsetof(TPositionRecord, textname) == 4);

/// Reads size bytes from the start of the existing file path into record. The record is
/// replaced only when all bytes were read; a longer file is accepted.
/// Throws "Cannot open file %s" or "Stream read error".
void readrecord(const std::string &path, void *record, std::size_t size);
/// Writes the record as the whole new content of the file: into a new file beside it,
/// which then replaces it in one rename, so a failure keeps an old file whole; an old
/// file's permissions stay. The name is created without its trailing blanks; a bare name
/// holding "*" or "?" (a mask), a folder or a device cannot be created. A symbolic link is
/// written through to the file it names only when that file belongs to the user running
/// the viewer (the effective user); a link to another user's file leaves it untouched.
/// Throws "Cannot create file %s" or "Stream write error".
void writerecord(const std::string &path, const void *record, std::size_t size);
/// Writes the record over the first bytes of an existing file, neither creating nor
/// shortening it; through a symbolic link only to a file of the user running the viewer,
/// as writerecord. Throws "Cannot open file %s" or "Stream write error".
void overwriterecord(const std::string &path, const void *record, std::size_t size);

template <class Record> void readrecord(const std::string &path, Record &record)
{
    readrecord(path, &record, sizeof(Record));
}
template <class Record> void writerecord(const std::string &path, const Record &record)
{
    writerecord(path, &record, sizeof(Record));
}
template <class Record> void overwriterecord(const std::string &path, const Record &record)
{
    overwriterecord(path, &record, sizeof(Record));
}

/// The path without its trailing blanks (the file functions of the original platform
/// ignore them, so a joined command line "book.txt " names book.txt).
std::string withouttrailingblanks(const std::string &path);

/// True when the bare name of path holds a wildcard character.
bool haswildcard(const std::string &path);

/// Opens an existing regular file with open(2) flags, trying the path without its trailing
/// blanks as well; a FIFO or a device is never opened for good. The descriptor, or -1 with
/// errno the reason of the last try (EISDIR for a folder, 0 for another file that is not
/// regular).
int openexisting(const std::string &path, int flags);

/// Reads a whole regular file. Tries the path as given, then without its trailing blanks.
/// Throws "Cannot open file %s" (missing, a folder, unreadable) or "Stream read error".
std::string readwholefile(const std::string &path);

} // namespace velmora
