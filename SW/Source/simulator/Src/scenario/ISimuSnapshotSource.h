// ISimuSnapshotSource: where the scenario takes a snapshot's contents from (the unit's detectors,
// inputs, outputs and the current frame's JPEG). Only used together with a snapshot sink.
#pragma once

class CSimuSnapshot;

class ISimuSnapshotSource {
public:
    virtual ~ISimuSnapshotSource() = default;
    // Fills the snapshot (CSimuSnapshot::Fill); false sends nothing.
    virtual bool FillSnapshot(CSimuSnapshot& snapshot) = 0;
};
