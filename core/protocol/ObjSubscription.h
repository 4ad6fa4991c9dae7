#pragma once
// Reference-counted presence subscriptions of one session: any number of windows may
// follow one user's presence; the server hears only of the first interest (TRANS 200)
// and of the end of the last one (TRANS 201). Nothing is sent when the object goes.

#include <cstdint>
#include <memory>
#include <vector>

class TObjTransExec;

class TObjSubData {
public:
    explicit TObjSubData(int32_t uid) : m_uid(uid) {}

    int32_t Uid() const { return m_uid; }
    int32_t RefCount() const { return m_refCount; }

private:
    friend class TObjSubscription;

    int32_t m_uid;
    int32_t m_refCount = 1;
};

class TObjSubscription {
public:
    explicit TObjSubscription(TObjTransExec &transExec) : m_transExec(transExec) {}

    void Add(int32_t uid);
    // An unknown uid is ignored.
    void Release(int32_t uid);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const TObjSubData *Find(int32_t uid) const;

private:
    TObjSubData *find(int32_t uid) const;

    TObjTransExec &m_transExec;
    std::vector<std::unique_ptr<TObjSubData>> m_entries; // in order of the first interest
};
