// keys.h - the key rules of the window that need no widget: codes, navigation, speed.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

/// Windows virtual-key codes of the keys the window answers.
namespace vk {
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33; // Page Up
inline constexpr int Next = 34;  // Page Down
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Up = 38;
inline constexpr int Down = 40;
inline constexpr int B = 66;
inline constexpr int Apps = 93;
inline constexpr int Add = 107;      // keypad plus
inline constexpr int Subtract = 109; // keypad minus
inline constexpr int F1 = 112;
inline constexpr int F2 = 113;
inline constexpr int F3 = 114;
inline constexpr int F5 = 116;
inline constexpr int F8 = 119;
inline constexpr int F12 = 123;
inline constexpr int Period = 190; // the main keyboard's "." (VK_OEM_PERIOD)
} // namespace vk

/// The X keysyms of the keypad's plus and minus: Qt's native virtual key on X11 and on
/// Wayland, whatever the keyboard layout.
namespace keysym {
inline constexpr std::uint32_t KP_Add = 0xFFAB;
inline constexpr std::uint32_t KP_Subtract = 0xFFAD;
} // namespace keysym

/// Which sign a key event's key is: plus, minus or neither.
enum class KeySign { None, Plus, Minus };

/// The speed key of a key event: vk::Add for the keypad's plus, vk::Subtract for its minus,
/// told by the keysym (Qt on Wayland sends the keypad's plus as a plain plus) or by the
/// keypad flag on a plus or minus; 0 for any other key, the main keyboard's plus and minus
/// included.
int speedkey(KeySign sign, bool keypad, std::uint32_t keysym);

/// The range in which the speed commands keep speed.
inline constexpr std::int32_t kMinSpeed = 5;
inline constexpr std::int32_t kMaxSpeed = 200;

/// True for the keys that pause and resume: Space, and the keys presentation clickers send
/// for a black screen or the end of a show ("b", ".", Escape).
bool ispausekey(int key);

/// True for Down, Up, Page Down, Page Up, Home and End.
bool isnavigationkey(int key);

/// The curline a navigation key leads to from curline, with numstrings the bottom slot and
/// count the lines of textlist; nullopt when the key is no navigation key or its condition
/// does not hold (the key then does nothing at all). Down, Page Down and End reach at most
/// count - 1; Up, Page Up and Home come down to numstrings at the lowest.
std::optional<std::int32_t> navigationtarget(int key, std::int32_t curline, std::int32_t numstrings,
                                             std::int64_t count);

/// The bookmark (1..3) of F1, F2 and F3; 0 for any other key.
int bookmarkofkey(int key);

/// speed one step up or down, kept within kMinSpeed..kMaxSpeed (unchanged at the bound).
std::int32_t speedup(std::int32_t speed);
std::int32_t speeddown(std::int32_t speed);

} // namespace velmora
