#ifndef PIXLORE_CODECS_CORRELATION_SIDEFILETEXT_H
#define PIXLORE_CODECS_CORRELATION_SIDEFILETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Pixlore {

// Reading and writing the numbers of text side files, the same whatever
// locale the process runs in.
class SideFileText {
public:
    explicit SideFileText(const std::string& text) : _text(text), _at(0) {}

    size_t position() const { return _at; }
    void setPosition(size_t at) { _at = at < _text.size() ? at : _text.size(); }
    bool atEnd() const { return _at >= _text.size(); }
    char peek() const { return atEnd() ? '\0' : _text[_at]; }

    // Blanks and tabs; line breaks only with alsoLineBreaks.
    void skipBlanks(bool alsoLineBreaks = false);
    // The character, after blanks and line breaks; false and nothing taken otherwise.
    bool take(char c);
    // A number as "%lf" reads one in the C locale, after blanks and line
    // breaks; false and nothing taken when none starts there.
    bool readDouble(double& value);
    // A decimal integer as "%ld" reads one; false when none starts there or
    // it does not fit 64 bits.
    bool readInteger(int64_t& value);

    // Formats as "%*.*f" does in the C locale: right-aligned in width
    // characters with that many digits after the point. False when the
    // number does not fit the buffer.
    static bool formatFixed(double value, int width, int precision, std::string& out);

private:
    const std::string& _text;
    size_t _at;
};

} // namespace Pixlore

#endif
