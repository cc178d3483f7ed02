#include "FolderScan.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace aur
{
namespace
{
/** The name exactly as the folder holds it, or nothing when a juce::String cannot
    hold those bytes: a name in another character set would name another file.
    The string keeps the bytes it was given, so the name goes through its
    characters and back: an overlong form of "/" would otherwise read as one. */
bool readsBack (const char* raw, juce::String& name)
{
    const auto length = (int) std::strlen (raw);
    if (! juce::CharPointer_UTF8::isValidString (raw, length))
        return false;
    name = juce::String (juce::String::fromUTF8 (raw, length).toUTF32());
    return std::strcmp (name.toRawUTF8(), raw) == 0;
}
} // namespace

FolderScan::FolderScan (int maxEntriesToRead) : maxEntries (maxEntriesToRead) {}

void FolderScan::beginTree() { entered.clear(); }

bool FolderScan::enter (const juce::File& folder)
{
    struct stat info {};
    if (folder.getFullPathName().isEmpty() || stat (folder.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISDIR (info.st_mode))
        return false;
    return entered.insert ({ (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino }).second;
}

std::vector<FolderScan::Entry> FolderScan::read (const juce::File& folder)
{
    std::vector<Entry> found;
    const auto path = folder.getFullPathName();
    if (cut || path.isEmpty())
        return found;

    auto* dir = opendir (path.toRawUTF8());
    if (dir == nullptr)
        return found;
    ++folders;

    const auto prefix = path.endsWithChar ('/') ? path : path + "/";
    while (const auto* entry = readdir (dir))
    {
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;
        if (entries >= maxEntries)
        {
            cut = true;
            break;
        }
        ++entries;

        juce::String name;
        if (! readsBack (entry->d_name, name))
            continue;

        // The framework tidies some paths (doubled separators, "." and ".."):
        // a name it would change is not the file the folder holds.
        const auto fullPath = prefix + name;
        const juce::File file (fullPath);
        if (file.getFullPathName() != fullPath)
            continue;

        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        bool isLink = entry->d_type == DT_LNK;
        if (! isFolder && ! isFile)
        {
            // A link (or a file system that does not say): what it leads to.
            struct stat info {};
            if (entry->d_type == DT_UNKNOWN && fstatat (dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                isLink = S_ISLNK (info.st_mode);
            if (fstatat (dirfd (dir), entry->d_name, &info, 0) != 0)
                continue;
            isFolder = S_ISDIR (info.st_mode);
            isFile = S_ISREG (info.st_mode);
        }

        if (isFolder || isFile)
            found.push_back ({ file, name, isFolder, isLink });
    }

    closedir (dir);
    return found;
}
} // namespace aur
