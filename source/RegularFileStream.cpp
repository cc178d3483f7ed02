/*
 * Implements the regular-file check and an unbuffered read stream over a POSIX descriptor.
 * openRegular does its checks once, in the constructor, and leaves fd at -1 on failure; the stream
 * then reports zero length, reads no bytes and refuses to seek. The position member mirrors the
 * descriptor's own offset, so read and setPosition change it only after the system call has
 * succeeded.
 */
#include "RegularFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aur
{
namespace
{
bool statRegular (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int openRegular (const juce::File& file)
{
    // A path that is not one of ours to open (a device's open may itself act:
    // rewind a tape, claim a serial line) is never opened at all.
    if (file.getFullPathName().isEmpty() || ! statRegular (file))
        return -1;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;

    // What was opened, not what the path named a moment ago.
    struct stat info {};
    // The current flags are fetched so that only O_NONBLOCK is cleared. The checks short-circuit,
    // so F_SETFL never receives the -1 of a failed F_GETFL.
    const int flags = ::fcntl (fd, F_GETFL);
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || flags < 0
        || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && statRegular (file);
}

RegularFileStream::RegularFileStream (const juce::File& file) : fd (openRegular (file)) {}

RegularFileStream::~RegularFileStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::int64 RegularFileStream::getTotalLength()
{
    struct stat info {};
    return fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
}

// A stream that failed to open has position 0 and length 0, so it counts as exhausted.
bool RegularFileStream::isExhausted() { return position >= getTotalLength(); }

juce::int64 RegularFileStream::getPosition() { return position; }

int RegularFileStream::read (void* destBuffer, int maxBytesToRead)
{
    if (fd < 0 || destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;

    ssize_t got = 0;
    // A signal may interrupt the call before any data arrives; that is retried, not taken for the
    // end of the file.
    do
        got = ::read (fd, destBuffer, (size_t) maxBytesToRead);
    while (got < 0 && errno == EINTR);

    if (got <= 0)
        return 0;
    position += (juce::int64) got;
    return (int) got;
}

bool RegularFileStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || newPosition < 0)
        return false;
    if (newPosition == position)
        return true;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return false;
    position = newPosition;
    return true;
}

} // namespace aur
