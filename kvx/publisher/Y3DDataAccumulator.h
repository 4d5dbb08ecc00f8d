#ifndef KVX_PUBLISHER_Y3DDATAACCUMULATOR_H
#define KVX_PUBLISHER_Y3DDATAACCUMULATOR_H

#include "kvx/publisher/Y3DStatus.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// Moves the operand bytes of 3D stream opcodes between the handlers and a
// window the toolkit supplies: output room when writing, input bytes when
// reading. What does not fit waits in a pending buffer; with compression on,
// writing deflates and reading inflates through the toolkit's zlib stream,
// both in batches of up to 16 KB so that zlib is not called per operand.
class Y3DDataAccumulator {
public:
    Y3DDataAccumulator();
    ~Y3DDataAccumulator();

    // 0 when every byte was taken (some may wait as pending), 4 when the
    // window has no room, 1 when zlib fails.
    int write(const void* data, size_t count);
    // 0 when all count bytes were delivered, 4 when more input is needed (the
    // caller repeats the same request later), 1 when zlib fails.
    int read(void* destination, size_t count);

    // The toolkit's side.
    void setWindow(unsigned char* buffer, size_t size);
    unsigned char* windowPosition() const { return _window; }
    size_t windowRemaining() const { return _windowRemaining; }
    // Writing: moves pending bytes into the window, deflating them first when
    // compression is on. 0, or 1 when zlib fails.
    int flushPending();
    size_t pendingLength() const { return _pendingLength; }
    size_t pendingCapacity() const { return _pendingCapacity; }
    // The count of the last read that the input could not satisfy.
    size_t neededLength() const { return _neededLength; }
    uint64_t totalWritten() const { return _totalWritten; }

    z_stream& zlibStream() { return _zlib; }
    bool compressed() const { return _compressed; }
    // Deflating from the next write on: 0, or 1 when zlib refuses.
    int startDeflate(int level);
    // Ends the deflate stream into the window: 0 when it is complete, 4 when
    // more room is needed, 1 when zlib fails.
    int finishDeflate();
    // Inflating from the next read on; the end of the zlib stream turns it off.
    int startInflate();
    // Ends any zlib stream and drops every pending byte.
    void reset();

private:
    Y3DDataAccumulator(const Y3DDataAccumulator&) = delete;
    Y3DDataAccumulator& operator=(const Y3DDataAccumulator&) = delete;

    enum ZlibState { kNone, kDeflating, kInflating };

    // Keeps the pending bytes; false when the memory cannot be had.
    bool _reserve(size_t capacity);
    bool _keepPending(const unsigned char* data, size_t count);
    bool _appendPending(const unsigned char* data, size_t count);
    // Deflates the input into the window until one of them is used up.
    int _deflate(const unsigned char*& input, size_t& inputLeft, int flush, bool& ended);
    void _endZlib();

    unsigned char* _pending;
    size_t _pendingCapacity;
    size_t _pendingPosition;
    size_t _pendingLength;
    unsigned char* _window;
    size_t _windowRemaining;
    size_t _neededLength;
    uint64_t _totalWritten;
    z_stream _zlib;
    ZlibState _zlibState;
    bool _compressed;
};

#endif
