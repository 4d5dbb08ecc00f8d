#ifndef Y2D_SHAREDPATTERNDATA_H
#define Y2D_SHAREDPATTERNDATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The data of the user fill and hatch patterns, shared by the copies of an
// attribute (the rendition's and the one read) through a reference count.
// Once made, the data never change, so copies in other threads may share
// them too.
class WT_Shared_Pattern_Data {
public:
    WT_Shared_Pattern_Data() = default;
    WT_Shared_Pattern_Data(const WT_Shared_Pattern_Data&) = delete;
    WT_Shared_Pattern_Data& operator=(const WT_Shared_Pattern_Data&) = delete;
    virtual ~WT_Shared_Pattern_Data();

    // The count after the change, each one atomic.
    virtual int32_t add_reference();
    virtual int32_t release();
    virtual void destroy();

    int32_t references() const;

private:
    int32_t _references = 0;
};

// Holds one reference to shared data: takes it when given the data, lets it
// go when dropped, and destroys the data that nothing holds any more.
template <typename Data>
class WT_Shared_Pattern_Pointer {
public:
    WT_Shared_Pattern_Pointer() = default;
    explicit WT_Shared_Pattern_Pointer(Data* data) : _data(data) { take(); }
    WT_Shared_Pattern_Pointer(const WT_Shared_Pattern_Pointer& other) : _data(other._data) { take(); }
    WT_Shared_Pattern_Pointer& operator=(const WT_Shared_Pattern_Pointer& other)
    {
        // Taken first, so that sharing with itself keeps the data alive.
        Data* data = other._data;
        if (data)
            data->add_reference();
        drop();
        _data = data;
        return *this;
    }
    ~WT_Shared_Pattern_Pointer() { drop(); }

    Data* get() const { return _data; }
    Data& operator*() const { return *_data; }
    Data* operator->() const { return _data; }
    explicit operator bool() const { return _data != nullptr; }
    void reset() { drop(); }

private:
    void take()
    {
        if (_data)
            _data->add_reference();
    }
    void drop()
    {
        if (_data && _data->release() == 0)
            _data->destroy();
        _data = nullptr;
    }

    Data* _data = nullptr;
};

// One line of a hatch pattern: five values, as the stream carries them,
// and its dash lengths.
class WT_Hatch_Pattern_Line : public WT_Shared_Pattern_Data {
public:
    // Copies the dashes. Throws Out_Of_Memory.
    WT_Hatch_Pattern_Line(double value_1, double value_2, double value_3, double value_4, double value_5,
                          uint32_t dash_count, const double* dashes);
    // Takes the dashes over.
    WT_Hatch_Pattern_Line(const double (&values)[5], std::vector<double>&& dashes);

    // The values 1 to 5 at index 0 to 4, in the order they are written.
    double value(int index) const { return _values[index]; }
    uint32_t dash_count() const { return uint32_t(_dashes.size()); }
    const double* dashes() const { return _dashes.data(); }

    // All five values and every dash.
    bool operator==(const WT_Hatch_Pattern_Line& other) const;
    bool operator!=(const WT_Hatch_Pattern_Line& other) const { return !(*this == other); }

private:
    double _values[5];
    std::vector<double> _dashes;
};

// The bitmap of a user fill pattern and its two sizes (the first one is
// written first).
class WT_Fill_Pattern_Data : public WT_Shared_Pattern_Data {
public:
    // Copies the bytes. Throws Out_Of_Memory.
    WT_Fill_Pattern_Data(uint16_t second_size, uint16_t first_size, uint32_t byte_count, const uint8_t* bytes);
    // Takes the bytes over.
    WT_Fill_Pattern_Data(uint16_t second_size, uint16_t first_size, std::vector<uint8_t>&& bytes);

    uint16_t first_size() const { return _first_size; }
    uint16_t second_size() const { return _second_size; }
    uint32_t byte_count() const { return uint32_t(_bytes.size()); }
    const uint8_t* bytes() const { return _bytes.data(); }

    // Both sizes and every byte.
    bool operator==(const WT_Fill_Pattern_Data& other) const;
    bool operator!=(const WT_Fill_Pattern_Data& other) const { return !(*this == other); }

private:
    uint16_t _second_size;
    uint16_t _first_size;
    std::vector<uint8_t> _bytes;
};

#endif
