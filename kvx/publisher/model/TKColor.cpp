/*
 * Holds the masks, colours, texture names, gloss and index of a colour opcode and moves them to
 * and from the stream. The stream form is a fixed run of 21 items, in which each mask comes before
 * the items it governs and decides which are present. Write and Read drive _writeItem and
 * _readItem one item per stage, so an interrupted item is repeated alone, and the two must agree
 * on order and conditions. Names are heap strings owned by the object.
 */
#include "kvx/publisher/model/TKColor.h"

#include <cstring>

namespace {

const int kLastItem = 21;
const size_t kLongestName = 255;

// Components outside [0, 1] (NaN included) are clamped before they become a byte.
unsigned char componentByte(float value)
{
    if (!(value > 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    // Scaling by 255.999 and cutting the fraction turns 1.0 into 255 and 0.5 into 127, and a byte
    // n read as n/255 is written back as n.
    return static_cast<unsigned char>(value * 255.999f);
}

// An empty name is no name: it would be written as the length 0 of a colour.
const char* textureName(const TK_Color::channel& c)
{
    return c.m_name && c.m_name[0] ? c.m_name : nullptr;
}

char* replaceName(char*& name, size_t length)
{
    // The new buffer is made before the old name is freed, so a failed allocation returns null and
    // leaves the old name usable. The zero fill supplies the terminator, so callers fill in only
    // the characters.
    char* fresh = new (std::nothrow) char[length + 1];
    if (fresh) {
        std::memset(fresh, 0, length + 1);
        delete[] name;
        name = fresh;
    }
    return fresh;
}

} // namespace

TK_Color::TK_Color() : BBaseOpcodeHandler(0x22), _mask(0), _channels(0), _gloss(0.0f), _index(0.0f)
{
    // Names must be null before a setter or _releaseNames runs, as both delete what they find.
    for (channel& c : _channel) {
        c.m_rgb[0] = c.m_rgb[1] = c.m_rgb[2] = 0.0f;
        c.m_name = nullptr;
    }
}

TK_Color::TK_Color(const TK_Color& other) : TK_Color()
{
    // Going through the setters gives the copy its own name strings; stage and progress are not
    // copied, so it starts at stage 0.
    _opcode = other._opcode;
    SetMask(other._mask);
    for (int i = 0; i < kColourChannels; ++i) {
        if (!(other._channels & (1 << i)))
            continue;
        const channel& c = other._channel[i];
        if (textureName(c))
            SetChannelName(_channel[i], c.m_name, i);
        else
            SetChannelRGB(_channel[i], c.m_rgb[0], c.m_rgb[1], c.m_rgb[2], i);
    }
    if (other._channel[6].m_name)
        SetBumpName(other._channel[6].m_name);
    if (other._channel[5].m_name)
        SetEnvironmentName(other._channel[5].m_name);
    if (other._channels & (1 << TKO_Channel_Gloss))
        SetGloss(other._gloss);
    if (other._channels & (1 << TKO_Channel_Index))
        SetIndex(other._index);
    // The source's mask replaces the bits the setters built. A mask of 256 or more needs its
    // second byte, announced by 0x80: 0x101 becomes 0x181.
    _channels = other._channels >= 256 ? other._channels | 0x80 : other._channels;
}

TK_Color::~TK_Color()
{
    _releaseNames();
}

void TK_Color::_releaseNames()
{
    for (channel& c : _channel) {
        delete[] c.m_name;
        c.m_name = nullptr;
    }
}

void TK_Color::Reset()
{
    // Gloss, index and the RGB values keep their old contents, which the cleared channel mask
    // keeps out of the stream.
    _releaseNames();
    _mask = 0;
    _channels = 0;
    BBaseOpcodeHandler::Reset();
}

void TK_Color::SetMask(int mask)
{
    // Bit 0x80 announces a second byte and 0x8000 a third, so 0x200 is stored as 0x280 and 0x10000
    // as 0x18080.
    _mask = mask;
    if (uint32_t(mask) >= 256)
        _mask |= 0x80;
    if (uint32_t(mask) > 0xFFFF)
        _mask |= 0x8000;
}

void TK_Color::_setBit(int index, bool on)
{
    // The channel mask travels in 16 bits.
    if (index < 0 || index > 15)
        return;
    // Setting bit 9 in an empty mask gives 0x280, its own 0x200 plus 0x80 for the second byte.
    // Clearing it leaves 0x80, so the second byte is still written.
    if (on) {
        _channels |= 1 << index;
        if (index > 7)
            _channels |= 0x80;
    } else {
        _channels &= ~(1 << index);
    }
}

void TK_Color::SetChannelRGB(channel& c, float red, float green, float blue, int index)
{
    c.m_rgb[0] = red;
    c.m_rgb[1] = green;
    c.m_rgb[2] = blue;
    // With -1 the colour changes but the mask does not. A name already on the channel stays, and
    // _writeItem prefers it to the colour.
    if (index != -1)
        _setBit(index, true);
}

void TK_Color::SetChannelName(channel& c, const char* name, int index)
{
    // A null or empty name removes the old one and, unless index is -1, the channel's bit. A new
    // name must not point into the old one, which is freed before the copy. If memory runs out,
    // the old name and bit stand.
    if (name && name[0]) {
        const size_t length = std::strlen(name);
        if (!replaceName(c.m_name, length))
            return;
        std::memcpy(c.m_name, name, length);
        if (index != -1)
            _setBit(index, true);
    } else {
        delete[] c.m_name;
        c.m_name = nullptr;
        if (index != -1)
            _setBit(index, false);
    }
}

TK_Color::channel* TK_Color::GetChannel(int index)
{
    // Environment and bump are asked for by their mask bit, not by their slots 5 and 6.
    if (index >= 0 && index < kColourChannels)
        return &_channel[index];
    if (index == TKO_Channel_Environment)
        return &_channel[5];
    if (index == TKO_Channel_Bump)
        return &_channel[6];
    return nullptr;
}

const TK_Color::channel* TK_Color::GetChannel(int index) const
{
    return const_cast<TK_Color*>(this)->GetChannel(index);
}

void TK_Color::SetGloss(float gloss)
{
    _gloss = gloss;
    _channels |= 1 << TKO_Channel_Gloss;
}

void TK_Color::SetIndex(float index)
{
    _index = index;
    _channels |= 1 << TKO_Channel_Index;
}

// Items 1 to 21, in stream order: three geometry-mask bytes, two channel-mask
// bytes, length and body of the five colour channels, gloss, index, length
// and body of the environment and bump names. Absent ones are passed over.
int TK_Color::_writeItem(Y3DStreamToolkit& tk, int item)
{
    // Each channel takes an even item for the length and an odd one for the body: item 9 gives (9
    // - 6) / 2 = 1, the body of channel 1. Length 0 tells the reader that three colour bytes
    // follow.
    if (item >= 6 && item <= 15) {
        const int i = (item - 6) / 2;
        if (!(_channels & (1 << i)))
            return TK_Complete;
        const channel& c = _channel[i];
        const char* name = textureName(c);
        if (item % 2 == 0)
            return WriteByte(tk, name ? static_cast<unsigned char>(std::strlen(name)) : 0);
        if (name)
            return WriteBytes(tk, name, std::strlen(name));
        const unsigned char rgb[3] = {componentByte(c.m_rgb[0]), componentByte(c.m_rgb[1]),
                                      componentByte(c.m_rgb[2])};
        return WriteBytes(tk, rgb, sizeof rgb);
    }
    // Items 18 and 19 are the environment name, 20 and 21 the bump name. Length 0 means an empty
    // name here, as these have no colour form.
    if (item >= 18) {
        const bool bump = item >= 20;
        if (!(_channels & (1 << (bump ? TKO_Channel_Bump : TKO_Channel_Environment))))
            return TK_Complete;
        const char* name = _channel[bump ? 6 : 5].m_name;
        const size_t length = name ? std::strlen(name) : 0;
        if (item % 2 == 0)
            return WriteByte(tk, static_cast<unsigned char>(length));
        return WriteBytes(tk, name, length);
    }
    switch (item) {
    case 1:
        return WriteByte(tk, static_cast<unsigned char>(_mask));
    case 2:
        return _mask & 0x80 ? WriteByte(tk, static_cast<unsigned char>(_mask >> 8)) : TK_Complete;
    case 3:
        return _mask & 0x8000 ? WriteByte(tk, static_cast<unsigned char>(_mask >> 16)) : TK_Complete;
    case 4:
        return WriteByte(tk, static_cast<unsigned char>(_channels));
    case 5:
        return _channels & 0x80 ? WriteByte(tk, static_cast<unsigned char>(_channels >> 8)) : TK_Complete;
    case 16:
        return _channels & (1 << TKO_Channel_Gloss) ? WriteFloats(tk, &_gloss, 1) : TK_Complete;
    default:
        return _channels & (1 << TKO_Channel_Index) ? WriteFloats(tk, &_index, 1) : TK_Complete;
    }
}

int TK_Color::_readItem(Y3DStreamToolkit& tk, int item)
{
    unsigned char byte = 0;
    int status = TK_Complete;
    if (item >= 6 && item <= 15) {
        const int i = (item - 6) / 2;
        if (!(_channels & (1 << i)))
            return TK_Complete;
        channel& c = _channel[i];
        if (item % 2 == 0) {
            if ((status = ReadByte(tk, byte)) != TK_Complete)
                return status;
            // The length waits in _progress for the next item, which may run in a later call. The
            // buffer is made here, so repeating the body allocates nothing.
            _progress = byte;
            if (byte > 0 && !replaceName(c.m_name, byte))
                return tk.Error("Out of memory for a texture name");
            return TK_Complete;
        }
        if (_progress > 0)
            return ReadBytes(tk, c.m_name, size_t(_progress));
        unsigned char rgb[3];
        if ((status = ReadBytes(tk, rgb, sizeof rgb)) == TK_Complete)
            for (int k = 0; k < 3; ++k)
                c.m_rgb[k] = float(rgb[k]) * (1.0f / 255.0f);
        return status;
    }
    if (item >= 18) {
        const bool bump = item >= 20;
        if (!(_channels & (1 << (bump ? TKO_Channel_Bump : TKO_Channel_Environment))))
            return TK_Complete;
        channel& c = _channel[bump ? 6 : 5];
        // The body goes into the buffer the even item made; a length of 0 still leaves an empty
        // string there.
        if (item % 2 == 1)
            return ReadBytes(tk, c.m_name, size_t(_progress));
        if ((status = ReadByte(tk, byte)) != TK_Complete)
            return status;
        _progress = byte;
        return replaceName(c.m_name, byte) ? TK_Complete : tk.Error("Out of memory for a texture name");
    }
    switch (item) {
    case 16:
        return _channels & (1 << TKO_Channel_Gloss) ? ReadFloats(tk, &_gloss, 1) : TK_Complete;
    case 17:
        return _channels & (1 << TKO_Channel_Index) ? ReadFloats(tk, &_index, 1) : TK_Complete;
    default:
        break;
    }
    // The mask bytes: each later byte is there only when the one before says so.
    const int shift = item <= 3 ? (item - 1) * 8 : (item - 4) * 8;
    int& mask = item <= 3 ? _mask : _channels;
    if (item == 2 || item == 5) {
        if (!(mask & 0x80))
            return TK_Complete;
    } else if (item == 3 && !(mask & 0x8000)) {
        return TK_Complete;
    }
    if ((status = ReadByte(tk, byte)) != TK_Complete)
        return status;
    // The first byte replaces the old mask and later ones add to it: 0x81 then 0x02 gives 0x281.
    // Replacing also clears an old 0x8000, so item 3 is passed over whenever item 2 was.
    mask = shift == 0 ? byte : mask | (int(byte) << shift);
    return TK_Complete;
}

int TK_Color::Write(Y3DStreamToolkit& tk)
{
    // Checked before the opcode byte goes out, so a refusal writes nothing of this opcode.
    if (_stage == 0) {
        // A length travels in one byte; a longer name cannot be written.
        for (int bit : {0, 1, 2, 3, 4, int(TKO_Channel_Environment), int(TKO_Channel_Bump)}) {
            const channel* c = GetChannel(bit);
            if ((_channels & (1 << bit)) && c->m_name && std::strlen(c->m_name) > kLongestName)
                return tk.Error("Texture name longer than 255 bytes");
        }
    }
    return WriteStages(tk, kLastItem, [&](int item) { return _writeItem(tk, item); });
}

int TK_Color::Read(Y3DStreamToolkit& tk)
{
    // Reset must come between two opcodes: a finished read leaves the stage at -1, which
    // ReadStages rejects.
    return ReadStages(tk, kLastItem, [&](int item) { return _readItem(tk, item); });
}
