// A link clock whose seconds field steps by one each time the link sleeps for data, so reply
// time-outs play out in milliseconds. onTick sees the seconds elapsed since the clock started.
// A test that feeds bytes on the ticks sets mayTick: while it returns false the seconds field stands
// still, so a tick never overtakes bytes that are on their way. onPause runs at each settling pause,
// which then sleeps as the real one does.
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
        if (mayTick && !mayTick())
            return slice_;
        ++now_;
        ++elapsed_;
        if (onTick)
            onTick(elapsed_);
        return slice_;
    }
    void pause(int milliseconds) override
    {
        if (onPause)
            onPause(milliseconds);
        LinkClock::pause(milliseconds);
    }
    int elapsed() const { return elapsed_; }

    std::function<void(int elapsedSeconds)> onTick;
    std::function<bool()> mayTick;
    std::function<void(int milliseconds)> onPause;

private:
    int now_;
    int slice_;
    int elapsed_ = 0;
};

}  // namespace vorix::test
