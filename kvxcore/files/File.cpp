/*
 * Supplies the fallback read, seek, write and flush of a file descriptor, each of which raises
 * KVXNotImplementedException under its own name. A kind of descriptor overrides those it supports,
 * and a call to one it left out fails loudly instead of doing nothing.
 */
#include "kvxcore/files/File.h"

#include "kvxcore/base/Exception.h"

namespace KVXCore {

size_t KVXFileDescriptor::read(void*, size_t)
{
    KVX_THROW(KVXNotImplementedException, u"Read operation not implemented for this descriptor",
              "KVXCore::KVXFileDescriptor::read");
}

int64_t KVXFileDescriptor::seek(int, int64_t)
{
    KVX_THROW(KVXNotImplementedException, u"Seek operation not implemented for this descriptor",
              "KVXCore::KVXFileDescriptor::seek");
}

size_t KVXFileDescriptor::write(const void*, size_t)
{
    KVX_THROW(KVXNotImplementedException, u"Write operation not implemented for this descriptor",
              "KVXCore::KVXFileDescriptor::write");
}

void KVXFileDescriptor::flush()
{
    KVX_THROW(KVXNotImplementedException, u"Flush operation not implemented for this descriptor",
              "KVXCore::KVXFileDescriptor::flush");
}

} // namespace KVXCore
