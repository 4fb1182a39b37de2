// book.h - e-books and packed texts turned into a text: bytes in, UTF-8 text out.
//
// A file's kind is decided by its content, never by its name: gzip is inflated, a zip is
// an EPUB or holds the member to read, an XML whose root element is FictionBook is an FB2,
// at most two containers deep; anything else is a plain text, returned untouched.
// No Qt here: the viewer and velmora-text both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora::books {

/// What a file turned out to be.
enum class Kind {
    plain,  ///< not packed and not a book: the bytes as they are
    packed, ///< a plain text from a gzip or zip: the inflated bytes as they are
    book,   ///< an EPUB or FB2: UTF-8 text, every line ended by CR LF
};

/// The text a file gives, with the book's title and authors where it has them.
struct Reading {
    Kind kind = Kind::plain;
    std::string text;
    std::string title;   ///< UTF-8, empty when the book names none (or not a book)
    std::string authors; ///< UTF-8, joined by ", "
};

/// Why a file could not be read.
enum class Fault {
    damaged,         ///< a truncated or damaged archive, a member that does not inflate
    protectedbook,   ///< DRM: a spine document is encrypted
    notext,          ///< a container or book that holds no text
    toolarge,        ///< the text would pass the limit
    unknownencoding, ///< an encoding that cannot be converted
    toodeep,         ///< containers packed in each other more than twice
};

/// The error of a file that cannot be read; what() is the reason in the reader's words.
class BookError : public std::runtime_error
{
public:
    BookError(Fault fault, const std::string &reason) : std::runtime_error(reason), fault_(fault) {}
    Fault fault() const noexcept { return fault_; }

private:
    Fault fault_;
};

/// The most text a book gives (and the most bytes a container inflates to).
inline constexpr std::size_t kTextLimit = std::size_t{1} << 30;

/// Reads the bytes of a file. A plain file comes back with its bytes untouched (moved).
/// Throws BookError.
Reading readbook(std::string bytes, std::size_t limit = kTextLimit);

/// True when the bytes begin as a container or a book does (gzip, zip, FictionBook);
/// a cheap look at the first bytes, used to skip the reader for plain texts.
bool looksbook(const char *data, std::size_t size);

/// The text of a file: readwholefile, then readbook for what looks like a book (a plain
/// file's bytes are not copied). Throws what readwholefile throws, and BookError.
Reading readfile(const std::string &path);

/// The text of a file as the viewer reads it, as readfile gives it. The last
/// book's reading is kept, keyed by path, size and modification time, so that reading it
/// again (a new width, a new charset) does not parse it again. Throws what readwholefile
/// throws, and BookError.
Reading loadfile(const std::string &path);

} // namespace velmora::books
