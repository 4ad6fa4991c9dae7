// The phone tab, the dial bar and the dial pad: their controls, the view of the current
// call, dialling from the dial box and its number checks, the call buttons and the keys.
// The calls themselves are the call controller's; see PhonePage.h.
#include "ui/pages/PhonePage.h"

#include "core/brand/LangMod.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"
#include "ui/calls/CallRules.h"
#include "ui/pages/DialPadLayout.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/Wbocx.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

namespace {

// Escape and the numeric keypad, seen before the focused widget of the page's window
// gets them.
class TPhoneKeyFilter : public QObject {
public:
    // Parented to the page, so it is deleted together with the page.
    TPhoneKeyFilter(QWidget *page, std::function<bool(QKeyEvent *)> handler)
        : QObject(page), m_page(page), m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every other event type goes on untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter is installed on the whole application, so key presses in other top-level
        // windows are passed on.
        if (!widget || widget->window() != m_page->window())
            return false;
        // The handler's result decides the outcome: true consumes the key, false lets the focused
        // widget have it.
        return m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    QWidget *m_page;
    std::function<bool(QKeyEvent *)> m_handler;
};

} // namespace

TPhonePage::TPhonePage(TLangMod &lang, PromptService &prompt, PhonePageSettings &settings, PhonePageHost &host,
                       QWidget *parent)
    : QWidget(parent), m_lang(lang), m_prompt(prompt), m_settings(settings), m_host(host)
{
    BuildTab();
    BuildDialBar();
    BuildDialPad();
    StatusPan_0 = named(new QLabel(this), "StatusPan_0");
    // Installing the filter on qApp lets Escape and keypad digits reach FormKeyDown before any
    // focused child of the window sees them.
    qApp->installEventFilter(new TPhoneKeyFilter(this, [this](QKeyEvent *key) { return FormKeyDown(key); }));
}

TPhonePage::~TPhonePage() = default;

// ---- Controls ----------------------------------------------------------------------------------

