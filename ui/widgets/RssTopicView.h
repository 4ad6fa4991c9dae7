#pragma once
// TRssTopicView: the news tab's view of one item. The page is built from escaped texts
// only (the description as plain text), the view loads no local file and no remote
// resource and never navigates; a clicked http or https link goes to the desktop's
// browser, any other link is ignored.

#include "ui/widgets/RssTree.h"

#include <QStringList>
#include <QTextBrowser>

#include <functional>

class TRssTopicView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRssTopicView(QWidget *parent = nullptr);

    // The page's lines for an item; without a title, the "nothing selected" page.
    static QStringList PageLines(const TRssTopic &topic);
    // The description as plain text: markup dropped, entities resolved. Only its first
    // kMaxDescriptionChars are read, and tags nested deeper than kMaxNesting are dropped
    // (their text kept), so a hostile feed cannot make the reading slow.
    static QString PlainDescription(const QString &html);
    static constexpr int kMaxDescriptionChars = 32 * 1024;
    static constexpr int kMaxNesting = 16;

    void ShowTopic(const TRssTopic &topic);
    // How links leave the view (tests put a recorder here); the desktop's browser by default.
    std::function<void(const QString &url)> OpenLink;

    QVariant loadResource(int type, const QUrl &name) override;
    int ResourceRequests() const { return m_resourceRequests; }

private:
    void LinkClicked(const QUrl &url);

    int m_resourceRequests = 0;
};
