#pragma once

#include "TestHelpers.h"

#include <cstdlib>

namespace testing_support
{
/** Window tests skip (not fail) without an X display, so a plain ctest on a
    machine without one reports them skipped; scripts/test.sh gives them Xvfb. */
inline bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** The framework installs its forgiving X error handler only in a standalone
    app; in a test binary Xlib's default handler would end the process on the
    harmless BadAtom that a display without a window manager answers to window
    hints. Hosts do the same for the windows of the plug-ins they load. */
void tolerateXErrors();

/** Runs the message loop until `done` holds: focus, menus and closing windows
    arrive as X events, much later on a busy machine (two seconds were seen to
    run out on 15 loaded cores). The bound only ends a test that would fail
    anyway; a passing test never waits for it. */
template <typename Condition>
bool pumpUntil (Condition done)
{
    for (int i = 0; i < 6000 && ! done(); ++i)
        pumpMessages (10);
    return done();
}
} // namespace testing_support
