// CList: a doubly linked list of values, walked through POSITION handles. A position stays valid
// until its own element is removed, whatever else is added or removed. Calls with a null
// position, or that read from an empty list, do no harm: they change nothing and read a
// default-made element.
#pragma once

#include "framework/CObject.h"

#include <windows.h>

// An opaque handle to one element of a list; NULL before the head and after the tail.
struct CListPositionTag;
typedef CListPositionTag* POSITION;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
public:
    // The block size is accepted for compatibility; elements are allocated one at a time.
    explicit CList(int nBlockSize = 10);
    ~CList() override;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return ValueOf(m_pHead); }
    const TYPE& GetHead() const { return ValueOf(m_pHead); }
    TYPE& GetTail() { return ValueOf(m_pTail); }
    const TYPE& GetTail() const { return ValueOf(m_pTail); }

    // Remove and answer the first (last) element; a default-made value when the list is empty.
    TYPE RemoveHead();
    TYPE RemoveTail();

    POSITION AddHead(ARG_TYPE newElement);
    POSITION AddTail(ARG_TYPE newElement);
    // Copies of every element of the other list, in its order (it may be this list).
    void AddHead(const CList* pNewList);
    void AddTail(const CList* pNewList);

    void RemoveAll();

    POSITION GetHeadPosition() const { return ToPosition(m_pHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pTail); }
    // Answer the element at rPosition and move rPosition to the next (previous) one.
    TYPE& GetNext(POSITION& rPosition);
    const TYPE& GetNext(POSITION& rPosition) const;
    TYPE& GetPrev(POSITION& rPosition);
    const TYPE& GetPrev(POSITION& rPosition) const;

    TYPE& GetAt(POSITION position) { return ValueOf(ToNode(position)); }
    const TYPE& GetAt(POSITION position) const { return ValueOf(ToNode(position)); }
    void SetAt(POSITION position, ARG_TYPE newElement);
    void RemoveAt(POSITION position);

    // A null position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    // The first element equal (operator==) to searchValue after startAfter (NULL: from the head).
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const;
    // The element at a zero-based index; NULL when out of range.
    POSITION FindIndex(int nIndex) const;