void TPhonePage::BuildTab()
{
    // The whole view fits a window of the default size: the lines sit close and the tool
    // buttons stand two by two beside the call's lines. A smaller window scrolls the view
    // rather than squeezing its lines over each other.
    PhoneView = MakeScrolledPagePanel(this, "PhoneScroller", "PhoneView");
    auto *layout = new QVBoxLayout(PhoneView);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(3);

    pnl_phoneInfo_parent = named(new TKPanelMvGrad(PhoneView), "pnl_phoneInfo_parent");
    pnl_phoneInfo_parent->SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 1);
    pnl_phoneInfo_parent->SetGradientStyle(TGradientStyle::gsVertical);
    auto *info = new QGridLayout(pnl_phoneInfo_parent);
    info->setContentsMargins(8, 5, 8, 5);
    info->setHorizontalSpacing(6);
    info->setVerticalSpacing(1);
    img_phone_photo = named(new QLabel(pnl_phoneInfo_parent), "img_phone_photo");
    img_phone_photo->setFixedSize(48, 48);
    img_phone_photo->setScaledContents(true);
    ImgPhoneDir = named(new QLabel(pnl_phoneInfo_parent), "ImgPhoneDir");
    ImgPhoneDir->setFixedSize(16, 16);
    PhoneStatTitle = named(new QLabel(pnl_phoneInfo_parent), "PhoneStatTitle");
    PhoneTitle = named(new QLabel(pnl_phoneInfo_parent), "PhoneTitle");
    PhoneTitle->setTextFormat(Qt::RichText);
    PhoneTitle->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    PhoneTitle->setOpenExternalLinks(false);
    // A wrapping label in this grid is given the height of one line and overlaps the
    // title above it; the party text breaks its lines itself.
    PhoneTitle->setWordWrap(false);
    PhoneStatus = named(new QLabel(pnl_phoneInfo_parent), "PhoneStatus");
    // The photo spans all three rows on the left. Columns 1 and 2 hold the direction arrow with
    // the title, then the party and the status lines, and column 2 takes the spare width.
    info->addWidget(img_phone_photo, 0, 0, 3, 1, Qt::AlignTop);
    info->addWidget(ImgPhoneDir, 0, 1);
    info->addWidget(PhoneStatTitle, 0, 2);
    info->addWidget(PhoneTitle, 1, 1, 1, 2);
    info->addWidget(PhoneStatus, 2, 1, 1, 2);
    info->setColumnStretch(2, 1);
    layout->addWidget(pnl_phoneInfo_parent);
    // The party text's link names the party's UID.
    connect(PhoneTitle, &QLabel::linkActivated, this, [this](const QString &anchor) {
        bool number = false;
        // An anchor such as "1234" emits partyLinkClicked(1234); an anchor that is not an integer
        // emits nothing.
        const int32_t uid = anchor.toInt(&number);
        if (number)
            emit partyLinkClicked(uid);
    });

    // The call's lines (a number call's cost and balance, the codec, the connection) with
    // the tool buttons at their right.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(10, 0, 8, 0);
    middle->setSpacing(6);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    AccountBox = named(new QWidget(PhoneView), "AccountBox");
    auto *accountLayout = new QVBoxLayout(AccountBox);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->setSpacing(1);
    lbl_cost_min = named(new QLabel(AccountBox), "lbl_cost_min");
    lbl_acc_balance = named(new QLabel(AccountBox), "lbl_acc_balance");
    accountLayout->addWidget(lbl_cost_min);
    accountLayout->addWidget(lbl_acc_balance);
    // Stays hidden until OpenCallView shows it for a number call.
    AccountBox->hide();
    lines->addWidget(AccountBox);
    lbl_prefCodec = named(new QLabel(PhoneView), "lbl_prefCodec");
    lbl_connType = named(new QLabel(PhoneView), "lbl_connType");
    lines->addWidget(lbl_prefCodec);
    lines->addWidget(lbl_connType);
    lines->addStretch(1);
    middle->addLayout(lines, 1);
    auto *tools = new QGridLayout;
    tools->setSpacing(2);
    const std::pair<QToolButton **, const char *> buttons[] = {{&btn_phn_ignore, "btn_phn_ignore"},
                                                               {&btn_phn_mute, "btn_phn_mute"},
                                                               {&btn_phn_im, "btn_phn_im"},
                                                               {&btn_phn_profile, "btn_phn_profile"}};
    for (int i = 0; i < 4; ++i) {
        const auto &[button, name] = buttons[i];
        *button = named(new QToolButton(PhoneView), name);
        (*button)->setAutoRaise(true);
        // Row i / 2, column i % 2 puts ignore and mute in the first row, chat and profile in the
        // second.
        tools->addWidget(*button, i / 2, i % 2);
    }
    middle->addLayout(tools);
    middle->setAlignment(tools, Qt::AlignTop);
    layout->addLayout(middle);

    btn_phn_ignore->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btn_phn_mute->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    btn_phn_im->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    btn_phn_profile->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    // Mute starts disabled; ShowMute sets both its check state and whether it is enabled.
    btn_phn_mute->setCheckable(true);
    btn_phn_mute->setEnabled(false);
    // Only a ringing incoming call can be ignored.
    btn_phn_ignore->setEnabled(false);
    connect(btn_phn_mute, &QToolButton::clicked, this, &TPhonePage::btn_phn_muteClick);
    connect(btn_phn_ignore, &QToolButton::clicked, this, &TPhonePage::mnu_phnignoreClick);
    connect(btn_phn_im, &QToolButton::clicked, this, &TPhonePage::chatClicked);
    connect(btn_phn_profile, &QToolButton::clicked, this, &TPhonePage::profileClicked);

    auto *out = named(new QGroupBox(PhoneView), "gBox_out");
    auto *outLayout = new QVBoxLayout(out);
    outLayout->setContentsMargins(8, 2, 8, 4);
    c_trackBar_outMain = named(new QSlider(Qt::Horizontal, out), "c_trackBar_outMain");
    c_trackBar_outMain->setRange(0, 100);
    outLayout->addWidget(c_trackBar_outMain);
    auto *outRow = new QHBoxLayout;
    outRow->setContentsMargins(10, 0, 10, 0);
    outRow->addWidget(out);
    layout->addLayout(outRow);
    layout->addStretch(1);
}

