#ifndef PIXLORE_CODECS_ROWDAMAGERECORD_H
#define PIXLORE_CODECS_ROWDAMAGERECORD_H

#include <cstdint>
#include <string>

namespace Pixlore {

class RowIteratorInterface;

// Why rows were filled: the file or its coded data ran out before them.
inline constexpr const char* kDataEndsEarlyText = "the image data ends early";

// Kept beside their rows by iterators whose readers fill what the file does
// not give (blank rows past a short file, a run that cannot be read) rather
// than raise: a caller that must know whether the image decoded whole asks
// once the rows are read.
class RowDamageRecord {
public:
    virtual ~RowDamageRecord();
    // Empty while every row read so far came whole from the file; else the
    // first row that did not, and why ("row 3 of 40: the data ends").
    const std::string& damage() const { return _damage; }

protected:
    // Only the first damage is kept: what follows mostly comes of it.
    void _noteDamage(int64_t row, int64_t rows, const std::string& what);

private:
    std::string _damage;
};

// What an iterator recorded of its data: empty for whole data and for
// iterators that keep no record (their readers raise instead).
std::string rowDamageOf(const RowIteratorInterface& rows);

} // namespace Pixlore

#endif
