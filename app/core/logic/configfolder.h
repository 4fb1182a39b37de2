// configfolder.h - where the viewer keeps velmora.cfg and velmora.sav.
#pragma once

#include <string>

namespace velmora {

/// The folder, with its trailing "/", that holds velmora.cfg and velmora.sav: exefolder
/// (the executable's folder, trailing "/" or not) when the user can write it; otherwise
/// xdgconfighome + "/velmora/", or home + "/.config/velmora/" when xdgconfighome is empty
/// or relative (such a value is to be ignored); exefolder again when neither is usable.
std::string configfolder(const std::string &exefolder, bool writable,
                         const std::string &xdgconfighome, const std::string &home);

/// configfolder for this process: whether the user may write exefolder (access(2)), and
/// XDG_CONFIG_HOME and HOME from the environment. A folder other than exefolder is made
/// (makefolders) so that it is there for every write; when that fails, the writes there
/// fail with their own messages.
std::string readerfolder(const std::string &exefolder);

/// Makes folder and the folders above it that are missing (mode 0700 for the new ones,
/// as for a folder of the reader's own settings). True when folder exists afterwards.
bool makefolders(const std::string &folder);

} // namespace velmora
