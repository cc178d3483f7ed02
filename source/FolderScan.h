#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace aur
{
/** Reads folders for the menus, which are built on the message thread while the
    user waits, from folders that may hold anything: links back to themselves or
    to each other, hundreds of thousands of files, names in no character set,
    links to nothing.

    A scan reads at most `maxEntries` directory entries over all the folders it
    reads, enters each real folder once per tree (by device and inode, so every
    link to a folder is that folder), and hands back only what a juce::File names
    exactly and the loaders can open: regular files and folders, links followed.
    One scan per menu, on one thread. */
class FolderScan
{
public:
    /** A library of impulse responses or sounds holds hundreds of files, and ten
        thousand menu items are already more than a screen can show. */
    static constexpr int defaultMaxEntries = 10000;

    struct Entry
    {
        juce::File file;
        juce::String name;
        bool isFolder = false;
        bool isLink = false;    // reached through a symbolic link
    };

    explicit FolderScan (int maxEntries = defaultMaxEntries);

    /** Starts a new tree: folders entered before may be entered again. */
    void beginTree();

    /** Enters the real folder behind `folder`: false when it is not a folder or
        this tree entered it already. */
    bool enter (const juce::File& folder);

    /** The files and folders in `folder`, in the file system's order. Nothing
        once the entries are spent. */
    std::vector<Entry> read (const juce::File& folder);

    /** True once an entry was left unread because the entries were spent. */
    bool leftSomethingOut() const noexcept { return cut; }

    int entriesRead() const noexcept { return entries; }
    int foldersRead() const noexcept { return folders; }

private:
    int maxEntries;
    int entries = 0, folders = 0;
    bool cut = false;
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
};
} // namespace aur
