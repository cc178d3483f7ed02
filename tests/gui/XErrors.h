#pragma once

namespace testing_support
{
/** The framework installs its forgiving X error handler only in a standalone
    app; in a test binary Xlib's default handler would end the process on the
    harmless BadAtom that a display without a window manager answers to window
    hints. Hosts do the same for the windows of the plug-ins they load. */
void tolerateXErrors();
} // namespace testing_support
