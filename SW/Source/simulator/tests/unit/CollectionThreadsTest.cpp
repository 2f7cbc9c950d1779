// ctest-labels: threaded
// Keyed collections used from several threads at once: readers iterate and look up while a
// writer appends and removes other keys.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CCollection.h"

namespace {

// The counter is atomic because the last release, and so the destructor, may run on a reader's
// thread or on the writer's.
class Item : public ICollectionItem {
public:
    Item(int32_t id, std::atomic<int>* destroyed) : id_(id), destroyed_(destroyed) {}
    int32_t GetId() const override { return id_; }

protected:
    ~Item() override { destroyed_->fetch_add(1); }

private:
    int32_t id_;
    std::atomic<int>* destroyed_;
};

}  // namespace

TEST(CollectionThreads, ReadersAndAWriterShareTheCollection)
{
    std::atomic<int> destroyed(0);
    CCollection collection;
    // With the flag on, a getter's result carries its own reference, so an item in a reader's
    // hands outlives its removal by the writer.
    collection.SetAddRefOnGet(true);
    for (int32_t id = 0; id < 10; ++id)
        collection.Append(new Item(id, &destroyed));
    std::atomic<bool> stop(false);
    std::atomic<int> badLookups(0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (ICollectionItem* item = collection.First(); item != nullptr;) {
                    // The successor is fetched while the current item is still held; released
                    // first, the item could be gone before Next uses it.
                    ICollectionItem* next = collection.Next(item);
                    item->Release();
                    item = next;
                }
                // Keys 0 to 9 stay in the collection while the readers run, so a null or a wrong
                // id here is an error.
                for (int32_t id = 0; id < 10; ++id) {
                    ICollectionItem* item = collection.GetById(id);
                    if (item == nullptr || item->GetId() != id)
                        badLookups.fetch_add(1);
                    if (item != nullptr)
                        item->Release();
                }
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        collection.Append(new Item(100 + round % 7, &destroyed));
        // Looks up a key appended four rounds earlier. Round 0 appends 100 and finds no 103; round
        // 4 appends 104 and finds 100, which goes.
        ICollectionItem* item = collection.GetById(100 + (round + 3) % 7);
        if (item != nullptr) {
            collection.Remove(item);
            // Remove took the collection's reference; this gives back the getter's.
            item->Release();
        }
    }
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(badLookups.load(), 0);
    while (ICollectionItem* item = collection.First()) {
        collection.Remove(item);
        item->Release();
    }
    // Holds only if no item leaked and none was destroyed twice, whichever thread released it
    // last.
    EXPECT_EQ(destroyed.load(), 10 + 2000);
}
