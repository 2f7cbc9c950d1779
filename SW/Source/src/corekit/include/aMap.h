// aMap: a hash map with chained buckets (17 at first) whose associations come from pooled blocks
// of 10. Integer and pointer keys hash as (uint32)key >> 4, aString keys by HashKey; the bucket is
// the hash modulo the bucket count. Iteration runs by bucket index, newest insertion first within
// a bucket. An emptied map frees all its memory, so removing the last key ends every position.
#pragma once

#include <cstdint>
#include <type_traits>

#include "aString.h"

// Writes the Debug line "ASSERT:<map header>(<number>)" for a failed map check.
void aMapReportAssert(int number);

// Hash rules: integers, enumerations and pointers by (uint32)value >> 4; aString by HashKey.
template <class K>
inline uint32_t aMapHashKey(const K& key)
{
    if constexpr (std::is_pointer<K>::value) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) >> 4;
    } else {
        static_assert(std::is_integral<K>::value || std::is_enum<K>::value,
                      "aMap keys are integers, enumerations, pointers or aString");
        return static_cast<uint32_t>(key) >> 4;
    }
}
inline uint32_t aMapHashKey(const aString& key) { return HashKey(key); }

template <class K>
inline bool aMapKeysEqual(const K& a, const K& b) { return a == b; }
inline bool aMapKeysEqual(const aString& a, const aString& b) { return a.Compare(b.CStr()) == 0; }

template <class K, class V>
struct aMapAssoc {
    aMapAssoc* next = nullptr;
    uint32_t bucket = 0;
    K key = K();
    V value = V();
};

template <class K, class V>
class aMap;

// A position in a map: the association it names (null = end). Ends when the map is changed.
template <class K, class V>
class aMapIterator {
public:
    aMapIterator() : assoc_(nullptr), map_(nullptr) {}
    aMapIterator(aMapAssoc<K, V>* assoc, const aMap<K, V>* map) : assoc_(assoc), map_(map) {}

    bool IsEnd() const { return assoc_ == nullptr; }
    explicit operator bool() const { return assoc_ != nullptr; }
    const K& GetKey() const { return assoc_->key; }
    const V& GetValue() const { return assoc_->value; }
    V& GetValueRef() const { return assoc_->value; }
    void Next();

    bool operator==(const aMapIterator& other) const { return assoc_ == other.assoc_; }
    bool operator!=(const aMapIterator& other) const { return assoc_ != other.assoc_; }

private:
    aMapAssoc<K, V>* assoc_;
    const aMap<K, V>* map_;
};

template <class K, class V>
class aMap {
public:
    typedef aMapAssoc<K, V> Assoc;
    typedef Assoc* Position;
    typedef aMapIterator<K, V> Iterator;

    static constexpr uint32_t kDefaultBucketCount = 17;
    static constexpr int32_t kBlockSize = 10;

    aMap()
        : buckets_(nullptr), bucketCount_(kDefaultBucketCount), count_(0), freeList_(nullptr),
          blocks_(nullptr), blockSize_(kBlockSize)
    {
    }
    aMap(const aMap&) = delete;
    aMap& operator=(const aMap&) = delete;
    virtual ~aMap() { RemoveAll(); }

    int32_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    uint32_t GetHashTableSize() const { return bucketCount_; }

    // Finds the key or inserts it with a default value (0, false, null, ""); the reference lasts
    // until the key is removed.
    V& operator[](const K& key)
    {
        uint32_t bucket = 0;
        Assoc* assoc = GetAssocAt(key, bucket);
        if (assoc == nullptr)
            assoc = NewAssoc(key, bucket);
        return assoc->value;
    }

    void SetAt(const K& key, const V& value) { (*this)[key] = value; }

    Iterator Find(const K& key) const
    {
        uint32_t bucket = 0;
        return Iterator(GetAssocAt(key, bucket), this);
    }

    // Copies the value out; false when the key is absent (value untouched).
    bool Lookup(const K& key, V& value) const
    {
        uint32_t bucket = 0;
        Assoc* assoc = GetAssocAt(key, bucket);
        if (assoc == nullptr)
            return false;
        value = assoc->value;
        return true;
    }

    bool Contains(const K& key) const
    {
        uint32_t bucket = 0;
        return GetAssocAt(key, bucket) != nullptr;
    }

    // The key's association or null; bucket receives the key's bucket index.
    Assoc* GetAssocAt(const K& key, uint32_t& bucket) const
    {
        bucket = aMapHashKey(key) % bucketCount_;
        if (buckets_ == nullptr)
            return nullptr;
        for (Assoc* assoc = buckets_[bucket]; assoc != nullptr; assoc = assoc->next) {
            if (aMapKeysEqual(assoc->key, key))
                return assoc;
        }
        return nullptr;
    }

