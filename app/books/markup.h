// markup.h - the reader's own parts: the tag tokenizer, the text builder, encodings, and
// the FB2 and XHTML rules. Lenient as browsers are, no tree, no recursion, no DTD.
#pragma once

#include "book.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::books::detail {

[[noreturn]] void fail(Fault fault);

/// The tags, texts and CDATA of a document, one after the other; comments, processing
/// instructions and declarations (a DOCTYPE with its internal subset too) are passed over.
class Tokens
{
public:
    enum Type {
        text,  ///< raw: entities not yet decoded
        cdata, ///< literal text
        start,
        end,
        done,
    };

    explicit Tokens(std::string_view doc) : doc_(doc) {}
    Type next();

    std::string_view raw;   ///< the text of a text or cdata token
    std::string name;       ///< the local name of a tag (no prefix), lower case
    std::string_view attrs; ///< the raw attributes of a start tag
    bool selfclosing = false;

    /// Passes over the content of the element just started, up to and past its end tag
    /// (script, style, binary): its content is not markup to read.
    void skipcontent(std::string_view lowername);

private:
    std::string_view doc_;
    std::size_t pos_ = 0;
};

/// The value of an attribute (its local name, any case) in raw attributes, entities
/// decoded; nullopt when there is none.
std::optional<std::string> attribute(std::string_view attrs, std::string_view localname);

/// Appends raw text with its character and entity references decoded (the XML ones and
/// every HTML named one); an & that begins no reference is itself.
void decodeentities(std::string_view raw, std::string &out);

/// A document's bytes as UTF-8: a byte order mark or the XML declaration says the encoding,
/// none = UTF-8. Returns doc itself when it is UTF-8 already, else the converted text in
/// store. Throws BookError(unknownencoding).
std::string_view toutf8(std::string_view doc, std::string &store);

/// The general entities a document's internal subset declares with a literal value
/// (external ones are never read).
using EntityTable = std::unordered_map<std::string, std::string>;

/// The entities of the DOCTYPE that opens doc, if any.
EntityTable internalentities(std::string_view doc);

/// The text a book gives, line by line: blocks, empty lines, the limit.
class TextOut
{
public:
    explicit TextOut(std::size_t limit) : limit_(limit) {}

    /// Adds text to the line being built: raw text has its references decoded. Blanks,
    /// tabs, CR and LF collapse to one blank (kept in pre, where LF ends the line); soft
    /// hyphens and control characters are dropped.
    void add(std::string_view text, bool raw);
    /// Ends the line being built; a line without text gives nothing.
    void endline();
    /// Asks for an empty line before the next line, if any line came before it.
    void blank() { wantblank_ = true; }
    /// What the next line begins with when it gets text (a list item's number or bullet).
    void prefix(std::string p) { prefix_ = std::move(p); }
    void literal(std::string_view s); ///< text added as it is (a cell's " | ")
    void setpre(bool on) { pre_ = on; }
    void reserve(std::size_t n) { out_.reserve(n); }
    /// The document's own entities, expanded within a bound: a reference past the bound
    /// (or nested too deep) stays as it is written.
    void setentities(const EntityTable *table)
    {
        entities_ = table;
        expanded_ = 0;
    }
    static constexpr std::size_t kExpansionBudget = std::size_t{1} << 20;
    static constexpr int kMaxEntityDepth = 16;
    bool empty() const { return out_.empty(); }
    std::size_t size() const { return out_.size(); }
    std::string take();
    /// The line being built, taken: for the title and author parts of a description.
    std::string takeline();

private:
    void put(const char *p, std::size_t n);
    void checksize() const;

    std::string out_;
    std::string line_;
    std::string prefix_;
    std::size_t limit_;
    const EntityTable *entities_ = nullptr;
    std::size_t expanded_ = 0;
    int depth_ = 0;
    bool space_ = false;
    bool wantblank_ = false;
    bool pre_ = false;
};

/// True when the bytes are an XML whose root element is FictionBook.
bool isfb2(std::string_view bytes);

/// The title and authors, then the text of an FB2 document (UTF-8 already).
void fb2text(std::string_view doc, TextOut &out, std::string &title, std::string &authors);

/// The text of an XHTML/HTML document (UTF-8 already).
void xhtmltext(std::string_view doc, TextOut &out);

/// Collapses and cleans a short text (a title, a name) as a line of the body would be.
std::string cleanline(std::string_view raw);

} // namespace velmora::books::detail
