// book.cpp - what a file is (gzip, zip, EPUB, FB2, plain) and the text it gives.
#include "book.h"

#include "markup.h"
#include "textread.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora::books {

using detail::fail;

namespace {

constexpr int kMaxContainers = 2;

bool isgzip(std::string_view b)
{
    return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x1F &&
           static_cast<unsigned char>(b[1]) == 0x8B;
}

bool iszip(std::string_view b)
{
    return b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

/// The bytes of what a container holds, as they are inflated. Those of a text (textual):
/// once they show a plain text (no container or book begins them), the text ends at its
/// first NUL and nothing after it is inflated; only the text counts against the limit.
class Inflated
{
public:
    Inflated(std::size_t limit, bool textual) : limit_(limit), decided_(!textual) {}

    /// Takes n more bytes; false once the text has ended.
    bool take(const char *p, std::size_t n)
    {
        if (ended_)
            return false;
        if (!decided_) {
            // The start is kept whole until it shows what the bytes are.
            const std::size_t look = std::min(n, kLook - out_.size());
            out_.append(p, look);
            p += look;
            n -= look;
            if (out_.size() >= kLook)
                decide();
            if (out_.size() > limit_)
                fail(Fault::toolarge);
            if (ended_ || n == 0)
                return !ended_;
        }
        if (plain_) {
            if (const void *nul = std::memchr(p, '\0', n)) {
                n = static_cast<std::size_t>(static_cast<const char *>(nul) - p);
                ended_ = true;
            }
        }
        if (out_.size() + n > limit_)
            fail(Fault::toolarge);
        out_.append(p, n);
        return !ended_;
    }
    /// The bytes taken (a plain text up to its NUL).
    std::string finish()
    {
        if (!decided_)
            decide();
        if (out_.size() > limit_)
            fail(Fault::toolarge);
        return std::move(out_);
    }
    void reserve(std::size_t n) { out_.reserve(std::min(n, limit_)); }

private:
    // What looksbook needs to see of the start.
    static constexpr std::size_t kLook = std::size_t{1} << 16;

    void decide()
    {
        decided_ = true;
        plain_ = !looksbook(out_.data(), out_.size());
        if (plain_) {
            if (const std::size_t nul = out_.find('\0'); nul != std::string::npos) {
                out_.resize(nul);
                ended_ = true;
            }
        }
    }

    std::string out_;
    std::size_t limit_;
    bool decided_;
    bool plain_ = false;
    bool ended_ = false;
};

/// Every member of a gzip file inflated, one after the other; a truncated or damaged one
/// refuses the whole file. Bytes after the last member that begin no member are ignored,
/// as gzip does. A plain text inflates up to its first NUL.
std::string gunzip(std::string_view in, std::size_t limit)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&z, inflateEnd);
    Inflated out(limit, true);
    out.reserve(std::min<std::size_t>(in.size() * 4, std::size_t{64} << 20));
    std::array<unsigned char, 1 << 17> chunk{};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    std::size_t left = in.size();
    for (;;) {
        const auto step = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        z.avail_in = step;
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        watchedchunk(0); // a load cancelled meanwhile stops inflating here
        left -= step - z.avail_in;
        const std::size_t got = chunk.size() - z.avail_out;
        if (!out.take(reinterpret_cast<const char *>(chunk.data()), got))
            return out.finish(); // the text ended at a NUL
        if (r == Z_STREAM_END) {
            const std::string_view rest(reinterpret_cast<const char *>(z.next_in), left);
            if (!isgzip(rest))
                return out.finish();
            inflateReset(&z);
            continue;
        }
        // With room for output, no progress means the input ended inside a member.
        if (r != Z_OK || (got == 0 && step == z.avail_in))
            fail(Fault::damaged);
    }
}

/// A zip read from memory through libzip: its central directory, its members inflated
/// with their CRC checked.
class Zip
{
public:
    explicit Zip(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (src == nullptr) {
            zip_error_fini(&error);
            fail(Fault::damaged);
        }
        za_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (za_ == nullptr) {
            zip_source_free(src);
            fail(Fault::damaged);
        }
    }
    ~Zip() { zip_discard(za_); }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    zip_int64_t count() const { return zip_get_num_entries(za_, 0); }

    std::string name(zip_int64_t i) const
    {
        const char *n = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        return n == nullptr ? std::string() : std::string(n);
    }

    /// The index of a member by its path (exact, then in any letter case), -1 if none:
    /// constant time, from the names mapped once (the first member of a name wins).
    zip_int64_t find(const std::string &path) const
    {
        if (!mapped_)
            mapnames();
        if (const auto it = exact_.find(path); it != exact_.end())
            return it->second;
        if (const auto it = folded_.find(folded(path)); it != folded_.end())
            return it->second;
        return -1;
    }

