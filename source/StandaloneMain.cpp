// The standalone app's entry point. The framework's own application and window
// run as they are; before them, a run from a terminal gets a usage line for
// --help, and a clear error instead of a crash when no X display can be
// reached (the framework's window code does not check for one).

#include <juce_events/juce_events.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Defined by the framework's standalone wrapper.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
bool asksForHelp (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
            return true;
    return false;
}

const char* programName (const char* path)
{
    const auto* slash = std::strrchr (path, '/');
    return slash != nullptr ? slash + 1 : path;
}

/** Whether an X display can be opened, asked through libX11 the way the
    framework reaches it (loaded at run time, so the app does not link it). */
bool displayReachable()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    bool reachable = false;
    if (openDisplay != nullptr && closeDisplay != nullptr)
        if (auto* display = openDisplay (nullptr))
        {
            reachable = true;
            closeDisplay (display);
        }

    dlclose (x11);
    return reachable;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto* name = programName (argc > 0 ? argv[0] : "zq-aurevo");
    if (asksForHelp (argc, argv))
    {
        std::printf ("uso: %s [-h | --help]\n"
                     "Apre il riverbero ZQ-Aurevo in una finestra propria, con l'audio di ALSA o JACK\n"
                     "scelto nelle impostazioni; ha bisogno di un display X.\n",
                     name);
        return 0;
    }

    if (! displayReachable())
    {
        const auto* display = std::getenv ("DISPLAY");
        std::fprintf (stderr, "%s: nessun display X raggiungibile (DISPLAY %s%s): la finestra non si può aprire\n",
                      name, display != nullptr ? "= " : "non impostata", display != nullptr ? display : "");
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
