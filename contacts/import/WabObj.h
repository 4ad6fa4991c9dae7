#pragma once
// The address book file of the import: a multi-card vCard file, offered under the
// property tags the import maps into phonebook records, so the import reads it as it
// would read any address book of contacts with text properties. No library is loaded.
// No Qt.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct VCard;

// The text properties the import reads.
namespace WabTag {
inline constexpr uint32_t PR_DISPLAY_NAME = 0x3001001E;
inline constexpr uint32_t PR_EMAIL_ADDRESS = 0x3003001E;
inline constexpr uint32_t PR_COMMENT = 0x3004001E;
inline constexpr uint32_t PR_GIVEN_NAME = 0x3A06001E;
inline constexpr uint32_t PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
inline constexpr uint32_t PR_HOME_TELEPHONE_NUMBER = 0x3A09001E;
inline constexpr uint32_t PR_SURNAME = 0x3A11001E;
inline constexpr uint32_t PR_COMPANY_NAME = 0x3A16001E;
inline constexpr uint32_t PR_TITLE = 0x3A17001E;
inline constexpr uint32_t PR_DEPARTMENT_NAME = 0x3A18001E;
inline constexpr uint32_t PR_OFFICE_LOCATION = 0x3A19001E;
inline constexpr uint32_t PR_PRIMARY_TELEPHONE_NUMBER = 0x3A1A001E;
inline constexpr uint32_t PR_MOBILE_TELEPHONE_NUMBER = 0x3A1C001E;
inline constexpr uint32_t PR_CAR_TELEPHONE_NUMBER = 0x3A1E001E;
inline constexpr uint32_t PR_OTHER_TELEPHONE_NUMBER = 0x3A1F001E;
inline constexpr uint32_t PR_PAGER_TELEPHONE_NUMBER = 0x3A21001E;
inline constexpr uint32_t PR_BUSINESS_FAX_NUMBER = 0x3A24001E;
inline constexpr uint32_t PR_HOME_FAX_NUMBER = 0x3A25001E;
inline constexpr uint32_t PR_COUNTRY = 0x3A26001E;
inline constexpr uint32_t PR_LOCALITY = 0x3A27001E;
inline constexpr uint32_t PR_STATE_OR_PROVINCE = 0x3A28001E;
inline constexpr uint32_t PR_STREET_ADDRESS = 0x3A29001E;
inline constexpr uint32_t PR_POSTAL_CODE = 0x3A2A001E;
inline constexpr uint32_t PR_HOME2_TELEPHONE_NUMBER = 0x3A2F001E;
inline constexpr uint32_t PR_MIDDLE_NAME = 0x3A44001E;
inline constexpr uint32_t PR_NICKNAME = 0x3A4F001E;
inline constexpr uint32_t PR_PERSONAL_HOME_PAGE = 0x3A50001E;
inline constexpr uint32_t PR_BUSINESS_HOME_PAGE = 0x3A51001E;
inline constexpr uint32_t PR_HOME_ADDRESS_CITY = 0x3A59001E;
inline constexpr uint32_t PR_HOME_ADDRESS_COUNTRY = 0x3A5A001E;
inline constexpr uint32_t PR_HOME_ADDRESS_POSTAL_CODE = 0x3A5B001E;
inline constexpr uint32_t PR_HOME_ADDRESS_STATE_OR_PROVINCE = 0x3A5C001E;
inline constexpr uint32_t PR_HOME_ADDRESS_STREET = 0x3A5D001E;
} // namespace WabTag

class TWABProps {
public:
    // The value of the last property with that tag; empty when there is none.
    std::string GetProp(uint32_t tag) const;
    void AddProp(uint32_t tag, std::string value);
    size_t PropCount() const { return m_props.size(); }

private:
    std::vector<std::pair<uint32_t, std::string>> m_props;
};

class TWABContact : public TWABProps {
public:
    explicit TWABContact(const VCard &card);
};

class TWAB {
public:
    static constexpr size_t kMaxFileBytes = 10u << 20;

    // Reads every card of the file. Throws std::runtime_error when it is not a regular
    // readable file within the cap.
    explicit TWAB(const std::string &path);

    int ContactCount() const { return static_cast<int>(m_contacts.size()); }
    const TWABContact &Contact(int index) const { return *m_contacts.at(static_cast<size_t>(index)); }

private:
    std::vector<std::unique_ptr<TWABContact>> m_contacts;
};
