#include "CSummary.h"

CSummary::CSummary() {}

CSummary::~CSummary() {}
