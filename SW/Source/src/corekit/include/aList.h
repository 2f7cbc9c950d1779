// aList: a doubly linked list of values. A position is an aListNode pointer (null = none).
// The list owns its nodes, not what pointer values point to.
#pragma once

#include <cstdint>

template <class T>
class aList;

template <class T>
class aListNode {
public:
    aListNode* GetNext() const { return next_; }
    aListNode* GetPrev() const { return prev_; }
    T& GetValue() { return value_; }
    const T& GetValue() const { return value_; }

private:
    friend class aList<T>;
    explicit aListNode(const T& value) : next_(nullptr), prev_(nullptr), value_(value) {}

    aListNode* next_;
    aListNode* prev_;
    T value_;
};

template <class T>
class aList {
public:
    typedef aListNode<T>* Position;

    aList() : count_(0), head_(nullptr), tail_(nullptr) {}
    aList(const aList& other) : aList() { CopyFrom(other); }
    aList& operator=(const aList& other)
    {
        if (this != &other) {
            RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }
    ~aList() { RemoveAll(); }

    int32_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    Position GetHeadPosition() const { return head_; }
    Position GetTailPosition() const { return tail_; }

    // Only on a non-empty list.
    T& GetHead() { return head_->value_; }
    T& GetTail() { return tail_->value_; }

    T& GetAt(Position position) { return position->value_; }
    const T& GetAt(Position position) const { return position->value_; }
    // Returns the value at position and moves position to the next node (null after the tail).
    T& GetNext(Position& position) const
    {
        Position current = position;
        position = current->next_;
        return current->value_;
    }
    T& GetPrev(Position& position) const
    {
        Position current = position;
        position = current->prev_;
        return current->value_;
    }

    Position AddTail(const T& value)
    {
        Position node = new aListNode<T>(value);
        node->prev_ = tail_;
        if (tail_ != nullptr)
            tail_->next_ = node;
        else
            head_ = node;
        tail_ = node;
        ++count_;
        return node;
    }

    Position AddHead(const T& value)
    {
        if (head_ == nullptr)
            return AddTail(value);
        return InsertBefore(head_, value);
    }

    // Inserts before position; on an empty list the position is not used. A null position on a
    // non-empty list inserts at the head.
    Position InsertBefore(Position position, const T& value)
    {
        if (head_ == nullptr)
            return AddTail(value);
        if (position == nullptr)
            position = head_;
        Position node = new aListNode<T>(value);
        node->next_ = position;
        node->prev_ = position->prev_;
        if (position->prev_ != nullptr)
            position->prev_->next_ = node;
        else
            head_ = node;
        position->prev_ = node;
        ++count_;
        return node;
    }

    // Position of the n-th node from 0; null outside 0..count-1.
    Position FindIndex(int32_t n) const
    {
        if (n < 0 || n >= count_)
            return nullptr;
        Position node = head_;
        while (n-- > 0)
            node = node->next_;
        return node;
    }

    Position Find(const T& value) const
    {
        for (Position node = head_; node != nullptr; node = node->next_) {
            if (node->value_ == value)
                return node;
        }
        return nullptr;
    }

    void RemoveAt(Position position)
    {
        if (position == nullptr)
            return;
        if (position->prev_ != nullptr)
            position->prev_->next_ = position->next_;
        else
            head_ = position->next_;
        if (position->next_ != nullptr)
            position->next_->prev_ = position->prev_;
        else
            tail_ = position->prev_;
        delete position;
        if (--count_ == 0) {
            head_ = nullptr;
            tail_ = nullptr;
        }
    }

    bool Remove(const T& value)
    {
        Position node = Find(value);
        if (node == nullptr)
            return false;
        RemoveAt(node);
        return true;
    }

    // Takes the first value off the list; only on a non-empty list.
    T RemoveHead()
    {
        T value = head_->value_;
        RemoveAt(head_);
        return value;
    }

    void RemoveAll()
    {
        Position node = head_;
        while (node != nullptr) {
            Position next = node->next_;
            delete node;
            node = next;
        }
        head_ = nullptr;
        tail_ = nullptr;
        count_ = 0;
    }

    // Range-for over the values, head to tail.
    class Iterator {
    public:
        explicit Iterator(Position node) : node_(node) {}
        T& operator*() const { return node_->GetValue(); }
        Iterator& operator++()
        {
            node_ = node_->GetNext();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node_ != other.node_; }

    private:
        Position node_;
    };
    Iterator begin() const { return Iterator(head_); }
    Iterator end() const { return Iterator(nullptr); }

private:
    void CopyFrom(const aList& other)
    {
        for (Position node = other.head_; node != nullptr; node = node->next_)
            AddTail(node->value_);
    }

    int32_t count_;
    Position head_;
    Position tail_;
};
