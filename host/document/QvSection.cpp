/*
 * Gives the host access to a toolkit section's title, plot order, name and resources, turning a
 * missing toolkit section into E_FAIL or an empty name. getName, extractResource and addResource
 * hold a small futex lock, as worker threads may call them; the title and plot order methods take
 * no lock. Resource failures thrown as KVXException come back as E_FAIL rather than leaving these
 * methods.
 */
#include "host/document/QvSection.h"

#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/streams/TempFile.h"

#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

using KVXCore::KVXString;

// The futex call is given the atomic's address as a plain 32-bit word, so the atomic must be
// exactly that word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the kernel waits on the lock word itself");
// Sixteen bytes less than the section and its state took unpacked: the size
// class below, for a section held for every sheet.
static_assert(sizeof(QvSection) <= 152, "a host section fits its size class");

void QvSection::ResourceLock::lock()
{
    uint32_t seen = 0;
    if (_state.compare_exchange_strong(seen, 1, std::memory_order_acquire))
        return;
    // Marked as waited for, so that the holder wakes a sleeper on unlock.
    if (seen != 2)
        seen = _state.exchange(2, std::memory_order_acquire);
    // The kernel sleeps only if the word is still 2, so an unlock just before the call is not
    // missed. A woken thread takes the lock by writing 2, not 1, because others may still be
    // asleep; at worst this costs one needless wake.
    while (seen != 0) {
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&_state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = _state.exchange(2, std::memory_order_acquire);
    }
}

void QvSection::ResourceLock::unlock()
{
    // The word was 2 only if someone may be waiting, so an uncontended unlock makes no system
    // call. One thread is woken, and its own unlock wakes the next.
    if (_state.exchange(0, std::memory_order_release) == 2)
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

QvSection::QvSection(const KVXString& sectionType) : KVXAppSection(sectionType), _invalidations(0) {}

HRESULT QvSection::getTitle(KVXString* title)
{
    if (!title)
        return E_POINTER;
    if (!toolkitSection())
        return E_FAIL;
    *title = toolkitSection()->title();
    return S_OK;
}

HRESULT QvSection::getPlotOrder(double* plotOrder)
{
    if (!plotOrder)
        return E_POINTER;
    if (!toolkitSection())
        return E_FAIL;
    *plotOrder = toolkitSection()->plotOrder();
    return S_OK;
}

HRESULT QvSection::setTitle(const KVXString& title)
{
    if (!toolkitSection())
        return E_FAIL;
    toolkitSection()->setTitle(title);
    return S_OK;
}

HRESULT QvSection::setPlotOrder(double plotOrder)
{
    if (!toolkitSection())
        return E_FAIL;
    toolkitSection()->setPlotOrder(plotOrder);
    // The owning document saves in its own order: keep it the order shown.
    if (auto* document = dynamic_cast<KVXApplicationFramework::KVXAppDocument*>(owner()))
        document->plotOrderChanged(this);
    return S_OK;
}

void QvSection::name(KVXString& name) const
{
    name = toolkitSection() ? toolkitSection()->name() : KVXString();
}

HRESULT QvSection::getName(KVXString* name)
{
    if (!name)
        return E_POINTER;
    std::lock_guard<ResourceLock> lock(_resourceLock);
    if (!toolkitSection())
        return E_FAIL;
    *name = toolkitSection()->name();
    return S_OK;
}

HRESULT QvSection::extractResource(const KVXString& href, KVXString* path)
{
    if (!path)
        return E_POINTER;
    std::lock_guard<ResourceLock> lock(_resourceLock);
    KVXToolkit::KVXSection* section = toolkitSection();
    KVXToolkit::KVXResource* resource = section ? section->findResourceByHREF(href) : nullptr;
    if (!resource)
        return E_FAIL;
    // Declared outside the try so that a file already created can still be found and removed after
    // an exception.
    std::unique_ptr<KVXCore::KVXTempFile> local;
    bool whole = false;
    try {
        std::unique_ptr<KVXCore::KVXInputStream> in(resource->getInputStream(false));
        if (!in)
            return E_FAIL;
        // Kept when the object goes: the caller removes it.
        local.reset(KVXCore::KVXTempFile::Create(KVXString("section_res"), false));
        KVXCore::KVXOutputStream* out = local->getOutputStream();
        char buffer[65536];
        size_t n = 0;
        // Ends with n at 0 when the stream is used up, or with n above 0 when a write fell short.
        // With full reads, 70000 bytes come as 65536, then 4464, then 0.
        while ((n = in->read(buffer, sizeof buffer)) > 0 && out->write(buffer, n) == n) {
        }
        out->flush();
        // Not reached when reading, writing or flushing throws, so whole stays false and the
        // partial file is removed below.
        whole = n == 0;
    } catch (const KVXCore::KVXException&) {
    }
    if (!local)
        return E_FAIL;
    // The name is copied first because reset destroys the object. That ends its use of the file
    // before the file is removed or handed over.
    const KVXString name = local->file().name();
    local.reset();
    if (!whole) {
        ::unlink(KVXCore::KVXFileNameToUTF8(name).c_str());
        return E_FAIL;
    }
    *path = name;
    return S_OK;
}

HRESULT QvSection::addResource(KVXToolkit::KVXResource* resource)
{
    // Takes ownership before any check, so the early returns below delete the resource.
    std::unique_ptr<KVXToolkit::KVXResource> owned(resource);
    if (!resource)
        return E_POINTER;
    std::lock_guard<ResourceLock> lock(_resourceLock);
    if (!toolkitSection())
        return E_FAIL;
    try {
        toolkitSection()->addResource(owned.release(), true, false, false, nullptr);
    } catch (const KVXCore::KVXException&) {
        return E_FAIL;
    }
    // Marked only once the resource is in, so a failed call does not make the section look
    // changed.
    changeState()->markChanged();
    return S_OK;
}
