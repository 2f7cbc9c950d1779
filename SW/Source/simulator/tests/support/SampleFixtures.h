// Test support for the sample files in Data/Simulator/Samples/<product>/: copies a product's
// samples into a folder and rewrites keys (free ports, other values) the way a user would edit them.
#pragma once

#include <string>
#include <vector>

namespace sampletest {

// The four product words, in enumeration order.
const std::vector<std::string>& ProductWords();
// "<source>/Data/Simulator/Samples/<product>".
std::string SampleFolder(const std::string& product);
// The five sample file names.
const std::vector<std::string>& SampleFileNames();

// Copies the product's five files into folder (which must exist); false when one is missing.
bool CopySamples(const std::string& product, const std::string& folder);
// Sets "key=value" in [section] of an INI file, replacing the key's line or adding it at the end
// of the section; false when the file cannot be read or written.
bool SetKey(const std::string& path, const std::string& section, const std::string& key, const std::string& value);
// Removes the key's line from [section]; false when there was none.
bool RemoveKey(const std::string& path, const std::string& section, const std::string& key);

}  // namespace sampletest
