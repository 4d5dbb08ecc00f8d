#ifndef KVX_PUBLISHER_MODEL_Y3DCAMERA_H
#define KVX_PUBLISHER_MODEL_Y3DCAMERA_H

#include <cstdint>

// A 3D view's camera: where it stands, what it looks at, which way is up,
// the field it shows and how it projects.
class Y3DCamera {
public:
    Y3DCamera(float positionX, float positionY, float positionZ, float targetX, float targetY, float targetZ,
              float upX, float upY, float upZ, float fieldWidth, float fieldHeight, int32_t projection);
    Y3DCamera(const Y3DCamera& other) = default;
    Y3DCamera& operator=(const Y3DCamera& other) = default;
    virtual ~Y3DCamera();

    void getPosition(float& x, float& y, float& z) const;
    void getTarget(float& x, float& y, float& z) const;
    void getUpVector(float& x, float& y, float& z) const;
    void getField(float& width, float& height) const;
    // 0 orthographic; any other value perspective.
    int32_t getProjection() const { return _projection; }

private:
    float _position[3];
    float _target[3];
    float _up[3];
    float _field[2];
    int32_t _projection;
};

#endif
