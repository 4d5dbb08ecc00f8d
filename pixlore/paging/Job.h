#ifndef PIXLORE_PAGING_JOB_H
#define PIXLORE_PAGING_JOB_H

#include "pixlore/models/PixelRegion.h"

#include <cstdint>

namespace Pixlore {

class Job;

// Hands out tile buffers to jobs within a memory budget.
class JobManager {
public:
    virtual ~JobManager() = default;
    // The budget for all buffers (0: the default); answers it in blocks.
    virtual int32_t setMemoryLimit(int32_t kilobytes) = 0;
    virtual int32_t getMemoryLimit() = 0;
    virtual void addJob(Job* job) = 0;
    virtual void removeJob(Job* job) = 0;
    // Blocks until the job has a buffer, which it receives through setBuffer.
    virtual void acquireBuffer(Job* job) = 0;
    // The band is done; the buffer may be taken back under memory pressure.
    virtual void releaseBuffer(Job* job) = 0;
};

// The buffer a job works on: units of unitBytes bytes each.
struct JobBuffer {
    int32_t units;
    int32_t unitBytes;
    void* buffer;
};

// A unit of work that walks the bands (tile rows or tile columns) of a region
// with one band buffer at a time. A reading or writing transfer of a whole
// band from or into the buffer may leave the job with a different buffer:
// the view acquireBuffer returns always shows the current one.
class Job {
public:
    // Removes the job from its manager.
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Bytes of one unit of the buffer (one page).
    virtual int32_t getUnitBytes() = 0;
    // width: the bands the job walks; height: the units one band needs.
    virtual void getExtent(Size* extent) = 0;
    // The bands are walked from the last tile row (or column) back.
    virtual bool isReversed() = 0;
    virtual void getProgress(int32_t* done, int32_t* total) = 0;

    // Asks the manager, blocking until memory is granted; a job without a
    // manager gets an empty view.
    const JobBuffer* acquireBuffer();
    void releaseBuffer();
    void setId(int32_t id) { _id = id; }
    int32_t getId() const { return _id; }
    // The grant: the buffer and how many units it holds.
    void setBuffer(int32_t units, void* buffer);
    JobManager* getJobManager() const { return _manager; }

protected:
    Job();
    // Registers the job; called by the subclass once its extent is known.
    void registerWith(JobManager* manager);

private:
    JobManager* _manager; // not owned
    JobBuffer _view;
    void* _grantedBuffer;
    int32_t _grantedUnits;
    int32_t _id;
};

} // namespace Pixlore

#endif
