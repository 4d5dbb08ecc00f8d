#ifndef PIXLORE_CODECS_BASE_CODECWRITEGUARDS_H
#define PIXLORE_CODECS_BASE_CODECWRITEGUARDS_H

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"

namespace Pixlore {

// What a write file ends however its writing ends, failures included.

// The caller's rows: finished once started.
class FinishingRows {
public:
    explicit FinishingRows(RowIteratorInterface& rows) : _rows(rows), _started(false) {}
    ~FinishingRows()
    {
        if (_started)
            _rows.finish();
    }
    FinishingRows(const FinishingRows&) = delete;
    FinishingRows& operator=(const FinishingRows&) = delete;

    void start()
    {
        _rows.start();
        _started = true;
    }

private:
    RowIteratorInterface& _rows;
    bool _started;
};

// The stream written to, closed at the end; none for a file.
class ClosingStream {
public:
    explicit ClosingStream(DataStreamInterface* stream) : _stream(stream) {}
    ~ClosingStream()
    {
        if (_stream)
            _stream->close();
    }
    ClosingStream(const ClosingStream&) = delete;
    ClosingStream& operator=(const ClosingStream&) = delete;

private:
    DataStreamInterface* _stream;
};

} // namespace Pixlore

#endif