void TPhonePage::BuildDialBar()
{
    // The dial box with "Send SMS" beside it, which sends to what the box holds; below them
    // the two call buttons, centred.
    PhoneBtnParent = named(new QWidget(this), "PhoneBtnParent");
    auto *dial = new QVBoxLayout(PhoneBtnParent);
    dial->setContentsMargins(6, 6, 6, 6);
    dial->setSpacing(6);
    auto *dialLine = new QHBoxLayout;
    dialLine->setSpacing(6);
    PhoneEdit = named(new QComboBox(PhoneBtnParent), "PhoneEdit");
    PhoneEdit->setEditable(true);
    // Entering text never adds it to the list; only RememberDialled and Bind fill the list.
    PhoneEdit->setInsertPolicy(QComboBox::NoInsert);
    btn_send_sms = named(new QPushButton(PhoneBtnParent), "btn_send_sms");
    dialLine->addWidget(PhoneEdit, 1);
    dialLine->addWidget(btn_send_sms);
    dial->addLayout(dialLine);
    auto *buttons = new QHBoxLayout;
    auto *callButtons = named(new QWidget(PhoneBtnParent), "PhoneCntParent");
    auto *callLayout = new QHBoxLayout(callButtons);
    callLayout->setContentsMargins(0, 0, 0, 0);
    btn_answer_phone = named(new QPushButton(callButtons), "btn_answer_phone");
    btn_hangup_phone = named(new QPushButton(callButtons), "btn_hangup_phone");
    callLayout->addWidget(btn_answer_phone);
    callLayout->addWidget(btn_hangup_phone);
    buttons->addStretch(1);
    buttons->addWidget(callButtons);
    buttons->addStretch(1);
    dial->addLayout(buttons);

    // These three start disabled; PhoneEditChange and UpdateCallButtons enable them from the dial
    // box text and the call state.
    for (QPushButton *button : {btn_answer_phone, btn_hangup_phone, btn_send_sms})
        button->setEnabled(false);
    connect(btn_answer_phone, &QPushButton::clicked, this, [this] { PhoneYES(); });
    connect(btn_hangup_phone, &QPushButton::clicked, this, [this] { PhoneNO(); });
    connect(btn_send_sms, &QPushButton::clicked, this, [this] { emit smsClicked(PhoneEdit->currentText()); });
    connect(PhoneEdit, &QComboBox::editTextChanged, this, [this] { PhoneEditChange(); });
    connect(PhoneEdit->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Enter puts the caret at the end and only calls or answers when the answer button is
        // enabled, matching a click.
        PhoneEdit->lineEdit()->end(false);
        if (btn_answer_phone->isEnabled())
            PhoneYES();
    });
}

void TPhonePage::BuildDialPad()
{
    tab_dialpad = named(new QWidget(this), "tab_dialpad");
    pnl_tabDialpad = MakeScrolledPagePanel(tab_dialpad, "DialpadScroller", "pnl_tabDialpad");
    auto *pad = new TDialPadLayout(pnl_tabDialpad);
    pad->setContentsMargins(12, 8, 12, 8);
    const char *keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    // Each button's tag is the key handed to PostKey: digits pass as themselves, "*" as 100 and
    // "#" as 101.
    const int tags[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 0, 101};
    const char *names[] = {"btn_dp_1", "btn_dp_2", "btn_dp_3", "btn_dp_4",  "btn_dp_5", "btn_dp_6",
                           "btn_dp_7", "btn_dp_8", "btn_dp_9", "btn_dp_10", "btn_dp_0", "btn_dp_11"};
    for (int i = 0; i < 12; ++i) {
        auto *button = named(new QPushButton(QString::fromLatin1(keys[i]), pnl_tabDialpad), names[i]);
        button->setProperty("tag", tags[i]);
        pad->addWidget(button);
        // The tag is captured by value, so each button posts its own key.
        connect(button, &QPushButton::clicked, this, [this, key = tags[i]] { m_host.PostKey(key); });
    }
    auto *clear = named(new QPushButton(pnl_tabDialpad), "btn_dp_clear");
    pad->addWidget(clear);
    connect(clear, &QPushButton::clicked, this, [this] { btn_dp_clearClick(); });
}

// Both scrolled panels are returned for branding: the call view and the dial pad.
std::vector<TArtPanel *> TPhonePage::ArtPanels() const { return {PhoneView, pnl_tabDialpad}; }

