// manualrefreshsource.h - a refresh source that the test drives.
#pragma once

#include "refreshsource.h"

#include <cstdint>

namespace velmora {

/// A source that the test drives: refresh() delivers a refresh on the caller's thread
/// when one was requested.
class ManualRefreshSource final : public RefreshSource
{
public:
    void request() override
    {
        if (!stopped_)
            requested_ = true;
        ++requests_;
    }
    void stop() override
    {
        stopped_ = true;
        requested_ = false;
    }
    /// The display refreshes at ust with counter msc; true when it was asked for and told.
    bool refresh(std::int64_t ust, std::uint64_t msc)
    {
        if (!requested_)
            return false;
        requested_ = false;
        deliver(Refresh{ust, msc, false});
        return true;
    }
    bool requested() const { return requested_; }
    /// How many times request() was called.
    std::uint64_t requests() const { return requests_; }

private:
    bool requested_ = false;
    bool stopped_ = false;
    std::uint64_t requests_ = 0;
};

} // namespace velmora
