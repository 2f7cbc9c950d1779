// Small routines shared by the client classes: folder creation and host-text checks.
#pragma once
#include "aString.h"

// Creates the one folder level of path when the path does not exist; false (with an Error line) when it
// cannot be created.
bool CreateFolder(const aString& path);

// True for a dotted IPv4 address "a.b.c.d" in the strict form: four parts of decimal digits only (no sign,
// no empty part), each 0..255, without leading zeros, the first part not 0.
bool IsValidIpAddress(const aString& text);
