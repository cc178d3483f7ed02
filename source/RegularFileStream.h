#pragma once

#include <juce_core/juce_core.h>

namespace aur
{

/** A file opened for reading only when it is a regular file, the one way
    impulse responses and sounds are opened.

    A path from a session, a sound or a careless click may name a FIFO, a
    device, a socket or a folder. Opening a FIFO for reading waits for a writer
    that may never come, and reading one or a device never ends: on the loader
    thread that stalls every later load and the processor's teardown, on the
    message thread the editor. So the kind of file is asked first (following
    links, so a link to a regular file still opens), the file is opened without
    waiting (O_NONBLOCK, cleared once open) and the opened descriptor is asked
    again: a FIFO put in the file's place between the two is refused too,
    without a read. Anything but a regular file fails to open at once.

    Reads go straight to the descriptor, as the framework's file stream does:
    no buffering, the length asked of the opened file on every call (a file
    may still be growing). One thread at a time. */
class RegularFileStream final : public juce::InputStream
{
public:
    explicit RegularFileStream (const juce::File& file);
    ~RegularFileStream() override;

    bool openedOk() const noexcept { return fd >= 0; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd = -1;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileStream)
};

/** Whether the path names a regular file, following links. Asking never opens it. */
bool isRegularFile (const juce::File& file);

} // namespace aur
