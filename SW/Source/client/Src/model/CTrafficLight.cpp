/*
 * Supplies the traffic light's construction and its conversion to the record part.
 */
#include "CTrafficLight.h"

CTrafficLight::CTrafficLight() {}

CTrafficLight::~CTrafficLight() {}

CTrafficLightData* CTrafficLight::GetData(CTrafficLight* light) { return light; }
