// CFSProxy: the unit's file-system proxy. It holds nothing; its start-up only logs.
#pragma once

class CFSProxy {
public:
    virtual ~CFSProxy() = default;
    // Logs "FSProxy.Initialize()" and "FSProxy.Initialize() end"; always true.
    bool Initialize();
};
