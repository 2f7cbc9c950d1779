// Keyed collections: order, lookup by key, the reference each operation takes or releases, and
// the AddRef-on-get flag.
#include <gtest/gtest.h>

#include "CCollection.h"

namespace {

// The destructor adds one to the test's counter, so a test can tell the release that destroyed an
// item from one that only lowered its count. It is protected, so outside code cannot delete an
// item directly and has to go through Release.
class Item : public ICollectionItem {
public:
    Item(int32_t id, int* destroyed) : id_(id), destroyed_(destroyed) {}
    int32_t GetId() const override { return id_; }

protected:
    ~Item() override { ++*destroyed_; }

private:
    int32_t id_;
    int* destroyed_;
};

// Walks from First through Next until null. It releases nothing, so it fits only a collection that
// lends its items, that is, one without the AddRef-on-get flag.
std::vector<int32_t> Ids(CCollection& collection)
{
    std::vector<int32_t> ids;
    for (ICollectionItem* item = collection.First(); item != nullptr; item = collection.Next(item))
        ids.push_back(item->GetId());
    return ids;
}

}  // namespace

TEST(Collection, KeepsInsertionOrderAndFindsByKey)
{
    int destroyed = 0;
    CCollection collection;
    for (int32_t id : {5, 10, 272, -16, 0})
        collection.Append(new Item(id, &destroyed));
    EXPECT_EQ(collection.Count(), 5);
    EXPECT_EQ(Ids(collection), (std::vector<int32_t>{5, 10, 272, -16, 0}));
    ASSERT_NE(collection.GetById(272), nullptr);
    EXPECT_EQ(collection.GetById(272)->GetId(), 272);
    EXPECT_EQ(collection.GetById(-16)->GetId(), -16);
    EXPECT_EQ(collection.GetById(6), nullptr);
    EXPECT_EQ(collection.GetAt(1)->GetId(), 10);
    EXPECT_EQ(collection.GetAt(5), nullptr) << "GetAt(Count)";
    EXPECT_EQ(collection.GetAt(-1), nullptr);
    EXPECT_EQ(collection.Next(collection.GetAt(4)), nullptr) << "Next of the last";
    // Asks for the first item again on each pass, because the removal has just destroyed the
    // previous one; null from First ends the loop.
    while (ICollectionItem* item = collection.First())
        collection.Remove(item);
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(collection.First(), nullptr);
}

TEST(Collection, DuplicateKeyReplacesAndReleasesTheDisplacedItem)
{
    int destroyed = 0;
    CCollection collection;
    Item* first = new Item(1, &destroyed);
    first->AddRef();  // watched by the test
    collection.Append(first);
    collection.Append(new Item(2, &destroyed));
    Item* replacement = new Item(1, &destroyed);
    collection.Append(replacement);
    EXPECT_EQ(collection.Count(), 2);
    // The new item with key 1 goes to the end instead of taking the old place: 1, 2 and then 1
    // again leaves 2, 1.
    EXPECT_EQ(Ids(collection), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(collection.GetById(1), replacement);
    EXPECT_EQ(first->GetRefCount(), 1) << "the collection's reference to the displaced item went";
    // This is the last reference to the displaced item, so it dies here and not at the Append
    // above.
    first->Release();
    EXPECT_EQ(destroyed, 1);
    collection.Remove(collection.GetById(1));
    collection.Remove(collection.GetById(2));
    EXPECT_EQ(destroyed, 3);
}

TEST(Collection, RemovingAnAbsentItemStillReleasesItOnce)
{
    int destroyed = 0;
    CCollection collection;
    Item* outsider = new Item(9, &destroyed);
    // Two references now, the creator's and this one. Each Remove of the absent item takes one: 2,
    // then 1, then 0 and destruction.
    outsider->AddRef();
    collection.Remove(outsider);
    EXPECT_EQ(outsider->GetRefCount(), 1);
    collection.Remove(outsider);
    EXPECT_EQ(destroyed, 1);
    collection.Remove(nullptr);
}

TEST(Collection, AddRefOnGetHandsTheCallerItsOwnReference)
{
    int destroyed = 0;
    CCollection collection;
    collection.SetAddRefOnGet(true);
    Item* item = new Item(3, &destroyed);
    collection.Append(item);
    ICollectionItem* got = collection.First();
    // One reference is the collection's, taken over from the creator, and one came with the
    // getter. Releasing the getter's brings the count back to 1 before the next getter is tried.
    EXPECT_EQ(item->GetRefCount(), 2);
    got->Release();
    got = collection.GetById(3);
    EXPECT_EQ(item->GetRefCount(), 2);
    got->Release();
    got = collection.GetAt(0);
    EXPECT_EQ(item->GetRefCount(), 2);
    // Emptying under the flag: the getter's reference, then Remove takes the collection's.
    collection.Remove(got);
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_EQ(collection.Count(), 0);
    got->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(Collection, WithoutTheFlagItemsAreBorrowed)
{
    int destroyed = 0;
    CCollection collection;
    Item* item = new Item(4, &destroyed);
    collection.Append(item);
    EXPECT_EQ(collection.First(), item);
    EXPECT_EQ(item->GetRefCount(), 1);
    collection.Remove(item);
    EXPECT_EQ(destroyed, 1);
}
