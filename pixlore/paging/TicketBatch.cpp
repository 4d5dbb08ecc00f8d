/*
 * Waits for asynchronous transfers and returns their tickets to the runtime, also when a wait
 * raises. A TicketBatch gathers tickets through add, which empties a full batch by calling finish;
 * the caller must call finish for the remainder. waitAndRelease does the same for a single ticket.
 */
#include "pixlore/paging/TicketBatch.h"

#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

namespace Pixlore {

TicketBatch::TicketBatch(RunTimeInterface* runTime, int32_t limit) : _runTime(runTime), _limit(limit < 1 ? 1 : limit)
{
    _tickets.reserve(static_cast<size_t>(_limit));
}

TicketBatch::~TicketBatch()
{
    for (FileIOTicket* ticket : _tickets)
        _runTime->releaseTicket(ticket);
}

void TicketBatch::add(FileIOTicket* ticket)
{
    if (!ticket)
        return;
    if (static_cast<int32_t>(_tickets.size()) >= _limit) {
        // Held until finish has made room, so a raise here still hands it back.
        try {
            finish();
        } catch (...) {
            _runTime->releaseTicket(ticket);
            throw;
        }
    }
    // There is room within the reserved capacity, as finish empties the vector, so this cannot
    // fail and lose the ticket.
    _tickets.push_back(ticket);
}

void TicketBatch::finish()
{
    PIXLOREException* first = nullptr;
    for (FileIOTicket* ticket : _tickets) {
        try {
            if (ticket->getStatus() == FileIOTicket::kNoError)
                ticket->waitForever();
        } catch (PIXLOREException* raised) {
            // Exceptions are thrown as pointers, so those not passed on are deleted here.
            if (first)
                delete raised;
            else
                first = raised;
        }
        _runTime->releaseTicket(ticket);
    }
    _tickets.clear();
    if (first)
        throw first;
}

void waitAndRelease(RunTimeInterface* runTime, FileIOTicket*& ticket)
{
    if (!ticket)
        return;
    FileIOTicket* held = ticket;
    // Emptied before the wait, so the caller cannot release the ticket twice after a raise.
    ticket = nullptr;
    try {
        if (held->getStatus() == FileIOTicket::kNoError)
            held->waitForever();
    } catch (...) {
        runTime->releaseTicket(held);
        throw;
    }
    runTime->releaseTicket(held);
}

} // namespace Pixlore
