// configfolder.cpp - where the viewer keeps velmora.cfg and velmora.sav.
#include "configfolder.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string withslash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool isfolder(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string configfolder(const std::string &exefolder, bool installed, bool writable,
                         const std::string &xdgconfighome, const std::string &home)
{
    // An installed program's folder is the system's (or the prefix's), even where the
    // user may write it: root running /usr/bin/velmora, or an install into ~/.local.
    if (writable && !installed)
        return withslash(exefolder);
    // The base directory rules: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (!xdgconfighome.empty() && xdgconfighome.front() == '/')
        return withslash(xdgconfighome) + "velmora/";
    if (!home.empty() && home.front() == '/')
        return withslash(home) + ".config/velmora/";
    return withslash(exefolder);
}

bool installedfolder(const std::string &exefolder)
{
    std::string folder = withslash(exefolder);
    folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "bin") != 0)
        return false;
    struct stat st {
    };
    const std::string desktop = folder + "/../share/applications/velmora.desktop";
    return ::stat(desktop.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readerfolder(const std::string &exefolder)
{
    const auto envvalue = [](const char *name) {
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const bool writable = ::access(exefolder.c_str(), W_OK) == 0;
    const std::string folder = configfolder(exefolder, installedfolder(exefolder), writable,
                                            envvalue("XDG_CONFIG_HOME"), envvalue("HOME"));
    if (folder != withslash(exefolder))
        (void)makefolders(folder);
    return folder;
}

bool makefolders(const std::string &folder)
{
    // Each prefix that ends before a "/" (and the whole path), from the top down.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        const std::string prefix = folder.substr(0, end);
        if (prefix.back() == '/')
            continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return isfolder(folder);
}

} // namespace velmora
