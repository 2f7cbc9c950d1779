#include "CConfigTrafficLights.h"

CConfigTrafficLights::~CConfigTrafficLights() = default;
