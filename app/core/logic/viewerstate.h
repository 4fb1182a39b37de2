// viewerstate.h - the whole state of the viewer, one object owned by the window.
#pragma once

#include "records.h"
#include "textlist.h"

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

/// The banner that start-up puts into slot 0 of the line window.
inline constexpr const char *kBanner =
    "SUPER VELMORA...    for more information press right mouse button.";

/// Slots of the line window.
inline constexpr int kSlots = 101;

/// The viewer state. The persisted part is the two records; the rest lives only while the
/// viewer runs. Every field a tick reads is guarded by the window's textlock.
struct ViewerState {
    TSettingsBlock settings{};
    TPositionRecord position{};

    /// The line window: slot settings.numstrings is the bottom line.
    std::array<std::string, kSlots> lines;
    /// Index in textlist of the line in the bottom slot.
    std::int32_t curline = 0;
    /// The broken lines of the open text followed by numstrings+1 empty lines.
    TextList textlist;
    /// The words of the text (each line counted on its own) and its lines without the
    /// empty tail, counted when it was broken: its words a minute.
    std::uint64_t textwords = 0;
    std::uint64_t textlines = 0;
    /// Bytes at the start of the text that textlist leaves out (a UTF-8 byte order mark).
    std::uint64_t textskip = 0;
    /// Path of the open text; empty = no text.
    ShortString textname{};
    /// Height of the primary screen; the scrolly of a line that has just come in.
    std::int32_t basey = 0;
    /// The position indicator.
    std::string percenttext;
    /// The note beside the indicator for a while after the speed changed (words a minute
    /// and time left); empty when none shows.
    std::string speednote;
    /// Colour value of the position indicator.
    std::int32_t percentcolor = 0;
    /// 1 while automatic scrolling is wanted.
    std::int32_t scrolling = 0;
    /// 1 while slot numstrings-1 is drawn red as a search hit.
    std::uint8_t foundflag = 0;
    /// Where the next search starts.
    std::int32_t findline = 0;
    /// What the file chooser's OK does (0..5).
    std::int32_t filemode = 0;
    /// Folder of the executable with its trailing separator, and without it.
    std::string exepath;
    std::string exedir;
};

} // namespace velmora
