#pragma once
// The import's worker: reads the chosen address books off the main thread and hands each
// contact over as a phonebook record. Everything it hands over travels as queued signals,
// so a receiver that has gone away simply gets nothing; the thread never waits for the
// main thread. A stop request is seen between two records.
#include "contacts/phonebook/ObjPhonebook.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <chrono>
#include <string>

class TOABContact;
class TWABContact;

class TScanThread : public QThread {
    Q_OBJECT
public:
    // Records keep these offsets on their ID until the server gives them a real one.
    static constexpr int32_t kAddressBookIdOffset = 100000;
    static constexpr int32_t kOperaIdOffset = 200000;

    struct Sources {
        bool addressBook = false;
        std::string addressBookPath;
        bool opera = false;
        std::string operaPath;
    };

    // pause: the breather after each record, so the list fills visibly.
    explicit TScanThread(Sources sources, std::chrono::milliseconds pause = std::chrono::milliseconds(10),
                         QObject *parent = nullptr);
    ~TScanThread() override;

    // Safe from any thread; the scan ends before its next record.
    void requestStop();

    static WCntRec RecordFromAddressBook(const TWABContact &contact, int index);
    static WCntRec RecordFromOpera(const TOABContact &contact, int index);

signals:
    // The number of contacts the readable sources hold, before the first record.
    void scanCounted(int total);
    void recordFound(const WCntRec &record);
    // A source could not be read; the other is still read.
    void sourceFailed(const QString &message);
    // After the last record (not after a stop).
    void scanEnded(int total);

protected:
    void run() override;

private:
    bool pauseOrStop();

    const Sources m_sources;
    const std::chrono::milliseconds m_pause;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false; // under m_mutex
};