void TPhonePage::ApplyHeaderColors()
{
    pnl_phoneInfo_parent->SetBeginColor(TWbocx::Color(TWbocx::kHeaderBeginColor));
    pnl_phoneInfo_parent->SetEndColor(TWbocx::Color(TWbocx::kHeaderEndColor));
}

// ---- The session ---------------------------------------------------------------------------------

void TPhonePage::Bind(CallCommands *calls, int32_t accountId)
{
    m_calls = calls;
    // Every Bind, including unbinding with null, changes the count. A dial that waited on a dialog
    // then sees a different value and stops.
    ++m_binding;
    SetIgnoreEnabled(false);
    if (!calls) {
        m_accountId.reset();
        // A call the session's end cut leaves no button of its own behind.
        UpdateCallButtons();
        return;
    }
    // The dial box lists the numbers this account dialled last.
    m_accountId = accountId;
    PhoneEdit->clear();
    std::vector<std::string> history;
    m_settings.LoadCallHistory(history, accountId);
    for (const std::string &number : history)
        if (number != " ")
            PhoneEdit->addItem(AnsiToQString(number));
    // The list is filled, but the editable text starts empty.
    PhoneEdit->setCurrentText(QString());
}

void TPhonePage::Clear()
{
    PhoneEdit->clear();
    for (QLabel *label : {lbl_acc_balance, lbl_cost_min, StatusPan_0})
        label->clear();
}

void TPhonePage::ClearDialHistory()
{
    PhoneEdit->clear();
    // The stored history is emptied only while an account is bound; the box is emptied either way.
    if (m_accountId)
        m_settings.SaveCallHistory({}, *m_accountId);
}

void TPhonePage::ShowCost(const QString &text) { lbl_cost_min->setText(text); }

void TPhonePage::ShowBalance(const QString &text) { lbl_acc_balance->setText(text); }

std::string TPhonePage::ApplyDialPrefixes(const std::string &number) const
{
    return ::ApplyDialPrefixes(number, m_settings.GetDialRules());
}

QString TPhonePage::Text(std::string_view key) const { return m_lang.GetText(key); }

// ---- Dialling ------------------------------------------------------------------------------------

void TPhonePage::PhoneYES()
{
    if (!m_calls)
        return;
    // Nothing happens while a modal dialog is open or while the button is disabled, so Enter and
    // other callers act exactly as a click would.
    if (QApplication::activeModalWidget() || !btn_answer_phone->isEnabled())
        return;
    SetIgnoreEnabled(false);
    // Not idle means a call exists; UpdateCallButtons enables the answer button only while it
    // rings, so Answer reaches only a ringing call.
    if (!IsIdle()) {
        m_calls->Answer();
        return;
    }
    DialText(QStringToAnsi(PhoneEdit->currentText()));
}

void TPhonePage::DialFromDialBox(const std::string &text)
{
    // Setting the text runs PhoneEditChange, which enables the answer button for non-empty text;
    // PhoneYES can then pass its enabled check.
    SetDialBoxText(AnsiToQString(text), true);
    if (IsIdle())
        PhoneYES();
}

