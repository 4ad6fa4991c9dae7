#pragma once
// TfrmPreferences: the user's preferences on six tabs, read from the settings when the
// dialog opens and written back on "Save"; nothing is written before. The main
// window hears of a save through OnSaved and applies what changes it at once.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// The settings the dialog shows and writes back; the main window implements it over the
// settings store.
class PreferenceSettings {
public:
    // The values of the check boxes, each an on/off setting of its own.
    enum class Flag {
        SavePass,
        AutoStart,
        AutoLogin,
        ImRestrict,
        OlcngPhone,
        PhnRestrict,
        VibPhone,
        AutoAns,
        PhnActWin,
        Snd1,
        Snd2,
        Snd3,
        PcSpeaker,
        Anita,
        PauseWa,
        Toolbar,
        CapOnTab,
        StatusBar,
        CloseNotice,
        Notice1,
        Notice2,
        AlertMess,
    };
    virtual bool GetFlag(Flag flag) const = 0;
    virtual void SetFlag(Flag flag, bool value) = 0;
    // 1: a double click on a contact opens a chat, 2: it calls.
    virtual int32_t GetBuddyAction() const = 0;
    virtual void SetBuddyAction(int32_t value) = 0;
    // Seconds without input before the own presence turns away.
    virtual int32_t GetAutoAway() const = 0;
    virtual void SetAutoAway(int32_t seconds) = 0;
    virtual int32_t GetPrefCodec() const = 0;
    virtual void SetPrefCodec(int32_t value) = 0;
    virtual const std::string &GetDevRing() const = 0;
    virtual void SetDevRing(std::string_view value) = 0;

protected:
    virtual ~PreferenceSettings() = default;
};

class TfrmPreferences : public QDialog {
    Q_OBJECT
public:
    // The value the default ring device is stored as, whatever the language.
    static constexpr const char *kDefaultDevice = "DEF";

    TfrmPreferences(TLangMod &lang, QWidget *parent = nullptr);

    // Fills the dialog and shows it (non-modal); it frees itself when closed. ringDevices
    // are the mixers' names in their order; null while the client has no mixer, which
    // leaves the list empty and disabled and DEV_RING as it is.
    void Start(PreferenceSettings &settings, const std::vector<std::string> *ringDevices = nullptr);

    // Runs after "Save" has written every value, before the dialog closes.
    std::function<void()> OnSaved;

    void btn_okClick();

private:
    void BuildPages();
    void applyTexts();
    void PlaceAwayLabels();
    void btn_aud_propClick();

    TLangMod &m_lang;
    // Give the fixed captions in a language (true: Swedish).
    std::vector<std::function<void(bool)>> m_captions;
    PreferenceSettings *m_settings = nullptr;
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
