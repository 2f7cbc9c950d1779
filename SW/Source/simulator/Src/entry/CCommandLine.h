// CCommandLine: the simulator's command line (product type and seven files) turned into the
// product type and the paths the program hands on. Every path, the data folder included, is the
// working folder, "/" and the argument, exactly as given.
#pragma once

#include <cstdint>

#include "ProductType.h"
#include "aString.h"

class CCommandLine {
public:
    // The program name and eight arguments.
    static constexpr int32_t kWordCount = 9;
    static const char* const kUsage;
    static const char* const kDataFolder;

    enum class Result {
        Ok,
        BadWordCount,
        BadProductType,
    };

    // Parses argv against workingFolder; nothing is printed.
    Result Parse(int argc, const char* const* argv, const aString& workingFolder);

    // Exact, case-sensitive comparison with the four product words; false for any other word.
    static bool ParseProductType(const char* word, ProductType& productType);

    ProductType GetProductType() const { return productType_; }
    const aString& GetWorkingFolder() const { return workingFolder_; }
    const aString& GetGlobalsFile() const { return globalsFile_; }
    const aString& GetDetectorsFile() const { return detectorsFile_; }
    const aString& GetLogFile() const { return logFile_; }
    const aString& GetPersistenceFolder() const { return persistenceFolder_; }
    const aString& GetDefaultsFile() const { return defaultsFile_; }
    const aString& GetPasswordFile() const { return passwordFile_; }
    const aString& GetSimulationFile() const { return simulationFile_; }
    const aString& GetDataFolder() const { return dataFolder_; }

private:
    aString Under(const char* argument) const;

    ProductType productType_ = TenbrookeMR;
    aString workingFolder_;
    aString globalsFile_;
    aString detectorsFile_;
    aString logFile_;
    aString persistenceFolder_;
    aString defaultsFile_;
    aString passwordFile_;
    aString simulationFile_;
    aString dataFolder_;
};
