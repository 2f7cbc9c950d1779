/*
 * Checks a hash map made of an array of buckets, each with a chain of associations that come from
 * blocks of ten. The tests watch when this storage is built and freed, which bucket a key falls
 * into, and the order of a walk, which is compared with a small model filled alongside the map. A
 * long random run is checked against std::map. The last group makes calls the map must refuse with
 * an assertion line in the log, after which it has to keep working.
 */
#include "aMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CaptureLog.h"
#include "aString.h"

namespace {

// The tests append the ending of the line they expect: 166 for resizing a filled map, 167 for zero
// buckets, 356 for a null position, 357 for a map without buckets. The text must match exactly, so
// a change to the assertion lines has to be repeated here.
const char kAssertPrefix[] = "ASSERT:SW/Source/src/corekit/include/CMap(";

template <class K, class V>
std::vector<std::pair<K, V>> ByPositions(const aMap<K, V>& map)
{
    std::vector<std::pair<K, V>> items;
    typename aMap<K, V>::Position position = map.GetStartPosition();
    while (position != nullptr) {
        K key{};
        V value{};
        map.GetNextAssoc(position, key, value);
        items.emplace_back(key, value);
    }
    return items;
}

template <class K, class V>
std::vector<std::pair<K, V>> ByIterator(const aMap<K, V>& map)
{
    std::vector<std::pair<K, V>> items;
    for (typename aMap<K, V>::Iterator it = map.Begin(); !it.IsEnd(); it.Next())
        items.emplace_back(it.GetKey(), it.GetValue());
    return items;
}

// An independent model of the map's iteration order: one chain per bucket, newest in front.
class OrderModel {
public:
    explicit OrderModel(uint32_t buckets) : chains_(buckets) {}
    // The cast comes first so that the shift fills with zeros: -16 becomes 4294967280 and then
    // 268435455, where a signed shift would give -1.
    static uint32_t Hash(int key) { return static_cast<uint32_t>(key) >> 4; }
    void Insert(int key, int value)
    {
        auto& chain = chains_[Hash(key) % chains_.size()];
        // A key already present keeps its place in the chain; only a new key goes to the front.
        for (auto& item : chain) {
            if (item.first == key) {
                item.second = value;
                return;
            }
        }
        chain.emplace_front(key, value);
    }
    void Remove(int key)
    {
        auto& chain = chains_[Hash(key) % chains_.size()];
        chain.erase(std::remove_if(chain.begin(), chain.end(),
                                   [key](const std::pair<int, int>& item) { return item.first == key; }),
                    chain.end());
    }
    std::vector<std::pair<int, int>> Order() const
    {
        std::vector<std::pair<int, int>> items;
        for (const auto& chain : chains_)
            items.insert(items.end(), chain.begin(), chain.end());
        return items;
    }

private:
    std::vector<std::deque<std::pair<int, int>>> chains_;
};

// Storage is built on first use: an empty map reports 17 buckets but has no array yet. A block
// serves ten keys, so the eleventh brings a second block.
TEST(aMapPools, FirstInsertBuildsBucketsAndOneBlock)
{
    aMap<int, int> map;
    EXPECT_FALSE(map.HasBucketArray());
    EXPECT_EQ(0, map.GetBlockCount());
    EXPECT_EQ(17u, map.GetHashTableSize());
    map[1] = 1;
    EXPECT_TRUE(map.HasBucketArray());
    EXPECT_EQ(1, map.GetBlockCount());
    for (int key = 2; key <= 10; ++key)
        map[key] = key;
    EXPECT_EQ(1, map.GetBlockCount());
    map[11] = 11;  // the eleventh key
    EXPECT_EQ(2, map.GetBlockCount());
    EXPECT_EQ(11, map.GetCount());
}

// Fifteen keys need two blocks. Removing fourteen gives nothing back; the removal that empties the
// map frees the blocks and the bucket array together, and the next insert builds them anew.
TEST(aMapPools, RemovingTheLastKeyFreesEverything)
{
    aMap<aString, aString> map;
    for (int i = 0; i < 15; ++i)
        map.SetAt(aString::Format("key%d", i), aString::Format("value%d", i));
    EXPECT_EQ(2, map.GetBlockCount());
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(map.RemoveKey(aString::Format("key%d", i)));
    EXPECT_EQ(2, map.GetBlockCount());  // removals keep their blocks
    EXPECT_TRUE(map.HasBucketArray());
    EXPECT_TRUE(map.RemoveKey("key14"));
    EXPECT_EQ(0, map.GetCount());
    EXPECT_FALSE(map.HasBucketArray());
    EXPECT_EQ(0, map.GetBlockCount());
    EXPECT_EQ(nullptr, map.GetStartPosition());
    EXPECT_TRUE(map.Begin().IsEnd());
    EXPECT_FALSE(map.RemoveKey("key14"));
    map["again"] = "x";
    EXPECT_EQ(1, map.GetBlockCount());
    EXPECT_STREQ("x", map["again"].CStr());
}

// The count moves between 10 and 9 and never reaches 0, which would free the block. Without reuse,
// the 100 inserts would need ten more blocks.
TEST(aMapPools, RemovedAssociationsAreReused)
{
    aMap<int, int> map;
    for (int key = 0; key < 10; ++key)
        map[key] = key;
    for (int round = 0; round < 100; ++round) {
        map.RemoveKey(round % 10);
        map[round % 10] = round;
    }
    EXPECT_EQ(1, map.GetBlockCount());
    EXPECT_EQ(10, map.GetCount());
}

// The bucket is the key as an unsigned number, shifted right by four, modulo 17. Keys 0 to 15
// share bucket 0, and 272 gives 17, which wraps to 0. -16 and -1 both give 268435455, which is 15
// modulo 17.
TEST(aMapHashing, IntegerKeysShiftRightByFour)
{
    aMap<int, int> map;
    struct Case {
        int key;
        uint32_t bucket;
    };
    const Case cases[] = {
        {0, 0}, {5, 0}, {10, 0}, {15, 0}, {16, 1}, {31, 1}, {272, 0}, {-16, 15}, {-1, 268435455u % 17},
        {static_cast<int>(0x80000000u), (0x80000000u >> 4) % 17},
    };
    for (const Case& c : cases) {
        // 999 is no bucket, so the check shows that GetAssocAt stores the bucket even when the key
        // is not found and the map is still empty.
        uint32_t bucket = 999;
        EXPECT_EQ(nullptr, map.GetAssocAt(c.key, bucket));
        EXPECT_EQ(c.bucket, bucket) << c.key;
    }
    map[5] = 50;
    map[10] = 100;
    EXPECT_EQ(50, map[5]);
    EXPECT_EQ(100, map[10]);
    uint32_t bucket = 0;
    ASSERT_NE(nullptr, map.GetAssocAt(10, bucket));
    EXPECT_EQ(0u, bucket);
    // both in bucket 0, the newer first
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 100}, {5, 50}}), ByPositions(map));
}

