// CLight: one lamp of a traffic light: position, radius and lamp type.
#pragma once

#include <cstdint>

class CLight {
public:
    // Lamp types.
    static constexpr int32_t kTypeRed = 0;
    static constexpr int32_t kTypeGreen = 1;
    static constexpr int32_t kTypeAmber = 2;
    static constexpr int32_t kTypeOther = 3;

    CLight();
    CLight(int32_t x, int32_t y, int32_t radius, int32_t type);
    virtual ~CLight();

    // Prints the lamp to standard output.
    virtual void Dump() const;

    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }
    int32_t GetRadius() const { return m_radius; }
    int32_t GetType() const { return m_type; }
    void SetX(int32_t value) { m_x = value; }
    void SetY(int32_t value) { m_y = value; }
    void SetRadius(int32_t value) { m_radius = value; }
    void SetType(int32_t value) { m_type = value; }

    bool operator==(const CLight& other) const;
    bool operator!=(const CLight& other) const { return !(*this == other); }

private:
    int32_t m_x;
    int32_t m_y;
    int32_t m_radius;
    int32_t m_type;
};
