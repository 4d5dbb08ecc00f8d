#ifndef PIXLORE_RUNTIME_DATABUFFER_H
#define PIXLORE_RUNTIME_DATABUFFER_H

#include <cstdint>

namespace Pixlore {

// An owned block of bytes, one row of pixels between row providers. Running
// out of memory throws std::bad_alloc.
class DataBuffer {
public:
    DataBuffer();
    // size bytes of undefined content; a negative size holds nothing.
    explicit DataBuffer(int32_t size);
    DataBuffer(const DataBuffer& other);
    virtual ~DataBuffer();

    virtual int32_t size() const;
    virtual uint8_t* data();
    virtual const uint8_t* data() const;
    // Discards the content.
    virtual void resize(int32_t size);
    virtual DataBuffer& operator=(const DataBuffer& other);

protected:
    int32_t _size;
    uint8_t* _data;
};

} // namespace Pixlore

#endif