    bool RemoveKey(const K& key)
    {
        if (buckets_ == nullptr)
            return false;
        uint32_t bucket = aMapHashKey(key) % bucketCount_;
        Assoc** link = &buckets_[bucket];
        for (Assoc* assoc = *link; assoc != nullptr; link = &assoc->next, assoc = *link) {
            if (aMapKeysEqual(assoc->key, key)) {
                *link = assoc->next;
                FreeAssoc(assoc);
                return true;
            }
        }
        return false;
    }

    // Frees the bucket array and every block; the bucket count stays.
    void RemoveAll()
    {
        delete[] buckets_;
        buckets_ = nullptr;
        while (blocks_ != nullptr) {
            Block* next = blocks_->next;
            delete blocks_;
            blocks_ = next;
        }
        count_ = 0;
        freeList_ = nullptr;
    }

    // Sets a new bucket count; refused (with its ASSERT line) while keys are held or for 0.
    void InitHashTable(uint32_t bucketCount)
    {
        if (count_ != 0) {
            aMapReportAssert(166);
            return;
        }
        if (bucketCount == 0) {
            aMapReportAssert(167);
            return;
        }
        delete[] buckets_;
        buckets_ = new Assoc*[bucketCount]();
        bucketCount_ = bucketCount;
    }

    Position GetStartPosition() const
    {
        if (count_ == 0 || buckets_ == nullptr)
            return nullptr;
        Position first = FirstFrom(0);
        if (first == nullptr)
            aMapReportAssert(133);
        return first;
    }

    // Returns the key and value at position and moves position on (null at the end). A null
    // position, or a map without buckets, leaves the outputs untouched and ends the iteration.
    void GetNextAssoc(Position& position, K& key, V& value) const
    {
        if (position == nullptr) {
            aMapReportAssert(356);
            return;
        }
        if (buckets_ == nullptr) {
            aMapReportAssert(357);
            position = nullptr;
            return;
        }
        Position current = position;
        key = current->key;
        value = current->value;
        position = NextOf(current);
    }

    Iterator Begin() const { return Iterator(GetStartPosition(), this); }
    Iterator End() const { return Iterator(); }

    // Introspection of the pools, for tests.
    bool HasBucketArray() const { return buckets_ != nullptr; }
    int32_t GetBlockCount() const
    {
        int32_t n = 0;
        for (Block* block = blocks_; block != nullptr; block = block->next)
            ++n;
        return n;
    }

    // The association after assoc in iteration order, or null.
    Position NextOf(Position assoc) const
    {
        if (assoc->next != nullptr)
            return assoc->next;
        return FirstFrom(assoc->bucket + 1);
    }

private:
    struct Block {
        Block* next = nullptr;
        Assoc assocs[kBlockSize];
    };

    Position FirstFrom(uint32_t bucket) const
    {
        for (; bucket < bucketCount_; ++bucket) {
            if (buckets_[bucket] != nullptr)
                return buckets_[bucket];
        }
        return nullptr;
    }

    Assoc* NewAssoc(const K& key, uint32_t bucket)
    {
        if (buckets_ == nullptr)
            buckets_ = new Assoc*[bucketCount_]();
        if (freeList_ == nullptr)
            AddBlock();
        if (freeList_ == nullptr) {
            aMapReportAssert(239);
            return nullptr;
        }
        Assoc* assoc = freeList_;
        freeList_ = assoc->next;
        ++count_;
        if (count_ <= 0)
            aMapReportAssert(244);
        assoc->key = key;
        assoc->value = V();
        assoc->bucket = bucket;
        assoc->next = buckets_[bucket];
        buckets_[bucket] = assoc;
        return assoc;
    }

    // The block's first association goes to the front of the free list.
    void AddBlock()
    {
        Block* block = new Block();
        block->next = blocks_;
        blocks_ = block;
        for (int32_t i = blockSize_ - 1; i >= 0; --i) {
            block->assocs[i].next = freeList_;
            freeList_ = &block->assocs[i];
        }
    }

    // The spare association gives up its key and value at once; an emptied map frees everything.
    void FreeAssoc(Assoc* assoc)
    {
        assoc->key = K();
        assoc->value = V();
        assoc->next = freeList_;
        freeList_ = assoc;
        if (--count_ == 0)
            RemoveAll();
    }

    Assoc** buckets_;
    uint32_t bucketCount_;
    int32_t count_;
    Assoc* freeList_;
    Block* blocks_;
    int32_t blockSize_;
};

template <class K, class V>
inline void aMapIterator<K, V>::Next()
{
    if (assoc_ != nullptr)
        assoc_ = map_->NextOf(assoc_);
}
