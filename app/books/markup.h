// markup.h - the reader's own parts: the tag tokenizer, the text builder, encodings, the
// stylesheet rules that hide elements, and the FB2 and XHTML rules. Lenient as browsers
// are, no tree; the open elements on a stack of their own, never recursion (only a
// document's own entities are expanded recursively, at most kMaxEntityDepth deep). Of a
// DTD only the internal subset's general entities with a literal value are read; an
// external DTD or entity is never read.
#pragma once

#include "book.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora::books::detail {

[[noreturn]] void fail(Fault fault);

/// The tags, texts and CDATA of a document, one after the other; comments, processing
/// instructions and declarations (a DOCTYPE with its internal subset too) are passed over
/// (internalentities reads the subset on its own).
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
    /// (script, style, binary): its content is not markup to read. Returns that content.
    std::string_view skipcontent(std::string_view lowername);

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

/// What the first bytes of a document say of its encoding: a byte order mark (skip bytes
/// long), or the zero bytes of UTF-16 or UTF-32 around an ASCII '<'. The document's ASCII
/// characters are then every stride-th byte from first.
struct Sniffed {
    std::string_view encoding; ///< empty: nothing said (UTF-8, or as an XML declaration says)
    std::size_t skip = 0;
    std::size_t first = 0;
    std::size_t stride = 1;
};
Sniffed sniff(std::string_view doc);

/// A document's bytes as UTF-8: a byte order mark or the XML declaration says the encoding,
/// none = UTF-8. Returns doc itself when it is UTF-8 already, else the converted text in
/// store (a byte that is no character becomes U+FFFD, a letter the converter holds back
/// at the end is kept). Throws BookError(unknownencoding).
std::string_view toutf8(std::string_view doc, std::string &store);

/// The general entities a document's internal subset declares with a literal value
/// (external ones, parameter entities and external DTDs are never read).
using EntityTable = std::unordered_map<std::string, std::string>;

/// The entities of the DOCTYPE that opens doc, if any.
EntityTable internalentities(std::string_view doc);

/// The rules of a book's own stylesheets that hide elements with display: none, by class
/// and id selectors (an element name before them allowed: "p.note", "#toc", ".a.b"), and
/// an element's own style attribute. No other rule or property is applied.
class HiddenStyles
{
public:
    /// Takes the rules of a stylesheet's text; at-rules (@media, ...) are passed over.
    void addsheet(std::string_view css);
    /// Takes the rules of another sheet.
    void add(const HiddenStyles &other);
    bool empty() const { return byclass_.empty() && byid_.empty(); }
    /// Whether an element (its lower-case local name and raw attributes) is hidden: its
    /// style attribute's display decides when it has one, else a rule that matches it.
    bool hides(std::string_view name, std::string_view attrs) const;

private:
    struct Rule {
        std::string element; ///< lower case; empty for any
        std::vector<std::string> classes;
        std::string id;
    };
    // Each rule under its id, or under its first class when it has no id.
    std::unordered_map<std::string, std::vector<Rule>> byclass_;
    std::unordered_map<std::string, std::vector<Rule>> byid_;
};

/// A linked stylesheet found by its href as a document writes it; nullptr when there is
/// none.
using StyleSource = std::function<const HiddenStyles *(std::string_view href)>;

/// The text a book gives, line by line: blocks, empty lines, the limit.
class TextOut
{
public:
    explicit TextOut(std::size_t limit) : limit_(limit) {}

    /// Adds text to the line being built: raw text has its references decoded. Blanks,
    /// tabs, CR and LF collapse to one blank (kept in pre, where LF ends the line); soft
    /// hyphens and control characters are dropped; U+0080..U+009F are taken as the
    /// Windows-1252 characters, as browsers take them.
    void add(std::string_view text, bool raw);
    /// Ends the line being built; a line without text gives nothing.
    void endline();
    /// Asks for an empty line before the next line, if any line came before it.
    void blank() { wantblank_ = true; }
    /// Asks for a blank before the next text of the line (words never glued).
    void space() { space_ = true; }
    /// What the next line begins with when it gets text (a list item's number or bullet);
    /// kept over empty lines until text comes or it is cleared.
    void prefix(std::string p) { prefix_ = std::move(p); }
    bool hasprefix() const { return !prefix_.empty(); }
    std::string takeprefix() { return std::exchange(prefix_, std::string()); }
    /// Asks for s (a cell's " | ", an item's "; " in a cell) before the next text of the
    /// line instead of a blank; nothing when the line has no text yet, and a separator
    /// asked for first stays.
    void separate(std::string_view s)
    {
        if (separator_.empty())
            separator_ = s;
    }
    void setpre(bool on) { pre_ = on; }
    void reserve(std::size_t n) { out_.reserve(n); }
    /// The document's own entities, expanded within a bound: a reference past the bound
    /// (or nested too deep) stays as it is written.
    void setentities(const EntityTable *table)
    {
        entities_ = table;
        letters_ = 0;
        expansions_ = 0;
    }
    /// The most text that a document's own entities give (the letters that come out,
    /// whatever their replacement texts hold), and the most expansions.
    static constexpr std::size_t kExpansionBudget = std::size_t{1} << 20;
    static constexpr std::size_t kMaxExpansions = std::size_t{1} << 22;
    static constexpr int kMaxEntityDepth = 16;
    bool empty() const { return out_.empty(); }
    std::size_t size() const { return out_.size(); }
    std::string take();
    /// The line being built, taken: for the title and author parts of a description.
    std::string takeline();

private:
    void put(const char *p, std::size_t n);
    void putchar(char32_t c);
    std::size_t plainrun(std::string_view text, std::size_t i, std::size_t run) const;
    std::size_t addc2(std::string_view text, std::size_t i);
    std::size_t addspecial(std::string_view text, std::size_t i);
    std::size_t addreference(std::string_view text, std::size_t i);
    std::size_t addownentity(std::string_view text, std::size_t i);
    std::size_t produced() const { return out_.size() + line_.size(); }
    void checksize() const;

    std::string out_;
    std::string line_;
    std::string prefix_;
    std::string_view separator_;
    std::size_t limit_;
    const EntityTable *entities_ = nullptr;
    std::size_t letters_ = 0;    // what the finished outermost expansions gave
    std::size_t expandfrom_ = 0; // produced() when the outermost expansion began
    std::size_t expansions_ = 0;
    int depth_ = 0;
    bool space_ = false;
    bool wantblank_ = false;
    bool pre_ = false;
};

/// True when the bytes are an XML whose root element is FictionBook.
bool isfb2(std::string_view bytes);

/// The title and authors, then the text of an FB2 document (UTF-8 already).
void fb2text(std::string_view doc, TextOut &out, std::string &title, std::string &authors);

/// The text of an XHTML/HTML document (UTF-8 already); what its stylesheets hide (inline,
/// and those linked that linked finds) is left out.
void xhtmltext(std::string_view doc, TextOut &out, const StyleSource &linked = {});

/// Collapses and cleans a short text (a title, a name) as a line of the body would be.
std::string cleanline(std::string_view raw);

} // namespace velmora::books::detail
