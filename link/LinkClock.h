// The clock behind the link's reply time-outs. Only the seconds field of the time of day counts:
// a reply is late once the seconds field has moved on by 7 ticks, i.e. after 6 to 7 s of silence,
// counted across minute boundaries. The settling pauses after commands sleep through it too.
// Tests substitute a clock that steps on its own.
#pragma once

namespace vorix {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    virtual int second() const = 0;        // the seconds field of the current time, 0..59
    virtual int sliceMs() = 0;             // how long to sleep for data before looking at the clock again
    virtual void pause(int milliseconds);  // the settling pause: sleeps this long
};

class SystemLinkClock final : public LinkClock {
public:
    int second() const override;
    int sliceMs() override;  // until just after the next tick of the seconds field
};

constexpr int kReplyTimeoutTicks = 7;

// Whole ticks of the seconds field from `start` to `now`, 0..59.
constexpr int elapsedTicks(int start, int now)
{
    return ((now - start) % 60 + 60) % 60;
}

constexpr bool replyTimedOut(int start, int now)
{
    return elapsedTicks(start, now) >= kReplyTimeoutTicks;
}

}  // namespace vorix
