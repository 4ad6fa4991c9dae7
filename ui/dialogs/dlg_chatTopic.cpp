// The topic dialog; see dlg_chatTopic.h.
#include "ui/dialogs/dlg_chatTopic.h"

#include "core/brand/LangMod.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ModalLoop.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's words in one language; the constructor picks one set by the language number.
struct ChatTopicTexts {
    const char *caption;
    const char *heading;
    const char *ok;
    const char *cancel;
};

constexpr ChatTopicTexts kChatTopicEnglish{"Set chat topic", "Set topic for the chat session", "OK", "Cancel"};
constexpr ChatTopicTexts kChatTopicSwedish{"Ange chattämne", "Ange ett ämne för chatten", "OK", "Avbryt"};

} // namespace

TChatTopic::TChatTopic(int language, QWidget *owner) : QDialog(owner)
{
    // Any language value other than kSwedish gives the English texts.
    const ChatTopicTexts &texts = language == TLangMod::kSwedish ? kChatTopicSwedish : kChatTopicEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto *layout = new QVBoxLayout(this);
    // The skin's header colours 15 and 20.
    auto *header = MakeDialogHeaderPanel(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 8, 10, 8);
    auto *picture = new QLabel(header);
    picture->setPixmap(GlyphPixmap(TGlyph::Topic, 24));
    headerLayout->addWidget(picture);
    headerLayout->addWidget(new QLabel(QString::fromUtf8(texts.heading), header), 1);
    layout->addWidget(header);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edt_topic"));
    // QLineEdit cuts a longer text to this length, including a topic that EditTopic pre-fills.
    m_edit->setMaxLength(40);
    layout->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8(texts.ok), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(texts.cancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter accepts at once, without going through the button box.
    connect(m_edit, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool TChatTopic::EditTopic(QString &topic)
{
    // The current topic is the starting text, so OK without editing returns it unchanged.
    m_edit->setText(topic);
    // On any result other than Accepted, topic is left as it was.
    if (RunModal(*this) != QDialog::Accepted)
        return false;
    topic = m_edit->text();
    return true;
}
