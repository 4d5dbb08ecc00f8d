#ifndef KVXCORE_REPLACEMENTFILE_H
#define KVXCORE_REPLACEMENTFILE_H

#include "kvxcore/strings/String.h"

#include <string>
#include <sys/types.h>

namespace KVXCore {

// A new file that takes the place of a path only once it is complete. It is
// written in the path's folder without a name (or, where the file system
// cannot do that, under a hidden temporary name that an interrupt removes,
// see KVXUnfinishedFiles), readable by its owner alone; commit gives it the
// mode, owner and group of the file it replaces (those of a new file when
// there is none), syncs it and renames it into place. Until then the path is
// untouched, and a replacement file that is never committed leaves nothing.
class KVXReplacementFile {
public:
    // A link is followed: the file it names is replaced. Raises
    // KVXIOException "Not a regular file" when the path names a device, a
    // FIFO, a folder or anything else that is no regular file, and "Failed to
    // create the file" when no file can be made in its folder.
    KVXReplacementFile(const KVXString& path, const char* function);
    ~KVXReplacementFile();
    KVXReplacementFile(const KVXReplacementFile&) = delete;
    KVXReplacementFile& operator=(const KVXReplacementFile&) = delete;

    // Open for writing, at the start of the empty file; still owned.
    int descriptor() const { return _fd; }
    // A name under which the file can be opened again while it is written.
    const KVXString& name() const { return _name; }

    // KVXIOException "Failed to replace the file" when the file cannot be
    // synced, given its mode or renamed; it is then discarded.
    void commit();
    void discard();

private:
    void _createNamed();
    void _linkUnder(const std::string& name);
    void _replaceTarget();

    std::string _target;
    std::string _folder;
    std::string _base;
    std::string _function;
    int _fd;
    bool _exists;
    mode_t _mode;
    uid_t _owner;
    gid_t _group;
    // The hidden name the file has in the folder, if any, and its slot in the
    // list of unfinished files.
    std::string _named;
    int _slot;
    KVXString _name;
};

} // namespace KVXCore

#endif