    /// A member's bytes; what every member read inflates to counts against budget. With
    /// textual, a plain text ends at its first NUL and is inflated no further.
    std::string read(zip_int64_t i, std::size_t &budget, bool textual = false) const
    {
        zip_file_t *f = zip_fopen_index(za_, static_cast<zip_uint64_t>(i), 0);
        if (f == nullptr)
            fail(Fault::damaged); // an unknown method, encrypted in the zip's own way, ...
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(f, zip_fclose);
        Inflated out(budget, textual);
        out.reserve(std::min<std::size_t>({declaredsize(i), budget, 64u << 20}));
        for (;;) {
            const zip_int64_t got = zip_fread(f, chunk_.get(), kChunk);
            if (got < 0)
                fail(Fault::damaged); // does not inflate, or its CRC differs
            if (got == 0)
                break;
            if (static_cast<std::size_t>(got) > budget)
                fail(Fault::toolarge);
            budget -= static_cast<std::size_t>(got);
            if (!out.take(chunk_.get(), static_cast<std::size_t>(got)))
                break; // the text ended at a NUL
        }
        return out.finish();
    }

    /// What a member says it inflates to (not trusted: only a hint), 0 if it says nothing.
    std::size_t declaredsize(zip_int64_t i) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE))
            return static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, kTextLimit));
        return 0;
    }

private:
    static std::string folded(std::string_view name)
    {
        std::string s(name);
        for (char &c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    void mapnames() const
    {
        mapped_ = true;
        const zip_int64_t n = count();
        exact_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(n, 0)));
        folded_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(n, 0)));
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string n = name(i);
            exact_.emplace(n, i);
            folded_.emplace(folded(n), i);
        }
    }

    static constexpr std::size_t kChunk = 1 << 16;
    zip_t *za_ = nullptr;
    std::unique_ptr<char[]> chunk_ = std::make_unique_for_overwrite<char[]>(kChunk);
    mutable bool mapped_ = false;
    mutable std::unordered_map<std::string, zip_int64_t> exact_;
    mutable std::unordered_map<std::string, zip_int64_t> folded_;
};

bool endswithnocase(std::string_view s, std::string_view tail)
{
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

/// A path inside the zip: the folder of base joined with a relative reference, its
/// %-escapes decoded, "." and ".." resolved, a fragment or query dropped.
std::string resolve(std::string_view base, std::string_view href)
{
    href = href.substr(0, std::min(href.find('#'), href.find('?')));
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        const auto hexval = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        if (href[i] == '%' && i + 2 < href.size() + 0 && hexval(href[i + 1]) >= 0 &&
            hexval(href[i + 2]) >= 0) {
            decoded += static_cast<char>(hexval(href[i + 1]) * 16 + hexval(href[i + 2]));
            i += 2;
        } else {
            decoded += href[i];
        }
    }
    std::string joined;
    if (!decoded.empty() && decoded[0] == '/') {
        joined = decoded.substr(1);
    } else {
        const std::size_t slash = base.rfind('/');
        joined = slash == std::string_view::npos ? std::string()
                                                 : std::string(base.substr(0, slash + 1));
        joined += decoded;
    }
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= joined.size()) {
        std::size_t to = joined.find('/', from);
        if (to == std::string::npos)
            to = joined.size();
        const std::string part = joined.substr(from, to - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

struct Level {
    std::size_t limit;
    std::size_t budget; // what containers may still inflate to
};

Reading readlevel(std::string bytes, int depth, Level &lv);

bool isepub(const Zip &zip, std::size_t &budget)
{
    if (zip.count() > 0 && zip.name(0) == "mimetype") {
        std::size_t small = std::min<std::size_t>(budget, 256);
        try {
            std::string m = zip.read(0, small);
            while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' '))
                m.pop_back();
            if (m == "application/epub+zip")
                return true;
        } catch (const BookError &) {
            // a mimetype that does not read is no sign either way
        }
    }
    return zip.find("META-INF/container.xml") >= 0;
}

/// The members META-INF/encryption.xml encrypts, other than by font obfuscation.
std::set<std::string> encrypted(const Zip &zip, std::size_t &budget)
{
    std::set<std::string> paths;
    const zip_int64_t i = zip.find("META-INF/encryption.xml");
    if (i < 0)
        return paths;
    const std::string doc = zip.read(i, budget);
    std::string store;
    detail::Tokens t(detail::toutf8(doc, store));
    std::string algorithm;
    for (auto k = t.next(); k != detail::Tokens::done; k = t.next()) {
        if (k != detail::Tokens::start)
            continue;
        if (t.name == "encrypteddata") {
            algorithm.clear();
        } else if (t.name == "encryptionmethod") {
            algorithm = detail::attribute(t.attrs, "algorithm").value_or("");
        } else if (t.name == "cipherreference") {
            const bool obfuscation = algorithm == "http://www.idpf.org/2008/embedding" ||
                                     algorithm == "http://ns.adobe.com/pdf/enc#RC";
            if (!obfuscation)
                paths.insert(resolve("", detail::attribute(t.attrs, "uri").value_or("")));
        }
    }
    return paths;
}

