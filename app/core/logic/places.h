// places.h - a place in a text that outlives a new breaking, and the places of many books.
#pragma once

#include "textlist.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// Where a line begins in its text: offset counts the text's bytes before it, line ends
/// (CR, LF) not counted, so that every breaking of one text gives a byte the same offset;
/// back is how many lines after it, up to the line that holds that byte, begin there too
/// (the empty lines just before it; 0 for the line that holds the byte itself).
struct TextPlace {
    std::uint64_t offset = 0;
    std::uint64_t back = 0;
    bool operator==(const TextPlace &) const = default;
};

/// The place of line of list, whose buffer begins skip bytes into the text (a byte order
/// mark that is not text); nothing for a line outside the list.
std::optional<TextPlace> placeofline(const TextList &list, std::int64_t line,
                                     std::uint64_t skip = 0);

/// The line of list that holds the byte at place.offset, or, where empty lines begin at
/// that byte too, the one place.back lines before it (no further back than the first of
/// them). A place at or beyond the end of the text is held by the list's last line. The
/// list must not be empty.
std::int64_t lineofplace(const TextList &list, const TextPlace &place, std::uint64_t skip = 0);

/// Line of from (whose buffer begins fromskip bytes into the text) moved to the line of to
/// that holds the same place; a line outside from stays the number it was.
std::int64_t moveline(const TextList &from, std::uint64_t fromskip, const TextList &to,
                      std::uint64_t toskip, std::int64_t line);

/// The identity of a book: its size and a hash of its first and last 64 KiB, so that a
/// book moved or renamed is the same book. An edit that changes the size or a byte of
/// either end makes another book; one that keeps the size and changes only bytes further
/// than 64 KiB from both ends (in the middle of a big book) leaves the identity as it was.
struct BookIdentity {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const BookIdentity &) const = default;
};

/// How much of each end of a book its identity reads.
inline constexpr std::size_t kIdentityBytes = 64 * 1024;

/// The identity of a book of size bytes from its first bytes (head, at most
/// kIdentityBytes) and its last ones after them (tail, at most kIdentityBytes).
BookIdentity identityof(std::uint64_t size, std::string_view head, std::string_view tail);

/// The identity of the regular file at path (tried without its trailing blanks too);
/// nothing when it cannot be read.
std::optional<BookIdentity> identifybook(const std::string &path);

/// The path a book opened by path is kept under: absolute, with every link and "." or ".."
/// resolved, of the file that path names (tried without its trailing blanks too, as it
/// was opened); for a name that names no file, the name without its trailing blanks made
/// absolute against the current folder.
std::string bookpath(const std::string &path);

/// What is kept of one book: its identity, its place, when it was stored (seconds since
/// the epoch), the indicator's percent then, and the path it was opened by (file-system
/// bytes).
struct BookPlace {
    BookIdentity identity;
    std::uint64_t offset = 0;
    std::int64_t time = 0;
    int percent = 0;
    std::string path;
    /// A book's title (UTF-8) as RECENT shows it; empty for a plain text.
    std::string title;
    bool operator==(const BookPlace &) const = default;
};

/// The path's bytes with every byte outside the printable ASCII range, and the blank and
/// the backslash, as \xHH.
std::string escapebytes(std::string_view bytes);
/// The bytes escapebytes gave; nothing for a text it cannot have given.
std::optional<std::string> unescapebytes(std::string_view text);

/// The places of the last books opened, latest first; at most kMaxBooks.
class Places
{
public:
    static constexpr std::size_t kMaxBooks = 100;

    /// One line of the places file; nothing when it cannot be read.
    static std::optional<BookPlace> parseline(std::string_view line);
    /// The line of the places file for a book, without its LF.
    static std::string lineof(const BookPlace &book);

    /// Takes the books of a places file's text; lines that cannot be read are left out.
    void parse(std::string_view text);
    /// The places file's text: one line per book, latest first.
    std::string text() const;

    /// Reads the places file at path; a missing or unreadable file gives no books.
    void read(const std::string &path);
    /// Writes the places file at path through a new file that replaces it in one rename,
    /// so a failed write keeps the old file whole. Throws like writerecord.
    void write(const std::string &path) const;

    /// Stores book as the latest: a book of the same identity or the same path is
    /// replaced; the oldest beyond kMaxBooks are dropped.
    void remember(BookPlace book);
    /// Takes the books of other (another viewer's, read from the file) beside these: of a
    /// book in both the one stored later is kept (these on the same second), and of two
    /// books under one path the later. Latest first (these first on the same second); the
    /// oldest beyond kMaxBooks are dropped.
    void merge(const Places &other);
    /// The book of identity id, or nullptr.
    const BookPlace *find(const BookIdentity &id) const;
    const std::vector<BookPlace> &books() const { return books_; }

private:
    std::vector<BookPlace> books_;
};

/// How long a store waits for another viewer's store of the same places file.
inline constexpr std::chrono::milliseconds kPlacesLockWait{1000};

/// Stores places in the places file at path, which viewers of one folder share: under an
/// exclusive lock (flock) on the lock file beside it (lockpathof), the file is read
/// again, merged into places (Places::merge) and written (Places::write). Waits for the
/// lock until deadline; false, with nothing read or written, when it was not got by then.
/// Throws like writerecord (places then hold the merged books).
bool storeplaces(const std::string &path, Places &places,
                 std::chrono::steady_clock::time_point deadline);
/// The lock file of the places file at path: a dot-file beside it, so that no list of
/// files shows it (velmora.places: .velmora.places.lock). It stays once made.
std::string lockpathof(const std::string &path);

} // namespace velmora
