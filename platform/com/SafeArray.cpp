/*
 * Implements automation arrays as two allocations: a block with a private header, the descriptor
 * and its bounds, and a separate block for the elements. Both creation functions go through
 * create, which checks the sizes and zeroes the data. Elements are copied and released by the type
 * in the header, so strings, interfaces and variants keep their own ownership. Bounds are stored
 * right-most dimension first, the reverse of the order SafeArrayCreate takes. A lock count in the
 * descriptor prevents destruction while it is not zero.
 */
#include "platform/com/SafeArray.h"

#include "platform/com/Unknown.h"

#include <cstdlib>
#include <cstring>

namespace {

// This also sizes the stack buffer in SafeArrayCreate, so the dimension check there must come
// before the buffer is filled.
const UINT kMaxDimensions = 64;
const ULONG kMaxLocks = 0xFFFF;
const uint32_t kBlockMagic = 0x53414652u;

// Every array this layer makes sits behind a small header that names its
// element type; the magic catches descriptors that were not made here.
struct alignas(16) Header {
    // The alignment pads the header to 16 bytes, which keeps the descriptor behind it aligned for
    // its pointer member.
    uint32_t magic;
    VARTYPE type;
};

// Undoes the offset that allocate adds; the block starts at the header, so this is also the
// address to free.
Header* headerOf(SAFEARRAY* array)
{
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(array) - sizeof(Header));
}

bool ours(SAFEARRAY* array)
{
    return array && headerOf(array)->magic == kBlockMagic;
}

// The struct declares a single bound, but allocate reserves room for cDims of them. Going by the
// byte offset gives a pointer to the whole run.
SAFEARRAYBOUND* boundsOf(SAFEARRAY* array)
{
    return reinterpret_cast<SAFEARRAYBOUND*>(reinterpret_cast<char*>(array) + offsetof(SAFEARRAY, rgsabound));
}

// Zero marks a type that cannot be an element. create refuses it, so cbElements is never zero when
// it divides by it.
ULONG elementSize(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

USHORT featuresOf(VARTYPE type)
{
    switch (type) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// Element count of the whole array; false when it overflows.
bool elementCount(SAFEARRAY* array, size_t* count)
{
    size_t n = 1;
    SAFEARRAYBOUND* bounds = boundsOf(array);
    for (USHORT i = 0; i < array->cDims; ++i) {
        size_t c = bounds[i].cElements;
        // Dividing first finds the overflow before the multiplication can wrap. A dimension
        // without elements skips the division and makes the product 0.
        if (c != 0 && n > SIZE_MAX / c)
            return false;
        n *= c;
    }
    *count = n;
    return true;
}

// Null strings, null interfaces and zeroed variants release as nothing, so a partly filled array
// can be passed. String and interface slots keep their old pointers, so the caller must free or
// overwrite the storage afterwards.
void releaseElements(VARTYPE type, void* data, size_t count)
{
    if (!data)
        return;
    for (size_t i = 0; i < count; ++i) {
        if (type == VT_BSTR)
            SysFreeString(static_cast<BSTR*>(data)[i]);
        else if (type == VT_UNKNOWN || type == VT_DISPATCH) {
            IUnknown* p = static_cast<IUnknown**>(data)[i];
            if (p)
                p->Release();
        } else if (type == VT_VARIANT)
            VariantClear(&static_cast<VARIANT*>(data)[i]);
    }
}

// Copies one element into uninitialised storage.
HRESULT copyElement(VARTYPE type, const void* from, void* to, ULONG size)
{
    switch (type) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR*>(from);
        // Copying by length keeps zero characters inside the string, and a null BSTR stays null
        // instead of becoming an empty one.
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* p = *static_cast<IUnknown* const*>(from);
        if (p)
            p->AddRef();
        *static_cast<IUnknown**>(to) = p;
        return S_OK;
    }
    case VT_VARIANT: {
        VARIANT* target = static_cast<VARIANT*>(to);
        // VariantCopy clears its target first, so uninitialised storage must be made an empty
        // variant before the call.
        VariantInit(target);
        return VariantCopy(target, static_cast<const VARIANT*>(from));
    }
    default:
        std::memcpy(to, from, size);
        return S_OK;
    }
}

