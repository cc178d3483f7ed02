#include "IrLibrary.h"
#include "DataFolders.h"

// The library only keeps full paths; the menu lists the factory folder and the
// user's (aur::userIrFolder, beside the menu).

#if ! JUCE_MAC && ! JUCE_WINDOWS
namespace
{
// The package installs the library here; the same relative path under the XDG
// data folders finds a copy installed into another prefix (cmake --install).
constexpr const char* factoryIrSubpath = "zq-aurevo/ir";
} // namespace
#endif

namespace aur
{
juce::File factoryIrFolder()
{
   #if JUCE_MAC
    return juce::File ("/Library/Application Support/ZQ/ZQ IR");
   #elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("ZQ").getChildFile ("ZQ IR");
   #else
    // The first copy under the data folders; with none installed, where the
    // package puts it (the menu then tells the user to install it).
    return findDataFolder (factoryIrSubpath);
   #endif
}

} // namespace aur
