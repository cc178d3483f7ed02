/*
 * Installs a process-wide Xlib error handler that ignores the error and returns.
 */
#include "GuiSupport.h"

#include <X11/Xlib.h>

namespace testing_support
{
void tolerateXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
} // namespace testing_support
