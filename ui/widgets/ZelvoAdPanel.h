#pragma once
// TZelvoAd: the ad strip at the bottom of the main window. It shows the banner its
// TAdRotator picks (JPEG and PNG in a label, GIF as a movie), 234 x 60 in the middle of
// the strip, and opens the ad's link in the browser on a click when it is http or https.

#include "core/news/AdList.h"

#include <QFrame>

#include <functional>
#include <memory>

class QBuffer;
class QLabel;
class QMovie;

class TZelvoAd : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBannerWidth = 234;
    static constexpr int kBannerHeight = 60;
    static constexpr int kPanelHeight = 89;

    // clockMs: milliseconds of a steady clock; minuteMs: the length of an ad minute.
    TZelvoAd(Scheduler &scheduler, std::unique_ptr<TAdFetcher> fetcher, std::function<int64_t()> clockMs,
             int minuteMs = 60000, QWidget *parent = nullptr);
    ~TZelvoAd() override;

    TAdRotator &Rotator() { return m_rotator; }
    void SetActive(bool active) { m_rotator.SetActive(active); }
    bool Active() const { return m_rotator.Active(); }
    void SetCustID(int id) { m_rotator.CustID = id; }
    void SetAdUrl(const std::string &url) { m_rotator.AdUrl = url; }

    // How a clicked link leaves the panel; the desktop's browser by default.
    std::function<void(const std::string &url)> OpenLink;

    QLabel *PictureControl() const { return m_picture; }
    QLabel *GifControl() const { return m_gifLabel; }
    QMovie *Movie() const { return m_movie; }
    QRect BannerRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAd(const TAdRecord &ad, const QImage &picture);
    void OpenInBrowser();
    void PlaceBanners();

    TAdRotator m_rotator;
    QLabel *m_picture;
    QLabel *m_gifLabel;
    QMovie *m_movie = nullptr;
    QBuffer *m_gifBuffer = nullptr;
    std::string m_url;
};
