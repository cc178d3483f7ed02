#pragma once

#include "TestHelpers.h"

namespace testing_support
{
/** The framework installs its forgiving X error handler only in a standalone
    app; in a test binary Xlib's default handler would end the process on the
    harmless BadAtom that a display without a window manager answers to window
    hints. Hosts do the same for the windows of the plug-ins they load. */
void tolerateXErrors();

/** Runs the message loop until `done` holds, or two seconds pass: focus, menus
    and closing windows arrive as X events, later on a busy machine. */
template <typename Condition>
bool pumpUntil (Condition done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
        pumpMessages (10);
    return done();
}
} // namespace testing_support
