#ifndef KVX_PUBLISHER_Y3DSTREAMTOOLKIT_H
#define KVX_PUBLISHER_Y3DSTREAMTOOLKIT_H

#include "kvx/publisher/Y3DDataAccumulator.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A key of the viewer's scene graph.
typedef int64_t Y3DKey;

// Write flag: the writer tells the toolkit of each item it wrote (NoteWrittenItem).
const uint32_t Y3DWriteNoteItems = 0x20;
// Toolkit flag: Execute of a handler that cannot execute reports it.
const uint32_t Y3DFlagReportExecute = 0x1;
// Logging option: every opcode line starts with its sequence number.
const uint32_t Y3DLogSequence = 0x1;

// The toolkit a 3D stream's opcode handlers run inside: it supplies the
// accumulator's windows and zlib stream, the stream versions and flags,
// logging, opcode counters, the last key, and the error report.
class Y3DStreamToolkit {
public:
    Y3DStreamToolkit();
    virtual ~Y3DStreamToolkit();

    // Records the error (the text may be null) and answers the status the
    // handler returns: 1.
    virtual int Error(const char* message = nullptr);
    // Told of every item a writer wrote when write flag 0x20 is set; answers a status.
    virtual int NoteWrittenItem(int item);

    Y3DDataAccumulator& GetAccumulator() { return _accumulator; }

    int GetReadVersion() const { return _readVersion; }
    void SetReadVersion(int version) { _readVersion = version; }
    int GetWriteVersion() const { return _writeVersion; }
    void SetWriteVersion(int version) { _writeVersion = version; }
    uint32_t GetWriteFlags() const { return _writeFlags; }
    void SetWriteFlags(uint32_t flags) { _writeFlags = flags; }
    uint32_t GetFlags() const { return _flags; }
    void SetFlags(uint32_t flags) { _flags = flags; }

    bool GetLogging() const { return _logging; }
    void SetLogging(bool on) { _logging = on; }
    uint32_t GetLoggingOptions() const { return _loggingOptions; }
    void SetLoggingOptions(uint32_t options) { _loggingOptions = options; }
    // Creates or empties the log file; false when it cannot be opened.
    bool OpenLogFile(const char* path);
    void CloseLogFile();
    FILE* GetLogFile() const { return _logFile; }
    // Characters written since the last newline.
    int GetLogColumn() const { return _logColumn; }
    // Nothing when logging is off; "Log file not open" through Error when
    // there is no file; else the text is written and flushed.
    int WriteLog(const char* text);

    // One more opcode of the given size; answers its sequence number.
    int AddOpcode(int size);
    int GetOpcodeCount() const { return _opcodeCount; }
    int64_t GetOpcodeSizeTotal() const { return _opcodeSizeTotal; }

    void ClearLastKey();
    void SetLastKey(Y3DKey key);
    Y3DKey GetLastKey() const { return _lastKey; }
    int GetKeyCount() const { return _keyCount; }

    // Writing: the caller's buffer becomes the window after pending bytes
    // have moved into it. 0, or 1 when zlib fails.
    int SupplyOutput(void* buffer, size_t size);
    size_t OutputRoom() const { return _accumulator.windowRemaining(); }
    // Reading: the bytes join what the last window left unread.
    void SupplyInput(const void* data, size_t size);
    size_t InputLeft() const { return _accumulator.windowRemaining(); }
    // The opcode byte that starts the next opcode.
    int ReadOpcode(unsigned char& opcode);

    // Deflate from the next write on, after any pending raw bytes have left.
    int StartCompression();
    // Ends the deflate stream into the window (4: supply more room and call again).
    int EndCompression();
    // Inflate from the next read on, until the zlib stream ends.
    int StartDecompression();

    int GetErrorCount() const { return _errorCount; }
    const std::string& GetLastError() const { return _lastError; }
    int GetWrittenItemCount() const { return _writtenItems; }

private:
    Y3DStreamToolkit(const Y3DStreamToolkit&) = delete;
    Y3DStreamToolkit& operator=(const Y3DStreamToolkit&) = delete;

    Y3DDataAccumulator _accumulator;
    // Reading: the input not yet consumed, then what was supplied since.
    std::vector<unsigned char> _input;
    bool _inputWindow;
    int _readVersion;
    int _writeVersion;
    uint32_t _writeFlags;
    uint32_t _flags;
    bool _logging;
    uint32_t _loggingOptions;
    FILE* _logFile;
    int _logColumn;
    int _opcodeCount;
    int64_t _opcodeSizeTotal;
    Y3DKey _lastKey;
    int _keyCount;
    int _errorCount;
    std::string _lastError;
    int _writtenItems;
};

#endif
