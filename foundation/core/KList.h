// KList: the fixed-capacity list of the K-prefixed layer. It never reallocates, so element
// addresses and positions stay good while it grows. A position is the address of the element's
// byte in the mark area; callers treat it as opaque. Like KString it writes no log lines.
#pragma once

#include <windows.h>

#include <new>

// Opaque position of an element; NULL means "no element".
typedef struct KPositionTag* KPOSITION;

const DWORD KLIST_CAPACITY = 1500;
// The mark area is filled with the letter K; only the addresses of its bytes are ever used.
const BYTE KLIST_MARK = 0x4B;

const bool KLIST_NO_DEFAULT = false;
const bool KLIST_WITH_DEFAULT = true;

// How a list holds its elements: records are heap copies made through the record's CopyFrom,
// never bytewise. KStringList brings its own traits for plain texts.
template <class T>
struct KRecordTraits {
    typedef const T& ArgType;
    static T* NewCopy(ArgType element)
    {
        T* p = new (std::nothrow) T;
        if (p != NULL) {
            p->CopyFrom(element);
        }
        return p;
    }
    // Replaces the content of the element in a slot.
    static void CopyInto(T*& pSlot, ArgType element) { pSlot->CopyFrom(element); }
    static void Free(T* p) { delete p; }
};

// The default element: an empty record that GetNext hands out for an invalid position, present
// only in the instances that ask for it.
template <class T, bool HAS_DEFAULT>
struct KListDefault {
    T* Get() { return NULL; }
};

template <class T>
struct KListDefault<T, true> {
    T* Get() { return &m_element; }
    T m_element;
};

template <class T, bool HAS_DEFAULT = KLIST_NO_DEFAULT, class TTraits = KRecordTraits<T>>
class KList {
public:
    typedef typename TTraits::ArgType ArgType;

    KList() : m_dwCount(0)
    {
        FillMarks();
        for (DWORD i = 0; i < KLIST_CAPACITY; ++i) {
            m_apItems[i] = NULL;
        }
    }
    ~KList() { FreeAll(); }
    KList(const KList&) = delete;
    KList& operator=(const KList&) = delete;

    DWORD GetCount() const { return m_dwCount; }

    KPOSITION GetHeadPosition() const { return m_dwCount != 0 ? PositionOf(0) : NULL; }

    // The element at pos; pos moves on to the next element, or to NULL after the last one.
    // A NULL or invalid position becomes NULL and yields the default element, or NULL in a list
    // without one.
    T* GetNext(KPOSITION& pos)
    {
        DWORD dwIndex = 0;
        if (!IndexOf(pos, &dwIndex)) {
            pos = NULL;
            return m_default.Get();
        }
        pos = dwIndex + 1 < m_dwCount ? PositionOf(dwIndex + 1) : NULL;
        return m_apItems[dwIndex];
    }

    // Appends a copy; NULL (and no copy) when the list is full.
    KPOSITION Add(ArgType element)
    {
        if (m_dwCount >= KLIST_CAPACITY) {
            return NULL;
        }
        T* p = TTraits::NewCopy(element);
        if (p == NULL) {
            return NULL;
        }
        m_apItems[m_dwCount] = p;
        ++m_dwCount;
        return PositionOf(m_dwCount - 1);
    }

    // Replaces the content of the element at a valid position; anything else changes nothing.
    void SetAt(KPOSITION pos, ArgType element)
    {
        DWORD dwIndex = 0;
        if (IndexOf(pos, &dwIndex)) {
            TTraits::CopyInto(m_apItems[dwIndex], element);
        }
    }

    // Frees every element; the default element stays.
    void RemoveAll()
    {
        FreeAll();
        FillMarks();
    }

protected:
    // TRUE with the index when pos names a held element.
    bool IndexOf(KPOSITION pos, DWORD* pdwIndex) const
    {
        // Compared as numbers: a foreign pointer may belong to any other object.
        UINT_PTR uPos = reinterpret_cast<UINT_PTR>(pos);
        UINT_PTR uBase = reinterpret_cast<UINT_PTR>(&m_abMarks[0]);
        if (pos == NULL || uPos < uBase || uPos - uBase >= KLIST_CAPACITY ||
            uPos - uBase >= m_dwCount) {
            return false;
        }
        *pdwIndex = static_cast<DWORD>(uPos - uBase);
        return true;
    }

    KPOSITION PositionOf(DWORD dwIndex) const
    {
        return reinterpret_cast<KPOSITION>(const_cast<BYTE*>(&m_abMarks[dwIndex]));
    }

    T* ItemAt(DWORD dwIndex) const { return m_apItems[dwIndex]; }

private:
    void FillMarks()
    {
        for (DWORD i = 0; i < KLIST_CAPACITY; ++i) {
            m_abMarks[i] = KLIST_MARK;
        }
    }

    void FreeAll()
    {
        for (DWORD i = 0; i < m_dwCount; ++i) {
            TTraits::Free(m_apItems[i]);
            m_apItems[i] = NULL;
        }
        m_dwCount = 0;
    }

    DWORD m_dwCount;
    BYTE m_abMarks[KLIST_CAPACITY];
    T* m_apItems[KLIST_CAPACITY];
    KListDefault<T, HAS_DEFAULT> m_default;
};