TEST(aMapHashing, StringKeysUseHashKeyAndAreCaseSensitive)
{
    aMap<aString, int> map;
    map["Key"] = 1;
    map["key"] = 2;
    EXPECT_EQ(2, map.GetCount());
    EXPECT_EQ(1, map["Key"]);
    EXPECT_EQ(2, map["key"]);
    for (const char* text : {"", "a", "ab", "File version", "Product name"}) {
        uint32_t bucket = 999;
        map.GetAssocAt(aString(text), bucket);
        EXPECT_EQ(HashKey(aString(text)) % 17, bucket) << text;
    }
    uint32_t bucket = 0;
    map.GetAssocAt(aString("ab"), bucket);
    // 97 * 33 + 98 is 3299, which falls into bucket 1. The fixed number catches a change to
    // HashKey; the loop above calls HashKey itself and would not.
    EXPECT_EQ(3299u % 17, bucket);
}

// The addresses differ only above their low 32 bits, so keys must be compared as whole pointers.
// The bucket comes from the low bits: low gives 0x10, shifted to 1, where all its bits would give
// 0x10000001 and bucket 0.
TEST(aMapHashing, PointerKeysKeepAllTheirBits)
{
    int* low = reinterpret_cast<int*>(static_cast<uintptr_t>(0x100000010ull));
    int* high = reinterpret_cast<int*>(static_cast<uintptr_t>(0x200000010ull));
    aMap<int*, int> map;
    map[low] = 1;
    map[high] = 2;
    EXPECT_EQ(2, map.GetCount());
    EXPECT_EQ(1, map[low]);
    EXPECT_EQ(2, map[high]);
    uint32_t bucket = 0;
    map.GetAssocAt(low, bucket);
    EXPECT_EQ((0x10u >> 4) % 17, bucket);
    const char* text = "name";
    aMap<const char*, int> byAddress;
    byAddress[text] = 7;
    EXPECT_EQ(7, byAddress[text]);
}