SAFEARRAY* allocate(VARTYPE type, UINT dimensions)
{
    // sizeof(SAFEARRAY) already holds one bound, so three dimensions add two more. The count must
    // be at least 1, or the subtraction would wrap.
    size_t size = sizeof(Header) + sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    // The zeroed block also sets the lock count to 0 and pvData to null.
    char* block = static_cast<char*>(std::calloc(1, size));
    if (!block)
        return nullptr;
    Header* header = reinterpret_cast<Header*>(block);
    header->magic = kBlockMagic;
    header->type = type;
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(block + sizeof(Header));
    array->cDims = static_cast<USHORT>(dimensions);
    array->fFeatures = featuresOf(type);
    array->cbElements = elementSize(type);
    return array;
}

void freeBlock(SAFEARRAY* array)
{
    std::free(headerOf(array));
}

// Makes an array of the type and bounds, its data zeroed; bounds[i] is
// stored as given (already in storage order).
SAFEARRAY* create(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* storageBounds)
{
    if (dimensions == 0 || dimensions > kMaxDimensions || !storageBounds || elementSize(type) == 0)
        return nullptr;
    SAFEARRAY* array = allocate(type, dimensions);
    if (!array)
        return nullptr;
    std::memcpy(boundsOf(array), storageBounds, dimensions * sizeof(SAFEARRAYBOUND));
    size_t count;
    // The first test covers the product of the dimensions, the second that product times the
    // element size. No data exists yet, so freeing the block is enough.
    if (!elementCount(array, &count) || count > SIZE_MAX / array->cbElements) {
        freeBlock(array);
        return nullptr;
    }
    // An array without elements keeps a null pvData and is still a valid result.
    if (count) {
        array->pvData = std::calloc(count, array->cbElements);
        if (!array->pvData) {
            freeBlock(array);
            return nullptr;
        }
    }
    return array;
}