void TPhonePage::DialText(const std::string &dialText)
{
    if (!m_calls || !IsIdle())
        return;
    // "133" while the voice mail is off asks to open the voice-mail settings or shows why that is
    // not possible. Nothing is dialled either way.
    if (dialText == "133" && !m_host.VoiceMailActive()) {
        if (m_host.CanActivateVoiceMail()) {
            m_prompt.show(m_host.SessionWindow(), PromptService::Kind::Question, m_host.AppName(),
                          Text("lbl_vm_act_ques"), PromptService::Buttons::YesNo, [this](PromptService::Answer answer) {
                              if (answer == PromptService::Answer::Yes)
                                  m_host.OpenVoiceMailSettings();
                          });
        } else {
            ShowInfo(Text("info_vm_pp_needed"));
        }
        return;
    }
    const bool starCode = IsStarCode(dialText);
    // It counts as a number when it starts with a digit or "+", or is a star code: "+4312" is
    // dialled as a number, "alice" as a user name, and an empty text dials nothing.
    const bool number =
        !dialText.empty() && (std::isdigit(static_cast<unsigned char>(dialText[0])) || dialText[0] == '+' || starCode);
    if (!number) {
        if (!dialText.empty())
            m_calls->Dial(DialTarget::UserName(dialText));
        return;
    }
    if (!m_host.HasServiceAccount()) {
        QString text = Text("info_prepaid_needed");
        // "#13" in the language text becomes a carriage return, which breaks the box's lines.
        text.replace(QStringLiteral("#13"), QStringLiteral("\r"));
        m_prompt.show(m_host.SessionWindow(), PromptService::Kind::Question, m_host.AppName(), text,
                      PromptService::Buttons::YesNo, [this](PromptService::Answer answer) {
                          if (answer == PromptService::Answer::Yes)
                              m_host.OpenAccountCreation();
                      });
        return;
    }
    std::string dialled = RemoveSpacesAndDashes(dialText);
    // The dialogs below wait for the user. The session may end under them (they then end
    // as cancelled) or a call may come in: the dial then goes no further, and nothing of
    // it reaches the next session.
    const uint64_t binding = m_binding;
    // Checked after each dialog: the session must be the one the dial began in, calls must still
    // be bound and no call may have come in.
    const auto stillDialling = [this, binding] { return m_binding == binding && m_calls && IsIdle(); };
    bool ok = true;
    // A failed check only clears ok. The remaining dialogs still run, and the Dial at the end is
    // skipped.
    if (m_settings.GetPublicComputer() && !m_host.ConfirmCallPassword())
        ok = false;
    if (!stillDialling())
        return;
    // An empty origin in the dial rules means no dialling prefix has been chosen yet, so the
    // chooser opens first.
    if (m_settings.GetDialRules().origin.empty() && !m_host.ChooseOrigin())
        ok = false;
    if (!stillDialling())
        return;
    // The voice-mail number and star codes are dialled as they stand, with no prefixes and no
    // ValidateNumber.
    if (dialled == "133" || starCode) {
        ok = true;
    } else {
        dialled = ApplyDialPrefixes(dialled);
        if (!m_calls->ValidateNumber(dialled))
            ok = false;
    }
    // Dashes are removed again after the prefixes were applied.
    dialled.erase(std::remove(dialled.begin(), dialled.end(), '-'), dialled.end());
    if (ok)
        m_calls->Dial(DialTarget::Number(dialled));
}

// ---- The view of the call ------------------------------------------------------------------------

