#pragma once
// TfrmPreferences: the user's preferences on six tabs, read from the settings store when
// the dialog opens and written back on "Save"; nothing is written before. The main
// window hears of a save through OnSaved and applies what changes it at once.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TLangMod;
class TObjPersistent;

class TfrmPreferences : public QDialog {
    Q_OBJECT
public:
    // The value the default ring device is stored as, whatever the language.
    static constexpr const char *kDefaultDevice = "DEF";

    TfrmPreferences(TLangMod &lang, QWidget *parent = nullptr);

    // Fills the dialog and shows it (non-modal); it frees itself when closed. ringDevices
    // are the mixers' names in their order; null while the client has no mixer, which
    // leaves the list empty and disabled and DEV_RING as it is.
    void Start(TObjPersistent &settings, const std::vector<std::string> *ringDevices = nullptr);

    // Runs after "Save" has written every value, before the dialog closes.
    std::function<void()> OnSaved;

    void btn_okClick();

private:
    void BuildPages();
    void PlaceAwayLabels();
    void btn_aud_propClick();

    TLangMod &m_lang;
    TObjPersistent *m_settings = nullptr;
    bool m_devicesOffered = false;

    QTabWidget *PageControl = nullptr;
    QLabel *lbl_auto_away_1 = nullptr;
    QSpinBox *auto_away_edit = nullptr;
    QLabel *lbl_auto_away_2 = nullptr;
    QRadioButton *bdy_action1 = nullptr;
    QRadioButton *bdy_action2 = nullptr;
    QComboBox *edt_ring_device = nullptr;
    QPushButton *btn_aud_prop = nullptr;
    QButtonGroup *m_codecs = nullptr;
    QRadioButton *codec_def = nullptr;
    QRadioButton *codec_low = nullptr;
    QRadioButton *codec_high = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;
};
