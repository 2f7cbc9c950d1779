/*
 * Defines the virtual destructor outside the header, in one place.
 */
#include "COutputActuatorConditionData.h"

COutputActuatorConditionData::~COutputActuatorConditionData() = default;
