#pragma once
// One row of the transfer list: icon, "user : file" title, gauge with the state text,
// the cancel, open and remove links and the average speed.

#include <QFrame>

#include <cstdint>
#include <functional>
#include <utility>

class QLabel;
class TFileGauge;
class TLangMod;

// A byte count as a number and a unit: the first of B, KB, MB, GB whose count stays
// below 10000 of it (integer division); beyond that, the count itself and no unit.
std::pair<int64_t, QString> FileSizeText(int64_t bytes);

class TFileTransPanel : public QFrame {
    Q_OBJECT
public:
    enum class State { Connecting = 0, Transferring = 1, Cancelled = 2, Done = 3, CrcFailed = 4 };
    // Milliseconds of a steady clock; tests give their own.
    using TickSource = std::function<int64_t()>;

    TFileTransPanel(TLangMod &lang, QWidget *parent = nullptr, TickSource ticks = {});

    int32_t TransID = 0;
    QString RemoteUser() const { return m_remoteUser; }
    void SetRemoteUser(const QString &user);
    QString Filename() const { return m_filename; }
    void SetFilename(const QString &path);
    int64_t FileSize() const { return m_fileSize; }
    void SetFileSize(int64_t size);
    int64_t BytesTransferred() const { return m_bytes; }
    void SetBytesTransferred(int64_t bytes);
    bool Receiver() const { return m_receiver; }
    void SetReceiver(bool receiver);
    State CurrentState() const { return m_state; }

    void SetDone();
    void SetCrcFailed();
    void SetCancelled();

    TFileGauge &Gauge() const { return *m_gauge; }
    QLabel &CancelLink() const { return *m_cancel; }
    QLabel &OpenLink() const { return *m_open; }
    QLabel &RemoveLink() const { return *m_remove; }
    QLabel &SpeedLabel() const { return *m_speed; }
    QLabel &Title() const { return *m_title; }
    QLabel &Icon() const { return *m_icon; }

signals:
    void cancelRequested();
    void openRequested(const QString &filename);
    void removeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void updateTitle();
    void rebuildText();
    void endState(State state, bool offerOpen);
    void placeChildren();

    TLangMod &m_lang;
    TickSource m_ticks;
    QString m_remoteUser;
    QString m_filename;
    int64_t m_fileSize = 0;
    int64_t m_bytes = 0;
    bool m_receiver = true;
    State m_state = State::Connecting;
    int64_t m_startTick = -1;
    QLabel *m_icon;
    QLabel *m_title;
    TFileGauge *m_gauge;
    QLabel *m_cancel;
    QLabel *m_open;
    QLabel *m_remove;
    QLabel *m_speed;
};
