// ISimuSnapshotEH: a receiver of the scenario's snapshots. Nothing in the unit installs one.
#pragma once

class CSimuSnapshot;

class ISimuSnapshotEH {
public:
    virtual ~ISimuSnapshotEH() = default;
    // The receiver is handed one reference of the snapshot and releases it when done.
    virtual void OnSnapshot(CSimuSnapshot* snapshot) = 0;
};
