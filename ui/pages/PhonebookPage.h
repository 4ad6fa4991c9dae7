#pragma once
// TPhonebookPage: the "My Phonebook" tab. A tool bar (new entry, printable page, quick
// find) above the list of the session's phonebook, sorted on a header click, with the
// entry menu on a right click or Enter, removal on "." or Delete after a question, and
// the first column's width kept in the settings. It is built without a session; the
// window binds the session's phonebook while one runs. What leaves the page (the dial
// box, the SMS dialog, the entry editor, the question box) goes through PhonebookPageHost.
//
// Needs: the host, the language module and the settings slice outlive it; a bound phonebook, directory and
// sender stay until unbound. Main thread only.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class ContactDirectory;
class PhonebookPageSettings;
class QAction;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QPoint;
class QTreeView;
class TLangMod;
class TObjPhonebook;
class TPhonebookSort;
class TransSender;

// What the phonebook page asks of the window that shows it.
class PhonebookPageHost {
public:
    virtual ~PhonebookPageHost() = default;
    // "Call this number": a number or user name goes into the dial box, ready to call.
    virtual void PhonebookDial(const QString &text, bool focus) = 0;
    virtual void PhonebookSms(const std::string &number) = 0;
    // Opens the entry's editor; -1: a new entry.
    virtual void PhonebookOpenEntry(int32_t entryId) = 0;
    // Asks a yes/no question without blocking; onYes runs on yes while the session runs.
    virtual void PhonebookAsk(const QString &text, std::function<void()> onYes) = 0;
    // What the session's menus are opened over: they go, unanswered, with the session.
    // Null outside one.
    virtual QWidget *PhonebookSessionWindow() const = 0;
    // The user's own id and name (the entry menu, the printable page).
    virtual int32_t PhonebookOwnUID() const = 0;
    virtual std::string PhonebookOwnAlias() const = 0;
};

class TPhonebookPage : public QWidget {
    Q_OBJECT
public:
    TPhonebookPage(PhonebookPageHost &host, const TLangMod &lang, PhonebookPageSettings &settings,
                   QWidget *parent = nullptr);
    ~TPhonebookPage() override;

    // The session's phonebook, the contacts its menu offers and where removals are sent;
    // all null: no session.
    void Bind(TObjPhonebook *phonebook, const ContactDirectory *contacts, TransSender *sender);
    TObjPhonebook *Phonebook() const { return m_phonebook; }
    QTreeView &View() { return *m_view; }
    QAction &AddAction() { return *btn_pb_add; }
    QAction &PrintAction() { return *btn_pb_print; }

    // The page became the shown one: the quick find gets the focus, the column its width.
    void PageShown();
    // The id of the selected entry; -1 when none is.
    int32_t SelectedEntryId() const;
    void ShowEntryMenu(const QPoint &globalPos);
    // Asks, then removes the selected entry here and on the server.
    void RemoveSelectedEntry();
    // The phonebook as a page in the browser.
    void PrintPhonebook();

protected:
    // A language switch changes the alphabet the list is sorted in.
    void changeEvent(QEvent *event) override;

private:
    bool keyPress(QKeyEvent *event);
    void columnClick(int column);
    void findChange(const QString &text);
    void applyColumnWidth();
    void removeEntry(int32_t entryId);

    PhonebookPageHost &m_host;
    const TLangMod &m_lang;
    PhonebookPageSettings &m_settings;
    TObjPhonebook *m_phonebook = nullptr;
    const ContactDirectory *m_contacts = nullptr;
    TransSender *m_sender = nullptr;
    TPhonebookSort *m_sort = nullptr;
    bool m_applyingWidth = false;
    QAction *btn_pb_add = nullptr;
    QAction *btn_pb_print = nullptr;
    QLineEdit *pb_edt_find = nullptr;
    QTreeView *m_view = nullptr;
};