// The subscript inserts a missing key with a default value; Lookup and Find do not. The failed
// Lookup leaves value at 5, and the final count of 1 shows that key 4 was never added.
TEST(aMapValues, MissingKeysGetDefaultValues)
{
    aMap<int, int> ints;
    aMap<int, bool> bools;
    aMap<int, void*> pointers;
    aMap<int, aString> strings;
    EXPECT_EQ(0, ints[3]);
    EXPECT_FALSE(bools[3]);
    EXPECT_EQ(nullptr, pointers[3]);
    EXPECT_STREQ("", strings[3].CStr());
    int value = 5;
    EXPECT_FALSE(ints.Lookup(4, value));
    EXPECT_EQ(5, value);
    EXPECT_TRUE(ints.Lookup(3, value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(ints.Find(4).IsEnd());
    EXPECT_FALSE(ints.Find(3).IsEnd());
    ints.SetAt(3, 33);
    EXPECT_EQ(33, ints.Find(3).GetValue());
    EXPECT_EQ(1, ints.GetCount());
}

// The shuffled order may differ between standard libraries, but map and model receive the same
// one, so the comparison does not depend on it.
TEST(aMapIteration, OrderIsBucketThenNewestFirst)
{
    std::vector<int> keys;
    for (int key = 0; key <= 40; ++key)
        keys.push_back(key * 7);
    std::mt19937 random(1234);
    std::shuffle(keys.begin(), keys.end(), random);
    aMap<int, int> map;
    OrderModel model(17);
    for (int key : keys) {
        map[key] = key + 1;
        model.Insert(key, key + 1);
    }
    EXPECT_EQ(model.Order(), ByPositions(map));
    EXPECT_EQ(model.Order(), ByIterator(map));
}

// Of 100 multiples of 3, the 34 multiples of 9 are removed and the 17 multiples of 18 inserted
// again, which leaves 83. A returning key goes to the front of its chain, not to its old place.
TEST(aMapIteration, OrderAfterRemovalsAndReinsertion)
{
    aMap<int, int> map;
    OrderModel model(17);
    for (int key = 0; key < 300; key += 3) {
        map[key] = key;
        model.Insert(key, key);
    }
    for (int key = 0; key < 300; key += 9) {
        EXPECT_TRUE(map.RemoveKey(key));
        model.Remove(key);
    }
    for (int key = 0; key < 300; key += 18) {
        map[key] = -key;
        model.Insert(key, -key);
    }
    EXPECT_EQ(model.Order(), ByPositions(map));
    EXPECT_EQ(model.Order(), ByIterator(map));
    EXPECT_EQ(static_cast<int32_t>(model.Order().size()), map.GetCount());
}

// Removing the pair just returned is allowed because position already refers to the next one. In
// the other order it would refer to a removed association.
TEST(aMapIteration, RemovingWhileWalkingAfterAdvancing)
{
    aMap<int, int> map;
    for (int key = 0; key < 50; ++key)
        map[key] = key;
    aMap<int, int>::Position position = map.GetStartPosition();
    while (position != nullptr) {
        int key = 0;
        int value = 0;
        map.GetNextAssoc(position, key, value);  // advance first, then remove
        if (key % 2 == 0)
            map.RemoveKey(key);
    }
    EXPECT_EQ(25, map.GetCount());
    for (const auto& item : ByPositions(map)) {
        EXPECT_EQ(1, item.first % 2);
    }
}

TEST(aMapModel, RandomOperationsAgreeWithStdMap)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, 2);
    const int specials[] = {0, 16, 32, -16, -1, INT32_MIN, INT32_MAX, 272, -(1 << 27)};
    std::uniform_int_distribution<int> small(-200, 200);
    aMap<int, int> map;
    std::map<int, int> reference;
    for (int step = 0; step < 10000; ++step) {
        // The factor 16 with 0, 1 or 2 added makes up to three keys with the same hash, so chains
        // get long; every seventh step takes an extreme or clashing key from the list.
        int key = (step % 7 == 0) ? specials[step % 9] : small(random) * 16 + (step % 3);
        switch (pick(random)) {
        case 0:
            map.SetAt(key, step);
            reference[key] = step;
            break;
        case 1:
            EXPECT_EQ(reference.erase(key) == 1, map.RemoveKey(key)) << step;
            break;
        default: {
            int value = -1;
            bool found = map.Lookup(key, value);
            auto it = reference.find(key);
            ASSERT_EQ(it != reference.end(), found) << step;
            if (found) {
                EXPECT_EQ(it->second, value);
            }
        }
        }
        ASSERT_EQ(static_cast<int32_t>(reference.size()), map.GetCount()) << step;
    }
    std::map<int, int> walked;
    for (const auto& item : ByPositions(map))
        walked.insert(item);
    EXPECT_EQ(reference, walked);
}

