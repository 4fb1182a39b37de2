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
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string configfolder(const std::string &exefolder, bool writable,
                         const std::string &xdgconfighome, const std::string &home)
{
    if (writable)
        return withslash(exefolder);
    // The base directory rules: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (!xdgconfighome.empty() && xdgconfighome.front() == '/')
        return withslash(xdgconfighome) + "velmora/";
    if (!home.empty() && home.front() == '/')
        return withslash(home) + ".config/velmora/";
    return withslash(exefolder);
}

std::string readerfolder(const std::string &exefolder)
{
    const auto envvalue = [](const char *name) {
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const std::string folder =
        configfolder(exefolder, ::access(exefolder.c_str(), W_OK) == 0,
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
