/*
 * Starts a filter that accepts any detector until a setter narrows it.
 */
#include "CFilter.h"

CFilter::CFilter() : detectorType_(-1), detectorId_(-1) {}

CFilter::~CFilter() {}
