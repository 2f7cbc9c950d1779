/*
 * Builds, prints and compares one lamp; the numbers are stored unchecked.
 */
#include "CLight.h"

#include <cstdio>

CLight::CLight() : m_x(0), m_y(0), m_radius(0), m_type(kTypeRed) {}

CLight::CLight(int32_t x, int32_t y, int32_t radius, int32_t type) : m_x(x), m_y(y), m_radius(radius), m_type(type) {}

CLight::~CLight() {}

void CLight::Dump() const
{
    static const char* const kTypeLines[] = {"Type = RED\n", "Type = GREEN\n", "Type = AMBER\n", "Type = OTHER\n"};
    std::printf("CLight::Dump() BEGIN ...\n");
    // The strings follow the numeric order of the lamp types, so 2 prints AMBER. A type outside
    // 0..3 would index past the table, so its line is left out.
    if (m_type >= kTypeRed && m_type <= kTypeOther)
        std::fputs(kTypeLines[m_type], stdout);
    std::printf("Position-> X=%d;Y=%d;Radius=%d\n", m_x, m_y, m_radius);
    std::printf("CLight::Dump() END\n\n");
}

bool CLight::operator==(const CLight& other) const
{
    return m_x == other.m_x && m_y == other.m_y && m_radius == other.m_radius && m_type == other.m_type;
}
