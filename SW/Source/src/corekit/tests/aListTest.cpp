/*
 * Checks a doubly linked list whose elements are reached through positions, with null standing for
 * no element. Two helpers walk it from head to tail and from tail to head, and tests that insert
 * or remove compare both results, since a broken backward link would not show in a forward walk.
 * The later tests store strings, to check search by value and that a copy shares nothing with its
 * source.
 */
#include "aList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aString.h"

namespace {

// GetNext returns the value at p and moves p on, to null after the last element, so the loop has
// no step of its own.
template <class T>
std::vector<T> Forward(const aList<T>& list)
{
    std::vector<T> values;
    for (typename aList<T>::Position p = list.GetHeadPosition(); p != nullptr;)
        values.push_back(list.GetNext(p));
    return values;
}

template <class T>
std::vector<T> Backward(const aList<T>& list)
{
    std::vector<T> values;
    for (typename aList<T>::Position p = list.GetTailPosition(); p != nullptr;)
        values.push_back(list.GetPrev(p));
    return values;
}

TEST(aList, EmptyListHasNoPositions)
{
    aList<int> list;
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    EXPECT_EQ(nullptr, list.GetTailPosition());
    EXPECT_EQ(nullptr, list.FindIndex(0));
    EXPECT_EQ(nullptr, list.Find(1));
    EXPECT_FALSE(list.Remove(1));
}

TEST(aList, FindIndexOutsideTheListIsNull)
{
    aList<int> list;
    for (int i = 0; i < 5; ++i)
        list.AddTail(i * 10);
    EXPECT_EQ(nullptr, list.FindIndex(5));
    EXPECT_EQ(nullptr, list.FindIndex(-1));
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(nullptr, list.FindIndex(i));
        EXPECT_EQ(i * 10, list.GetAt(list.FindIndex(i)));
    }
}

TEST(aList, InsertBefore)
{
    aList<int> list;
    list.InsertBefore(nullptr, 2);  // empty list: the position is not used
    EXPECT_EQ(std::vector<int>({2}), Forward(list));
    list.InsertBefore(list.GetHeadPosition(), 1);
    list.AddTail(4);
    list.InsertBefore(list.GetTailPosition(), 3);
    list.InsertBefore(nullptr, 0);  // null on a non-empty list: at the head
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4}), Forward(list));
    EXPECT_EQ(std::vector<int>({4, 3, 2, 1, 0}), Backward(list));
    EXPECT_EQ(5, list.GetCount());
}

TEST(aList, RemoveKeepsLinksConsistent)
{
    aList<int> list;
    for (int i = 0; i < 6; ++i)
        list.AddTail(i);
    EXPECT_FALSE(list.Remove(42));
    EXPECT_EQ(6, list.GetCount());
    EXPECT_TRUE(list.Remove(0));  // head
    EXPECT_TRUE(list.Remove(5));  // tail
    EXPECT_TRUE(list.Remove(3));  // middle
    EXPECT_EQ(std::vector<int>({1, 2, 4}), Forward(list));
    EXPECT_EQ(std::vector<int>({4, 2, 1}), Backward(list));
    EXPECT_EQ(3, list.GetCount());
    // The list holds 1, 2, 4 here. These two calls take out 2 and then 1, which leaves 4 as head
    // and tail at once.
    list.RemoveAt(list.Find(2));
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(1, list.GetCount());
    list.RemoveAt(list.GetHeadPosition());  // the only node
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    EXPECT_EQ(nullptr, list.GetTailPosition());
    // Adding to the emptied list shows that neither end still refers to the removed node.
    list.AddTail(9);
    EXPECT_EQ(std::vector<int>({9}), Forward(list));
}

TEST(aList, FindReturnsTheFirstEqualValue)
{
    aList<aString> list;
    list.AddTail("a");
    aList<aString>::Position second = list.AddTail("b");
    list.AddTail("b");
    // The saved position tells the two equal elements apart, which their values could not.
    EXPECT_EQ(second, list.Find("b"));
    EXPECT_TRUE(list.Remove("b"));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_STREQ("b", list.GetTail().CStr());
}

TEST(aList, StringValuesAreOwnedAndCopiedDeeply)
{
    aList<aString> list;
    for (int i = 0; i < 50; ++i)
        list.AddTail(aString::Format("value %d", i));
    aList<aString> copy(list);
    // Emptying the source before the copy is read shows that the copy has its own nodes and
    // strings.
    list.RemoveAll();
    EXPECT_EQ(0, list.GetCount());
    ASSERT_EQ(50, copy.GetCount());
    int i = 0;
    for (const aString& value : copy)
        EXPECT_STREQ(aString::Format("value %d", i++).CStr(), value.CStr());
    aList<aString> assigned;
    assigned.AddTail("old");
    // Assignment drops what the target held, so the count is 50 and not 51 with "old" in front.
    assigned = copy;
    EXPECT_EQ(50, assigned.GetCount());
    EXPECT_STREQ("value 0", assigned.RemoveHead().CStr());
    EXPECT_STREQ("value 1", assigned.GetHead().CStr());
}

}  // namespace