// The bucket is found by a modulo, so a count of 0 would divide by zero; the map keeps its 17
// buckets.
TEST(aMapDiagnostics, ZeroBucketsIsRefusedAndTheMapKeepsWorking)
{
    CaptureLog log;
    aMap<int, int> map;
    map.InitHashTable(0);
    EXPECT_TRUE(log.Contains(std::string(kAssertPrefix) + "167)"));
    EXPECT_EQ(17u, map.GetHashTableSize());
    map[40] = 4;
    EXPECT_EQ(4, map[40]);
    EXPECT_TRUE(map.RemoveKey(40));
}

// A key's bucket depends on the bucket count, so after a change to 5 the stored keys would be
// sought in the wrong chains. The lookups show that all 100 are still found.
TEST(aMapDiagnostics, ResizingAFilledMapIsRefused)
{
    CaptureLog log;
    aMap<int, int> map;
    for (int key = 0; key < 100; ++key)
        map[key] = key;
    map.InitHashTable(5);
    EXPECT_TRUE(log.Contains(std::string(kAssertPrefix) + "166)"));
    EXPECT_EQ(17u, map.GetHashTableSize());
    for (int key = 0; key < 100; ++key) {
        int value = -1;
        ASSERT_TRUE(map.Lookup(key, value)) << key;
        EXPECT_EQ(key, value);
    }
    EXPECT_EQ(100, map.GetCount());
}

TEST(aMapDiagnostics, ResizingAnEmptyMapChangesTheBuckets)
{
    aMap<int, int> map;
    map.InitHashTable(5);
    EXPECT_EQ(5u, map.GetHashTableSize());
    uint32_t bucket = 0;
    // 112 shifted right by four is 7, and 7 modulo 5 is bucket 2.
    map.GetAssocAt(16 * 7, bucket);
    EXPECT_EQ(7u % 5, bucket);
    for (int key = 0; key < 200; key += 16)
        map[key] = key;
    OrderModel model(5);
    for (int key = 0; key < 200; key += 16)
        model.Insert(key, key);
    EXPECT_EQ(model.Order(), ByPositions(map));
}

TEST(aMapDiagnostics, NextAssocWithoutPositionLeavesOutputsUntouched)
{
    CaptureLog log;
    aMap<int, int> map;
    map[1] = 10;
    aMap<int, int>::Position position = nullptr;
    int key = -5;
    int value = -6;
    map.GetNextAssoc(position, key, value);
    EXPECT_TRUE(log.Contains(std::string(kAssertPrefix) + "356)"));
    EXPECT_EQ(-5, key);
    EXPECT_EQ(-6, value);
    EXPECT_EQ(nullptr, position);

    // RemoveAll leaves position referring to a freed association, so the map has to notice the
    // missing bucket array before following it. It then sets position to null, which ends a walk.
    position = map.GetStartPosition();
    map.RemoveAll();
    map.GetNextAssoc(position, key, value);  // stale position on a map without buckets
    EXPECT_TRUE(log.Contains(std::string(kAssertPrefix) + "357)"));
    EXPECT_EQ(-5, key);
    EXPECT_EQ(nullptr, position);
}

// At LevelMessage the first assertion line is dropped, so the single entry found later comes from
// the second call, made after the level was lowered.
TEST(aMapDiagnostics, AssertLinesAreDebugLines)
{
    CaptureLog log(aLog::LevelMessage);
    aMap<int, int> map;
    map.InitHashTable(0);
    EXPECT_TRUE(log.Entries().empty());
    log.SetLevel(aLog::LevelDebug);
    map.InitHashTable(0);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(aLog::LevelDebug, log.Entries()[0].first);
    EXPECT_EQ(std::string(kAssertPrefix) + "167)", log.Entries()[0].second);
}

}  // namespace
