// configfolder.h - where the viewer keeps velmora.cfg and velmora.sav.
#pragma once

#include <string>

namespace velmora {

/// The folder, with its trailing "/", that holds velmora.cfg and velmora.sav: exefolder
/// (the executable's folder, trailing "/" or not) for a copy that is not installed and
/// that the user can write; otherwise (installed, or not writable) xdgconfighome +
/// "/velmora/", or home + "/.config/velmora/" when xdgconfighome is empty or relative
/// (such a value is to be ignored); exefolder again when neither is usable.
std::string configfolder(const std::string &exefolder, bool installed, bool writable,
                         const std::string &xdgconfighome, const std::string &home);

/// Whether exefolder is the bin folder of an installed copy: a folder named "bin" whose
/// ../share/applications/velmora.desktop exists (what the install rules make, under any
/// prefix).
bool installedfolder(const std::string &exefolder);

/// configfolder for this process: installedfolder, whether the user may write exefolder
/// (access(2)), and XDG_CONFIG_HOME and HOME from the environment. A folder other than
/// exefolder is made (makefolders) so that it is there for every write; when that fails,
/// the writes there fail with their own messages.
std::string readerfolder(const std::string &exefolder);

/// Makes folder and the folders above it that are missing (mode 0700 for the new ones,
/// as for a folder of the reader's own settings). True when folder exists afterwards.
bool makefolders(const std::string &folder);

} // namespace velmora
