#include "readers/OutlookFields.h"

#include "common/Error.h"
#include "export/ExportFile.h"

namespace duvelin {

const std::array<OutlookColumn, OutlookColumnCount> OutlookColumns = {{
    {"Account"},
    {"Anniversary"},
    {"AssistantName"},
    {"AssistantTelephoneNumber"},
    {"BillingInformation"},
    {"Birthday"},
    {"Body"},
    {"Business2TelephoneNumber"},
    {"BusinessAddress"},
    {"BusinessAddressCity"},
    {"BusinessAddressCountry"},
    {"BusinessAddressPostalCode"},
    {"BusinessAddressPostOfficeBox"},
    {"BusinessAddressState"},
    {"BusinessAddressStreet"},
    {"BusinessFaxNumber"},
    {"BusinessHomePage"},
    {"BusinessTelephoneNumber"},
    {"CallbackTelephoneNumber"},
    {"CarTelephoneNumber"},
    {"Categories"},
    {"Children"},
    {"CompanyAndFullName"},
    {"CompanyMainTelephoneNumber"},
    {"CompanyName"},
    {"ComputerNetworkName"},
    {"Department"},
    {"Email1Address"},
    {"Email1AddressType"},
    {"Email1DisplayName"},
    {"Email2Address"},
    {"Email2AddressType"},
    {"Email2DisplayName"},
    {"Email3Address"},
    {"Email3AddressType"},
    {"Email3DisplayName"},
    {"EntryID"},
    {"FileAs"},
    {"FileUnderID"},
    {"FirstName"},
    {"FTPSite"},
    {"FullName"},
    {"FullNameAndCompany"},
    {"GovernmentIDNumber"},
    {"Gender"},
    {"GovernmentIDNumber"},
    {"Hobby"},
    {"Home2TelephoneNumber"},
    {"HomeAddress"},
    {"HomeAddressCity"},
    {"HomeAddressCountry"},
    {"HomeAddressPostalCode"},
    {"HomeAddressPostOfficeBox"},
    {"HomeAddressState"},
    {"HomeAddressStree", "HomeAddressStreet"},
    {"HomeFaxNumber"},
    {"HomeTelephoneNumber"},
    {"IMAddress"},
    {"Importance"},
    {"Initials"},
    {"InternetFreeBusyAddress"},
    {"ISDNNumber"},
    {"JobTitle"},
    {"Language"},
    {"LastModificationTime"},
    {"LastName"},
    {"LastNameAndFirstName"},
    {"MailingAddress"},
    {"MailingAddressCity"},
    {"MailingAddressCountry"},
    {"MailingAddressPostalCode"},
    {"MailingAddressPostOfficeBox"},
    {"MailingAddressState"},
    {"MailingAddressStreet"},
    {"ManagerName"},
    {"MessageClass"},
    {"MiddleName"},
    {"Mileage"},
    {"MobileTelephoneNumber"},
    {"NickName"},
    {"OfficeLocation"},
    {"OrganizationalIDNumber"},
    {"PagerNumber"},
    {"PersonalHomePage"},
    {"PrimaryTelephoneNumber"},
    {"Profession"},
    {"RadioTelephoneNumber"},
    {"ReferredBy"},
    {"SelectedMailingAddress"},
    {"Sensitivity"},
    {"Size"},
    {"Spouse"},
    {"Subject"},
    {"Suffix"},
    {"TelexNumber"},
    {"Title"},
    {"TTYTDDTelephoneNumber"},
    {"User1"},
    {"User2"},
    {"User3"},
    {"User4"},
    {"WebPage"},
}};

const std::string& OutlookHeaderLine() {
    static const std::string line = [] {
        std::string text = "#Fieldnames: ";
        for (const OutlookColumn& column : OutlookColumns) {
            text += column.header;
            text += '\t';
        }
        return text + "\r\n";
    }();
    return line;
}

void AppendContactRecord(std::string& out, const AutoValue& item, const RegionalSettings& regional) {
    for (const OutlookColumn& column : OutlookColumns) {
        try {
            out += FlattenValue(ValueToText(item.Call(column.property), regional));
        } catch (const Error&) {
            // A property the item does not have, or a value without text: the column stays empty.
        }
        out += '\t';
    }
    out += "\r\n";
}

} // namespace duvelin
