// textread.cpp - the reads of a thread watched by its load.
#include "textread.h"

namespace velmora {

namespace {

// Null while the thread has no WatchedReads; the functions below then do nothing or give false.
thread_local ReadWatch *watching = nullptr;

} // namespace

WatchedReads::WatchedReads(ReadWatch &watch)
{
    watching = &watch;
}

WatchedReads::~WatchedReads()
{
    watching = nullptr;
}

void watchedfile(std::uint64_t size)
{
    if (watching) {
        watching->size = size;
        watching->read = 0;
    }
}

void watchedchunk(std::uint64_t bytes)
{
    if (!watching)
        return;
    // Added before the check, so read includes the chunk at which a cancelled load stops.
    watching->read += bytes;
    if (watching->cancelled)
        throw ReadCancelled();
}

bool watchedplain(std::string_view head)
{
    // An unset isbook gives false, as calling it empty would throw.
    return watching && watching->isbook && !watching->isbook(head);
}

} // namespace velmora