/// The package document's path: the container's first rootfile, else the first .opf there is.
std::string packagepath(const Zip &zip, std::size_t &budget)
{
    std::string path;
    if (const zip_int64_t c = zip.find("META-INF/container.xml"); c >= 0) {
        const std::string doc = zip.read(c, budget);
        std::string store;
        detail::Tokens t(detail::toutf8(doc, store));
        for (auto k = t.next(); k != detail::Tokens::done && path.empty(); k = t.next())
            if (k == detail::Tokens::start && t.name == "rootfile")
                path = resolve("", detail::attribute(t.attrs, "full-path").value_or(""));
    }
    for (zip_int64_t i = 0; i < zip.count() && path.empty(); ++i)
        if (endswithnocase(zip.name(i), ".opf"))
            path = zip.name(i);
    return path;
}

/// What a package document says: the title and creators, the manifest, the linear spine.
struct Package {
    std::string title;
    std::vector<std::string> creators;
    std::unordered_map<std::string, std::string> manifest; // href by id
    std::vector<std::string> spine;                        // idrefs
};

Package readpackage(std::string_view opf)
{
    std::string store;
    detail::Tokens t(detail::toutf8(opf, store));
    Package p;
    std::string *into = nullptr;
    std::string part;
    int metadata = 0;
    for (auto k = t.next(); k != detail::Tokens::done; k = t.next()) {
        if (k == detail::Tokens::start) {
            if (t.name == "metadata" && !t.selfclosing) {
                ++metadata;
            } else if (metadata > 0 && (t.name == "title" || t.name == "creator") &&
                       !t.selfclosing) {
                part.clear();
                into = &part;
            } else if (t.name == "item") {
                p.manifest.emplace(detail::attribute(t.attrs, "id").value_or(""),
                                   detail::attribute(t.attrs, "href").value_or(""));
            } else if (t.name == "itemref") {
                if (detail::attribute(t.attrs, "linear").value_or("yes") != "no")
                    p.spine.push_back(detail::attribute(t.attrs, "idref").value_or(""));
            }
        } else if (k == detail::Tokens::end) {
            if (t.name == "metadata") {
                metadata = std::max(0, metadata - 1);
            } else if (into != nullptr && (t.name == "title" || t.name == "creator")) {
                std::string line = detail::cleanline(part);
                if (!line.empty()) {
                    if (t.name == "title" && p.title.empty())
                        p.title = std::move(line);
                    else if (t.name == "creator")
                        p.creators.push_back(std::move(line));
                }
                into = nullptr;
            }
        } else if (into != nullptr) {
            into->append(t.raw);
        }
    }
    return p;
}

/// A member the spine reads, with its path (what its links are relative to).
struct Document {
    zip_int64_t index;
    std::string path;
};

/// The spine's documents in order, each once; an encrypted one refuses the book.
std::vector<Document> spinedocuments(const Zip &zip, const Package &package,
                                     const std::string &opfpath,
                                     const std::set<std::string> &locked)
{
    std::vector<Document> documents;
    std::unordered_set<zip_int64_t> seen;
    for (const std::string &idref : package.spine) {
        const auto it = package.manifest.find(idref);
        if (it == package.manifest.end())
            continue;
        std::string path = resolve(opfpath, it->second);
        if (locked.count(path) != 0)
            fail(Fault::protectedbook);
        const zip_int64_t i = zip.find(path);
        if (i >= 0 && seen.insert(i).second)
            documents.push_back({i, std::move(path)});
    }
    return documents;
}

/// The stylesheets the documents link, each member read once; what is encrypted, damaged
/// or not there gives no rules.
class LinkedSheets
{
public:
    LinkedSheets(const Zip &zip, std::size_t &budget, const std::set<std::string> &locked)
        : zip_(zip), budget_(budget), locked_(locked)
    {
    }

    /// The rules of the sheet that href names, relative to the document at docpath.
    const detail::HiddenStyles *find(std::string_view docpath, std::string_view href)
    {
        const std::string path = resolve(docpath, href);
        if (locked_.count(path) != 0)
            return nullptr;
        const zip_int64_t i = zip_.find(path);
        if (i < 0)
            return nullptr;
        auto [it, fresh] = sheets_.try_emplace(i);
        if (fresh) {
            try {
                const std::string css = zip_.read(i, budget_);
                std::string store;
                it->second.addsheet(detail::toutf8(css, store));
            } catch (const BookError &e) {
                if (e.fault() == Fault::toolarge)
                    throw;
            }
        }
        return &it->second;
    }

private:
    const Zip &zip_;
    std::size_t &budget_;
    const std::set<std::string> &locked_;
    std::unordered_map<zip_int64_t, detail::HiddenStyles> sheets_;
};

