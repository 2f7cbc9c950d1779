// ctest-labels: threaded
// The object model from many threads at once: references taken and given back concurrently delete an
// object exactly once, a collection walked while it is reloaded loses and leaks nothing, and the
// detector tasks and version information are read whole while they are rewritten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCollection.h"
#include "CImage.h"
#include "CIncidence.h"
#include "CPresenceDetector.h"
#include "CRefCounter.h"
#include "CVersionInfo.h"
#include "aLog.h"

namespace {

// The collection test uses odd thread numbers as item ids, and the ids end at 15, so a count above
// 17 would make its lookups miss.
constexpr int kThreads = 8;

// Keeps log lines away from standard error.
class QuietLog : public aLog {
public:
    QuietLog() : aLog("", 0, false, false) {}
    void Write(int32_t, const char*) override { lines.fetch_add(1); }
    std::atomic<int> lines{0};
};

// Counts probes built and not yet destroyed, across tests, which is why the collection test sets
// it to zero before it builds its own.
std::atomic<int> liveProbes{0};

// References taken through either base end up in the one count of CRefCounter, so a collection
// holding an ICollectionItem and a test holding a Probe share it.
class Probe : public CRefCounter, public ICollectionItem {
public:
    Probe(int32_t id, std::atomic<int>* deletions) : id_(id), deletions_(deletions) { liveProbes.fetch_add(1); }
    int32_t GetId() const override { return id_; }
    void AddRef() override { CRefCounter::AddRef(); }
    void Release() override { CRefCounter::Release(); }

protected:
    // Being protected, it keeps tests from deleting a probe directly or placing one on the stack;
    // the end comes through Release. The counter may be null when a test needs just liveProbes.
    ~Probe() override
    {
        if (deletions_ != nullptr) deletions_->fetch_add(1);
        liveProbes.fetch_sub(1);
    }

private:
    int32_t id_;
    std::atomic<int>* deletions_;
};

// Unlike Probe, this needs a non-null counter, since the destructor uses it unchecked, and the
// counter must outlive the object.
class ProbeIncidence : public CIncidence {
public:
    explicit ProbeIncidence(std::atomic<int>* deletions) : deletions_(deletions) {}

protected:
    ~ProbeIncidence() override { deletions_->fetch_add(1); }

private:
    std::atomic<int>* deletions_;
};

// Lets the threads start their work together.
class StartGate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate lets a thread that arrives after Open pass at once, and sends a spurious
        // wakeup back to waiting.
        condition_.wait(lock, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

// Calls work with the numbers 0 to count - 1, one per thread, and returns after all have ended.
// Callers can therefore capture locals by reference and read plain results afterwards.
void RunThreads(int count, const std::function<void(int)>& work)
{
    StartGate gate;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back([&gate, &work, t] {
            gate.Wait();
            work(t);
        });
    // Opened once the last thread exists; otherwise early threads could finish before later ones
    // start and the calls would hardly overlap.
    gate.Open();
    for (std::thread& thread : threads) thread.join();
}

TEST(ObjectModelThreadTest, ConcurrentAddRefReleasePairsLeaveTheCreatorsReference)
{
    std::atomic<int> deletions{0};
    Probe* probe = new Probe(1, &deletions);
    RunThreads(kThreads, [probe](int) {
        // The creator's reference is held throughout, so the count stays at 1 or more however the
        // pairs interleave; a lost update would show up as a deletion or a wrong final count.
        for (int i = 0; i < 50000; ++i) {
            probe->AddRef();
            probe->Release();
        }
    });
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->Release();
    EXPECT_EQ(deletions.load(), 1);
}

TEST(ObjectModelThreadTest, TheLastOfConcurrentReleasesDeletesOnce)
{
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> deletions{0};
        Probe* probe = new Probe(1, &deletions);
        // Seven added references and the creator's make eight, one for each thread to give back.
        for (int t = 1; t < kThreads; ++t) probe->AddRef();
        RunThreads(kThreads, [probe](int) { probe->Release(); });
        ASSERT_EQ(deletions.load(), 1) << round;
    }
}

TEST(ObjectModelThreadTest, ImagesMadeAndReleasedOnManyThreadsDeleteTheIncidenceOnce)
{
    std::atomic<int> deletions{0};
    ProbeIncidence* incidence = new ProbeIncidence(&deletions);
    uint8_t* picture = new uint8_t[100];
    memset(picture, 0x5A, 100);
    ASSERT_TRUE(incidence->AddImage(picture, 100));
    std::atomic<int> badReads{0};
    // Each thread has one view for its whole loop; the creator's reference goes while they run.
    std::vector<CImage*> kept;
    // The views must exist before the threads start, because the extra thread may drop the
    // creator's reference first, and from then on the views keep the incidence alive.
    for (int t = 0; t < kThreads; ++t) kept.push_back(new CImage(incidence, 0));
    RunThreads(kThreads + 1, [incidence, &kept, &badReads](int t) {
        if (t == kThreads) {
            incidence->Release();
            return;
        }
        for (int i = 0; i < 2000; ++i) {
            // Goes through the thread's own kept view, whose reference guarantees that the
            // incidence still exists while the new view is made.
            CImage* image = new CImage(kept[t]->GetIncidence(), 0);
            char buffer[100];
            if (image->GetBuffer(buffer, sizeof(buffer)) != 100 || buffer[99] != 0x5A) badReads.fetch_add(1);
            image->Release();
        }
        kept[t]->Release();
    });
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(deletions.load(), 1);
}

// Appends and replaces items (ids 0..15) while readers walk the collection and look items up; at the
// end the collection is emptied and every probe must be gone.
TEST(ObjectModelThreadTest, ACollectionWalkedWhileItemsAreReplacedLosesAndLeaksNothing)
{
    QuietLog log;
    liveProbes.store(0);
    CCollection collection;
    // The collection takes over the creator's reference, so the test does not release the probe
    // here.
    for (int32_t id = 0; id < 16; ++id) collection.Append(new Probe(id, nullptr));
    std::atomic<bool> writing{true};
    std::atomic<int> badIds{0};
    RunThreads(kThreads, [&](int t) {
        if (t == 0) {
            // An id already present is replaced, so the count stays at 16 while each id is renewed
            // 1250 times.
            for (int i = 0; i < 20000; ++i) collection.Append(new Probe(i % 16, nullptr));
            writing.store(false);
            return;
        }
        while (writing.load()) {
            if (t % 2 == 0) {
                // First hands out a reference, and passing true to Next gives back the one on the
                // item just visited. The walk has to run to null: leaving it early would keep a
                // reference and leak a probe.
                for (ICollectionItem* item = collection.First(); item != nullptr; item = collection.Next(item, true))
                    if (item->GetId() < 0 || item->GetId() >= 16) badIds.fetch_add(1);
            } else {
                ICollectionItem* item = collection.GetById(t);
                // Replacing must never show a gap, so a lookup that finds nothing counts as bad
                // just as a wrong id does.
                if (item == nullptr || item->GetId() != t) badIds.fetch_add(1);
                if (item != nullptr) item->Release();
            }
        }
    });
    EXPECT_EQ(badIds.load(), 0);
    EXPECT_EQ(collection.Count(), 16);
    // Of the 20016 probes built, the replaced ones must be gone by now, including those a reader
    // was holding when they were replaced.
    EXPECT_EQ(liveProbes.load(), 16);
    while (collection.Count() > 0) {
        ICollectionItem* first = collection.First();
        collection.Remove(first);
        // Remove leaves the collection's reference to the caller. The count is 1 from Append and 2
        // after First, so it takes two releases to reach zero.
        first->Release();
        first->Release();
    }
    EXPECT_EQ(liveProbes.load(), 0);
}

TEST(ObjectModelThreadTest, DetectorTasksAreReadAsTheSetOneThreadWrote)
{
    CPresenceDetector* detector = new CPresenceDetector();
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    RunThreads(4, [&](int t) {
        if (t == 0) {
            for (int i = 0; i < 20000; ++i) {
                bool v = i % 2 == 0;
                // All five flags get the same value, so a read that mixes two writes shows flags
                // that differ. A reader may come before the first write, so the initial flags must
                // agree too.
                detector->SetTasks(CLogicalDetector::STasks{v, v, v, v, v});
            }
            writing.store(false);
            return;
        }
        while (writing.load()) {
            CLogicalDetector::STasks s = detector->GetTasks();
            bool v = s.areSummariesEnabled;
            if (s.areIncidencesEnabled != v || s.sendSummaries != v || s.sendIncidences != v ||
                s.sendRealTimeInformation != v)
                torn.fetch_add(1);
        }
    });
    EXPECT_EQ(torn.load(), 0);
    detector->Release();
}

TEST(ObjectModelThreadTest, AVersionNameIsReadWholeWhileItIsReplaced)
{
    CVersionInfo version;
    const std::string shortName = "Simu";
    const std::string longName(200, 'L');  // forces a new buffer on every switch
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    RunThreads(4, [&](int t) {
        if (t == 0) {
            for (int i = 0; i < 20000; ++i) {
                version.SetName(aString(i % 2 == 0 ? longName.c_str() : shortName.c_str()));
                version.SetMajor(i);
            }
            writing.store(false);
            return;
        }
        while (writing.load()) {
            std::string name = version.GetName().CStr();
            // An empty name is accepted because a reader may run before the first SetName.
            if (name != shortName && name != longName && !name.empty()) torn.fetch_add(1);
            (void)version.GetMajor();
        }
    });
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(version.GetMajor(), 19999);
}

}  // namespace
