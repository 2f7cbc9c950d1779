/*
 * Defines the variables part's destructor, which leaves the borrowed configuration alone.
 */
#include "CConfigVariables.h"

CConfigVariables::~CConfigVariables() = default;
