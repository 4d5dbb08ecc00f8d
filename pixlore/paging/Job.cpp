/*
 * Ties a job to one manager and passes buffer requests on to it, while setBuffer records the grant
 * in the view that acquireBuffer returns.
 */
#include "pixlore/paging/Job.h"

namespace Pixlore {

Job::Job() : _manager(nullptr), _view{0, 0, nullptr}, _grantedBuffer(nullptr), _grantedUnits(0), _id(-1) {}

Job::~Job()
{
    // A manager that went first has unregistered the job already.
    if (_manager && _id != -1)
        _manager->removeJob(this);
}

void Job::registerWith(JobManager* manager)
{
    // The first manager stays; later calls do nothing.
    if (_manager || !manager)
        return;
    _manager = manager;
    _manager->addJob(this);
}

const JobBuffer* Job::acquireBuffer()
{
    if (_manager)
        _manager->acquireBuffer(this);
    return &_view;
}

void Job::releaseBuffer()
{
    if (_manager)
        _manager->releaseBuffer(this);
}

void Job::setBuffer(int32_t units, void* buffer)
{
    _grantedBuffer = buffer;
    // A null buffer counts as no units, whatever the caller passed.
    _grantedUnits = buffer ? units : 0;
    _view.units = _grantedUnits;
    _view.unitBytes = getUnitBytes();
    _view.buffer = buffer;
}

} // namespace Pixlore
