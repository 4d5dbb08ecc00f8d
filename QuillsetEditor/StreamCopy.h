#ifndef QUILLSETEDITOR_STREAMCOPY_H
#define QUILLSETEDITOR_STREAMCOPY_H

#include "kvxcore/streams/Stream.h"
#include "kvxcore/streams/TempFile.h"

// Copies everything the stream delivers into a new temporary file whose
// name begins with the prefix, and hands the file to the caller. Null, and
// no file left behind when it deletes itself, for a null stream, a stream
// that delivers nothing or a write that takes fewer bytes than it is given.
// Exceptions of the temporary file and the streams pass through; the file
// is deleted on the way.
KVXCore::KVXTempFile* copyStreamToTempFile(KVXCore::KVXInputStream* input, const char* prefix,
                                           bool deleteOnDestruction);

#endif
