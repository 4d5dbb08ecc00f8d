#ifndef KVX_PUBLISHER_MODEL_TKCOLOR_H
#define KVX_PUBLISHER_MODEL_TKCOLOR_H

#include "kvx/publisher/model/OpcodeHandler.h"

// Opcode 0x22: a colour for some kinds of geometry, channel by channel.
// A channel carries either a colour or a texture name of 1 to 255 bytes.
class TK_Color : public BBaseOpcodeHandler {
public:
    // The bit numbers of the channel mask.
    enum {
        TKO_Channel_Diffuse = 0,
        TKO_Channel_Specular = 1,
        TKO_Channel_Mirror = 2,
        TKO_Channel_Transmission = 3,
        TKO_Channel_Emission = 4,
        TKO_Channel_Gloss = 5,
        TKO_Channel_Index = 6,
        TKO_Channel_Extended = 7,
        TKO_Channel_Environment = 8,
        TKO_Channel_Bump = 9,
    };

    struct channel {
        float m_rgb[3];
        // Owned; null when the channel has no texture.
        char* m_name;
    };

    TK_Color();
    // Rebuilds the values through the setters, so continuation bits come out right.
    TK_Color(const TK_Color& other);
    ~TK_Color() override;

    int Read(Y3DStreamToolkit& tk) override;
    int Write(Y3DStreamToolkit& tk) override;
    void Reset() override;

    // Bit 0x80 is added for a mask of 256 or more, bit 0x8000 above 0xFFFF.
    void SetMask(int mask);
    int GetMask() const { return _mask; }
    int GetChannels() const { return _channels; }

    // With an index other than -1, that channel's bit is set (and 0x80 for
    // an index above 7).
    void SetChannelRGB(channel& c, float red, float green, float blue, int index = -1);
    // A null or empty name removes the texture and, with an index, clears the bit.
    void SetChannelName(channel& c, const char* name, int index = -1);
    void SetDiffuseName(const char* name) { SetChannelName(_channel[0], name, TKO_Channel_Diffuse); }
    void SetSpecularName(const char* name) { SetChannelName(_channel[1], name, TKO_Channel_Specular); }
    void SetMirrorName(const char* name) { SetChannelName(_channel[2], name, TKO_Channel_Mirror); }
    void SetTransmissionName(const char* name) { SetChannelName(_channel[3], name, TKO_Channel_Transmission); }
    void SetEmissionName(const char* name) { SetChannelName(_channel[4], name, TKO_Channel_Emission); }
    void SetEnvironmentName(const char* name) { SetChannelName(_channel[5], name, TKO_Channel_Environment); }
    void SetBumpName(const char* name) { SetChannelName(_channel[6], name, TKO_Channel_Bump); }

    // The channel of a bit number 0 to 4, 8 or 9; null for any other.
    channel* GetChannel(int index);
    const channel* GetChannel(int index) const;

    void SetGloss(float gloss);
    float GetGloss() const { return _gloss; }
    void SetIndex(float index);
    float GetIndex() const { return _index; }

private:
    TK_Color& operator=(const TK_Color&) = delete;

    static const int kColourChannels = 5;
    void _setBit(int index, bool on);
    void _releaseNames();
    int _readItem(Y3DStreamToolkit& tk, int item);
    int _writeItem(Y3DStreamToolkit& tk, int item);

    int _mask;
    int _channels;
    // Diffuse, specular, mirror, transmission, emission, environment, bump.
    channel _channel[7];
    float _gloss;
    float _index;
};

#endif