private:
    struct CNode {
        CNode(CNode* pNextNode, CNode* pPrevNode, ARG_TYPE value)
            : pNext(pNextNode), pPrev(pPrevNode), data(value)
        {
        }
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    static POSITION ToPosition(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* ToNode(POSITION position) { return reinterpret_cast<CNode*>(position); }

    TYPE& ValueOf(CNode* pNode);
    const TYPE& ValueOf(CNode* pNode) const;
    CNode* NewNode(CNode* pPrev, CNode* pNext, ARG_TYPE newElement);
    void Unlink(CNode* pNode);

    CNode* m_pHead;
    CNode* m_pTail;
    int m_nCount;
    // What reads of a missing element answer; made afresh each time.
    mutable TYPE m_missing;
};

template <class TYPE, class ARG_TYPE>
CList<TYPE, ARG_TYPE>::CList(int) : m_pHead(nullptr), m_pTail(nullptr), m_nCount(0), m_missing()
{
}

template <class TYPE, class ARG_TYPE>
CList<TYPE, ARG_TYPE>::~CList()
{
    RemoveAll();
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::ValueOf(CNode* pNode)
{
    if (pNode == nullptr) {
        m_missing = TYPE();
        return m_missing;
    }
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::ValueOf(CNode* pNode) const
{
    if (pNode == nullptr) {
        m_missing = TYPE();
        return m_missing;
    }
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* pPrev, CNode* pNext,
                                                                       ARG_TYPE newElement)
{
    // The value is copied before the list changes: it may be one of this list's own elements.
    CNode* pNode = new CNode(pNext, pPrev, newElement);
    if (pPrev != nullptr) {
        pPrev->pNext = pNode;
    } else {
        m_pHead = pNode;
    }
    if (pNext != nullptr) {
        pNext->pPrev = pNode;
    } else {
        m_pTail = pNode;
    }
    ++m_nCount;
    return pNode;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Unlink(CNode* pNode)
{
    if (pNode->pPrev != nullptr) {
        pNode->pPrev->pNext = pNode->pNext;
    } else {
        m_pHead = pNode->pNext;
    }
    if (pNode->pNext != nullptr) {
        pNode->pNext->pPrev = pNode->pPrev;
    } else {
        m_pTail = pNode->pPrev;
    }
    --m_nCount;
    delete pNode;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead()
{
    if (m_pHead == nullptr) {
        return TYPE();
    }
    TYPE value = m_pHead->data;
    Unlink(m_pHead);
    return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail()
{
    if (m_pTail == nullptr) {
        return TYPE();
    }
    TYPE value = m_pTail->data;
    Unlink(m_pTail);
    return value;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement)
{
    return ToPosition(NewNode(nullptr, m_pHead, newElement));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement)
{
    return ToPosition(NewNode(m_pTail, nullptr, newElement));
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList* pNewList)
{
    if (pNewList == nullptr) {
        return;
    }
    // Walked from its tail, each copy goes in front of the one before. The count bounds the
    // walk, so adding a list to itself copies it once.
    CNode* pNode = pNewList->m_pTail;
    for (int n = pNewList->m_nCount; n > 0 && pNode != nullptr; --n) {
        CNode* pPrev = pNode->pPrev;
        AddHead(pNode->data);
        pNode = pPrev;
    }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList* pNewList)
{
    if (pNewList == nullptr) {
        return;
    }
    CNode* pNode = pNewList->m_pHead;
    for (int n = pNewList->m_nCount; n > 0 && pNode != nullptr; --n) {
        CNode* pNext = pNode->pNext;
        AddTail(pNode->data);
        pNode = pNext;
    }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll()
{
    CNode* pNode = m_pHead;
    while (pNode != nullptr) {
        CNode* pNext = pNode->pNext;
        delete pNode;
        pNode = pNext;
    }
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_nCount = 0;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& rPosition)
{
    CNode* pNode = ToNode(rPosition);
    rPosition = pNode ? ToPosition(pNode->pNext) : NULL;
    return ValueOf(pNode);
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& rPosition) const
{
    CNode* pNode = ToNode(rPosition);
    rPosition = pNode ? ToPosition(pNode->pNext) : NULL;
    return ValueOf(pNode);
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& rPosition)
{
    CNode* pNode = ToNode(rPosition);
    rPosition = pNode ? ToPosition(pNode->pPrev) : NULL;
    return ValueOf(pNode);
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& rPosition) const
{
    CNode* pNode = ToNode(rPosition);
    rPosition = pNode ? ToPosition(pNode->pPrev) : NULL;
    return ValueOf(pNode);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::SetAt(POSITION position, ARG_TYPE newElement)
{
    CNode* pNode = ToNode(position);
    if (pNode != nullptr) {
        pNode->data = newElement;
    }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position)
{
    CNode* pNode = ToNode(position);
    if (pNode != nullptr) {
        Unlink(pNode);
    }
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement)
{
    CNode* pNode = ToNode(position);
    if (pNode == nullptr) {
        return AddHead(newElement);
    }
    return ToPosition(NewNode(pNode->pPrev, pNode, newElement));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement)
{
    CNode* pNode = ToNode(position);
    if (pNode == nullptr) {
        return AddTail(newElement);
    }
    return ToPosition(NewNode(pNode, pNode->pNext, newElement));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const
{
    CNode* pNode = startAfter ? ToNode(startAfter)->pNext : m_pHead;
    for (; pNode != nullptr; pNode = pNode->pNext) {
        if (pNode->data == searchValue) {
            return ToPosition(pNode);
        }
    }
    return NULL;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nCount) {
        return NULL;
    }
    CNode* pNode = m_pHead;
    for (; nIndex > 0; --nIndex) {
        pNode = pNode->pNext;
    }
    return ToPosition(pNode);
}
