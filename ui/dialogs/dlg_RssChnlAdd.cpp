// The add-feed dialog; see dlg_RssChnlAdd.h.
#include "ui/dialogs/dlg_RssChnlAdd.h"

#include "core/brand/LangMod.h"
#include "platform/HttpClient.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/Named.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The header's feed sign, drawn here so that no icon theme is consulted.
QPixmap feedPicture()
{
    // Draws the feed sign on a transparent 32×32 pixmap: a filled rounded square, two white
    // quarter arcs (QPainter angles are in sixteenths of a degree, so 90 * 16 is a quarter turn)
    // and a white dot in the lower left corner.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe0, 0x80, 0x20));
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    painter.setPen(QPen(Qt::white, 3.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(-6, 11, 26, 26), 0, 90 * 16);
    painter.drawArc(QRectF(-14, 3, 42, 42), 0, 90 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(6, 20, 6, 6));
    return pixmap;
}

} // namespace

TfrmAddRSSChannel::TfrmAddRSSChannel(TLangMod &lang, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddRSSChannel"));
    setWindowTitle(lang.GetText(LangKey::rss_add_caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);

    // The header: the feed sign, what to type and the program's picture, with the bevel
    // under it.
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    auto *picture = named(new QLabel(infoBox), "Image1");
    picture->setPixmap(feedPicture());
    auto *dlg_text = named(new QLabel(lang.GetText(LangKey::rss_add_info), infoBox), "dlg_text");
    dlg_text->setWordWrap(true);
    dlg_text->setTextFormat(Qt::PlainText);
    auto *Image2 = named(new QLabel(infoBox), "Image2");
    Image2->setPixmap(QApplication::windowIcon().pixmap(24, 24));
    header->addWidget(picture, 0, Qt::AlignTop);
    header->addWidget(dlg_text, 1);
    header->addWidget(Image2, 0, Qt::AlignTop);
    layout->addLayout(MakeHeaderBlock(infoBox));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    auto *label = new QLabel(lang.GetText(LangKey::rss_add_address), this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    edt_url = new QLineEdit(this);
    edt_url->setObjectName(QStringLiteral("edt_url"));
    label->setBuddy(edt_url);
    body->addWidget(label);
    body->addWidget(edt_url);
    layout->addLayout(body);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(10, 0, 10, 0);
    btn_ok = buttons->addButton(lang.GetText(LangKey::btn_ok), QDialogButtonBox::AcceptRole);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(lang.GetText(LangKey::btn_cancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    connect(btn_ok, &QPushButton::clicked, this, &TfrmAddRSSChannel::btn_okClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(349, 152);
    setMinimumWidth(349);
}

TfrmAddRSSChannel::~TfrmAddRSSChannel()
{
    // The worker's lambda holds its own shared_ptr to the client, so the client outlives this
    // reset even while a check is still in progress; the request is aborted first, then the worker
    // is stopped.
    if (m_client)
        m_client->abort();
    m_worker.stop();
}

bool TfrmAddRSSChannel::ExecuteDialog()
{
    if (RunModal(*this) != QDialog::Accepted)
        return false;
    return true;
}

void TfrmAddRSSChannel::btn_okClick()
{
    const QString text = edt_url->text().trimmed();
    // An empty or all-blank address does nothing, and so does a second click while a check is
    // still running.
    if (text.isEmpty() || m_worker.running())
        return;
    // Until CheckDone runs, the address is locked and OK is disabled, so the text CheckDone reads
    // back is the text that was checked.
    btn_ok->setEnabled(false);
    edt_url->setReadOnly(true);
    setCursor(Qt::BusyCursor);
    m_client = std::make_shared<platform::HttpClient>();
    // The worker gets copies of the address and a share of the client and never touches a widget;
    // its result comes back through post to CheckDone.
    const std::string address = text.toStdString();
    m_worker.start([this, client = m_client, address] {
        const bool valid = CheckFeedUrl(address, *client);
        m_worker.post([this, valid] { CheckDone(valid); });
    });
}

void TfrmAddRSSChannel::CheckDone(bool valid)
{
    // Joining here ends the finished thread, so the next click can start the worker again.
    m_worker.join();
    m_client.reset();
    btn_ok->setEnabled(true);
    edt_url->setReadOnly(false);
    unsetCursor();
    // A failed check leaves the dialog open with the address editable for another try.
    if (!valid)
        return;
    m_url = edt_url->text().trimmed();
    accept();
}

bool TfrmAddRSSChannel::CheckFeedUrl(const std::string &text, platform::HttpClient &client)
{
    platform::HttpRequest request;
    request.url = text.find("://") == std::string::npos ? "http://" + text : text;
    request.userAgent = "InetURL:/1.0";
    request.bypassCache = true;
    request.connectTimeoutMs = kCheckTimeoutMs;
    request.totalTimeoutMs = kCheckTimeoutMs;
    // The status is all that counts: the body is not read past its first block.
    const platform::HttpResult result = client.perform(request, [](std::string_view) { return false; });
    // A 302 counts at once, whatever else the result says.
    if (result.status == 302)
        return true;
    // The sink refuses the first block, so a 200 that ends with the Sink error still counts; any
    // other failure, or any other status, makes the address invalid.
    return result.status == 200 && (result.ok() || result.error == platform::HttpError::Sink);
}
