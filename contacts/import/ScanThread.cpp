// The import's scan thread; see ScanThread.h.
#include "contacts/import/ScanThread.h"

#include "contacts/import/OABObj.h"
#include "contacts/import/WabObj.h"

#include <QMutexLocker>

#include <exception>
#include <memory>

using namespace WabTag;

TScanThread::TScanThread(Sources sources, std::chrono::milliseconds pause, QObject *parent)
    : QThread(parent), m_sources(std::move(sources)), m_pause(pause)
{
    // Registering WCntRec lets recordFound carry it across threads in a queued connection.
    qRegisterMetaType<WCntRec>();
}

TScanThread::~TScanThread()
{
    // Stopping first wakes a pause in progress, so the wait is not held up by the pause.
    requestStop();
    wait(5000); // a record is small and the files are capped: one step ends long before
}

void TScanThread::requestStop()
{
    QMutexLocker lock(&m_mutex);
    // The flag is set under the mutex that pauseOrStop holds between its check and its wait, so a
    // stop request is never missed.
    m_stop = true;
    m_wake.wakeAll();
}

bool TScanThread::pauseOrStop()
{
    QMutexLocker lock(&m_mutex);
    // With a zero pause nothing is waited for, but the stop flag is still checked; wakeAll ends a
    // wait early.
    if (!m_stop && m_pause.count() > 0)
        m_wake.wait(&m_mutex, static_cast<unsigned long>(m_pause.count()));
    return !m_stop;
}

WCntRec TScanThread::RecordFromAddressBook(const TWABContact &c, int index)
{
    WCntRec r;
    // For example, the contact at index 7 gets ID 100007. UID -1 marks a record with no server
    // user. Properties that are missing come back as empty strings.
    r.ID = index + kAddressBookIdOffset;
    r.UID = -1;
    r.FileAs = c.GetProp(PR_DISPLAY_NAME);
    r.NickName = c.GetProp(PR_NICKNAME);
    r.FirstName = c.GetProp(PR_GIVEN_NAME);
    r.MiddleName = c.GetProp(PR_MIDDLE_NAME);
    r.LastName = c.GetProp(PR_SURNAME);
    r.Email1Address = c.GetProp(PR_EMAIL_ADDRESS);
    r.PersonalHomePage = c.GetProp(PR_PERSONAL_HOME_PAGE);
    r.HomeAddressStreet = c.GetProp(PR_HOME_ADDRESS_STREET);
    r.HomeAddressCity = c.GetProp(PR_HOME_ADDRESS_CITY);
    r.HomeAddressState = c.GetProp(PR_HOME_ADDRESS_STATE_OR_PROVINCE);
    r.HomeAddressPostalCode = c.GetProp(PR_HOME_ADDRESS_POSTAL_CODE);
    r.HomeAddressCountry = c.GetProp(PR_HOME_ADDRESS_COUNTRY);
    r.HomeTelephoneNumber = c.GetProp(PR_HOME_TELEPHONE_NUMBER);
    r.HomeFaxNumber = c.GetProp(PR_HOME_FAX_NUMBER);
    r.MobileTelephoneNumber = c.GetProp(PR_MOBILE_TELEPHONE_NUMBER);
    r.PagerNumber = c.GetProp(PR_PAGER_TELEPHONE_NUMBER);
    r.OtherTelephoneNumber = c.GetProp(PR_OTHER_TELEPHONE_NUMBER);
    r.Home2TelephoneNumber = c.GetProp(PR_HOME2_TELEPHONE_NUMBER);
    r.CompanyName = c.GetProp(PR_COMPANY_NAME);
    r.JobTitle = c.GetProp(PR_TITLE);
    r.Department = c.GetProp(PR_DEPARTMENT_NAME);
    r.BusinessAddressStreet = c.GetProp(PR_STREET_ADDRESS);
    r.BusinessAddressCity = c.GetProp(PR_LOCALITY);
    r.BusinessAddressPostalCode = c.GetProp(PR_POSTAL_CODE);
    r.BusinessAddressState = c.GetProp(PR_STATE_OR_PROVINCE);
    r.BusinessAddressCountry = c.GetProp(PR_COUNTRY);
    r.BusinessTelephoneNumber = c.GetProp(PR_BUSINESS_TELEPHONE_NUMBER);
    r.BusinessFaxNumber = c.GetProp(PR_BUSINESS_FAX_NUMBER);
    r.BusinessHomePage = c.GetProp(PR_BUSINESS_HOME_PAGE);
    r.OfficeLocation = c.GetProp(PR_OFFICE_LOCATION);
    r.Body = c.GetProp(PR_COMMENT);
    r.PrimaryTelephoneNumber = c.GetProp(PR_PRIMARY_TELEPHONE_NUMBER);
    r.CarTelephoneNumber = c.GetProp(PR_CAR_TELEPHONE_NUMBER);
    return r;
}

WCntRec TScanThread::RecordFromOpera(const TOABContact &c, int index)
{
    WCntRec r;
    // For example, index 3 gets ID 200003. Only seven fields are filled, and the whole postal
    // address goes into the home street.
    r.ID = index + kOperaIdOffset;
    r.UID = -1;
    r.FileAs = c.NAME;
    r.Email1Address = c.MAIL;
    r.PersonalHomePage = c.URL;
    r.HomeAddressStreet = c.POSTALADDRESS;
    r.HomeFaxNumber = c.FAX;
    r.Body = c.DESCRIPTION;
    r.PrimaryTelephoneNumber = c.PHONE;
    return r;
}

void TScanThread::run()
{
    // A source that cannot be read is reported; the other is still read.
    std::unique_ptr<TWAB> addressBook;
    TOAB opera;
    int total = 0;
    if (m_sources.addressBook) {
        try {
            addressBook = std::make_unique<TWAB>(m_sources.addressBookPath);
            // total counts only sources that loaded. A failed source adds nothing and is reported
            // through sourceFailed.
            total += addressBook->ContactCount();
        } catch (const std::exception &e) {
            emit sourceFailed(QString::fromLocal8Bit(e.what()));
        }
    }
    if (m_sources.opera) {
        try {
            opera.LoadFromFile(m_sources.operaPath);
            // Only top-level Opera contacts are counted and sent; contacts inside folders are not.
            total += static_cast<int>(opera.Contacts.size());
        } catch (const std::exception &e) {
            emit sourceFailed(QString::fromLocal8Bit(e.what()));
        }
    }
    // The count goes out before the first record, so the receiver can size its progress.
    emit scanCounted(total);
    if (addressBook) {
        for (int i = 0; i < addressBook->ContactCount(); ++i) {
            emit recordFound(RecordFromAddressBook(addressBook->Contact(i), i));
            // The stop check also follows the last record, so a stop at that point also prevents
            // scanEnded.
            if (!pauseOrStop())
                return;
        }
    }
    // If the Opera load failed or was not chosen, Contacts is empty and this loop does nothing.
    for (size_t i = 0; i < opera.Contacts.size(); ++i) {
        emit recordFound(RecordFromOpera(*opera.Contacts[i], static_cast<int>(i)));
        if (!pauseOrStop())
            return;
    }
    emit scanEnded(total);
}
