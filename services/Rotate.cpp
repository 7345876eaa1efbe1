/*
 * Turns by elapsed time, so a 0.02 second frame adds 2 degrees.
 */
#include "services/Rotate.h"

#include "engine/Engine.h"

void Rotate::Update() {
    angle.y += static_cast<float>(engine().time().deltaTime()) * kDegreesPerSecond;
    gameObject().eulerAngles = angle;
}
