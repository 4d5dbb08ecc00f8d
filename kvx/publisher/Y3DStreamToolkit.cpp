/*
 * Runs the state that opcode handlers share while a 3D stream is read or written. One accumulator
 * window serves both directions: SupplyOutput points it at the caller's buffer and SupplyInput at
 * an internal copy of the input, and _inputWindow remembers which. Failures detected here go
 * through Error, which counts them and keeps the latest text, while statuses from the accumulator
 * are passed on without being recorded.
 */
#include "kvx/publisher/Y3DStreamToolkit.h"

#include <cstring>

namespace {

// The stream version this toolkit reads and writes unless told otherwise.
const int kCurrentVersion = 1550;

} // namespace

Y3DStreamToolkit::Y3DStreamToolkit()
    : _inputWindow(false),
      _readVersion(kCurrentVersion),
      _writeVersion(kCurrentVersion),
      _writeFlags(0),
      _flags(0),
      _logging(false),
      _loggingOptions(0),
      _logFile(nullptr),
      _logColumn(0),
      _opcodeCount(0),
      _opcodeSizeTotal(0),
      _lastKey(-1),
      _keyCount(0),
      _errorCount(0),
      _writtenItems(0)
{
}

Y3DStreamToolkit::~Y3DStreamToolkit()
{
    CloseLogFile();
}

int Y3DStreamToolkit::Error(const char* message)
{
    ++_errorCount;
    _lastError = message ? message : "";
    return TK_Error;
}

int Y3DStreamToolkit::NoteWrittenItem(int)
{
    ++_writtenItems;
    return TK_Complete;
}

bool Y3DStreamToolkit::OpenLogFile(const char* path)
{
    CloseLogFile();
    _logFile = path ? std::fopen(path, "wb") : nullptr;
    _logColumn = 0;
    return _logFile != nullptr;
}

void Y3DStreamToolkit::CloseLogFile()
{
    // Clearing the pointer afterwards lets OpenLogFile and the destructor call this again without
    // closing the same file twice.
    if (_logFile)
        std::fclose(_logFile);
    _logFile = nullptr;
}

int Y3DStreamToolkit::WriteLog(const char* text)
{
    if (!_logging)
        return TK_Complete;
    if (!_logFile)
        return Error("Log file not open");
    if (!text)
        return TK_Complete;
    // The column carries over between calls: "ab\ncd" leaves it at 2, and a following "e" makes it
    // 3.
    for (const char* c = text; *c; ++c)
        _logColumn = *c == '\n' ? 0 : _logColumn + 1;
    const size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, _logFile) != length || std::fflush(_logFile) != 0)
        return Error("Log file write failed");
    return TK_Complete;
}

int Y3DStreamToolkit::AddOpcode(int size)
{
    _opcodeSizeTotal += size;
    return ++_opcodeCount;
}

void Y3DStreamToolkit::ClearLastKey()
{
    _lastKey = -1;
    _keyCount = 0;
}

void Y3DStreamToolkit::SetLastKey(Y3DKey key)
{
    _lastKey = key;
    _keyCount = 1;
}

int Y3DStreamToolkit::SupplyOutput(void* buffer, size_t size)
{
    // Marks the window as output, so a later SupplyInput does not take its remaining room for
    // unread input.
    _inputWindow = false;
    _accumulator.setWindow(static_cast<unsigned char*>(buffer), size);
    return _accumulator.flushPending();
}

void Y3DStreamToolkit::SupplyInput(const void* data, size_t size)
{
    // A read that wanted more than the window held consumed nothing of it,
    // so those bytes are offered again in front of the new ones.
    size_t left = _accumulator.windowRemaining();
    // With 10 bytes held and 3 unread, the first 7 are erased; 5 new bytes then give a window of
    // 8.
    if (_inputWindow && left)
        _input.erase(_input.begin(), _input.end() - std::ptrdiff_t(left));
    else
        _input.clear();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size)
        _input.insert(_input.end(), bytes, bytes + size);
    _inputWindow = true;
    // Set only after the insert, which may move the vector's storage.
    _accumulator.setWindow(_input.data(), _input.size());
}

int Y3DStreamToolkit::ReadOpcode(unsigned char& opcode)
{
    return _accumulator.read(&opcode, 1);
}

int Y3DStreamToolkit::StartCompression()
{
    // Anything but TK_Complete, TK_Pending included, stops here with TK_Error, so deflate never
    // starts with raw bytes still waiting.
    if (_accumulator.flushPending() != TK_Complete)
        return TK_Error;
    return _accumulator.startDeflate(Z_DEFAULT_COMPRESSION);
}

int Y3DStreamToolkit::EndCompression()
{
    return _accumulator.finishDeflate();
}

int Y3DStreamToolkit::StartDecompression()
{
    return _accumulator.startInflate();
}
