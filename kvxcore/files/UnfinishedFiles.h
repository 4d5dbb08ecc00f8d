#ifndef KVXCORE_UNFINISHEDFILES_H
#define KVXCORE_UNFINISHEDFILES_H

#include <csignal>
#include <string>

namespace KVXCore {

// Names of files still being written, which must not outlive a process that
// is interrupted. A program that wants them removed calls RemoveOnInterrupt
// once; the writers list and unlist their names.
class KVXUnfinishedFiles {
public:
    static const int kNoSlot = -1;

    // Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every
    // listed file and then end the process by the same signal. SIGXFSZ is
    // ignored, so that a write beyond the file-size limit fails and is
    // reported like any other failed write.
    static void RemoveOnInterrupt();

    // Lists a name; call it under a Guard, right after the name came into
    // being, so that no signal finds the file without its name. Returns the
    // slot for Unlist, or kNoSlot when the list is full or the name too long.
    static int List(const std::string& path);
    // Call it under a Guard, together with the rename or removal of the file.
    static void Unlist(int slot);

    // Holds the interrupting signals back from this thread while it lives.
    class Guard {
    public:
        Guard();
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        sigset_t _previous;
    };
};

} // namespace KVXCore

#endif