Reading readepub(const Zip &zip, Level &lv)
{
    const std::set<std::string> locked = encrypted(zip, lv.budget);
    const std::string opfpath = packagepath(zip, lv.budget);
    const zip_int64_t opfindex = opfpath.empty() ? -1 : zip.find(opfpath);
    if (opfindex < 0)
        fail(Fault::notext);
    const Package package = readpackage(zip.read(opfindex, lv.budget));
    const std::vector<Document> documents = spinedocuments(zip, package, opfpath, locked);

    Reading r;
    r.kind = Kind::book;
    r.title = package.title;
    for (const std::string &c : package.creators) {
        if (!r.authors.empty())
            r.authors += ", ";
        r.authors += c;
    }
    detail::TextOut out(lv.limit);
    // Room for the text: what the documents say they hold, at most the limit (room that is
    // not written to costs no memory).
    std::size_t room = 0;
    for (const Document &d : documents)
        room = std::min(lv.limit, room + zip.declaredsize(d.index));
    out.reserve(room);
    for (const std::string *s : {&r.title, &r.authors}) {
        if (!s->empty()) {
            out.add(*s, false);
            out.endline();
        }
    }
    out.blank();
    const std::size_t header = out.size();
    LinkedSheets sheets(zip, lv.budget, locked);
    for (const Document &d : documents) {
        const std::string doc = zip.read(d.index, lv.budget);
        std::string converted;
        const detail::StyleSource linked = [&](std::string_view href) {
            return sheets.find(d.path, href);
        };
        detail::xhtmltext(detail::toutf8(doc, converted), out, linked);
        out.endline();
        out.blank();
    }
    if (out.size() == header)
        fail(Fault::notext);
    r.text = out.take();
    return r;
}

Reading readzip(std::string_view bytes, int depth, Level &lv)
{
    const Zip zip(bytes);
    if (isepub(zip, lv.budget))
        return readepub(zip, lv);
    // Another zip: its first .fb2, else its first .txt, else its only member.
    zip_int64_t fb2 = -1, txt = -1, only = -1;
    int members = 0;
    for (zip_int64_t i = 0; i < zip.count(); ++i) {
        const std::string n = zip.name(i);
        if (n.empty() || n.back() == '/')
            continue;
        ++members;
        only = i;
        if (fb2 < 0 && endswithnocase(n, ".fb2"))
            fb2 = i;
        if (txt < 0 && endswithnocase(n, ".txt"))
            txt = i;
    }
    const zip_int64_t pick = fb2 >= 0 ? fb2 : txt >= 0 ? txt : members == 1 ? only : -1;
    if (pick < 0)
        fail(Fault::notext);
    return readlevel(zip.read(pick, lv.budget, true), depth + 1, lv);
}

Reading readlevel(std::string bytes, int depth, Level &lv)
{
    const bool gz = isgzip(bytes);
    if (gz || iszip(bytes)) {
        if (depth >= kMaxContainers)
            fail(Fault::toodeep);
        if (gz) {
            std::string inner = gunzip(bytes, lv.budget);
            lv.budget -= inner.size();
            std::string().swap(bytes);
            return readlevel(std::move(inner), depth + 1, lv);
        }
        return readzip(bytes, depth, lv);
    }
    if (detail::isfb2(bytes)) {
        Reading r;
        r.kind = Kind::book;
        std::string store;
        const std::string_view doc = detail::toutf8(bytes, store);
        detail::TextOut out(lv.limit);
        out.reserve(std::min(doc.size(), lv.limit));
        detail::fb2text(doc, out, r.title, r.authors);
        const bool header = !r.title.empty() || !r.authors.empty();
        r.text = out.take();
        // Nothing beyond the title and authors: no text in it.
        const std::size_t headsize = (r.title.empty() ? 0 : r.title.size() + 2) +
                                     (r.authors.empty() ? 0 : r.authors.size() + 2);
        if (r.text.empty() || (header && r.text.size() <= headsize))
            fail(Fault::notext);
        return r;
    }
    Reading r;
    r.kind = depth == 0 ? Kind::plain : Kind::packed;
    if (r.kind == Kind::packed && bytes.size() > lv.limit)
        fail(Fault::toolarge);
    r.text = std::move(bytes);
    return r;
}

} // namespace

bool looksbook(const char *data, std::size_t size)
{
    const std::string_view b(data, size);
    return isgzip(b) || iszip(b) || detail::isfb2(b);
}

Reading readbook(std::string bytes, std::size_t limit)
{
    Level lv{limit, limit};
    return readlevel(std::move(bytes), 0, lv);
}

} // namespace velmora::books
