// remote.h - the rules of the remote control that need no network: its commands, its
// token, the refusals counted per address and the figures it is sent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// What a remote asks for: each is the key of the same name on the keyboard.
enum class RemoteCommand {
    Pause,     ///< Space
    Faster,    ///< keypad plus
    Slower,    ///< keypad minus
    Faster10,  ///< keypad plus ten times
    Slower10,  ///< keypad minus ten times
    PageUp,    ///< Page Up
    PageDown,  ///< Page Down
    Bookmark1, ///< F1
    Bookmark2, ///< F2
    Bookmark3, ///< F3
};

/// The longest message a remote may send (bytes); a longer one closes its socket.
inline constexpr std::size_t kRemoteMessageMax = 1024;
/// At most this many remotes at once.
inline constexpr int kRemoteMax = 8;

/// The command of a message: one of the words "pause", "faster", "slower", "faster10",
/// "slower10", "pageup", "pagedown", "bookmark1".."bookmark3", exactly (no blanks, no other
/// case); nothing for anything else or anything longer than kRemoteMessageMax.
std::optional<RemoteCommand> remotecommand(std::string_view message);

/// The Windows virtual-key code of the key a command presses, and how many times.
struct RemoteKey {
    int key = 0;
    int times = 1;
};
RemoteKey remotekey(RemoteCommand command);

/// Whether a equals b, in a time that depends on their lengths only, not on where they
/// first differ.
bool sametoken(std::string_view a, std::string_view b);

/// A new token: 16 bytes (128 bits) from the kernel's random source, as 26 letters and
/// digits (base32, lower case). Throws when the source fails.
std::string newtoken();

/// The refusals of each address: 20 within a minute make it ignored for a minute.
class Refusals
{
public:
    static constexpr int kLimit = 20;
    static constexpr std::int64_t kWindowMs = 60'000;
    static constexpr std::int64_t kIgnoreMs = 60'000;

    /// Counts a refusal of address at nowms; true when the address is now ignored.
    bool refuse(const std::string &address, std::int64_t nowms);
    /// Whether address is ignored at nowms.
    bool ignored(const std::string &address, std::int64_t nowms);
    /// Forgets everything (a new turn-on).
    void clear() { byaddress_.clear(); }
    std::size_t addresses() const { return byaddress_.size(); }

private:
    struct Count {
        std::int64_t since = 0; ///< the first refusal of the minute counted
        int count = 0;
        std::int64_t until = 0; ///< ignored until then
    };
    /// Drops what has run out (at most this many addresses are kept).
    void prune(std::int64_t nowms);
    static constexpr std::size_t kAddresses = 4096;
    std::map<std::string, Count> byaddress_;
};

/// The figures as the remote gets them: {"wpm":N,"left":"H:MM","percent":N,"scrolling":B}.
std::string figuresjson(long long wpm, const std::string &left, long long percent, bool scrolling);

} // namespace velmora