void TPhonePage::ShowCall(const CallSnapshot &call)
{
    // A null field leaves its line as it is; an empty but non-null string clears the line.
    if (!call.title.isNull())
        PhoneStatTitle->setText(call.title);
    if (!call.party.isNull())
        PhoneTitle->setText(call.party);
    if (!call.status.isNull())
        PhoneStatus->setText(call.status);
    emit captionShown(call.caption);
    if (call.arrow != 0) {
        // A negative arrow means incoming (down arrow), a positive one outgoing (up arrow); zero
        // keeps the current picture.
        const bool incoming = call.arrow < 0;
        const QIcon icon = style()->standardIcon(incoming ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
        ImgPhoneDir->setPixmap(icon.pixmap(16, 16));
        emit arrowShown(icon);
    }
    // A call answered (also automatically) or refused rings no more: nothing is left to
    // ignore.
    if (call.state != kCallRinging)
        SetIgnoreEnabled(false);
    UpdateCallButtons();
}

void TPhonePage::OpenCallView(const CallSnapshot &call)
{
    Flash();
    ShowCall(call);
    // The default picture goes in first and is replaced only if the party's picture file loads.
    img_phone_photo->setPixmap(QPixmap::fromImage(m_host.DefaultPicture()));
    AccountBox->setVisible(call.isNumberCall);
    QImage image;
    if (!call.picture.empty() && image.load(QString::fromLocal8Bit(call.picture.c_str())))
        img_phone_photo->setPixmap(QPixmap::fromImage(image));
    lbl_connType->hide();
    lbl_prefCodec->setText(Text("info_codec_negotiate"));
    emit viewOpened(call.caption);
    SetIgnoreEnabled(call.ignorable);
    btn_phn_im->setEnabled(!call.isNumberCall);
    btn_phn_profile->setEnabled(!call.isNumberCall);
    lbl_cost_min->clear();
    // Only an outgoing call puts the dial box text at the top of the dialled list.
    if (call.outgoing)
        RememberDialled();
    m_host.RebuildDeviceMenus();
}

void TPhonePage::RememberDialled()
{
    const QString text = PhoneEdit->currentText();
    if (text.isEmpty())
        return;
    const int index = PhoneEdit->findText(text);
    // Text already at the top: nothing changes.
    if (index == 0)
        return;
    if (index > 0) {
        // Text found lower down is moved to the top: with [a, b, c] and text "b" the list becomes
        // [b, a, c].
        PhoneEdit->removeItem(index);
        PhoneEdit->insertItem(0, text);
        PhoneEdit->setCurrentText(text);
        return;
    }
    // With ten items, the one at index 9 is dropped before the new text goes in at the top.
    if (PhoneEdit->count() >= 10)
        PhoneEdit->removeItem(9);
    PhoneEdit->insertItem(0, text);
    PhoneEdit->setCurrentText(text);
    std::vector<std::string> list;
    for (int i = 0; i < PhoneEdit->count(); ++i)
        list.push_back(QStringToAnsi(PhoneEdit->itemText(i)));
    // The whole list is saved, but only while an account is bound.
    if (m_accountId)
        m_settings.SaveCallHistory(list, *m_accountId);
}

void TPhonePage::CloseCallView()
{
    SetIgnoreEnabled(false);
    emit viewClosed();
}

void TPhonePage::ShowCallStatus(const QString &text) { PhoneStatus->setText(text); }

void TPhonePage::ShowCodec(const QString &text) { lbl_prefCodec->setText(text); }

void TPhonePage::ShowConnection(const QString &text)
{
    // The line is shown even for empty text, which keeps its previous wording.
    lbl_connType->show();
    if (!text.isEmpty())
        lbl_connType->setText(text);
}

void TPhonePage::ShowMute(bool on, bool enabled)
{
    btn_phn_mute->setChecked(on);
    btn_phn_mute->setEnabled(enabled);
    // The signal lets the menu item follow the button.
    emit muteShown(on);
}

void TPhonePage::MediaStarted()
{
    // Once media runs, answering is over and only hanging up remains.
    btn_answer_phone->setEnabled(false);
    btn_hangup_phone->setEnabled(true);
    m_host.RebuildDeviceMenus();
}

void TPhonePage::ShowSearching(bool on)
{
    // The dial box is locked while a search runs.
    PhoneEdit->setEnabled(!on);
    if (on) {
        StatusPan_0->setText(Text("info_searching"));
        return;
    }
    StatusPan_0->clear();
    // A finished search clears the search line and asks the host for the own status line again.
    m_host.RefreshOwnStatus();
}

void TPhonePage::UpdateCallButtons()
{
    const bool idle = IsIdle();
    // Idle, the button is "Call" and needs text in the dial box. Otherwise m_calls is bound
    // (IsIdle guarantees it) and the button answers only while the call rings.
    const bool answer = idle ? !PhoneEdit->currentText().isEmpty() : m_calls->State() == kCallRinging;
    if (btn_answer_phone->isEnabled() != answer)
        btn_answer_phone->setEnabled(answer);
    // Hang-up is enabled exactly when not idle; the comparisons skip redundant setEnabled calls.
    if (btn_hangup_phone->isEnabled() == idle)
        btn_hangup_phone->setEnabled(!idle);
}

void TPhonePage::ClearDialBox() { PhoneEdit->setCurrentText(QString()); }

void TPhonePage::ShowInfo(const QString &text)
{
    // Boxes raised by call work never hold that work up.
    m_prompt.show(window(), PromptService::Kind::Information, m_host.AppName(), text, PromptService::Buttons::Ok);
}

void TPhonePage::BringToFront() { m_host.BringWindowToFront(); }

void TPhonePage::Flash()
{
    // The window is alerted only when it is not already active.
    if (!isActiveWindow())
        QApplication::alert(window());
}

// ---- Hanging up, keys and the dial box -----------------------------------------------------------

void TPhonePage::PhoneNO()
{
    if (!m_calls)
        return;
    // Disabled at once. On the idle path PhoneEditChange sets it again from the call state.
    btn_hangup_phone->setEnabled(false);
    // A search for a user is still hung up through the controller even when IsIdle reports idle.
    // Only a plain idle page just empties the dial box.
    if (m_calls->State() != kCallSearching && IsIdle()) {
        PhoneEdit->setCurrentText(QString());
        PhoneEditChange();
        return;
    }
    m_calls->HangUp();
}

void TPhonePage::mnu_phnignoreClick()
{
    // The menu item acts when the button would: on an outgoing call it would leave the
    // callee ringing with nothing left to hang up with.
    if (m_calls && btn_phn_ignore->isEnabled())
        m_calls->Ignore();
}

void TPhonePage::SetIgnoreEnabled(bool on)
{
    // Emits only on a real change, so the menu item never gets repeated signals.
    if (btn_phn_ignore->isEnabled() == on)
        return;
    btn_phn_ignore->setEnabled(on);
    emit ignoreEnabled(on);
}

void TPhonePage::btn_phn_muteClick(bool on)
{
    // Without bound calls, the button is reset to unchecked and disabled.
    if (m_calls)
        m_calls->SetMute(on);
    else
        ShowMute(false, false);
}

void TPhonePage::btn_dp_clearClick()
{
    const QString text = PhoneEdit->currentText();
    if (text.isEmpty())
        return;
    // With one character left it goes through PhoneNO: idle, that empties the box; during a call
    // it hangs up.
    if (text.size() == 1) {
        PhoneNO();
        return;
    }
    // "123" becomes "12".
    PhoneEdit->setCurrentText(text.left(text.size() - 1));
}

void TPhonePage::KeyTone(int key)
{
    const char c = DialCharForKey(key);
    // Keys without a dial character do nothing: no sound and no text.
    if (!c)
        return;
    m_host.PlayKeySound(key);
    // Setting the text runs the change handler, which clears the flag: the key is not
    // echoed to the handset display.
    m_noHandsetEcho = true;
    // The change handler runs inside setCurrentText and clears the flag again. For "12" and key 3
    // the box reads "123".
    PhoneEdit->setCurrentText(PhoneEdit->currentText() + QChar::fromLatin1(c));
    PhoneEdit->lineEdit()->end(false);
}

QString TPhonePage::DialBoxText() const { return PhoneEdit->currentText(); }

void TPhonePage::SetDialBoxText(const QString &text, bool caretToEnd)
{
    PhoneEdit->setCurrentText(text);
    if (caretToEnd)
        PhoneEdit->lineEdit()->end(false);
}

void TPhonePage::TakeHandsetNumber(const QString &text)
{
    m_noHandsetEcho = true;
    PhoneEdit->setCurrentText(text);
    // Cleared here as well: a text equal to the current one raises no change, and the flag would
    // otherwise mute the next typed change.
    m_noHandsetEcho = false;
    PhoneEdit->lineEdit()->end(false);
}

void TPhonePage::FocusDialBox() { PhoneEdit->setFocus(); }

void TPhonePage::PhoneEditChange()
{
    const QString text = PhoneEdit->currentText();
    // SMS needs text starting with a digit or "+": "+43..." enables it, "bob" does not.
    btn_send_sms->setEnabled(!text.isEmpty() && (text.front().isDigit() || text.front() == QLatin1Char('+')));
    UpdateCallButtons();
    // A number typed at the computer shows on the handset's display; the handset's own
    // digits and the dial pad's keys are not echoed to it.
    if (!m_noHandsetEcho)
        m_host.ShowOnHandset(text);
    // The flag covers only this one change.
    m_noHandsetEcho = false;
}

bool TPhonePage::FormKeyDown(QKeyEvent *key)
{
    // Escape hangs up only while a call runs and is then consumed; idle, it passes on.
    if (key->key() == Qt::Key_Escape && !IsIdle()) {
        PhoneNO();
        return true;
    }
    // Keypad digits become key tones unless the dial box has focus, where they are typed as usual.
    // Key_0..Key_9 map to keys 0..9.
    if ((key->modifiers() & Qt::KeypadModifier) && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9
        && !PhoneEdit->lineEdit()->hasFocus()) {
        KeyTone(key->key() - Qt::Key_0);
        return true;
    }
    return false;
}
