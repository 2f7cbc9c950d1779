#include "CConfigDetectors.h"

CConfigDetectors::~CConfigDetectors() = default;
