#ifndef PIXLORE_PAGING_TICKETBATCH_H
#define PIXLORE_PAGING_TICKETBATCH_H

#include <cstdint>
#include <vector>

namespace Pixlore {

class FileIOTicket;
class RunTimeInterface;

// The tickets of transfers in flight, waited for and handed back together.
// Issuing a transfer can raise; whatever was issued before is then handed
// back when the batch goes out of scope, so no ticket of the pool is lost.
class TicketBatch {
public:
    explicit TicketBatch(RunTimeInterface* runTime, int32_t limit = 100);
    // Hands back without waiting: reached only when something raised.
    ~TicketBatch();
    TicketBatch(const TicketBatch&) = delete;
    TicketBatch& operator=(const TicketBatch&) = delete;

    // Holds the ticket; with the limit reached, waits for the whole batch first.
    void add(FileIOTicket* ticket);
    // Waits for every ticket and hands them all back; the first failure is
    // raised once every ticket is back.
    void finish();

private:
    RunTimeInterface* _runTime;
    int32_t _limit;
    std::vector<FileIOTicket*> _tickets;
};

// Waits for one ticket and hands it back, even when the wait raises; a null
// ticket does nothing. The ticket pointer is emptied.
void waitAndRelease(RunTimeInterface* runTime, FileIOTicket*& ticket);

} // namespace Pixlore

#endif
