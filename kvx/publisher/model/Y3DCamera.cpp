/*
 * Holds a camera's values just as the constructor got them and copies them out through reference
 * parameters, with no normalising or range check: an up vector of 0, 0, 2 comes back with length
 * 2.
 */
#include "kvx/publisher/model/Y3DCamera.h"

Y3DCamera::Y3DCamera(float positionX, float positionY, float positionZ, float targetX, float targetY, float targetZ,
                     float upX, float upY, float upZ, float fieldWidth, float fieldHeight, int32_t projection)
    : _position{positionX, positionY, positionZ},
      _target{targetX, targetY, targetZ},
      _up{upX, upY, upZ},
      _field{fieldWidth, fieldHeight},
      _projection(projection)
{
}

Y3DCamera::~Y3DCamera() = default;

void Y3DCamera::getPosition(float& x, float& y, float& z) const
{
    // The three references must name different variables, or the later coordinates overwrite the
    // earlier ones.
    x = _position[0];
    y = _position[1];
    z = _position[2];
}

void Y3DCamera::getTarget(float& x, float& y, float& z) const
{
    x = _target[0];
    y = _target[1];
    z = _target[2];
}

void Y3DCamera::getUpVector(float& x, float& y, float& z) const
{
    x = _up[0];
    y = _up[1];
    z = _up[2];
}

void Y3DCamera::getField(float& width, float& height) const
{
    width = _field[0];
    height = _field[1];
}
