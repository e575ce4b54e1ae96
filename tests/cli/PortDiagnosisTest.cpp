// Why a serial port cannot be opened, as vorix-run says it: the system's reason with what to do.
#include "cli/PortDiagnosis.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorix::cli;

namespace {

TEST(PortDiagnosis, reasonsSayWhatToDo)
{
    // Each case pairs an errno value and a description of the process holding the port with the
    // reason expected for them.
    struct Case {
        int error;
        const char* holder;
        const char* reason;
    };
    // ENOENT and ENXIO give the same reason. A known holder is appended to the busy reason and is
    // reported even with errno 0. Errno 0 with no holder gives an empty reason.
    const Case cases[] = {
        {EACCES, "",
         "permission denied; a user of serial ports is usually in the group dialout (sudo usermod -aG "
         "dialout $USER, then log in again)"},
        {ENOENT, "", "no such device; the serial adapters present are listed by ls /dev/serial/by-id/"},
        {ENXIO, "", "no such device; the serial adapters present are listed by ls /dev/serial/by-id/"},
        {EBUSY, "", "it is in use by another program"},
        {EBUSY, "minicom (pid 812)", "it is in use by another program, minicom (pid 812)"},
        {0, "minicom (pid 812)", "it is in use by another program, minicom (pid 812)"},
        {0, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portFailureReason(c.error, c.holder), QString(c.reason)) << c.error << ' ' << c.holder;
}

TEST(PortDiagnosis, aMissingDeviceIsNamedSo)
{
    // For a path that does not exist, the diagnosis must lead with the no-such-device reason.
    EXPECT_TRUE(diagnosePortFailure("/dev/no-such-serial-device").startsWith("no such device"));
}

}  // namespace
