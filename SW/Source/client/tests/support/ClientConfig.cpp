/*
 * Turns an ordered list of "Section/Key" entries into the text of an INI file. The constructor
 * fills the list with settings for two units, Set changes it, and Text groups it into sections for
 * Write to put on disk. A Set made after Write reaches the file only through another Write.
 * LinesWith works apart from the list, on the text of a log.
 */
#include "ClientConfig.h"

#include <algorithm>
#include <sstream>

#include "FakeUnit.h"

namespace fake {

ClientConfig::ClientConfig(int listeningPort, int unit1Port, int unit2Port)
{
    // The ConfigPort values are ports that were probed and released again, so no socket holds
    // them; the listening port and the units' ports come from the caller.
    entries_ = {
        {"Global/LogLevel", "-1"},
        {"Global/HistoricIncidenceSize", "10"},
        {"Global/HistoricSummarySize", "10"},
        {"Units/MonitoringPeriod", "3600"},
        {"Units/UnitsList", "1,2"},
        {"Network/ListeningPort", std::to_string(listeningPort)},
        {"Network/Timeout", "300"},
        {"Network/Retries", "2"},
        {"Network/Password", ""},
        {"Network/ConfigPort", std::to_string(FreeUdpPort())},
        {"Unit1/Host", "127.0.0.2"},
        {"Unit1/Port", std::to_string(unit1Port)},
        {"Unit1/ConfigPort", std::to_string(FreeUdpPort())},
        {"Unit2/Host", "127.0.0.3"},
        {"Unit2/Port", std::to_string(unit2Port)},
        {"Unit2/ConfigPort", std::to_string(FreeUdpPort())},
    };
}

void ClientConfig::Set(const std::string& key, const char* value)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    // Null is handled before the assignments because a std::string cannot be made from a null
    // pointer. Removing an absent key does nothing.
    if (value == nullptr) {
        if (found != entries_.end()) entries_.erase(found);
        return;
    }
    if (found != entries_.end())
        found->second = value;
    else
        entries_.emplace_back(key, value);
}

std::string ClientConfig::Text() const
{
    // Group by section, keeping the order in which sections first appear.
    std::vector<std::string> sections;
    for (const auto& e : entries_) {
        std::string section = e.first.substr(0, e.first.find('/'));
        if (std::find(sections.begin(), sections.end(), section) == sections.end()) sections.push_back(section);
    }
    std::ostringstream out;
    for (const std::string& section : sections) {
        out << "[" << section << "]\n";
        for (const auto& e : entries_) {
            size_t slash = e.first.find('/');
            // For "Unit1/Port" the slash is at 5, giving section "Unit1" and key "Port". Without a
            // slash, npos + 1 wraps to 0, so the whole name serves as section and key.
            if (e.first.substr(0, slash) == section) out << e.first.substr(slash + 1) << " = " << e.second << "\n";
        }
    }
    return out.str();
}

void ClientConfig::Write(const std::string& path) const
{
    WriteFile(path, Text());
}

std::vector<std::string> LinesWith(const std::string& logText, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(logText);
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

}  // namespace fake
