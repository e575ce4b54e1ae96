// A link clock whose seconds field steps by one each time the link sleeps for data, so reply
// time-outs play out in milliseconds. onTick sees the seconds elapsed since the clock started.
#pragma once

#include "link/LinkClock.h"

#include <functional>

namespace vorix::test {

class FakeLinkClock final : public LinkClock {
public:
    explicit FakeLinkClock(int startSecond = 0, int sliceMs = 20) : now_(startSecond), slice_(sliceMs) {}
    int second() const override { return now_ % 60; }
    int sliceMs() override
    {
        ++now_;
        ++elapsed_;
        if (onTick)
            onTick(elapsed_);
        return slice_;
    }
    std::function<void(int elapsedSeconds)> onTick;

private:
    int now_;
    int slice_;
    int elapsed_ = 0;
};

}  // namespace vorix::test