// Byte offset of the element at the indices, or false when one lies outside.
bool offsetOf(SAFEARRAY* array, const LONG* indices, size_t* offset)
{
    // Index 0 moves by single elements, and each later index by the product of the dimensions
    // before it. With stored bounds of 4 elements from 0 and 3 elements from 1, indices {2, 3}
    // give 2 + 2 * 4 = position 10, or byte 40 for 4-byte elements.
    size_t position = 0, stride = 1;
    SAFEARRAYBOUND* bounds = boundsOf(array);
    for (USHORT i = 0; i < array->cDims; ++i) {
        // The subtraction is done in 64 bits because the distance between two LONG values may not
        // fit in 32.
        int64_t relative = static_cast<int64_t>(indices[i]) - bounds[i].lLbound;
        if (relative < 0 || relative >= static_cast<int64_t>(bounds[i].cElements))
            return false;
        position += static_cast<size_t>(relative) * stride;
        stride *= bounds[i].cElements;
    }
    *offset = position * array->cbElements;
    return true;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    if (dimensions == 0 || dimensions > kMaxDimensions || !bounds)
        return nullptr;
    // Bounds of 3 and 4 elements, given left-most first, are stored as 4 and 3.
    SAFEARRAYBOUND reversed[kMaxDimensions];
    for (UINT i = 0; i < dimensions; ++i)
        reversed[i] = bounds[dimensions - 1 - i];
    return create(type, dimensions, reversed);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    SAFEARRAYBOUND bound = {count, lowerBound};
    return create(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (!ours(array))
        return E_INVALIDARG;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    size_t count = 0;
    // The result needs no check, as create rejected any bounds whose count overflows.
    elementCount(array, &count);
    releaseElements(headerOf(array)->type, array->pvData, count);
    std::free(array->pvData);
    freeBlock(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    if (!ours(array))
        return E_INVALIDARG;
    VARTYPE type = headerOf(array)->type;
    // The bounds are already in storage order, so they go to create; SafeArrayCreate would reverse
    // them. The copy starts unlocked whatever the lock count of the source.
    SAFEARRAY* fresh = create(type, array->cDims, boundsOf(array));
    if (!fresh)
        return E_OUTOFMEMORY;
    size_t count = 0;
    elementCount(array, &count);
    const char* from = static_cast<const char*>(array->pvData);
    char* to = static_cast<char*>(fresh->pvData);
    for (size_t i = 0; i < count; ++i) {
        HRESULT hr = copyElement(type, from + i * array->cbElements, to + i * array->cbElements, array->cbElements);
        if (FAILED(hr)) {
            // Elements not yet copied are still zero, which releases as nothing.
            SafeArrayDestroy(fresh);
            return hr;
        }
    }
    *copy = fresh;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // Each successful lock needs its own unlock, since the array can be destroyed only at a count
    // of 0.
    if (array->cLocks >= kMaxLocks)
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

// Dimension numbers run against storage order: with three dimensions, number 1 reads entry 2 and
// number 3 reads entry 0.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    *bound = boundsOf(array)[array->cDims - dimension].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = boundsOf(array)[array->cDims - dimension];
    // Five elements from 1 give 5, and an empty dimension from 0 gives -1, one below its lower
    // bound. The sum is taken in 64 bits so that the range test sees the true value.
    int64_t upper = static_cast<int64_t>(b.lLbound) + b.cElements - 1;
    if (upper > INT32_MAX || upper < INT32_MIN)
        return DISP_E_OVERFLOW;
    *bound = static_cast<LONG>(upper);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!array || !type)
        return E_INVALIDARG;
    if (ours(array)) {
        *type = headerOf(array)->type;
        return S_OK;
    }
    // A descriptor without the header tells its type only through these four flags; plain numeric
    // types cannot be told apart and are refused.
    if (array->fFeatures & FADF_BSTR)
        *type = VT_BSTR;
    else if (array->fFeatures & FADF_UNKNOWN)
        *type = VT_UNKNOWN;
    else if (array->fFeatures & FADF_DISPATCH)
        *type = VT_DISPATCH;
    else if (array->fFeatures & FADF_VARIANT)
        *type = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

// The result points into the array's own storage, with no copy, no added reference and no lock
// taken.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    size_t offset;
    if (!offsetOf(array, indices, &offset))
        return DISP_E_BADINDEX;
    *element = static_cast<char*>(array->pvData) + offset;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (!ours(array) || !indices || !value)
        return E_INVALIDARG;
    void* element;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    // The target is treated as uninitialised: whatever it held is overwritten without being
    // released.
    return copyElement(headerOf(array)->type, element, value, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (!ours(array) || !indices)
        return E_INVALIDARG;
    VARTYPE type = headerOf(array)->type;
    // For these types the argument is itself the element, so null is a valid value to store. Its
    // address is passed to copyElement, which expects a pointer to a slot.
    bool pointerValue = type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH;
    if (!value && !pointerValue)
        return E_INVALIDARG;
    void* element;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    // Copy first, then release the old element, so storing an element's own
    // value into its place is safe.
    alignas(16) unsigned char fresh[sizeof(VARIANT)];
    hr = copyElement(type, pointerValue ? static_cast<const void*>(&value) : value, fresh, array->cbElements);
    if (FAILED(hr))
        return hr;
    releaseElements(type, element, 1);
    // The bytes move the new value into the slot together with its ownership, so the temporary
    // must not be released.
    std::memcpy(element, fresh, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // The lock stays held on success until SafeArrayUnaccessData is called. For an array without
    // elements the call succeeds and hands out a null pointer.
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr))
        return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}
