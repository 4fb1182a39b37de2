// remote.cpp - the remote's commands, token, refusals and figures.
#include "remote.h"

#include "errors.h"
#include "keys.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace velmora {

// Matching is exact, so a new command needs its word in this table and its key in remotekey.
std::optional<RemoteCommand> remotecommand(std::string_view message)
{
    if (message.size() > kRemoteMessageMax)
        return std::nullopt;
    static constexpr std::pair<std::string_view, RemoteCommand> kWords[] = {
        {"pause", RemoteCommand::Pause},         {"faster", RemoteCommand::Faster},
        {"slower", RemoteCommand::Slower},       {"faster10", RemoteCommand::Faster10},
        {"slower10", RemoteCommand::Slower10},   {"pageup", RemoteCommand::PageUp},
        {"pagedown", RemoteCommand::PageDown},   {"bookmark1", RemoteCommand::Bookmark1},
        {"bookmark2", RemoteCommand::Bookmark2}, {"bookmark3", RemoteCommand::Bookmark3},
    };
    for (const auto &[word, command] : kWords)
        if (message == word)
            return command;
    return std::nullopt;
}

// The tenfold commands reuse the plus and minus keys with a count of 10; remotekeys replays the
// key that many times through the window's key handler.
RemoteKey remotekey(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::Pause:
        return {vk::Space, 1};
    case RemoteCommand::Faster:
        return {vk::Add, 1};
    case RemoteCommand::Slower:
        return {vk::Subtract, 1};
    case RemoteCommand::Faster10:
        return {vk::Add, 10};
    case RemoteCommand::Slower10:
        return {vk::Subtract, 10};
    case RemoteCommand::PageUp:
        return {vk::Prior, 1};
    case RemoteCommand::PageDown:
        return {vk::Next, 1};
    case RemoteCommand::Bookmark1:
        return {vk::F1, 1};
    case RemoteCommand::Bookmark2:
        return {vk::F2, 1};
    case RemoteCommand::Bookmark3:
        return {vk::F3, 1};
    }
    // Reached only by a value with no case above; it yields key 0, pressed once.
    return {};
}

// Differences are only ever OR-ed into diff, so a later equal byte cannot clear an earlier
// mismatch.
bool sametoken(std::string_view a, std::string_view b)
{
    // Every byte is looked at, whatever differs first: the time tells nothing of the token.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    // The shorter length keeps both indexes in range; "abc" against "abcd" matches three bytes but
    // still fails, as diff started at 1.
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string newtoken()
{
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so each pass fills from where the last one
    // stopped.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            // A signal interrupted the call before it gave any bytes: ask again.
            if (errno == EINTR)
                continue;
            throw VelmoraError("Cannot make the remote's token");
        }
        got += static_cast<std::size_t>(n);
    }
    // Base32 (RFC 4648 letters, lower case, no padding): 128 bits in 26 characters.
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    std::string out;
    unsigned int buffer = 0;
    int bits = 0;
    for (const unsigned char b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        // At most 4 bits wait between bytes, so bits never exceeds 12 and older bits shifted off
        // the top of buffer are already written. The first byte gives one letter and leaves 3
        // bits; the second makes 11, giving two letters and leaving 1.
        while (bits >= 5) {
            out += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // 128 bits make 25 letters with 3 bits over; these are shifted left by 2 to form the 26th.
    if (bits > 0)
        out += kAlphabet[(buffer << (5 - bits)) & 31];
    return out;
}

void Refusals::prune(std::int64_t nowms)
{
    if (byaddress_.size() < kAddresses)
        return;
    // An entry goes only when both its ignore time and its counting minute are over.
    std::erase_if(byaddress_, [nowms](const auto &entry) {
        const Count &c = entry.second;
        return c.until <= nowms && nowms - c.since >= kWindowMs;
    });
    // Still full (many addresses at once): the oldest counts go first.
    while (byaddress_.size() >= kAddresses)
        byaddress_.erase(byaddress_.begin());
}

bool Refusals::refuse(const std::string &address, std::int64_t nowms)
{
    // Pruning comes before the lookup: it makes room for a new entry, and erasing later could
    // leave c dangling.
    prune(nowms);
    Count &c = byaddress_[address];
    // Refusals during the ignore time are not counted and do not prolong it.
    if (c.until > nowms)
        return true;
    // The minute is fixed from its first refusal, not sliding: one begun at 0 restarts at 60000.
    if (c.count == 0 || nowms - c.since >= kWindowMs) {
        c.since = nowms;
        c.count = 0;
    }
    if (++c.count >= kLimit) {
        c.until = nowms + kIgnoreMs;
        // Zeroed so that the first refusal after the ignore time opens a new minute.
        c.count = 0;
        return true;
    }
    return false;
}

bool Refusals::ignored(const std::string &address, std::int64_t nowms)
{
    // find, unlike operator[], adds no entry for an address merely asked about.
    const auto it = byaddress_.find(address);
    return it != byaddress_.end() && it->second.until > nowms;
}

// remotefigures compares this text with the last one sent, so equal figures must give identical
// text.
std::string figuresjson(long long wpm, const std::string &left, long long percent, bool scrolling)
{
    // left is "H:MM", digits and a colon: nothing in it needs escaping.
    return "{\"wpm\":" + std::to_string(wpm) + ",\"left\":\"" + left +
           "\",\"percent\":" + std::to_string(percent) +
           ",\"scrolling\":" + (scrolling ? "true" : "false") + "}";
}

} // namespace velmora
