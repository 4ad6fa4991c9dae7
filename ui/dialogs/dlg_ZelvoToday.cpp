// The today page; see dlg_ZelvoToday.h.
#include "ui/dialogs/dlg_ZelvoToday.h"

#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "platform/HttpClient.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <utility>

namespace {

// The dialog's own words in one language. Pointers rather than QStrings let the sets be constexpr,
// and applyTexts converts them from UTF-8 each time.
struct TodayTexts {
    const char *caption;
    const char *show;
    const char *close;
    const char *open;
    const char *loading;
    const char *failed;
};

constexpr TodayTexts kTodayEnglish{
    "Zelvo Today",          "Show Zelvo today on startup", "Close",
    "Open in your browser", "Loading the page...",         "The page could not be loaded."};
// Any language other than Swedish gets the English set (see applyTexts).
constexpr TodayTexts kTodaySwedish{"Zelvo idag",          "Visa Zelvo idag vid start", "Stäng",
                                   "Öppna i webbläsaren", "Sidan hämtas...",           "Sidan kunde inte hämtas."};

// A page that does not answer within this time is given up.
constexpr long kTodayTimeoutMs = 30000;

} // namespace

QString TodayPageText(std::string_view html)
{
    // Pages name their encoding rarely; UTF-8 is what the service sends.
    QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
    // Drops such an element with everything up to its own closing tag; the backreference makes
    // "<script>…</style>" not count as closed. An unclosed element takes the rest of the page with
    // it through the "$" branch.
    static const QRegularExpression hidden(QStringLiteral("<(script|style|head|noscript)\\b[^>]*>.*?(</\\1\\s*>|$)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    // As with hidden elements, an unterminated comment removes everything to the end.
    static const QRegularExpression comment(QStringLiteral("<!--.*?(-->|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Turns the tags that end a block into line breaks, e.g. "a</p>b" becomes "a\nb". This has to
    // run before the generic tag removal below, which would otherwise erase them without a trace.
    static const QRegularExpression blockEnd(QStringLiteral("<(br|/p|/div|/li|/h[1-6]|/tr|/title|/table|hr)\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Any remaining tag; a "<" with no ">" after it drops the rest of the text.
    static const QRegularExpression tag(QStringLiteral("<[^>]*(>|$)"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r]+"));
    // Three or more line breaks with only whitespace between them, later collapsed to a single
    // blank line: "a\n\n\n\nb" becomes "a\n\nb".
    static const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n(\\s*\\n)+"));
    // Comments go before the hidden elements, so that a "<script" inside a comment cannot open a
    // match that swallows real text after the comment.
    text.remove(comment);
    text.remove(hidden);
    text.replace(blockEnd, QStringLiteral("\n"));
    text.remove(tag);
    // Entities last, so that an escaped "<" stays text.
    static const std::pair<const char *, const char *> entities[] = {{"&nbsp;", " "},  {"&lt;", "<"},  {"&gt;", ">"},
                                                                     {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    // "&amp;" comes last so that "&amp;lt;" ends as the text "&lt;" and not as "<". Replacements
    // ignore case.
    for (const auto &[entity, plain] : entities)
        text.replace(QString::fromLatin1(entity), QString::fromLatin1(plain), Qt::CaseInsensitive);
    // Runs after the entities so that spaces from "&nbsp;" collapse too. Line breaks are not in
    // the set, so lines survive.
    text.replace(blanks, QStringLiteral(" "));
    // Trimming each line removes indentation and makes whitespace-only lines empty, so the
    // blank-line collapse can match them.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    text = lines.join(QLatin1Char('\n'));
    text.replace(emptyLines, QStringLiteral("\n\n"));
    // An empty result here is what PageFetched treats as a failed load.
    return text.trimmed();
}

// The client is shared so that the worker's task can hold its own reference to it.
TfrmZelvoToday::TfrmZelvoToday(TLangMod &lang, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_http(std::make_shared<platform::HttpClient>())
{
    setObjectName(QStringLiteral("frmZelvoToday"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Its own top-level window with a task-bar button, also while the main window hides.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    WebBrowser = new QPlainTextEdit(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->setReadOnly(true);
    layout->addWidget(WebBrowser, 1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    chk_noshow = new QCheckBox(this);
    chk_noshow->setObjectName(QStringLiteral("chk_noshow"));
    btn_open = new QPushButton(this);
    btn_open->setObjectName(QStringLiteral("btn_open"));
    btn_open->setAutoDefault(false);
    btn_ok = new QPushButton(this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    row->addWidget(chk_noshow, 1);
    row->addWidget(btn_open);
    row->addWidget(btn_ok);
    layout->addLayout(row);
    connect(btn_ok, &QPushButton::clicked, this, &TfrmZelvoToday::btn_okClick);
    // Opens whatever Start stored; before Start the address is empty.
    connect(btn_open, &QPushButton::clicked, this, [this] { OpenUrlInBrowser(m_address.toLatin1().toStdString()); });
    // Unregistering on finished stops the hub's close-windows event from reaching a dialog that
    // has already ended.
    connect(this, &QDialog::finished, this, [this] { m_listener.Remove(); });
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmZelvoToday::applyTexts);
    applyTexts();
    setFixedSize(489, 368);
}

void TfrmZelvoToday::applyTexts()
{
    const TodayTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kTodaySwedish : kTodayEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    chk_noshow->setText(QString::fromUtf8(texts.show));
    btn_open->setText(QString::fromUtf8(texts.open));
    btn_ok->setText(QString::fromUtf8(texts.close));
    // The page itself stays as the service wrote it; only our own words change.
    if (!m_loaded)
        WebBrowser->setPlainText(QString::fromUtf8(texts.loading));
    else if (m_failed)
        WebBrowser->setPlainText(QString::fromUtf8(texts.failed));
}

TfrmZelvoToday::~TfrmZelvoToday()
{
    m_http->abort();
    // The worker is stopped before the listener goes, after the abort has let its blocking get
    // return.
    m_worker.stop();
    m_listener.Remove();
}

void TfrmZelvoToday::Start(TObjEventQue &queue, TodayPageSettings &settings, const QString &address)
{
    m_settings = &settings;
    m_address = address;
    chk_noshow->setChecked(settings.GetWToday());
    // Closing frees the dialog, because of WA_DeleteOnClose.
    m_listener.Add(queue, "DLG_ZELVOTODAY", [this](const TObjEvent &event) {
        if (event.Id() == EventId::kCloseWindows)
            close();
    });
    show();

    platform::HttpRequest request;
    request.url = address.toLatin1().toStdString();
    request.maxBytes = kMaxPageBytes;
    request.totalTimeoutMs = kTodayTimeoutMs;
    request.accept = "text/html, text/plain";
    // The lambda captures a copy of the shared pointer, so the client stays alive for the whole
    // request even if m_http is reset.
    const std::shared_ptr<platform::HttpClient> http = m_http;
    const bool started = m_worker.start([this, http, request] {
        std::string body;
        const platform::HttpResult result = http->get(request, body);
        // Runs on the main thread, and only while this run still counts.
        m_worker.post([this, ok = result.ok(), body = std::move(body)] { PageFetched(ok, body); });
    });
    // If the worker cannot start, the failure text is shown at once, synchronously.
    if (!started)
        PageFetched(false, {});
}

void TfrmZelvoToday::PageFetched(bool ok, const std::string &body)
{
    // A successful answer whose text strips to nothing also counts as a failure.
    const QString text = ok ? TodayPageText(body) : QString();
    m_loaded = true;
    m_failed = text.isEmpty();
    if (m_failed)
        applyTexts();
    else
        WebBrowser->setPlainText(text);
}

void TfrmZelvoToday::btn_okClick()
{
    // Before Start there are no settings, and the checkbox state is not stored.
    if (m_settings)
        m_settings->SetWToday(chk_noshow->isChecked());
    close();
}
