#pragma once
// TfrmSelOrigin: the modal chooser of the user's home country, which gives the dialling
// rules for numbers typed without a country prefix. It asks the server for the country
// list and preselects the stored choice, else the country of the user's locale.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class DialPrefixSettings;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TransSender;

// One country of the server's list.
struct CountryInfo {
    int32_t Id = -1;
    std::string Region;      // the name shown
    std::string CountryCode; // digits without "+"
    std::string Idd;
    std::string Ndd;
    std::string EnglishName;
};

class TfrmSelOrigin : public QDialog {
    Q_OBJECT
public:
    // The locale's calling code; nothing when it cannot be read.
    using CallingCodeSource = std::function<std::optional<int>()>;

    // callingCode: null reads the locale's own.
    TfrmSelOrigin(TLangMod &lang, CallingCodeSource callingCode = {}, QWidget *parent = nullptr);
    ~TfrmSelOrigin() override;

    // Listens on queue (the hub's), asks sender for the list, shows the dialog modally;
    // true when closed with OK.
    bool Execute(TObjEventQue &queue, TransSender &sender, const DialPrefixSettings &settings);
    // Stores the choice: CCID, ORIGIN, IDD and NDD.
    void StoreChoice(DialPrefixSettings &settings) const;

    int32_t CCId() const { return m_ccid; }
    const std::string &Prefix() const { return m_prefix; }
    const std::string &IDD() const { return m_idd; }
    const std::string &NDD() const { return m_ndd; }

    // Adds the countries of an origin-list event and preselects a row.
    void OriginList(const TObjEvent &event);

private:
    void CntViewChange();
    void CntViewDblClick();
    void Preselect();

    TLangMod &m_lang;
    CallingCodeSource m_callingCode;
    TransSender *m_sender = nullptr;
    DialogListener m_listener;
    int32_t m_storedCcid = -1;
    std::vector<CountryInfo> m_countries;
    int32_t m_ccid = -1;
    std::string m_prefix;
    std::string m_idd;
    std::string m_ndd;

    QTreeWidget *CntView;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
};
