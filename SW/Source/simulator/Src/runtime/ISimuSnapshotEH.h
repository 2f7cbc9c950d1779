// ISimuSnapshotEH: a receiver of the scenario's snapshots. Nothing in the unit installs one.
#pragma once

class CSimuSnapshot;

class ISimuSnapshotEH {
public:
    virtual ~ISimuSnapshotEH() = default;
    // The snapshot is borrowed for the call; AddRef it to keep it.
    virtual void OnSnapshot(CSimuSnapshot* snapshot) = 0;
};
