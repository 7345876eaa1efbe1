// Keeps its object turning about the vertical axis at 100 degrees a second of game time.
// The angle grows without wrapping; the other two angles stay as they were at start.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"

class Rotate : public engine::Component {
public:
    static constexpr float kDegreesPerSecond = 100.0f;

    [[nodiscard]] bool animating() const override { return true; }

protected:
    void Start() override { angle = gameObject().eulerAngles; }
    void Update() override;

private:
    engine::Vector3 angle;
};
