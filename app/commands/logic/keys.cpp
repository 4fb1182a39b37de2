// keys.cpp - navigation targets, bookmark keys and speed steps.
#include "keys.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

/// A line index known to lie between two int32 values, back in 32 bits.
std::int32_t narrow(std::int64_t v)
{
    // Clamping matters when count exceeds the int32 range: a target past the limit stops at the
    // limit instead of wrapping to a negative line.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

bool ispausekey(int key)
{
    return key == vk::Space || key == vk::B || key == vk::Period || key == vk::Escape;
}

bool isnavigationkey(int key)
{
    switch (key) {
    case vk::Down:
    case vk::Up:
    case vk::Next:
    case vk::Prior:
    case vk::Home:
    case vk::End:
        return true;
    default:
        return false;
    }
}

std::optional<std::int32_t> navigationtarget(int key, std::int32_t curline, std::int32_t numstrings,
                                             std::int64_t count)
{
    // 64 bits throughout: a stale curline from a bookmark or a position file may lie
    // anywhere in the int32 range.
    const std::int64_t line = curline;
    const std::int64_t slots = numstrings;
    const std::int64_t last = count - 1;
    switch (key) {
    case vk::Down:
        if (line < last)
            return narrow(line + 1);
        return std::nullopt;
    case vk::Up:
        if (line > slots)
            return narrow(line - 1);
        return std::nullopt;
    case vk::Next:
        if (line <= count)
            return narrow(std::min(line + slots, last));
        return std::nullopt;
    case vk::Prior:
        if (line >= slots)
            return narrow(line < 2 * slots ? slots : line - slots);
        return std::nullopt;
    case vk::Home:
        return numstrings;
    case vk::End:
        return narrow(last);
    default:
        return std::nullopt;
    }
}

int bookmarkofkey(int key)
{
    switch (key) {
    case vk::F1:
        return 1;
    case vk::F2:
        return 2;
    case vk::F3:
        return 3;
    default:
        return 0;
    }
}

int speedkey(KeySign sign, bool keypad, std::uint32_t sym)
{
    // The keysym decides alone, before sign and keypad are looked at.
    if (sym == keysym::KP_Add)
        return vk::Add;
    if (sym == keysym::KP_Subtract)
        return vk::Subtract;
    if (!keypad)
        return 0;
    switch (sign) {
    case KeySign::Plus:
        return vk::Add;
    case KeySign::Minus:
        return vk::Subtract;
    default:
        return 0;
    }
}

std::int32_t speedup(std::int32_t speed)
{
    // A speed already above kMaxSpeed comes back as it is, not pulled down to the bound.
    return speed < kMaxSpeed ? speed + 1 : speed;
}

std::int32_t speeddown(std::int32_t speed)
{
    // Likewise a speed below kMinSpeed stays put: 3 gives 3, not 5.
    return speed > kMinSpeed ? speed - 1 : speed;
}

} // namespace velmora
