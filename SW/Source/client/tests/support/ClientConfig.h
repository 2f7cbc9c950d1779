// A client configuration file for the tests: two units (1 on 127.0.0.2, 2 on 127.0.0.3) with settings that
// any case may change or remove, written into a temporary folder beside the log file.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fake {

class ClientConfig {
public:
    ClientConfig(int listeningPort, int unit1Port, int unit2Port);
    // "Section/Key" to value; a null value removes the key.
    void Set(const std::string& key, const char* value);
    void Set(const std::string& key, int value) { Set(key, std::to_string(value).c_str()); }
    std::string Text() const;
    void Write(const std::string& path) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // in file order
};

// The log's lines that hold text.
std::vector<std::string> LinesWith(const std::string& logText, const std::string& text);

}  // namespace fake
