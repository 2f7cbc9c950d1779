#include "CConfigOutputActuators.h"

CConfigOutputActuators::~CConfigOutputActuators() = default;
